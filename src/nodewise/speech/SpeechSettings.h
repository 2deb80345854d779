#pragma once

// The reading languages and the speech settings of each.
//
// TLangDict lists the languages a map element may be read in: first every language of the voice
// server's catalogue (in catalogue order, named in the user interface's language), then the
// additional languages of "langdict.ini" (beside the program), which the catalogue lacks and
// which are spoken with the voices of another language; each may name a spell-check dictionary
// (a Hunspell ".dic" file):
//
//   [AdditionalLanguages]
//   it-CH=it-IT          ; code=the catalogue language that speaks it
//   [Dictionaries]
//   it-IT=/usr/share/hunspell/it_IT.dic
//
// The list stays empty without a connected voice client with its catalogue, or without the file.
//
// TSpeechSettings holds one TSpeechInfo per language of a TLangDict (voice, volume, pitch, speed,
// pause between map elements, scanned reading), reads and writes them in the user's options file
// (one section "Speech_" + code per language, keys "Voice", "Volume", "Pitch", "Speed", "Pause",
// "Scan" written 1 or 0; the old single section "Speech" is removed on save; sections of languages
// no longer listed stay), and applies one language's settings to the voice client before reading.
// The pause is common to all languages (UpdateAllPauses); readers take it from the first entry.
//
// Lookups by code or name are exact (case included). Plain objects, main thread only.

#include <QString>

#include <memory>
#include <vector>

class TSQLocale;
class TVoiceClient;

class TLangInfo {
public:
  QString Code;      // "it-IT"
  QString Name;      // display name
  QString DictFile;  // spell-check dictionary file; empty when none
  QString SpeakLang; // the catalogue language that speaks it; Code for catalogue languages

  // Copies the four strings; nothing for null.
  void Assign(const TLangInfo* aLangInfo);
};

class TLangDict {
public:
  // "langdict.ini" beside the running program.
  static QString DefaultConfigFile();

  // Clears the list, then (only with a connected client holding its catalogue and an existing
  // aConfigFile) lists the catalogue languages, then the additional languages of the file, named
  // by the localised text with their code as id in group aGroupName of aSQLocale (empty names
  // without a store), and gives each listed language its dictionary file.
  void Load(const TSQLocale* aSQLocale, const QString& aGroupName, const TVoiceClient* aVoiceClient,
            const QString& aConfigFile);
  // Replaces the contents by copies of aLangDict's entries.
  void Assign(const TLangDict& aLangDict);
  void Clear() { FList.clear(); }
  // Appends a copy (for callers that build a list by hand).
  void Add(const TLangInfo& Info);

  int Count() const { return int(FList.size()); }
  TLangInfo* GetLangInfoByCode(const QString& aCode) const;
  TLangInfo* GetLangInfoByName(const QString& aName) const;
  // Null out of range.
  TLangInfo* GetLangInfoByIndex(int Index) const;
  // -1 when none.
  int GetLangIndexByCode(const QString& aCode) const;

private:
  std::vector<std::unique_ptr<TLangInfo>> FList;
};

class TSpeechInfo {
public:
  QString LangCode;
  QString Voice;
  int Volume = 75;
  int Pitch = 50;
  int Speed = 50;
  int Pause = 500; // milliseconds between map elements
  bool Scan = false;

  // Copies all seven fields; nothing for null.
  void Assign(const TSpeechInfo* aSpeechInfo);
};

class TSpeechSettings {
public:
  static inline const QString Prefix = QStringLiteral("Speech_");
  static inline const QString OldSection = QStringLiteral("Speech");

  explicit TSpeechSettings(const TLangDict* aLangDict = nullptr);

  // Takes aSpeechSettings' language list reference and copies of its entries.
  void Assign(const TSpeechSettings& aSpeechSettings);
  // One entry with defaults per language of the list, in its order; none for null.
  void LoadLanguages(const TLangDict* aLangDict);
  // Reads each entry's section from the options file when it exists; then every entry still
  // without a voice gets the first voice of the catalogue language that speaks it (its own, or
  // its SpeakLang for an additional language); one the catalogue cannot speak stays without a
  // voice. Changes the client's current language selection.
  void LoadParams(TVoiceClient* aVoiceClient, const QString& aIniFileName);
  // Writes every entry. False when the file could not be written.
  bool SaveParams(const QString& aIniFileName) const;

  int Count() const { return int(FSpeechList.size()); }
  TSpeechInfo* GetSpeechInfoByCode(const QString& aCode) const;
  // Through the language list: the language of that name, then its code; null without a list.
  TSpeechInfo* GetSpeechInfoByName(const QString& aName) const;
  TSpeechInfo* GetSpeechInfoByIndex(int aIndex) const;
  const TLangDict* LangDict() const { return FLangDict; }

  // Applies the settings of aCode to the client: the catalogue language that speaks it (its
  // SpeakLang when listed, else the code itself), then the entry's voice, volume, pitch, speed
  // and scan. Nothing without a client or an entry for the code. The pause is not sent.
  void SetVoiceParams(TVoiceClient* aVoiceClient, const QString& aCode) const;
  // Whether a text in aCode can be spoken: the code is listed and so is its speaking language.
  bool CanSpeak(const QString& aCode) const;
  // CanSpeak, then SetVoiceParams; false (and the client untouched) when it cannot be spoken.
  bool PrepareToSpeak(TVoiceClient* aVoiceClient, const QString& aCode) const;
  // The pause between map elements (the first entry's; 500 without entries).
  int Pause() const;
  void UpdateAllPauses(int aValue);

private:
  const TLangDict* FLangDict = nullptr;
  std::vector<std::unique_ptr<TSpeechInfo>> FSpeechList;
};
