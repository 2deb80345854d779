#pragma once

// The base of the voice server's speech engines.
//
// An engine takes request documents (ProcessXML), reads them into its settings, rewrites the text
// before it is spoken (line breaks to CR LF, universal prefixes to its own tags, through a
// position map back to the client's text) and speaks it (ExecuteTHRequest). It reports its
// status (0 idle, 1 speaking) and the 1-based position, in the client's text, of the word being
// heard, and logs each step with lines beginning "Base: " or its own prefix.
//
// Every operation returning a string returns an error identifier (mod_VoiceCommon.h), empty on
// success.
//
// Threads: an engine lives on the voice server's main thread, which runs a Qt event loop; every
// call is made there, and OnStatusChange, OnPositionChange and OnLog are raised there too, so
// whoever owns the engine may act on them directly (handlers may call the engine again).
//
// Status: SetStatus raises OnStatusChange only when the status changes (and resets the position
// to 0); SetPosition raises OnPositionChange every time.
//
// Libraries: an engine that needs one sets LibFileName; InitLibrary opens it with dlopen (the
// library finds the libraries beside it through its own RUNPATH), DoneLibrary closes the session
// and the library. Engines without one (LibFileName empty) load nothing.
//
// Outside input: a request is whatever a client sent. A text that does not parse, or a document
// whose root is not THRequest, changes nothing and answers ERR_Invalid_XML; numbers that are not
// numbers take the defaults; a text longer than VC_MaxRequestText is not spoken
// (ERR_Text_Too_Long). Rewriting is linear in the length of the text.

#include "mod_TextMapper.h"
#include "mod_VoiceCommon.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TSpeechEngine {
public:
  explicit TSpeechEngine(const QString& aInitPath);
  virtual ~TSpeechEngine();
  TSpeechEngine(const TSpeechEngine&) = delete;
  TSpeechEngine& operator=(const TSpeechEngine&) = delete;

  // The operations each engine gives, in the order of the original slots.
  virtual QString InitSession(const QString& Output);
  virtual void DoneSession();
  virtual void PreprocessText();
  virtual void TranslatePrefixes();
  virtual QString ExecuteTHRequest() = 0;
  virtual QString TranslatePrefixParam(TUniversalPrefix Id, const QString& Param);
  // The engine's voices as a reply document (Talkhub/data/voices/voice), indented.
  virtual QString QueryVoices() = 0;
  virtual QString SetAudioOutput(const QString& Output) = 0;
  // Answers one request document: parse, rewrite the text, speak.
  virtual QString ProcessXML(const QString& XML);
  virtual QString SetVolume(int Volume) = 0;
  virtual QString SetPitch(int Pitch) = 0;
  virtual QString SetSpeed(int Speed) = 0;
  virtual QString Stop() = 0;
  // The engine's tag for a prefix ("%param%" stands for the translated argument); empty when the
  // engine does not support it, so that the mark is removed.
  virtual QString GetEnginePrefix(TUniversalPrefix Id, bool Flag) = 0;

  QString InitLibrary();
  void DoneLibrary();

  void ResetVoiceAliases();
  void AddVoiceAlias(const QString& VoiceName, const QString& VoiceAlias);
  // The name stored for an alias (compared without case); with none, the first name stored;
  // empty when nothing is stored.
  QString GetVoiceNameFromAlias(const QString& VoiceAlias) const;

  TVoiceStatus GetStatus() const { return FStatus; }
  uint32_t GetPosition() const { return FPosition; }

  // Whether one of the sixteen prefix forms stands at the 1-based Index of Text.
  static bool IsUniversalPrefixAt(const QString& Text, int Index);

  QString ID;
  QString EngineType;
  QString InitPath;
  int Priority = 0;
  std::function<void(TVoiceStatus Status)> OnStatusChange;
  std::function<void(uint32_t Position)> OnPositionChange;
  std::function<void(const QString& Line)> OnLog;
  // One of several texts queued with "say_queue" has been heard to its end and the next one
  // follows (the status stays 1 in between).
  std::function<void()> OnTextEnd;

protected:
  void SetStatus(TVoiceStatus Status);
  void SetPosition(uint32_t Position);
  void DoLog(const QString& Line);

  bool ParseRequest(const QString& XML);
  void PrepareRequestText();
  // Every line break becomes CR LF.
  void NormalizeLineBreaks();
  // Universal prefixes become the engine's tags: opening forms first, then closing forms, each in
  // the order of TUniversalPrefix; each mark with the argument that follows it.
  void ReplaceUniversalPrefixes();

  bool FActive = true;
  TVoiceStatus FStatus = VC_Status_Idle;
  uint32_t FPosition = 0;
  QStringList FVoiceAliases;
  void* LibHandle = nullptr;
  QString LibFileName;
  QString ERR_LibNotLoaded;
  QString BasePath;
  QString Tag_Scan_On;
  QString Tag_Scan_Off;
  bool SessionActive = false;
  bool FScan = false;
  QString FOutput;
  QString FLastOutput;
  int FVolume = VC_DefaultVolume;
  int FPitch = VC_DefaultPitch;
  int FSpeed = VC_DefaultSpeed;
  QString FVoice;
  QString FVoiceInt;
  QString FLanguage;
  QString FText;
  TTextMapper TextMapper;
};
