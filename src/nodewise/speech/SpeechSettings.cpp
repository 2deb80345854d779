/*
 * Builds the list of speakable languages and keeps per-language speech settings stored in an INI
 * file. TLangDict::Load puts the voice client's catalogue first, then the config file's
 * AdditionalLanguages, each mapped to the language it is spoken as, and then attaches dictionary
 * files by code. TSpeechSettings::LoadLanguages makes one TSpeechInfo per dictionary entry in the
 * same order. LoadParams reads the saved values and fills in missing voices from the client, and
 * SetVoiceParams and PrepareToSpeak push one language's values to the client. The settings keep a
 * non-owning pointer to the dictionary, and their code, name and speak-language lookups go through
 * it.
 */
#include "SpeechSettings.h"

#include "mod_VoiceClient.h"

#include <TIniFile.h>
#include <TSQLocale.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// ---- TLangInfo ----

void TLangInfo::Assign(const TLangInfo* aLangInfo) {
  // A null source leaves this entry unchanged.
  if (!aLangInfo)
    return;
  Code = aLangInfo->Code;
  Name = aLangInfo->Name;
  DictFile = aLangInfo->DictFile;
  SpeakLang = aLangInfo->SpeakLang;
}

// ---- TLangDict ----

QString TLangDict::DefaultConfigFile() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("langdict.ini"));
}

void TLangDict::Load(const TSQLocale* aSQLocale, const QString& aGroupName,
                     const TVoiceClient* aVoiceClient, const QString& aConfigFile) {
  FList.clear();
  // The list is cleared first, so with no connected client or no config file the dictionary ends
  // up empty. The additional languages are skipped as well in that case.
  if (!aVoiceClient || !aVoiceClient->Connected() || !QFileInfo(aConfigFile).isFile())
    return;
  for (int i = 0; i < aVoiceClient->GetNumLanguages(); ++i) {
    auto info = std::make_unique<TLangInfo>();
    info->Name = aVoiceClient->GetLanguageName(i);
    info->Code = aVoiceClient->GetLanguageCode(info->Name);
    // Two entries may share a name (a catalogue without descriptions in the interface
    // language): the code of the entry itself is the one meant.
    if (info->Code.isEmpty() || info->Name.isEmpty())
      info->Code = aVoiceClient->GetLanguageCodeByIndex(i);
    // A catalogue language is spoken as itself.
    info->SpeakLang = info->Code;
    FList.push_back(std::move(info));
  }
  const TIniFile ini(aConfigFile);
  for (const QString& line : ini.ReadSectionValues(QStringLiteral("AdditionalLanguages"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    auto info = std::make_unique<TLangInfo>();
    // A line "xx=yy" gives Code "xx" and SpeakLang "yy". Without '=', indexOf returns -1, so both
    // left(-1) and mid(0) give the whole line.
    info->Code = line.left(eq).trimmed();
    info->SpeakLang = line.mid(eq + 1).trimmed();
    if (aSQLocale)
      info->Name = aSQLocale->GetString(aGroupName, info->Code); // locale: dynamic key
    FList.push_back(std::move(info));
  }
  // Read after both sources, so entries from either one can get a file. Codes that are not in the
  // list are ignored.
  for (const QString& line : ini.ReadSectionValues(QStringLiteral("Dictionaries"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // GetLangInfoByCode returns the first match, so when a code appears twice only its first entry
    // gets the file.
    if (TLangInfo* info = GetLangInfoByCode(line.left(eq).trimmed()))
      info->DictFile = line.mid(eq + 1).trimmed();
  }
}

void TLangDict::Assign(const TLangDict& aLangDict) {
  // Without this guard, clearing the list would destroy the entries about to be copied.
  if (&aLangDict == this)
    return;
  FList.clear();
  for (const auto& info : aLangDict.FList)
    Add(*info);
}

void TLangDict::Add(const TLangInfo& Info) {
  auto copy = std::make_unique<TLangInfo>();
  // A deep copy: the two dictionaries never share TLangInfo objects.
  copy->Assign(&Info);
  FList.push_back(std::move(copy));
}

TLangInfo* TLangDict::GetLangInfoByCode(const QString& aCode) const {
  for (const auto& info : FList)
    if (info->Code == aCode)
      return info.get();
  return nullptr;
}

TLangInfo* TLangDict::GetLangInfoByName(const QString& aName) const {
  for (const auto& info : FList)
    if (info->Name == aName)
      return info.get();
  return nullptr;
}

TLangInfo* TLangDict::GetLangInfoByIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    return nullptr;
  return FList[size_t(Index)].get();
}

// The index matches GetLangInfoByIndex; the result is -1 when the code is absent.
int TLangDict::GetLangIndexByCode(const QString& aCode) const {
  for (int i = 0; i < Count(); ++i)
    if (FList[size_t(i)]->Code == aCode)
      return i;
  return -1;
}

// ---- TSpeechInfo ----

void TSpeechInfo::Assign(const TSpeechInfo* aSpeechInfo) {
  if (!aSpeechInfo)
    return;
  LangCode = aSpeechInfo->LangCode;
  Voice = aSpeechInfo->Voice;
  Volume = aSpeechInfo->Volume;
  Pitch = aSpeechInfo->Pitch;
  Speed = aSpeechInfo->Speed;
  Pause = aSpeechInfo->Pause;
  Scan = aSpeechInfo->Scan;
}

// ---- TSpeechSettings ----

TSpeechSettings::TSpeechSettings(const TLangDict* aLangDict) : FLangDict(aLangDict) {}

void TSpeechSettings::Assign(const TSpeechSettings& aSpeechSettings) {
  // Same guard as TLangDict::Assign: clearing first would destroy the source list.
  if (&aSpeechSettings == this)
    return;
  // Only the pointer is copied; both settings then refer to the same dictionary.
  FLangDict = aSpeechSettings.FLangDict;
  FSpeechList.clear();
  for (const auto& info : aSpeechSettings.FSpeechList) {
    auto copy = std::make_unique<TSpeechInfo>();
    copy->Assign(info.get());
    FSpeechList.push_back(std::move(copy));
  }
}

// Only the codes are set; the other fields keep TSpeechInfo's defaults. Index i here equals the
// dictionary index, and the catalogue languages come first, which LoadParams relies on when it
// asks the client by index.
void TSpeechSettings::LoadLanguages(const TLangDict* aLangDict) {
  FLangDict = aLangDict;
  FSpeechList.clear();
  if (!aLangDict)
    return;
  for (int i = 0; i < aLangDict->Count(); ++i) {
    auto info = std::make_unique<TSpeechInfo>();
    info->LangCode = aLangDict->GetLangInfoByIndex(i)->Code;
    FSpeechList.push_back(std::move(info));
  }
}

void TSpeechSettings::LoadParams(TVoiceClient* aVoiceClient, const QString& aIniFileName) {
  if (QFileInfo(aIniFileName).isFile()) {
    const TIniFile ini(aIniFileName);
    for (const auto& info : FSpeechList) {
      // A language with no saved section keeps its current values.
      const QString section = Prefix + info->LangCode;
      if (!ini.SectionExists(section))
        continue;
      info->Voice = ini.ReadString(section, QStringLiteral("Voice"), QString());
      // Volume, Pitch and Speed are forced into 0..100, while Pause is only kept from going
      // negative; for example, a saved Volume of 130 becomes 100.
      info->Volume = std::clamp(ini.ReadInteger(section, QStringLiteral("Volume"), 75), 0, 100);
      info->Pitch = std::clamp(ini.ReadInteger(section, QStringLiteral("Pitch"), 50), 0, 100);
      info->Speed = std::clamp(ini.ReadInteger(section, QStringLiteral("Speed"), 50), 0, 100);
      info->Pause = std::max(0, ini.ReadInteger(section, QStringLiteral("Pause"), 500));
      info->Scan = ini.ReadBool(section, QStringLiteral("Scan"), false);
    }
  }
  if (!aVoiceClient)
    return;
  for (int i = 0; i < Count(); ++i) {
    TSpeechInfo* info = FSpeechList[size_t(i)].get();
    if (!info->Voice.isEmpty())
      continue;
    // A language spoken by another takes that one's first voice; one the catalogue cannot speak
    // keeps no voice (the server then picks the language's own), never the voice of whatever
    // language happened to be selected.
    const TLangInfo* lang = FLangDict ? FLangDict->GetLangInfoByCode(info->LangCode) : nullptr;
    const QString speakCode = lang ? lang->SpeakLang : info->LangCode;
    // When the client's entry at the same index has the wanted code, it is selected by index,
    // which picks the right one among entries that share a name. Otherwise the language is
    // selected by code.
    if (aVoiceClient->GetLanguageCodeByIndex(i) == speakCode)
      aVoiceClient->SelectLanguageByIndex(i);
    else
      aVoiceClient->SelectLanguageByCode(speakCode);
    // The voice is taken only when the client reports speakCode as its current language and has at
    // least one voice; otherwise Voice stays empty.
    if (aVoiceClient->GetCurrentLanguageName() == speakCode && aVoiceClient->GetNumVoices() > 0)
      info->Voice = aVoiceClient->GetVoiceName(0);
  }
}

// Erases OldSection, then writes every language's section in full. The result is that of
// UpdateFile.
bool TSpeechSettings::SaveParams(const QString& aIniFileName) const {
  TIniFile ini(aIniFileName);
  ini.EraseSection(OldSection);
  for (const auto& info : FSpeechList) {
    const QString section = Prefix + info->LangCode;
    ini.WriteString(section, QStringLiteral("Voice"), info->Voice);
    ini.WriteInteger(section, QStringLiteral("Volume"), info->Volume);
    ini.WriteInteger(section, QStringLiteral("Pitch"), info->Pitch);
    ini.WriteInteger(section, QStringLiteral("Speed"), info->Speed);
    ini.WriteInteger(section, QStringLiteral("Pause"), info->Pause);
    ini.WriteBool(section, QStringLiteral("Scan"), info->Scan);
  }
  return ini.UpdateFile();
}

TSpeechInfo* TSpeechSettings::GetSpeechInfoByCode(const QString& aCode) const {
  for (const auto& info : FSpeechList)
    if (info->LangCode == aCode)
      return info.get();
  return nullptr;
}

TSpeechInfo* TSpeechSettings::GetSpeechInfoByName(const QString& aName) const {
  if (!FLangDict)
    return nullptr;
  const TLangInfo* lang = FLangDict->GetLangInfoByName(aName);
  return lang ? GetSpeechInfoByCode(lang->Code) : nullptr;
}

TSpeechInfo* TSpeechSettings::GetSpeechInfoByIndex(int aIndex) const {
  if (aIndex < 0 || aIndex >= Count())
    return nullptr;
  return FSpeechList[size_t(aIndex)].get();
}

// Pause is not sent to the client. An unknown code sends nothing at all.
void TSpeechSettings::SetVoiceParams(TVoiceClient* aVoiceClient, const QString& aCode) const {
  if (!aVoiceClient)
    return;
  const TSpeechInfo* info = GetSpeechInfoByCode(aCode);
  if (!info)
    return;
  QString speakCode = aCode;
  if (FLangDict)
    if (const TLangInfo* lang = FLangDict->GetLangInfoByCode(aCode))
      speakCode = lang->SpeakLang;
  aVoiceClient->SelectLanguageByCode(speakCode);
  aVoiceClient->SetVoice(info->Voice);
  aVoiceClient->SetVolume(info->Volume);
  aVoiceClient->SetPitch(info->Pitch);
  aVoiceClient->SetSpeed(info->Speed);
  aVoiceClient->SetScan(info->Scan);
}

// True when the language is spoken as itself, or when its speak language is also a dictionary
// code. For example, "xx" spoken as "yy" is speakable only if "yy" is listed.
bool TSpeechSettings::CanSpeak(const QString& aCode) const {
  if (!FLangDict)
    return false;
  const TLangInfo* lang = FLangDict->GetLangInfoByCode(aCode);
  if (!lang)
    return false;
  return lang->SpeakLang == lang->Code || FLangDict->GetLangInfoByCode(lang->SpeakLang);
}

bool TSpeechSettings::PrepareToSpeak(TVoiceClient* aVoiceClient, const QString& aCode) const {
  if (!aVoiceClient || !CanSpeak(aCode))
    return false;
  SetVoiceParams(aVoiceClient, aCode);
  return true;
}

// Every entry holds the same pause (UpdateAllPauses keeps them equal), so the first entry's value
// stands for all; an empty list gives 500.
int TSpeechSettings::Pause() const {
  return FSpeechList.empty() ? 500 : FSpeechList.front()->Pause;
}

void TSpeechSettings::UpdateAllPauses(int aValue) {
  for (const auto& info : FSpeechList)
    info->Pause = aValue;
}
