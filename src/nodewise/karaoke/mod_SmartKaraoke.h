#pragma once

// The karaoke reading controller: reads a text aloud sentence after sentence through the voice
// client and keeps the front-end's highlight in step with the voice.
//
// Contract
// - The controller joins one front-end (mod_FrontEnd.h) and one voice client. Setting them takes
//   over the client's OnStatusChange and OnPositionChange and the front-end's OnClick,
//   OnModeChange and OnPauseChange (the owner listens to the controller's events instead);
//   setting another one, null, or destroying the controller gives them back unset.
// - Nothing blocks: every wait (the three delays, the speech) is a state left when a timer fires
//   or the voice reports. All on the main thread.
// - Each sentence sent is a speech of its own, counted (the generation). A report of the voice
//   is acted upon only while the speech it belongs to is the current one: the end of a speech
//   that was stopped (by pause, stop, next, previous, a click) never ends the next sentence, and
//   a position outside the sentence sent is ignored by the front-end.
// - The owner stops reading (ActionStop) before it changes or closes the text.
// - A voice server that goes away while a sentence is spoken ends the reading as a stop does
//   (it is looked for every ServerCheckMs); OnServerLost tells the owner.
//
// Actions: ActionPlay (after DelayPlay, or at once to resume), ActionPause (toggles), ActionStop,
// ActionNext and ActionPrev (move one sentence; while reading, speak it after DelayNext /
// DelayPrev), ActionPlayNext and ActionPlayPrev (move and speak), SayCurrentWord.

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class TFrontEnd;
class TVoiceClient;

enum TPlayStatus { PS_STOP, PS_PLAY, PS_PAUSE };

class TSmartKaraoke : public QObject {
  Q_OBJECT
public:
  // What the controller is doing.
  enum TState {
    ksIdle,     // play mode off
    ksWaiting,  // a delay runs before reading
    ksSpeaking, // a sentence is being spoken
    ksPaused,   // play mode on, paused
  };

  explicit TSmartKaraoke(QObject* Parent = nullptr);
  ~TSmartKaraoke() override;

  void SetVoiceClient(TVoiceClient* Client);
  TVoiceClient* VoiceClient() const { return FVoiceClient; }
  void SetFrontEnd(TFrontEnd* FrontEnd);
  TFrontEnd* FrontEnd() const { return FFrontEnd; }

  // Delays before reading, milliseconds.
  unsigned DelayNext() const { return FDelayNext; }
  unsigned DelayPrev() const { return FDelayPrev; }
  unsigned DelayPlay() const { return FDelayPlay; }
  void SetDelayNext(unsigned Ms);
  void SetDelayPrev(unsigned Ms);
  void SetDelayPlay(unsigned Ms);

  bool StopAfterSentence = false;   // read one sentence only
  TPlayStatus PlayStatus = PS_STOP; // for the owner; the controller only sets it at creation

  bool PlayMode() const;
  bool Paused() const;
  bool IsPlaying() const;
  bool Clicking() const { return FClicking; }
  TState State() const;
  // The front-end cursor at which the current speech starts; the last status seen.
  unsigned StartPos() const { return FStartPos; }
  int THStatus() const { return FTHStatus; }
  bool AllowEvents() const { return FAllowEvents; }

  void ActionPlay();
  void ActionPause();
  void ActionStop();
  void ActionNext();
  void ActionPrev();
  void ActionPlayNext();
  void ActionPlayPrev();
  void SayCurrentWord();

  std::function<void()> OnFrontEndClick;
  std::function<void()> OnModeChange;
  std::function<void()> OnPauseChange;
  std::function<void()> OnPrevSentence;
  std::function<void()> OnNextSentence;
  // Just before a text is handed to the voice (the text is given).
  std::function<void(const QString& Text)> OnBeforeTalk;
  std::function<void(const QString& Line)> OnLog;
  std::function<void()> OnServerLost;

  static constexpr int ServerCheckMs = 1000;

private:
  bool CanWork() const;
  void DoLog(const QString& Line) const;
  void Talk(const QString& Text);
  void StopAllTimers();
  void StartReading();
  void DoPlay();
  void StopReading();
  void StartDelayPlay();
  void StopPlay();
  void GotoNext(bool Restart);
  void GotoPrev(bool Restart);
  void DelayPlayTimer();
  void DelayNextTimer();
  void DelayPrevTimer();
  void VoiceStatusChange(int Status);
  void VoicePositionChange(unsigned Position);
  void FrontEndClick();
  void FrontEndModeChange();
  void FrontEndPauseChange();
  void CheckServer();
  void UnbindVoiceClient();
  void UnbindFrontEnd();

  TVoiceClient* FVoiceClient = nullptr;
  TFrontEnd* FFrontEnd = nullptr;
  unsigned FDelayNext = 500;
  unsigned FDelayPrev = 1500;
  unsigned FDelayPlay = 500;
  QTimer* Tmr_DelayNext = nullptr;
  QTimer* Tmr_DelayPrev = nullptr;
  QTimer* Tmr_DelayPlay = nullptr;
  QTimer* FServerCheck = nullptr;
  bool FAllowEvents = false;
  unsigned FStartPos = 0;
  int FTHStatus = 0;
  bool FClicking = false;
  bool FTailFlag = true;
  // Counts the speeches sent; FSpeech is the one whose reports count (0: none).
  unsigned FGeneration = 0;
  unsigned FSpeech = 0;
  // The current speech was heard to start: only then does its end mean the sentence was spoken.
  bool FSpeechStarted = false;
};
