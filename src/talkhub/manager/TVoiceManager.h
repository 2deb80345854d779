#pragma once

// TVoiceManager, the heart of the voice server: it creates one speech engine per configured
// engine, merges their voices with the voice module files and the language table into the voice
// catalogue (root "VoiceMgr"), and answers every request document with a reply document.
//
// Files, all in the server's folder (THBaseDir):
//   engines.xml   the engine configuration; its text is handed to Init by the server module
//   languages.xml the language table, root "languages"
//   locale.xml    the language of the interface (root "localization", element "locale"); an
//                 empty "locale" means the desktop's language (DefaultUiLanguage)
//   modules/<engine type>/<voice name>.xml   what the server knows about a voice: root
//                 "voices", first "voice" with "alias", "mother_tongue", "multilanguage",
//                 "emotional"
//
// Init reads everything again. While it runs, UpdatingVoices is true and requests are refused with
// "Err_Event_Ignored_Updating_Voices". When the engine configuration or the language table cannot
// be read, Init logs why, returns false and leaves the manager answering: ConfigError() says
// what is wrong, and every "say" or "say_queue" gets "ERR_Invalid_Configuration" until an Init
// succeeds; "stop", "volume", "pitch" and "speed" still work.
//
// Voice resolution of a "say": the request's language (the interface language when empty), its
// voice alias resolved to an engine voice name (the voice with that alias anywhere in the
// catalogue, else the first voice of the pair, of the language's default country, or of the
// interface language), and the engine from the voice identifier found by alias in the pair's list
// (falling back to the language's default country, then to the default language). The engine's
// library is loaded when the engine changes; only one engine's library is loaded at a time.
//
// WAV output: a request's "output" must be an absolute path in an existing folder the user may
// write, naming a plain file or nothing ("ERR_Invalid_Output" otherwise); the engine writes the
// file beside its final name and moves it there when it is complete. A request document longer than
// MaxRequestLength is refused with "ERR_Text_Too_Long" before it is parsed.
//
// Events are raised on the thread of the engine that raises them (engines raise them on the main
// thread). Everything else runs on the main thread.

#include "TVoiceLists.h"

#include <TSQLocale.h>
#include <mod_VoiceCommon.h>

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TSpeechEngine;

// Error identifiers of the manager beyond those of mod_VoiceCommon.h.
// The engine configuration or the language table could not be read.
inline const QString ERR_Invalid_Configuration = QStringLiteral("ERR_Invalid_Configuration");
// A request's output is not a file the user may write.
inline const QString ERR_Invalid_Output = QStringLiteral("ERR_Invalid_Output");

class TVoiceManager {
public:
  using TStatusEvent = std::function<void(TVoiceStatus Status)>;
  using TPositionEvent = std::function<void(uint32_t Position)>;
  using TLogEvent = std::function<void(const QString& Line)>;
  // Makes the engine of a configured type; null for a type it does not know.
  using TEngineFactory =
      std::function<std::unique_ptr<TSpeechEngine>(const QString& Type, const QString& Path)>;

  // Longest request document taken, in UTF-16 code units: room for the longest text an engine
  // speaks, with its markup.
  static constexpr qsizetype MaxRequestLength = 2 * qsizetype(VC_MaxRequestText) + 64 * 1024;

  // Factory: the engines by type; empty for the engines this program has.
  explicit TVoiceManager(const QString& aTHBaseDir, TEngineFactory Factory = {});
  ~TVoiceManager();
  TVoiceManager(const TVoiceManager&) = delete;
  TVoiceManager& operator=(const TVoiceManager&) = delete;

  // The engine factory of this program: "SAPI5" gives the first engine family.
  static std::unique_ptr<TSpeechEngine> DefaultEngine(const QString& Type, const QString& Path);

  // (Re)loads everything from the engine configuration text; false when anything could not be
  // read (the reason is logged and kept in ConfigError).
  bool Init(const QString& enginesXML);
  // Creates the engines that are not there yet; false when the text does not parse.
  bool InitEngines(const QString& enginesXML);
  // Rebuilds the voice and language parts of the catalogue; false when the language table
  // cannot be read.
  bool GetInfoFromEngines();
  // The catalogue itself.
  pugi::xml_document& GetConfigXML() { return *configDOM; }
  // The catalogue serialised (indented or not).
  QString GetConfigText(bool Indent) const;
  // A copy of the catalogue without the pairs disabled in LangList (null: a plain copy).
  std::unique_ptr<pugi::xml_document> GetFilteredConfigXML(const TLanguagesList* LangList) const;
  QString GetFilteredConfigText(const TLanguagesList* LangList) const;
  void GetLanguagesList(std::unique_ptr<TLanguagesList>& LangList) const;
  void GetVoicesList(std::unique_ptr<TVoicesList>& VoicesList, const QString& Language,
                     const QString& Country) const;
  // Answers one request document with a reply document (indented).
  QString ProcessXML(const QString& GUID, const QString& XML);
  // Speaks the pair's test message with the voice of that alias.
  void SayHello(const QString& language, const QString& country, const QString& voice);
  // Stop and unload, for a client that has gone: only when it made the current speech.
  void Stop(const QString& GUID);
  void FreeLibrary(const QString& GUID);
  // Drops from the catalogue the engines whose folder no longer exists, with their voices.
  void CheckVoices();

  bool UpdatingVoices() const { return FUpdatingVoices; }
  void SetUpdatingVoices(bool Value);
  // Why the last Init failed; empty after a successful one.
  QString ConfigError() const { return FConfigError; }

  const std::vector<TEngineInfo>& EngineInfos() const { return engineInfos; }
  int EngineCount() const { return static_cast<int>(engines.size()); }
  TSpeechEngine* Engine(int Index) const { return engines.at(static_cast<size_t>(Index)).get(); }
  TSpeechEngine* FindEngine(const QString& Identifier) const;

  QString THBaseDir;
  QString loc_language, loc_country;
  // The interface language when the locale file leaves it open.
  TLangCountry DefaultUiLanguage{QStringLiteral("it"), QStringLiteral("IT")};
  QString lastEngineID;
  QString currentGUID;
  TVoiceStatus PlayStatus = VC_Status_Idle;

  TStatusEvent OnStatusChange;
  TPositionEvent OnPositionChange;
  TLogEvent OnLog;
  // A text queued with "say_queue" behind another begins: the one before it was heard to its end.
  std::function<void()> OnTextEnd;

private:
  void DoLog(const QString& Line) const;
  bool ReadLocale();
  void ResetConfig();
  bool BuildEngineInfos();
  void QueryEngineVoices(TSpeechEngine* Engine);
  bool LoadLanguages();
  void BuildLanguageVoiceLists();
  void AddMatchingVoices(pugi::xml_node CountryVoices, const QString& L, const QString& C,
                         bool Loquendo, int Pass);
  QString FindVoiceId(const QString& L, const QString& C, const QString& N) const;
  static bool OutputAllowed(const pugi::xml_node& Request);
  // Whether the text holds a character that XML 1.0 does not allow (controls other than tab, LF
  // and CR, U+FFFE, U+FFFF).
  static bool HasForbiddenXmlCharacter(const QString& XML);
  // Whether a request's language code is well formed and its language is in the catalogue.
  bool LanguageListed(const QString& Code) const;
  void EngineStatusChanged(TVoiceStatus Status);
  QString FilePath(const QString& Name) const;

  TEngineFactory FFactory;
  std::unique_ptr<pugi::xml_document> configDOM;
  std::vector<std::unique_ptr<TSpeechEngine>> engines;
  std::vector<TEngineInfo> engineInfos;
  bool FUpdatingVoices = false;
  QString FConfigError;
};
