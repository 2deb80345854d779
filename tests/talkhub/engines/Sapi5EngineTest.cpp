// The first engine: its value scales and markup (without a synthesiser), then requests spoken
// through the real one, into WAV files or on the silent device output.
#include "SpeechTestUtil.h"
#include "TestSupport.h"
#include "WrapSAPI5.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

using namespace sptest;

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// The default voice_internal of every request.
const QString ItalianMale = QStringLiteral("eSpeak NG Italian Male");

// Volume and language are fixed at 75 and it-IT; the other values have defaults so each test sets
// only what it needs.
QString Request(const QString& Text, const QString& Output = {}, int Speed = 50, int Pitch = 50,
                bool Scan = false, const QString& VoiceInternal = ItalianMale,
                const QString& Command = QStringLiteral("say")) {
  const TXMLDocumentPtr doc = LoadXMLFromString(
      BuildRequestXML(Command, Output, Scan, Pitch, Speed, 75, "it-IT", "", Text));
  AddChildWithText(doc->document_element(), "voice_internal", VoiceInternal);
  return SaveXMLToString(*doc, false);
}

// The factory returns a null voice object, so no synthesiser exists, yet requests are still parsed
// and turned into markup. "Anna Voce" is added first, so it is the fallback for an unknown alias.
std::unique_ptr<TEngineSAPI5> EngineWithoutVoice() {
  auto e = std::make_unique<TEngineSAPI5>(QString(), [] { return std::unique_ptr<TSpVoice>(); });
  e->AddVoiceAlias("Anna Voce", "anna");
  e->AddVoiceAlias("Bruno Voce", "bruno");
  return e;
}

// Volume passes through unchanged, even out of range. Pitch and rate are (Request − 50) / 5
// rounded down, with no clamp. For example, 37 gives −13/5 = −2.6, rounded down to −3. And 99
// gives 9.8, rounded down to 9; −20 gives −14.
TEST(Sapi5Engine, ValueScales) {
  const struct {
    int Request;
    int Volume;
    int Tenths; // pitch and rate
  } rows[] = {{75, 75, 5}, {50, 50, 0}, {37, 37, -3}, {0, 0, -10},    {100, 100, 10},
              {99, 99, 9}, {1, 1, -10}, {5, 5, -9},   {-20, -20, -14}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Request);
    EXPECT_EQ(TEngineSAPI5::SapiVolume(row.Request), row.Volume);
    EXPECT_EQ(TEngineSAPI5::SapiPitch(row.Request), row.Tenths);
    EXPECT_EQ(TEngineSAPI5::SapiRate(row.Request), row.Tenths);
  }
}

// The whole text is wrapped in PITCH with the request's pitch in tenths. A speed, pitch, volume or
// voice mark opens its tag, and only its closing form closes it. Emotion marks vanish. A language
// mark asks for a voice of that language. With scan on, a 400 ms silence follows each word, before
// any run of separators, never before the first word. An empty text gets no wrapper.
TEST(Sapi5Engine, TextsBecomeMarkup) {
  const struct {
    const char* Name;
    const char* Text;
    int Pitch;
    bool Scan;
    const char* Spoken;
  } rows[] = {
      {"PitchWrapper", "ciao", 50, false, "<PITCH MIDDLE=\"0\">ciao</PITCH>"},
      {"PitchWrapperOfTheRequest", "ciao", 37, false, "<PITCH MIDDLE=\"-3\">ciao</PITCH>"},
      {"Speed", "@(SPEED)@=100 ciao @(SPEED)@/ fine", 50, false,
       "<PITCH MIDDLE=\"0\"><RATE SPEED=\"10\"> ciao </RATE> fine</PITCH>"},
      {"PitchMark", "@(PITCH)@=0 ciao", 50, false,
       "<PITCH MIDDLE=\"0\"><PITCH MIDDLE=\"-10\"> ciao</PITCH>"},
      {"VolumeNotANumber", "@(VOLUME)@=forte ciao", 50, false,
       "<PITCH MIDDLE=\"0\"><VOLUME LEVEL=\"75\"> ciao</PITCH>"},
      {"SpeedNotANumber", "@(SPEED)@=presto ciao", 50, false,
       "<PITCH MIDDLE=\"0\"><RATE SPEED=\"0\"> ciao</PITCH>"},
      {"VoiceByAlias", "@(VOICE)@=bruno ciao @(VOICE)@/ fine", 50, false,
       "<PITCH MIDDLE=\"0\"><VOICE REQUIRED=\"NAME=Bruno Voce\"> ciao </VOICE> fine</PITCH>"},
      {"UnknownAliasTakesTheFirstVoice", "@(VOICE)@=nessuno ciao", 50, false,
       "<PITCH MIDDLE=\"0\"><VOICE REQUIRED=\"NAME=Anna Voce\"> ciao</PITCH>"},
      {"EmotionMarksGo", "a @(EMOT)@=gioia b @(EMOT)@/ c", 50, false,
       "<PITCH MIDDLE=\"0\">a  b  c</PITCH>"},
      {"LanguageMarksTakeAVoiceOfTheLanguage", "a @(LANG)@=en-GB b @(LANG)@/ c", 50, false,
       "<PITCH MIDDLE=\"0\">a <VOICE REQUIRED=\"LANGUAGE=en-GB\"> b </VOICE> c</PITCH>"},
      {"ScanMarksPauseTheirWordsOnly", "a @(SCAN_ON)@= b c @(SCAN_ON)@/ d", 50, false,
       "<PITCH MIDDLE=\"0\">a  b<SILENCE MSEC =\"400\"/> c<SILENCE MSEC =\"400\"/>  d</PITCH>"},
      {"WordPauses", "a b", 50, true, "<PITCH MIDDLE=\"0\">a<SILENCE MSEC =\"400\"/> b</PITCH>"},
      {"PauseBeforeATrailingSpace", "a b ", 50, true,
       "<PITCH MIDDLE=\"0\">a<SILENCE MSEC =\"400\"/> b<SILENCE MSEC =\"400\"/> </PITCH>"},
      {"NoPauseAtTheStart", "  a", 50, true, "<PITCH MIDDLE=\"0\">  a</PITCH>"},
      {"PauseBeforeARunOfSeparators", "a \r\nb", 50, true,
       "<PITCH MIDDLE=\"0\">a<SILENCE MSEC =\"400\"/> \r\nb</PITCH>"},
      {"EmptyTextIsNotWrapped", "", 50, false, ""},
  };
  // Without a voice object ProcessXML fails with ERR_SAPI5_CannotInitEngine. The markup is still
  // built first, which lets SpokenText be checked.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto e = EngineWithoutVoice();
    EXPECT_EQ(e->ProcessXML(Request(row.Text, {}, 50, row.Pitch, row.Scan)),
              ERR_SAPI5_CannotInitEngine);
    EXPECT_EQ(e->SpokenText(), QString::fromUtf8(row.Spoken));
  }
}

// Calls that need the synthesiser fail with ERR_SAPI5_CannotInitEngine, while volume, pitch and
// speed setters still return "". The voice list reply carries result 0, that error code, and no
// voices element.
TEST(Sapi5Engine, WithoutAVoiceObjectNothingSpeaks) {
  const auto e = EngineWithoutVoice();
  EXPECT_EQ(e->EngineType, "SAPI5");
  EXPECT_EQ(e->InitSession({}), ERR_SAPI5_CannotInitEngine);
  EXPECT_EQ(e->SetAudioOutput({}), ERR_SAPI5_CannotInitEngine);
  EXPECT_EQ(e->Stop(), ERR_SAPI5_CannotInitEngine);
  EXPECT_EQ(e->SetVolume(10), "");
  EXPECT_EQ(e->SetPitch(10), "");
  EXPECT_EQ(e->SetSpeed(10), "");
  const TXMLDocumentPtr reply = LoadXMLFromString(e->QueryVoices());
  ASSERT_TRUE(reply);
  EXPECT_EQ(GetChildText(reply->child("Talkhub"), "result", xtkText), "0");
  EXPECT_EQ(GetChildText(reply->child("Talkhub").child("error"), "code", xtkText),
            ERR_SAPI5_CannotInitEngine);
  EXPECT_FALSE(reply->child("Talkhub").child("data").child("voices"));
}

// A real engine with its events recorded.
class Sapi5Speaking : public ::testing::Test {
protected:
  // Each installed voice is given an alias built from its name from the third word on, lowercased,
  // with spaces turned into hyphens. "eSpeak NG Italian Male" becomes "italian-male". The status-0
  // callback snapshots the WAV file as it is at that moment.
  void SetUp() override {
    ASSERT_TRUE(SilentOutput);
    Engine = std::make_unique<TEngineSAPI5>(QString());
    ASSERT_TRUE(Engine->Voice()) << "espeak-ng and its data must be installed";
    for (const TSpVoiceToken& t : SpVoiceTokens())
      Engine->AddVoiceAlias(t.Name, t.Name.section(' ', 2).toLower().replace(' ', '-'));
    Engine->OnStatusChange = [this](int S) {
      Statuses.push_back(S);
      if (S == 0 && !WavePath.isEmpty())
        WaveAtStatus0 = ReadWave(WavePath);
    };
    Engine->OnPositionChange = [this](uint32_t P) { Positions.push_back(static_cast<int>(P)); };
    Engine->OnLog = [this](const QString& L) { Log << L; };
  }

  // Speaks a request into a WAV file and waits for status 0; the file as it was then.
  TWave SpeakToFile(const QString& Text, int Speed = 50, const QString& Name = "out.wav") {
    // Positions are not cleared here, unlike Statuses; a caller that compares positions clears
    // them itself.
    WavePath = Dir.File(Name);
    Statuses.clear();
    EXPECT_EQ(Engine->ProcessXML(Request(Text, WavePath, Speed)), "");
    EXPECT_TRUE(WaitFor([&] { return !Statuses.empty() && Statuses.back() == 0; }));
    return WaveAtStatus0;
  }

  nwtest::TTempDir Dir;
  std::unique_ptr<TEngineSAPI5> Engine;
  std::vector<int> Statuses;
  std::vector<int> Positions;
  QStringList Log;
  QString WavePath;
  TWave WaveAtStatus0;
};

// Each voice id must be 32 uppercase hex digits, and all ids must be distinct. One of them must be
// the MD5Identifier of the first token's Id. Vendor, version, name and gender must be filled in.
TEST_F(Sapi5Speaking, ListsItsVoices) {
  const TXMLDocumentPtr reply = LoadXMLFromString(Engine->QueryVoices());
  ASSERT_TRUE(reply);
  EXPECT_EQ(GetChildText(reply->child("Talkhub"), "result", xtkText), "1");
  QStringList ids;
  for (const pugi::xpath_node& v : SelectNodes(*reply, "/Talkhub/data/voices/voice")) {
    const QString id = GetAttribute(v.node(), "id");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(GetChildText(v.node(), "vendor", xtkText), "eSpeak NG");
    EXPECT_EQ(GetChildText(v.node(), "version", xtkText), "5");
    EXPECT_FALSE(GetChildText(v.node(), "name", xtkText).isEmpty());
    EXPECT_FALSE(GetChildText(v.node(), "gender", xtkText).isEmpty());
    ids << id;
  }
  EXPECT_EQ(ids.size(), static_cast<int>(SpVoiceTokens().size()));
  ids.removeDuplicates();
  EXPECT_EQ(ids.size(), static_cast<int>(SpVoiceTokens().size()));
  EXPECT_TRUE(ids.contains(MD5Identifier(SpVoiceTokens().front().Id)));
}

// A 300000-byte junk file is already at the path, so a valid WAV at status 0 proves it was
// replaced. Positions 1, 4, 10, 16 and 20 are the 1-based word starts of the Italian sentence. The
// log's "Position Change=18" is an offset inside the markup, 18 being the length of the PITCH
// opening tag, and is reported as 1.
TEST_F(Sapi5Speaking, AWaveRequestIsCompleteWhenStatus0Arrives) {
  ASSERT_FALSE(Dir.Write("out.wav", QByteArray(300000, 'x')).isEmpty());
  const TWave w = SpeakToFile("Il gatto dorme sul divano.");
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  ASSERT_TRUE(w.Valid) << "the old file is replaced by a whole WAV file";
  EXPECT_EQ(w.Rate, 16000);
  EXPECT_GT(w.Seconds(), 0.8);
  EXPECT_LT(w.Seconds(), 3.0);
  EXPECT_GT(w.Peak(), 1000);
  EXPECT_EQ(Positions, (std::vector<int>{1, 4, 10, 16, 20}));
  EXPECT_TRUE(Log.contains("SAPI5: Stopped by PollTimer"));
  EXPECT_TRUE(Log.contains("SAPI5: Position Change=18"));
  EXPECT_EQ(Log.first(), "Base: Begin ProcessXML");
}

// Every position must be a word start of the request text itself. Accented letters count as single
// characters, and marks are never reported: in "UniversalPrefixes" the first word, "Ciao", is at
// 14.
TEST_F(Sapi5Speaking, PositionsPointAtWordsOfTheRequestText) {
  const struct {
    const char* Name;
    const char* Text;
    std::vector<int> Positions; // 1-based
  } rows[] = {
      {"AccentedItalian", "Perché è già così? Sì, è là.", {1, 8, 10, 14, 20, 24, 26}},
      {"LineBreaks", "Uno\ndue\r\ntre\rquattro", {1, 5, 10, 14}},
      {"UniversalPrefixes", "@(SPEED)@=80 Ciao @(PITCH)@=70 bel @(PITCH)@/ mondo", {14, 32, 47}},
      {"VoiceAndEmotion",
       "@(EMOT)@=gioia Buon @(VOICE)@=italian-female giorno @(VOICE)@/ a tutti",
       {16, 46, 64, 66}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Positions.clear();
    const QString text = QString::fromUtf8(row.Text);
    SpeakToFile(text);
    for (const int p : Positions)
      EXPECT_TRUE(IsWordStart(text, p - 1)) << "position " << p;
    EXPECT_EQ(Positions, row.Positions);
  }
}

// Speed 0 must take more than twice as long as speed 100 for the same text.
TEST_F(Sapi5Speaking, Speed100IsFasterThanSpeed0) {
  const QString text = "Domani andremo al mare con gli amici di sempre.";
  const TWave slow = SpeakToFile(text, 0, "slow.wav");
  const TWave fast = SpeakToFile(text, 100, "fast.wav");
  ASSERT_TRUE(slow.Valid && fast.Valid);
  EXPECT_LT(fast.Seconds() * 2, slow.Seconds());
}

// Stop reports status 0 at once and the sound must already be over. When the poll timer later
// finds the voice done, it logs but reports neither status 0 again nor new positions.
TEST_F(Sapi5Speaking, StopMidSentence) {
  ASSERT_EQ(Engine->ProcessXML(Request("Questa è una frase lunga che non arriverà mai alla sua "
                                       "fine, perché qualcuno la ferma.")),
            "");
  ASSERT_TRUE(WaitFor([&] { return Positions.size() >= 2; }));
  EXPECT_EQ(Engine->Stop(), "");
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  // The sound has ended: nothing is left to play.
  EXPECT_TRUE(Engine->Voice()->WaitUntilDone(50));
  const size_t heard = Positions.size();
  // The poll timer finds the voice done, but status 0 was already reported.
  ASSERT_TRUE(WaitFor([&] { return Log.contains("SAPI5: Stopped by PollTimer"); }));
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  EXPECT_EQ(Positions.size(), heard);
}

// After Stop, the second text must give its own status 1 and 0 and positions counted from its own
// start ("frase" at 9).
TEST_F(Sapi5Speaking, SayAfterSay) {
  ASSERT_EQ(Engine->ProcessXML(Request("Prima frase che viene interrotta da una seconda.")), "");
  ASSERT_TRUE(WaitFor([&] { return !Positions.empty(); }));
  // What the voice manager does for a "say" while speaking.
  Engine->Stop();
  Positions.clear();
  ASSERT_EQ(Engine->ProcessXML(Request("Seconda frase.")), "");
  ASSERT_TRUE(WaitFor([&] { return Statuses.size() == 4; }));
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(Positions, (std::vector<int>{1, 9}));
}

// The queued text keeps positions relative to itself with its mark skipped: "Tre" is at 14 and
// "quattro" at 18. Both texts together give a single status 1/0.
TEST_F(Sapi5Speaking, QueuedTextsKeepTheirOwnPositions) {
  ASSERT_EQ(Engine->ProcessXML(Request("Uno due.")), "");
  ASSERT_EQ(Engine->ProcessXML(
                Request("@(SPEED)@=60 Tre quattro.", {}, 50, 50, false, ItalianMale, "say_queue")),
            "");
  ASSERT_TRUE(WaitFor([&] { return !Statuses.empty() && Statuses.back() == 0; }));
  EXPECT_EQ(Statuses, (std::vector<int>{1, 0}));
  EXPECT_EQ(Positions, (std::vector<int>{1, 5, 14, 18}));
}

// Each request must fail with its code without any status event and leave the voice idle.
// processEvents lets queued events arrive before Statuses is checked. A voice that is not
// installed must be refused before the output file is created, so never.wav must not exist.
TEST_F(Sapi5Speaking, RequestsThatCannotBeSpoken) {
  const struct {
    const char* Name;
    QString Xml;
    QString Error;
  } rows[] = {
      {"VoiceNotInstalled", Request("Ciao.", Dir.File("never.wav"), 50, 50, false, "Old Voice"),
       ERR_SAPI5_VoiceNotFound},
      {"NoVoiceNamed", Request("Ciao.", {}, 50, 50, false, ""), ERR_SAPI5_VoiceNotFound},
      {"FileCannotBeMade", Request("Ciao.", Dir.File("no/such/folder/x.wav")),
       ERR_SAPI5_CannotCreateFileStream},
      {"NotXml", "<THRequest", ERR_Invalid_XML},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Engine->ProcessXML(row.Xml), row.Error);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Statuses.empty());
    EXPECT_TRUE(Engine->Voice()->IsDone());
  }
  EXPECT_FALSE(QFileInfo::exists(Dir.File("never.wav")));
}

} // namespace
