#pragma once

// The map editor's client of the voice server: connection, catalogue, speech requests, the
// status and position of the speech in progress, and audio files (WAV and MP3).
//
// Contract
// - One TVoiceClient per program, on the main thread; every event is raised there, from the
//   event loop or from inside one of the waits below. Events are std::function members: nothing
//   happens when one is unset, and with EnableCallbacks false none is raised except
//   OnAudioFileProgress.
// - Connect first (it starts the server program when no server runs, see "Server program"), then
//   wait for OnConnected / OnReceivedInfo (with Automatic true the catalogue is asked for at
//   once) or for OnError. Every request reconnects first, so a server that ended meanwhile is
//   started again by the next request.
// - Say sends a text and counts the client as speaking (Status 1) at once; the server's reports
//   then move Status (0 finished or stopped, 2 taken over by another program) and Position
//   (1-based, in UTF-16 code units of the text given to Say). IsTalking is Status == 1.
// - Waits (WaitUntilTalkEnd, Connect when it starts the server and WaitForServerStart is set,
//   CreateWave, CreateMP3) keep the event loop running, so window handlers run meanwhile and may
//   re-enter. A handler may even destroy the client (or its owner) during a wait: the wait then
//   returns at once without touching the client, and its result says so (TWaitResult::
//   wrDestroyed; Connect, CreateWave, CreateMP3 and EncodeWaveToMP3 return false); the caller
//   must then return without touching its own object either. A window that may be closed during
//   a wait checks a QPointer to itself (or the wrDestroyed result) before going on.
// - The server falls back to another language for a code it lacks rather than refusing it:
//   check HasVoiceFor (or TSpeechSettings::CanSpeak) before speaking a language that may be
//   missing. A missing program is found out at once (no wait); one that starts but never
//   answers ends the connect after ServerStartLimitMs.
// - Nothing waits for ever: a server that ends (or dies) during speech ends the wait with Status
//   0 and an error (vpServerLost).
//
// Problems a user should hear about once (the window shows them; see TVoiceProblem):
// the server program cannot be found or started, the server went away, a language has no voice,
// a request was refused, an audio file could not be made. LastProblem / LastProblemText keep the
// latest; OnProblem reports each as it happens. Texts are in plain English words; a window that
// shows them translated maps TVoiceProblem to its own texts.
//
// Server program: ServerFullPath when set, else the environment variable NW_TALKHUB_PROGRAM,
// else the machine settings' FullPath (machine-settings.ini), else "talkhub" beside the running
// program. ServerGUID is the public server GUID unless NW_TALKHUB_GUID names another (a private
// server; the program started inherits the environment).
//
// Audio files: CreateWave has the server write a 16 kHz 16-bit mono WAV file; CreateMP3 has it
// write a temporary WAV which is then encoded with LAME (libmp3lame.so.0, loaded at run time; the
// library name may be overridden by NW_LAME_LIBRARY). Progress 0..100 only grows. Abort stops the
// speech and the encoding; an aborted job leaves no file at the target. The MP3 file is written
// beside the target and renamed onto it when complete. When LAME cannot be loaded the MP3 job
// fails with a clear text and the WAV is kept beside the target (same name, suffix ".wav").

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <mod_CSP_Protocol.h>
#include <mod_VoiceCommon.h>

class QTimer;
class TCSP_Client;
class TLexiconManager;
class TVoiceCatalogue;

// What went wrong, for a message a user understands (none: all is well).
enum class TVoiceProblem {
  vpNone,
  vpServerMissing,    // the server program is not there (or cannot be run)
  vpServerNotStarted, // it was started but never answered
  vpServerLost,       // it ended while it was used
  vpNoCatalogue,      // it sent no usable list of voices
  vpNoVoice,          // no voice for the language asked for
  vpRequestFailed,    // a request was refused (the identifier is in LastRequestError)
  vpAudioFile,        // a WAV or MP3 file could not be made
};

// The speech parameters sent with each request.
class TVoiceParams {
public:
  explicit TVoiceParams(const QString& aLocale = QString());

  // Language of the user interface, "it-IT"; LocaleLang / LocaleCountry are its two halves.
  QString Locale() const { return FLocale; }
  void SetLocale(const QString& Value);
  QString LocaleLang() const { return FLocale.mid(0, 2); }
  QString LocaleCountry() const { return FLocale.mid(3, 2); }

  QString Command;
  QString OutputFile; // WAV file to speak into; empty: the sound device
  bool Scan = false;

  int Pitch() const { return FPitch; }
  int Speed() const { return FSpeed; }
  int Volume() const { return FVolume; }
  // Each kept within 0..100.
  void SetPitch(int Value);
  void SetSpeed(int Value);
  void SetVolume(int Value);

  // Current language code, "it-IT"; its halves apart.
  QString Language() const { return FLanguage; }
  void SetLanguage(const QString& Value) { FLanguage = Value; }
  QString LanguageLang() const { return FLanguage.mid(0, 2); }
  QString LanguageCountry() const { return FLanguage.mid(3, 2); }
  int LangIndex = -1;
  QString Voice; // the voice's alias in the catalogue
  int VoiceIndex = -1;
  QString Text;

  // Every field back to its default (Language = Locale).
  void Reset();
  // The request document of the current fields: for "say" and "say_queue" every value, for
  // "pitch", "speed" and "volume" that value, for "stop" the command only.
  QString AsXML() const;
  // Text = aText, then AsXML.
  QString GetTextXML(const QString& aText);

private:
  QString FLocale;
  QString FLanguage;
  int FPitch = 50;
  int FSpeed = 50;
  int FVolume = 75;
};

enum TAudioFileType { aft_Wav, aft_Mp3 };
enum TProgressPhase { pp_CreateWav, pp_EncodeMp3 };

class TVoiceClient : public QObject {
  Q_OBJECT
public:
  // How a wait ended.
  enum class TWaitResult {
    wrDone,      // what was waited for happened
    wrDestroyed, // a handler destroyed the client during the wait: touch nothing, return
  };

  explicit TVoiceClient(QObject* AOwner = nullptr);
  ~TVoiceClient() override;

  // ---- Settings (before Connect) ----
  bool Automatic = false; // ask for the catalogue once connected
  bool EnableCallbacks = true;
  QString DefaultLang;    // filled on Connect when empty (machine settings' Locale, else "it-IT")
  QString ClientName;     // filled on Connect when empty (the application's name)
  QString ClientVersion;  // filled on Connect when empty (the program's version)
  QString ServerFullPath; // filled on Connect when empty (see "Server program" above)
  QString ServerGUID;     // set at creation (see above)
  // How long a started server may take to answer, milliseconds.
  int ServerStartLimitMs = 30000;
  // Whether a connect (also the one a request makes) that starts the server keeps the event loop
  // running until the server has taken it. False: it returns at once, and the answer comes as
  // OnConnected (then the catalogue with Automatic) or OnError; requests made meanwhile wait in
  // the server's ring behind the connect. A window sets it false: it never waits for the server.
  bool WaitForServerStart = true;
  // Pronunciation lexicons (not owned; null: none): every text said is rewritten by it first, in
  // the current language, and positions are reported in the text as the caller gave it.
  TLexiconManager* LexiconManager = nullptr;

  // ---- Events ----
  std::function<void()> OnConnected;
  std::function<void(const QString& Line)> OnLog;
  std::function<void(const QString& Line)> OnCSP_Log;
  std::function<void(TCSP_Error Error)> OnError;
  std::function<void()> OnReceivedInfo; // the catalogue arrived
  std::function<void(TVoiceStatus Status)> OnStatusChange;
  std::function<void(uint32_t Position)> OnPositionChange;
  std::function<void(int Progress)> OnAudioFileProgress;
  // Each problem as it happens, with its text for a user.
  std::function<void(TVoiceProblem Problem, const QString& Text)> OnProblem;

  // ---- Connection ----
  // Starts connecting (and the server program when needed); false when that failed at once
  // (LastProblem says why). Keeps the event loop running while a started server comes up, unless
  // WaitForServerStart is false.
  bool Connect();
  void Disconnect();
  bool Connected() const { return FConnected; }
  // The protocol client takes a fresh random GUID (before Connect).
  void CreateRandomGUID();
  void QueryVoices();
  void TerminateTalkhub();
  TCSP_Client* CSP_Client() const { return FClient.get(); }

  // Connect, then keep the event loop running until the catalogue has arrived, an error came or
  // TimeoutMs passed. True when the catalogue is there. For programs without a window.
  bool ConnectAndWaitForCatalogue(int TimeoutMs = 60000);

  // ---- Speech ----
  // Nothing is sent for an empty text (Status stays).
  void Say(const QString& Text, bool PlayInQueue = false);
  void Stop();
  // Keeps the event loop running while IsTalking.
  TWaitResult WaitUntilTalkEnd();
  bool IsTalking() const { return FStatus == VC_Status_Speaking; }
  TVoiceStatus GetStatus() const { return FStatus; }
  TVoiceStatus Status() const { return FStatus; }
  TVoiceStatus PrevStatus() const { return FPrevStatus; }
  uint32_t GetPosition() const { return FPosition; }
  uint32_t Position() const { return FPosition; }
  void SetVoice(const QString& Voice);
  void ResetVoiceParams();
  void ForgetLastLanguage();
  TVoiceParams& Params() { return *FParams; }
  const TVoiceParams& Params() const { return *FParams; }

  // ---- Parameters ----
  bool GetScan() const;
  void SetScan(bool Value);
  int GetVolume() const;
  void SetVolume(int Value); // while speaking also sent, so it applies to the speech in progress
  int GetSpeed() const;
  void SetSpeed(int Value);
  int GetPitch() const;
  void SetPitch(int Value);
  static int GetMinVolume() { return 0; }
  static int GetMinSpeed() { return 0; }
  static int GetMinPitch() { return 0; }
  static int GetMaxVolume() { return 100; }
  static int GetMaxSpeed() { return 100; }
  static int GetMaxPitch() { return 100; }
  static int GetDefaultVolume() { return 75; }
  static int GetDefaultSpeed() { return 50; }
  static int GetDefaultPitch() { return 50; }
  static QString GetEmotionPrefix() { return QStringLiteral("@(EMOT)@="); }

  // ---- Catalogue (empty results without one) ----
  bool HasCatalogue() const;
  // The catalogue document as the server sent it; empty before the first one.
  QString CatalogueXML() const;
  int GetNumLanguages() const;
  // Display name in the user interface's language (Params().Locale()).
  QString GetLanguageName(int Index) const;
  // The code ("it-IT") of the language with that display name; empty when none.
  QString GetLanguageCode(const QString& Language) const;
  // The code of entry Index; empty out of range.
  QString GetLanguageCodeByIndex(int Index) const;
  void SelectLanguageByIndex(int Index);
  void SelectLanguageByCode(const QString& IntCode);
  void SelectLanguageByName(const QString& Name);
  int GetCurrentLanguageIndex() const;
  QString GetCurrentLanguageName() const; // the code in Params().Language()
  QString GetCurrentLanguageNameInLocale() const;
  QString GetTestMessage() const;
  QString GetTestMessageByIndex(int Index) const;
  // Voices of the current language.
  int GetNumVoices() const;
  QString GetVoiceName(int Index) const;
  void SelectVoiceByIndex(int Index);
  void SelectVoiceByName(const QString& Name);
  int GetCurrentVoiceIndex() const;
  QString GetCurrentVoiceName() const;
  // Of the voice with that alias.
  QString GetGender(const QString& Voice) const;
  QString GetVendor(const QString& Voice) const;
  bool IsLoquendo(const QString& Voice) const;
  bool IsMultiLanguage(const QString& Voice) const;
  bool IsEmotional(const QString& Voice) const;
  void GetLanguageNames(QStringList& List) const;
  void GetLanguageCodes(QStringList& List) const;
  void GetVoicesNames(QStringList& List);
  // Whether the catalogue has the language (exact code) with at least one voice.
  bool HasVoiceFor(const QString& Code) const;

  // ---- Problems ----
  TVoiceProblem LastProblem() const { return FLastProblem; }
  QString LastProblemText() const { return FLastProblemText; }
  // Error identifier of the last refused request ("ERR_Invalid_Voice"); empty when none.
  QString LastRequestError() const { return FLastRequestError; }
  void ClearProblem();
  // The text a user reads for a problem; Detail is the program path, the language name, the
  // error identifier or the file's error, by problem.
  static QString ProblemText(TVoiceProblem Problem, const QString& Detail);

  // ---- Audio files ----
  void SelectWaveOutput(const QString& FileName);
  void DeselectWaveOutput();
  // Speak Text into a WAV file (absolute path). True when the file is complete; false when it
  // failed (LastProblemText) or was aborted (WasAborted). Waits with the event loop running.
  bool CreateWave(const QString& FileName, const QString& Text);
  // Speak Text into a temporary WAV file and encode it as MP3 into FileName.
  bool CreateMP3(const QString& FileName, const QString& Text);
  // Encode an existing WAV file (16-bit PCM, mono or stereo) into an MP3 file, with progress
  // and abort as in CreateMP3 (the progress runs 0..100 over the encoding alone).
  bool EncodeWaveToMP3(const QString& WaveFile, const QString& Mp3File);
  // The bit rate of every client's MP3 files, kbit/s (64 at start).
  static void SetMP3BitRate(int BitRate);
  static int MP3BitRate();
  void Abort();
  bool WasAborted() const { return FAborted; }
  // Where the WAV was kept when an MP3 job could not encode it; empty otherwise.
  QString KeptWaveFile() const { return FKeptWaveFile; }
  // Why the last audio job failed, for a user; empty when it succeeded or was aborted.
  QString AudioFileError() const { return FAudioError; }

  // Audio job state (for the progress).
  QString WavFileName;
  int64_t ExpectedWavSize = 0;
  TAudioFileType AudioFileType = aft_Wav;
  TProgressPhase ProgressPhase = pp_CreateWav;
  int LastProgress = -1;
  int EncodingProgress = 0;
  QTimer* CheckProgressTimer() const { return FCheckProgressTimer; }

private:
  void InitDefaults();
  void ClientConnected();
  void DoConnected();
  void ClientError(TCSP_Error Error);
  void ClientLog(const QString& Line);
  void ClientReceivedMessage(uint32_t Code, uint32_t Param, const QString& Text);
  void ReceivedQueryInfo(const QString& Text);
  void ReceivedReply(const QString& Text);
  void SetStatus(TVoiceStatus NewStatus, bool SamePrevious);
  void SetPosition(uint32_t P);
  void DoLog(const QString& Line);
  void Problem(TVoiceProblem Kind, const QString& Detail);
  bool MessageToServer(uint32_t Code, const QString& Text);
  bool ServerAlive() const;
  // Audio files.
  bool SayToWave(const QString& FileName, const QString& Text);
  // Forgets the last audio file's outcome before a new one is made.
  void StartAudioJob(TAudioFileType Type);
  bool EncodePhase(const QString& Wave, const QString& Mp3File);
  void WavProgress(int P);
  void EncodingProgressChanged(int P);
  void DoAudioFileProgress(int P);
  void CheckProgressTimerTimer();

  std::unique_ptr<TVoiceParams> FParams;
  std::unique_ptr<TVoiceCatalogue> FCatalogue;
  std::unique_ptr<TCSP_Client> FClient;
  QTimer* FCheckProgressTimer = nullptr;
  bool FConnected = false;
  TVoiceStatus FStatus = VC_Status_Idle;
  // Requests sent whose replies have not come yet, oldest first. The server answers requests in
  // order and sends a say's speech events only after its reply: status and positions that come
  // while a say's reply is awaited belong to speech that say replaced.
  struct TPendingReply {
    std::uint64_t Id = 0;
    bool Say = false;
    std::int64_t SentMs = 0;
  };
  std::deque<TPendingReply> FPendingReplies;
  std::uint64_t FNextRequestId = 0;
  bool FSendingSay = false;
  bool AwaitingSayReply();
  TVoiceStatus FPrevStatus = VC_Status_Idle;
  uint32_t FPosition = 0;
  QString FConfiguredServerPath;
  TVoiceProblem FLastProblem = TVoiceProblem::vpNone;
  QString FLastProblemText;
  QString FLastRequestError;
  bool FAborted = false;
  QString FKeptWaveFile;
  QString FAudioError;
  int FSayTextLength = 0;
  bool FLexiconApplied = false; // the text said last went through LexiconManager
  // For each character of the text sent, the position of the caller's character it came from
  // (line breaks are sent as CR LF); empty when the two are the same.
  std::vector<uint32_t> FSentToOriginal;
  // Lets a wait notice that a handler destroyed this client.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
