/*
 * Tests TVoiceManager through TManagerFixture, whose fake engines write every request and call
 * into a journal the tests then inspect. Each test fills a temporary folder with locale, languages
 * and module files, runs Init on an engines text, and then sends requests through ProcessXML under
 * client GUIDs such as {A} and {B}. The tests cover how the catalogue orders each pair's voices,
 * how a request finds its voice and engine, and which error identifier each bad request gets. They
 * also cover where settings and stops go, the status and position events, engine priorities, a
 * second Init, broken or mended configuration, the interface language and engines whose folder
 * vanishes.
 */
#include "VoiceManagerTestUtil.h"

#include <mod_VoiceCommon.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace thtest;

namespace {

// Short form for the UTF-8 literals used throughout the tests.
QString S(const char* Text) {
  return QString::fromUtf8(Text);
}

// The ids of the catalogue's languages and countries, in order: "it-IT en-GB en-US fr-FR".
QString PairsOf(const pugi::xml_document& Catalogue) {
  QStringList pairs;
  // Countries are walked inside their language, so the string follows the catalogue's order
  // language by language.
  for (pugi::xml_node l : Catalogue.child("VoiceMgr").child("languages").children("language"))
    for (pugi::xml_node c : l.children("country"))
      pairs << GetAttribute(l, "id") + QLatin1Char('-') + GetAttribute(c, "id");
  return pairs.join(QLatin1Char(' '));
}

TEST(VoiceManager, CatalogueListsEachPairsVoicesInPreferenceOrder) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  // The fixture's locale is it-IT, so it-IT comes first even though the languages file lists en
  // before it.
  EXPECT_EQ(PairsOf(f.Manager->GetConfigXML()), S("it-IT en-GB en-US fr-FR"))
      << "the interface's language and country come first";
  struct Row {
    const char* name;
    const char* language;
    const char* country;
    QStringList aliases;
  };
  // Loquendo-marked engines first: own pair, own language, the interface's pair, multilingual;
  // then the others: own pair, own language, multilingual. A voice without a module file is in
  // no list.
  const Row rows[] = {
      {"italian", "it", "IT", {S("Paola"), S("Kate"), S("Marco")}},
      {"british", "en", "GB", {S("Kate"), S("Paola"), S("Oliver")}},
      {"american takes the language's voices", "en", "US", {S("Kate"), S("Paola"), S("Oliver")}},
      {"french has only borrowed voices", "fr", "FR", {S("Paola"), S("Kate")}},
  };
  // For en-GB, LAPI7 gives Kate (own pair) and Paola (the interface's pair it-IT), then SAPI5
  // gives Oliver. Marco is neither English nor multilingual, so it is left out. The alias-less
  // "eSpeak Unknown" has no module file and appears in no list.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(f.ListedAliases(S(row.language), S(row.country)), row.aliases);
  }
  // Every voice's engine_id is the MD5 identifier of its engine type followed by its engine path.
  const pugi::xml_node voices = f.Manager->GetConfigXML().child("VoiceMgr").child("voices");
  int count = 0;
  for (pugi::xml_node v : voices.children("voice")) {
    ++count;
    EXPECT_EQ(GetChildText(v, "engine_id", xtkText),
              MD5Identifier(GetChildText(v, "engine_type", xtkText) +
                            GetChildText(v, "engine_path", xtkText)));
  }
  // The five voices are Paola and Kate of LAPI7 plus the three of SAPI5, the alias-less one among
  // them.
  EXPECT_EQ(count, 5) << "the voice without a module file stays in the catalogue's voices";
}

TEST(VoiceManager, ResolvesVoiceAndEngineOfEachRequest) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  struct Row {
    const char* name;
    const char* language;
    const char* alias;
    const char* engine; // "" when refused
    const char* voice;
  };
  // An alias is looked up among all voices, not only the pair's list: "Marco" asked for with en-GB
  // or fr-FR still speaks through SAPI5. A two-letter language takes its default country, so "en"
  // resolves like en-GB.
  const Row rows[] = {
      {"no language takes the interface's", "", "", "LAPI7", "Paola"},
      {"first voice of the pair", "en-GB", "", "LAPI7", "Kate"},
      {"alias of the pair", "it-IT", "Marco", "SAPI5", "eSpeak Italian"},
      {"alias from another pair", "en-GB", "Marco", "SAPI5", "eSpeak Italian"},
      // The pair's list ends with a voice of the other engine: the voice's own engine speaks.
      {"alias whose engine is not the last of the list", "fr-FR", "Marco", "SAPI5",
       "eSpeak Italian"},
      {"unknown alias takes the pair's first", "it-IT", "Nobody", "LAPI7", "Paola"},
      {"unknown country takes the language's default", "en-AU", "", "LAPI7", "Kate"},
      // Spoken in another language, it would be read wrongly: a client asks for what it needs.
      {"unknown language is refused", "de-DE", "", "", ""},
      {"language named in words is refused", "italiano", "", "", ""},
      {"two-letter code takes the default country", "en", "Oliver", "SAPI5", "eSpeak English"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing the journal makes each row count only its own request.
    f.Journal.Requests.clear();
    const QString reply = f.Manager->ProcessXML(
        S("{C}"), TManagerFixture::Say(S(row.language), S(row.alias), S("Ciao")));
    // An empty engine marks a refused row: it must give ERR_Invalid_Voice and reach no engine.
    if (!*row.engine) {
      EXPECT_EQ(TManagerFixture::ErrorOf(reply), ERR_Invalid_Voice);
      EXPECT_TRUE(f.Journal.Requests.empty());
      continue;
    }
    EXPECT_EQ(TManagerFixture::ErrorOf(reply), QString());
    ASSERT_EQ(f.Journal.Requests.size(), 1u);
    EXPECT_EQ(f.Journal.Requests[0].EngineType, S(row.engine));
    EXPECT_EQ(f.Journal.Requests[0].VoiceInt, S(row.voice));
    EXPECT_EQ(f.Journal.Requests[0].Text, S("Ciao"));
    // The reply echoes the request, but not the internal voice name the manager filled in.
    EXPECT_FALSE(reply.contains(S("voice_internal"))) << "the echo shows the request as sent";
    // lastEngineID names the engine that spoke; later settings are sent to that engine.
    EXPECT_EQ(f.Manager->lastEngineID, f.EngineOf(S(row.engine))->ID);
  }
}

TEST(VoiceManager, RequestsAreAnsweredWithTheirErrorIdentifiers) {
  TManagerFixture f;
  // The only engine is SAPI5 and its only voice is Marco (it-IT), so fr-FR has no voices at all.
  f.SetVoices(S("SAPI5"), {{S("eSpeak Italian"), S("Marco"), S("it-IT"), false}});
  ASSERT_TRUE(f.Init(S("<Talkhub><engines><engine type=\"SAPI5\" path=\"\" priority=\"1\" "
                       "loquendo=\"0\"/></engines></Talkhub>")));
  // The output folder holds a sub-folder and a FIFO, so that output paths to things other than
  // regular files can be tried.
  const QString folder = f.Dir.File(S("out"));
  QDir().mkpath(folder);
  QDir().mkpath(folder + S("/adir"));
  ::mkfifo(QFile::encodeName(folder + S("/pipe")).constData(), 0600);
  struct Row {
    const char* name;
    QString request;
    QString error;
    bool echoed;
  };
  // echoed tells whether the reply's data element holds the request. Replies to unparsable or
  // over-long input carry no echo. "too long" uses a text of exactly MaxRequestLength characters,
  // so the whole request is longer than that. The 200000-deep nesting must still parse and come
  // back as an unknown command.
  const Row rows[] = {
      {"not xml", S("<THRequest><command>say"), ERR_Invalid_XML, false},
      {"empty text", QString(), ERR_Invalid_XML, false},
      {"no command", S("<THRequest><text>x</text></THRequest>"), ERR_Invalid_Command, true},
      {"unknown command", S("<THRequest><command>sing</command></THRequest>"), ERR_Invalid_Command,
       true},
      {"pair without voices", TManagerFixture::Say(S("fr-FR"), S(""), S("Bonjour")),
       ERR_Invalid_Voice, true},
      {"relative output", TManagerFixture::Say(S("it-IT"), S(""), S("x"), S("say"), S("out.wav")),
       ERR_Invalid_Output, true},
      {"output in a missing folder",
       TManagerFixture::Say(S("it-IT"), S(""), S("x"), S("say"), folder + S("/no/out.wav")),
       ERR_Invalid_Output, true},
      {"output on a folder",
       TManagerFixture::Say(S("it-IT"), S(""), S("x"), S("say"), folder + S("/adir")),
       ERR_Invalid_Output, true},
      {"output on a pipe",
       TManagerFixture::Say(S("it-IT"), S(""), S("x"), S("say"), folder + S("/pipe")),
       ERR_Invalid_Output, true},
      {"too long",
       S("<THRequest><command>say</command><text><![CDATA[") +
           QString(TVoiceManager::MaxRequestLength, QLatin1Char('a')) + S("]]></text></THRequest>"),
       ERR_Text_Too_Long, false},
      {"deeply nested",
       S("<THRequest><command>sing</command>") + S("<x>").repeated(200000) +
           S("</x>").repeated(200000) + S("</THRequest>"),
       ERR_Invalid_Command, true},
      {"stop before any speech", S("<THRequest><command>stop</command></THRequest>"), QString(),
       true},
      {"volume before any speech", S("<THRequest><command>volume</command></THRequest>"), QString(),
       true},
      {"plain file output",
       TManagerFixture::Say(S("it-IT"), S(""), S("x"), S("say"), folder + S("/out.wav")), QString(),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString reply = f.Manager->ProcessXML(S("{C}"), row.request);
    EXPECT_EQ(TManagerFixture::ErrorOf(reply), row.error);
    const TXMLDocumentPtr doc = LoadXMLFromString(reply);
    ASSERT_TRUE(doc);
    // An echoed reply has a first child inside Talkhub/data; a reply without an echo has none.
    EXPECT_EQ(bool(doc->child("Talkhub").child("data").first_child()), row.echoed);
  }
  // Stop and volume give no error and send no request, and the refused rows never reach the
  // engine, so only "plain file output" is journalled.
  EXPECT_EQ(f.Journal.Requests.size(), 1u) << "only the good request reached the engine";
}

TEST(VoiceManager, SettingsGoToTheEngineThatSpokeLastWithTheirDefaults) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  // Client {A} speaks through SAPI5 (Marco), so the settings that {B} sends next go to SAPI5 even
  // though {B} never spoke.
  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S("Marco"), S("Ciao")));
  struct Row {
    const char* request;
    const char* call;
  };
  // A missing or non-numeric value falls back to a default: volume 75, pitch 50.
  const Row rows[] = {
      {"<THRequest><command>volume</command><volume>30</volume></THRequest>", "SAPI5:SetVolume 30"},
      {"<THRequest><command>volume</command><volume>loud</volume></THRequest>",
       "SAPI5:SetVolume 75"},
      {"<THRequest><command>pitch</command></THRequest>", "SAPI5:SetPitch 50"},
      {"<THRequest><command>speed</command><speed>90</speed></THRequest>", "SAPI5:SetSpeed 90"},
      {"<THRequest><command>stop</command></THRequest>", "SAPI5:Stop"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    f.Journal.Calls.clear();
    EXPECT_EQ(TManagerFixture::ErrorOf(f.Manager->ProcessXML(S("{B}"), S(row.request))), QString());
    // Each request makes exactly one engine call.
    EXPECT_EQ(f.Journal.Calls, QStringList{S(row.call)});
  }
  EXPECT_EQ(f.Manager->currentGUID, QString()) << "a stop from anyone ends the current speech";
}

TEST(VoiceManager, SayStopsTheSpeechInProgressAndSayQueueDoesNot) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S("Marco"), S("uno")));
  // PlayStatus is 1 because the fake engine sets the speaking status when it takes a request.
  ASSERT_EQ(f.Manager->PlayStatus, 1);
  f.Manager->ProcessXML(S("{A}"),
                        TManagerFixture::Say(S("it-IT"), S("Marco"), S("due"), S("say_queue")));
  // say_queue from the same client lets the running speech go on. The plain say from {B} stops it
  // once, logs that, and makes {B} current.
  EXPECT_EQ(f.Journal.StopsOf(S("SAPI5")), 0);
  f.Manager->ProcessXML(S("{B}"), TManagerFixture::Say(S("it-IT"), S("Marco"), S("tre")));
  EXPECT_EQ(f.Journal.StopsOf(S("SAPI5")), 1);
  EXPECT_TRUE(f.Log.contains(S("Stop called to stop queue")));
  EXPECT_EQ(f.Manager->currentGUID, S("{B}"));

  // A client that goes stops only its own speech.
  f.Manager->Stop(S("{A}"));
  f.Manager->FreeLibrary(S("{A}"));
  EXPECT_EQ(f.Journal.StopsOf(S("SAPI5")), 1);
  EXPECT_FALSE(f.Manager->lastEngineID.isEmpty());
  // Stopping the current client calls the engine's Stop and clears currentGUID.
  f.Manager->Stop(S("{B}"));
  EXPECT_EQ(f.Journal.StopsOf(S("SAPI5")), 2);
  EXPECT_EQ(f.Manager->currentGUID, QString());
  f.Manager->ProcessXML(S("{B}"), TManagerFixture::Say(S("it-IT"), S("Marco"), S("quattro")));
  f.Manager->FreeLibrary(S("{B}"));
  // Once the last speaking client is freed, lastEngineID is emptied.
  EXPECT_TRUE(f.Manager->lastEngineID.isEmpty()) << "the next say loads the library again";
}

TEST(VoiceManager, StatusAndPositionsOfTheEnginesAreRelayed) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  QStringList events;
  f.Manager->OnStatusChange = [&](int s) { events << S("status ") + QString::number(s); };
  f.Manager->OnPositionChange = [&](uint32_t p) { events << S("pos ") + QString::number(p); };
  // Paola is a LAPI7 voice, so the LAPI7 fake's Word and Finish calls drive the events: status 1
  // on the request, each position, then status 0.
  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S("Paola"), S("a b")));
  f.EngineOf(S("LAPI7"))->Word(1);
  f.EngineOf(S("LAPI7"))->Word(3);
  f.EngineOf(S("LAPI7"))->Finish();
  EXPECT_EQ(events, QStringList({S("status 1"), S("pos 1"), S("pos 3"), S("status 0")}));
  EXPECT_EQ(f.Manager->PlayStatus, 0);
}

TEST(VoiceManager, EnginePrioritiesDecideWhoseVoicesAreOffered) {
  struct Row {
    const char* name;
    QString engines;
    QStringList italian; // aliases listed for it-IT
    int engineObjects;
  };
  // The NONE type has no voices registered in the fixture, so the factory makes no engine for it
  // and only two engine objects exist.
  const auto engines = [](const char* sapi, const char* lapi) {
    return QStringLiteral("<Talkhub><engines>"
                          "<engine type=\"SAPI5\" path=\"\" priority=\"%1\" loquendo=\"0\"/>"
                          "<engine type=\"LAPI7\" path=\"\" priority=\"%2\" loquendo=\"1\"/>"
                          "<engine type=\"NONE\" path=\"\" priority=\"9\" loquendo=\"0\"/>"
                          "</engines></Talkhub>")
        .arg(QLatin1String(sapi), QLatin1String(lapi));
  };
  // With equal priorities SAPI5, listed first, wins and only Marco is offered. A priority of 0 or
  // a non-number keeps LAPI7's voices out, but its engine object is still made.
  const Row rows[] = {
      {"both", engines("1", "2"), {S("Paola"), S("Kate"), S("Marco")}, 2},
      {"equal priorities: the first element wins", engines("3", "3"), {S("Marco")}, 2},
      {"priority 0 contributes nothing", engines("1", "0"), {S("Marco")}, 2},
      {"a priority that is no number is left out", engines("1", "high"), {S("Marco")}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TManagerFixture f;
    UseStandardVoices(f);
    EXPECT_TRUE(f.Init(row.engines));
    EXPECT_EQ(f.ListedAliases(S("it"), S("IT")), row.italian);
    EXPECT_EQ(f.Manager->EngineCount(), row.engineObjects) << "an unknown type makes no engine";
  }
}

TEST(VoiceManager, InitAgainKeepsEachEngineOnce) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  // A second Init on the same engines must neither duplicate engines nor change the full
  // configuration text.
  const QString first = f.Manager->GetConfigText(true);
  ASSERT_TRUE(f.Manager->Init(TwoEnginesXml()));
  EXPECT_EQ(f.Manager->EngineCount(), 2);
  EXPECT_EQ(f.Manager->GetConfigText(true), first);
}

TEST(VoiceManager, RequestDuringInitIsRefusedAndAnswersAfterwards) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  QString during;
  // QueryVoices calls OnQuery first, so this request arrives while the second Init is updating the
  // voices.
  f.EngineOf(S("SAPI5"))->OnQuery = [&] {
    during = f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S(""), S("x")));
  };
  ASSERT_TRUE(f.Manager->Init(TwoEnginesXml()));
  // The request is refused without an echo, and the updating flag is cleared and logged both ways.
  EXPECT_EQ(TManagerFixture::ErrorOf(during), Err_Event_Ignored_Updating_Voices);
  const TXMLDocumentPtr doc = LoadXMLFromString(during);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->child("Talkhub").child("data").first_child());
  EXPECT_FALSE(f.Manager->UpdatingVoices());
  EXPECT_TRUE(f.Log.contains(S("UpdatingVoices=True")));
  EXPECT_TRUE(f.Log.contains(S("UpdatingVoices=False")));
}

TEST(VoiceManager, BrokenConfigurationIsLoggedAndAnsweredUntilMended) {
  struct Row {
    const char* name;
    QString engines;
    const char* removed;
    const char* failed;
  };
  // Each row breaks one input: the engines text is bad or empty, or languages.xml or locale.xml is
  // removed. failed is the file that ConfigError must name.
  const Row rows[] = {
      {"engines not xml", S("<Talkhub><engines>"), nullptr, "engines.xml"},
      {"engines empty", QString(), nullptr, "engines.xml"},
      {"languages missing", TwoEnginesXml(), "languages.xml", "languages.xml"},
      {"locale missing", TwoEnginesXml(), "locale.xml", "locale.xml"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TManagerFixture f;
    UseStandardVoices(f);
    if (row.removed)
      QFile::remove(f.Dir.File(S(row.removed)));
    // A failed Init must log exactly one "cannot read" line and must not leave the manager
    // refusing requests as if it were still updating.
    EXPECT_FALSE(f.Init(row.engines));
    EXPECT_EQ(f.Manager->ConfigError(), S(row.failed));
    EXPECT_FALSE(f.Manager->UpdatingVoices()) << "never refusing for ever";
    EXPECT_TRUE(f.Log.filter(S("ERROR: cannot read")).size() == 1)
        << f.Log.join('\n').toStdString();
    // While the configuration is broken, say is refused with ERR_Invalid_Configuration, but stop
    // is still answered without error.
    EXPECT_EQ(TManagerFixture::ErrorOf(
                  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S(""), S("x")))),
              ERR_Invalid_Configuration);
    EXPECT_EQ(TManagerFixture::ErrorOf(f.Manager->ProcessXML(
                  S("{A}"), S("<THRequest><command>stop</command></THRequest>"))),
              QString());
    // The catalogue a client gets names the fault, so that it is not taken for a missing voice.
    const TXMLDocumentPtr sent = LoadXMLFromString(f.Manager->GetFilteredConfigText(nullptr));
    ASSERT_TRUE(sent);
    const pugi::xml_node error = sent->child("VoiceMgr").child("error");
    EXPECT_EQ(GetChildText(error, "code", xtkText), ERR_Invalid_Configuration);
    EXPECT_EQ(GetChildText(error, "file", xtkText), S(row.failed));
    // Mended and read again, it speaks.
    f.WriteLocale(S("it-IT"));
    f.WriteLanguages(StandardLanguagesXml());
    EXPECT_TRUE(f.Manager->Init(TwoEnginesXml()));
    EXPECT_EQ(TManagerFixture::ErrorOf(
                  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S(""), S("x")))),
              QString());
  }
}

TEST(VoiceManager, LocaleFileDecidesTheInterfaceLanguage) {
  TManagerFixture f;
  UseStandardVoices(f);
  f.WriteLocale(S("en-GB"));
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  // An en-GB locale puts both English pairs first, then the rest in file order.
  EXPECT_EQ(PairsOf(f.Manager->GetConfigXML()), S("en-GB en-US it-IT fr-FR"));

  f.WriteLocale(QString());
  f.Manager->DefaultUiLanguage = {S("fr"), S("FR")};
  ASSERT_TRUE(f.Manager->Init(TwoEnginesXml()));
  EXPECT_EQ(f.Manager->loc_language, S("fr")) << "an empty locale takes the desktop's";
  EXPECT_EQ(PairsOf(f.Manager->GetConfigXML()), S("fr-FR en-GB en-US it-IT"));

  // Without locale.xml, Init fails and the catalogue stays as it was, even though the new engines
  // text lists no engines.
  QFile::remove(f.Dir.File(S("locale.xml")));
  const QString before = f.Manager->GetConfigText(true);
  EXPECT_FALSE(f.Manager->Init(S("<Talkhub><engines/></Talkhub>")));
  EXPECT_EQ(f.Manager->GetConfigText(true), before) << "nothing changes without a locale file";
}

TEST(VoiceManager, LanguageListAndFilteredCatalogue) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  std::unique_ptr<TLanguagesList> list;
  f.Manager->GetLanguagesList(list);
  QStringList names;
  for (int i = 0; i < list->Count(); ++i)
    names << list->GetLanguageInfo(i)->Description;
  // The descriptions come in Italian because the interface's language is it.
  EXPECT_EQ(names, QStringList({S("Italiano"), S("Inglese (Regno Unito)"),
                                S("Inglese (Stati Uniti)"), S("Francese")}))
      << "names in the interface's language, catalogue order";
  // Index 1 is en-GB. Disabling it removes the pair from the filtered copy only.
  list->GetLanguageInfo(1)->Enabled = false;
  const auto filtered = f.Manager->GetFilteredConfigXML(list.get());
  EXPECT_EQ(PairsOf(*filtered), S("it-IT en-US fr-FR"));
  EXPECT_EQ(PairsOf(f.Manager->GetConfigXML()), S("it-IT en-GB en-US fr-FR"))
      << "the catalogue itself keeps the pair";
}

TEST(VoiceManager, EngineWhoseFolderDisappearsLeavesTheCatalogue) {
  TManagerFixture f;
  UseStandardVoices(f);
  // LAPI7 is placed in a folder under the fixture's directory so that the test can delete it.
  const QString folder = f.Dir.File(S("removable/loquendo"));
  QDir().mkpath(folder);
  ASSERT_TRUE(
      f.Init(QStringLiteral("<Talkhub><engines>"
                            "<engine type=\"SAPI5\" path=\"\" priority=\"1\" loquendo=\"0\"/>"
                            "<engine type=\"LAPI7\" path=\"%1\" priority=\"2\" loquendo=\"1\"/>"
                            "</engines></Talkhub>")
                 .arg(folder)));
  ASSERT_EQ(f.ListedAliases(S("it"), S("IT")), QStringList({S("Paola"), S("Kate"), S("Marco")}));
  ASSERT_TRUE(QDir(f.Dir.File(S("removable"))).removeRecursively());
  f.Journal.Requests.clear();
  // The next request already finds the folder gone: LAPI7 leaves the catalogue, so it-IT's first
  // voice becomes SAPI5's Marco.
  f.Manager->ProcessXML(S("{A}"), TManagerFixture::Say(S("it-IT"), S(""), S("Ciao")));
  EXPECT_EQ(f.ListedAliases(S("it"), S("IT")), QStringList{S("Marco")});
  ASSERT_EQ(f.Journal.Requests.size(), 1u);
  EXPECT_EQ(f.Journal.Requests[0].EngineType, S("SAPI5")) << "the request itself already sees it";
  EXPECT_FALSE(f.Manager->GetConfigText(false).contains(S("LAPI7")));
}

TEST(VoiceManager, SayHelloSpeaksThePairsTestMessage) {
  TManagerFixture f;
  UseStandardVoices(f);
  ASSERT_TRUE(f.Init(TwoEnginesXml()));
  // SayHello speaks the pair's test_message, "Prova GB" from StandardLanguagesXml, with the
  // alias's internal voice, and under the client GUID "Talkhub".
  f.Manager->SayHello(S("en"), S("GB"), S("Oliver"));
  ASSERT_EQ(f.Journal.Requests.size(), 1u);
  EXPECT_EQ(f.Journal.Requests[0].Text, S("Prova GB"));
  EXPECT_EQ(f.Journal.Requests[0].VoiceInt, S("eSpeak English"));
  EXPECT_EQ(f.Manager->currentGUID, S("Talkhub"));
}

} // namespace
