#pragma once

// The speech of the map editor: the one voice client of the program, the reading languages
// (TLangDict) and the speech settings of each (TSpeechSettings), and the one function through
// which every window speaks a text in a language.
//
// Contract.
// - The main window owns one TAppSpeech and calls Connect once it is shown; the answer comes as
//   OnAvailable (the catalogue arrived: languages and settings are loaded) or OnUnavailable (no
//   server could be reached). Until then, and after an error, Available() is false and Speak
//   only tells the user why nothing is heard.
// - Speak never blocks: it sends the text and returns; Done is called once, when the speech has
//   ended, was stopped (also by the next Speak) or could not start; not when the service itself
//   goes (its owner is going too). A window that waits for the end does so by its Done, never by
//   a nested event loop.
// - Problems are told to the user once each, in words (OnNotice): the voice program missing or
//   not answering, a language without a voice (with the languages that have one).
// - Each text is spoken with the settings of its own language (voice, volume, pitch, speed),
//   applied before it is sent; afterwards the client's language goes back to what it was.

#include "TMapReader.h"
#include "mod_VoiceCommon.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class TLangDict;
class TProgramContext;
class TSQLocale;
class TSpeechSettings;
class TLexiconManager;
class TVoiceClient;

class TAppSpeech : public QObject {
  Q_OBJECT
public:
  explicit TAppSpeech(TProgramContext& Context, QObject* Parent = nullptr);
  ~TAppSpeech() override;

  // Starts connecting to the voice server (starting it when needed).
  void Connect();
  void Disconnect();
  // The catalogue arrived and no error came since (SpeechAvailable).
  bool Available() const { return FAvailable; }

  // The one speaking function: Text in the language LangCode, with that language's settings.
  void Speak(const QString& Text, const QString& LangCode, std::function<void()> Done = {});
  void StopSpeaking();
  bool IsSpeaking() const;
  // The pause between map elements, milliseconds.
  int Pause() const;
  // The voice of the map reader (TMapReader.h) over this service.
  TReaderVoice ReaderVoice();

  // The voice the windows speak through: the voice server by default. Another voice given here
  // (a program's own, or a test's) takes its place: speech is available at once, every text goes
  // to it as it is, in its language, and its Done ends the speech as the server's end does.
  // Its Pause is the pause between map elements.
  void SetVoice(TReaderVoice Voice);

  TVoiceClient& Client() const { return *FClient; }
  TLangDict& LangDict() const { return *FLangDict; }
  TSpeechSettings& Settings() const { return *FSettings; }
  // The user's options file, where the settings are kept.
  QString SettingsFile() const;
  // Writes the settings of every language; false when the file could not be written.
  bool SaveSettings() const;
  // The names of the languages that have a voice, as the menu lists them.
  QStringList SpokenLanguageNames() const;

  // The catalogue arrived: languages and settings are loaded (rebuild the language menu).
  std::function<void()> OnAvailable;
  // Speech became unusable (no server, or it went away).
  std::function<void()> OnUnavailable;
  // A message for the user, each only once.
  std::function<void(const QString& Text)> OnNotice;
  // The word being heard: 1-based position in the text given to Speak.
  std::function<void(std::uint32_t Position)> OnPosition;

private:
  void ReceivedInfo();
  void Error();
  void StatusChanged(TVoiceStatus Status);
  void EndSpeech();
  void Notice(const QString& Key, const QString& Text);
  QString LanguageName(const QString& Code) const;

  TSQLocale& Loc;
  TProgramContext& FContext;
  // The user's pronunciation lexicons; declared before the client, which holds a pointer to it.
  std::unique_ptr<TLexiconManager> FLexicons;
  std::unique_ptr<TVoiceClient> FClient;
  std::unique_ptr<TLangDict> FLangDict;
  std::unique_ptr<TSpeechSettings> FSettings;
  bool FAvailable = false;
  // Of the speech in progress. The voice client alone tells the reports of a replaced speech from
  // those of the current one (mod_VoiceClient.h), so an end reported is the current one's.
  std::function<void()> FDone;
  TReaderVoice FVoice;            // set: the voice in place of the server
  std::uint64_t FVoiceSpeech = 0; // the speech of FVoice whose Done counts
  QSet<QString> FTold;            // problems already told
};
