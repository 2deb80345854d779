// Reading languages from the catalogue and langdict.ini, and the per-language speech settings in
// the user's options file, with the real voice server's catalogue.

#include "SpeechTestUtil.h"

#include <SpeechSettings.h>
#include <TIniFile.h>
#include <TSQLocale.h>
#include <mod_VoiceClient.h>

#include <gtest/gtest.h>

using namespace sptest;

namespace {

const QByteArray LangDictIni = "[AdditionalLanguages]\n"
                               "it-CH=it-IT\n"
                               "xx-YY=zz-ZZ\n"
                               "[Dictionaries]\n"
                               "it-IT=/usr/share/hunspell/it_IT.dic\n"
                               "it-CH=/usr/share/hunspell/it_CH.dic\n"
                               "qq-QQ=/nowhere.dic\n";

} // namespace

TEST(LangDict, CatalogueLanguagesThenTheAdditionalOnesWithTheirDictionaries) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  const QString config = server.Dir.Write(QStringLiteral("langdict.ini"), LangDictIni);
  TLangDict dict;
  dict.Load(nullptr, QStringLiteral("Languages"), client.get(), config);
  const int catalogue = client->GetNumLanguages();
  ASSERT_EQ(dict.Count(), catalogue + 2);
  for (int i = 0; i < catalogue; ++i) {
    const TLangInfo* info = dict.GetLangInfoByIndex(i);
    EXPECT_EQ(info->Code, client->GetLanguageCodeByIndex(i));
    EXPECT_EQ(info->Name, client->GetLanguageName(i));
    EXPECT_EQ(info->SpeakLang, info->Code);
  }
  const TLangInfo* swiss = dict.GetLangInfoByCode(QStringLiteral("it-CH"));
  ASSERT_NE(swiss, nullptr);
  EXPECT_EQ(swiss->SpeakLang, QStringLiteral("it-IT"));
  EXPECT_EQ(swiss->DictFile, QStringLiteral("/usr/share/hunspell/it_CH.dic"));
  EXPECT_TRUE(swiss->Name.isEmpty()); // no localisation store given
  EXPECT_EQ(dict.GetLangInfoByCode(QStringLiteral("it-IT"))->DictFile,
            QStringLiteral("/usr/share/hunspell/it_IT.dic"));
  EXPECT_EQ(dict.GetLangInfoByCode(QStringLiteral("qq-QQ")), nullptr);
  // Names match exactly.
  const QString italian = dict.GetLangInfoByCode(QStringLiteral("it-IT"))->Name;
  EXPECT_NE(dict.GetLangInfoByName(italian), nullptr);
  EXPECT_EQ(dict.GetLangInfoByName(italian.toLower()), nullptr);

  // Speaking: a language spoken by another is spoken with its own settings; one whose speaking
  // language is missing is never spoken.
  TSpeechSettings settings;
  settings.LoadLanguages(&dict);
  settings.LoadParams(client.get(), QString());
  settings.GetSpeechInfoByCode(QStringLiteral("it-CH"))->Volume = 33;
  EXPECT_TRUE(settings.PrepareToSpeak(client.get(), QStringLiteral("it-CH")));
  EXPECT_EQ(client->GetCurrentLanguageName(), QStringLiteral("it-IT"));
  EXPECT_EQ(client->GetVolume(), 33);
  EXPECT_FALSE(settings.CanSpeak(QStringLiteral("xx-YY")));
  EXPECT_FALSE(settings.PrepareToSpeak(client.get(), QStringLiteral("xx-YY")));
  EXPECT_EQ(client->GetCurrentLanguageName(), QStringLiteral("it-IT"));

  // Without the file, or without a connected client, the list stays empty.
  dict.Load(nullptr, QStringLiteral("Languages"), client.get(), server.Dir.File("none.ini"));
  EXPECT_EQ(dict.Count(), 0);
  TVoiceClient unconnected;
  dict.Load(nullptr, QStringLiteral("Languages"), &unconnected, config);
  EXPECT_EQ(dict.Count(), 0);
}

TEST(SpeechSettings, LoadedPerLanguageAndSavedBack) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  TLangDict dict;
  dict.Load(nullptr, QStringLiteral("Languages"), client.get(),
            server.Dir.Write(QStringLiteral("langdict.ini"), LangDictIni));
  ASSERT_GT(dict.Count(), 2);
  const QString options =
      server.Dir.Write(QStringLiteral("options.ini"), "[General]\nUserName=anna\n"
                                                      "[Speech]\nVoice=old\n"
                                                      "[Speech_en-GB]\nVolume=90\nPitch=40\n"
                                                      "Speed=65\nPause=800\nScan=1\n"
                                                      "[Speech_xx-XX]\nVolume=10\n");
  TSpeechSettings settings(&dict);
  settings.LoadLanguages(&dict);
  ASSERT_EQ(settings.Count(), dict.Count());
  settings.LoadParams(client.get(), options);

  const TSpeechInfo* en = settings.GetSpeechInfoByCode(QStringLiteral("en-GB"));
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->Volume, 90);
  EXPECT_EQ(en->Pitch, 40);
  EXPECT_EQ(en->Speed, 65);
  EXPECT_EQ(en->Pause, 800);
  EXPECT_TRUE(en->Scan);
  // No "Voice" key: the first voice of the language.
  client->SelectLanguageByCode(QStringLiteral("en-GB"));
  EXPECT_EQ(en->Voice, client->GetVoiceName(0));
  // A language without a section: the defaults and its first voice.
  const TSpeechInfo* it = settings.GetSpeechInfoByCode(QStringLiteral("it-IT"));
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(it->Volume, 75);
  EXPECT_EQ(it->Pitch, 50);
  EXPECT_EQ(it->Speed, 50);
  EXPECT_EQ(it->Pause, 500);
  EXPECT_FALSE(it->Scan);
  client->SelectLanguageByCode(QStringLiteral("it-IT"));
  EXPECT_EQ(it->Voice, client->GetVoiceName(0));
  // An additional language takes the first voice of the language that speaks it; one whose
  // speaking language is missing takes none.
  EXPECT_EQ(settings.GetSpeechInfoByCode(QStringLiteral("it-CH"))->Voice, it->Voice);
  EXPECT_TRUE(settings.GetSpeechInfoByCode(QStringLiteral("xx-YY"))->Voice.isEmpty());

  // Applying a language's settings reaches the client; the pause is the reader's.
  settings.SetVoiceParams(client.get(), QStringLiteral("en-GB"));
  EXPECT_EQ(client->GetCurrentLanguageName(), QStringLiteral("en-GB"));
  EXPECT_EQ(client->GetCurrentVoiceName(), en->Voice);
  EXPECT_EQ(client->GetVolume(), 90);
  EXPECT_EQ(client->GetPitch(), 40);
  EXPECT_EQ(client->GetSpeed(), 65);
  EXPECT_TRUE(client->GetScan());

  settings.UpdateAllPauses(700);
  for (int i = 0; i < settings.Count(); ++i)
    EXPECT_EQ(settings.GetSpeechInfoByIndex(i)->Pause, 700);
  EXPECT_EQ(settings.Pause(), 700);
  settings.GetSpeechInfoByCode(QStringLiteral("en-GB"))->Scan = false;
  settings.GetSpeechInfoByCode(QStringLiteral("it-IT"))->Scan = true;
  ASSERT_TRUE(settings.SaveParams(options));

  const TIniFile saved(options);
  EXPECT_FALSE(saved.SectionExists(QStringLiteral("Speech")));
  EXPECT_EQ(saved.ReadString(QStringLiteral("General"), QStringLiteral("UserName"), {}),
            QStringLiteral("anna"));
  EXPECT_EQ(saved.ReadString(QStringLiteral("Speech_xx-XX"), QStringLiteral("Volume"), {}),
            QStringLiteral("10")); // a language no longer listed keeps its section
  EXPECT_EQ(saved.ReadString(QStringLiteral("Speech_en-GB"), QStringLiteral("Scan"), {}),
            QStringLiteral("0"));
  EXPECT_EQ(saved.ReadString(QStringLiteral("Speech_it-IT"), QStringLiteral("Scan"), {}),
            QStringLiteral("1"));
  EXPECT_EQ(saved.ReadString(QStringLiteral("Speech_it-CH"), QStringLiteral("Pause"), {}),
            QStringLiteral("700"));

  // Read back into fresh settings: the same values.
  TSpeechSettings again(&dict);
  again.LoadLanguages(&dict);
  again.LoadParams(client.get(), options);
  for (int i = 0; i < settings.Count(); ++i) {
    const TSpeechInfo* a = settings.GetSpeechInfoByIndex(i);
    const TSpeechInfo* b = again.GetSpeechInfoByIndex(i);
    SCOPED_TRACE(a->LangCode.toStdString());
    EXPECT_EQ(a->LangCode, b->LangCode);
    EXPECT_EQ(a->Voice, b->Voice);
    EXPECT_EQ(a->Volume, b->Volume);
    EXPECT_EQ(a->Pitch, b->Pitch);
    EXPECT_EQ(a->Speed, b->Speed);
    EXPECT_EQ(a->Pause, b->Pause);
    EXPECT_EQ(a->Scan, b->Scan);
  }
}

// The language file the program ships: every additional language has a name in both interface
// languages and is spoken by a language the server offers; dictionaries are Debian's files.
TEST(LangDict, TheShippedLanguageFileNamesAndSpeaksEveryLanguage) {
  TPrivateServer server;
  auto client = server.ConnectedClient();
  const QString config = nwtest::SourceDir() + QStringLiteral("/data/langdict.ini");
  for (const char* ui : {"it-IT", "en-GB"}) {
    SCOPED_TRACE(ui);
    TSQLocale locale;
    ASSERT_TRUE(locale.InitLocalize2(QStringLiteral(NW_LOCALE_DB), QString::fromLatin1(ui)));
    TLangDict dict;
    dict.Load(&locale, QStringLiteral("Languages"), client.get(), config);
    ASSERT_GT(dict.Count(), client->GetNumLanguages());
    TSpeechSettings settings(&dict);
    settings.LoadLanguages(&dict);
    for (int i = client->GetNumLanguages(); i < dict.Count(); ++i) {
      const TLangInfo* info = dict.GetLangInfoByIndex(i);
      SCOPED_TRACE(info->Code.toStdString());
      EXPECT_FALSE(info->Name.isEmpty());
      EXPECT_NE(info->SpeakLang, info->Code);
      EXPECT_TRUE(client->HasVoiceFor(info->SpeakLang));
      EXPECT_TRUE(settings.CanSpeak(info->Code));
    }
    for (int i = 0; i < dict.Count(); ++i) {
      const QString file = dict.GetLangInfoByIndex(i)->DictFile;
      if (!file.isEmpty()) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("/usr/share/hunspell/")) &&
                    file.endsWith(QStringLiteral(".dic")))
            << file.toStdString();
      }
    }
    EXPECT_FALSE(dict.GetLangInfoByCode(QStringLiteral("it-IT"))->DictFile.isEmpty());
  }
}
