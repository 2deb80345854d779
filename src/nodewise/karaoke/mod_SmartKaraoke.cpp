/*
 * Drives reading aloud. It asks the front-end for a sentence, gives it to the voice client, moves
 * the word highlight as the voice reports positions, and, when the voice reports a sentence's end,
 * selects and reads the next one. Play, next and previous start through single-shot delay timers.
 * Speeches are numbered by FGeneration; FSpeech holds the number of the speech in progress and is
 * zeroed when that speech stops, so reports of a stopped speech are dropped. FAllowEvents gates
 * the voice's reports while the actions rearrange state, and a repeating timer checks during
 * reading that the voice server instance still runs.
 */
#include "mod_SmartKaraoke.h"

#include "mod_FrontEnd.h"
#include "mod_VoiceClient.h"

#include <MaxInstance.h>

#include <QPointer>
#include <QTimer>

TSmartKaraoke::TSmartKaraoke(QObject* Parent) : QObject(Parent) {
  // Each delay timer is single-shot and precise, with its interval taken from the matching field;
  // the setters below keep the field and the timer in step.
  const auto makeTimer = [this](unsigned Ms, void (TSmartKaraoke::*Handler)()) {
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    t->setTimerType(Qt::PreciseTimer);
    t->setInterval(int(Ms));
    connect(t, &QTimer::timeout, this, Handler);
    return t;
  };
  Tmr_DelayNext = makeTimer(FDelayNext, &TSmartKaraoke::DelayNextTimer);
  Tmr_DelayPrev = makeTimer(FDelayPrev, &TSmartKaraoke::DelayPrevTimer);
  Tmr_DelayPlay = makeTimer(FDelayPlay, &TSmartKaraoke::DelayPlayTimer);
  // The server check repeats every ServerCheckMs. Talk starts it, and it stops itself once play
  // mode is over.
  FServerCheck = new QTimer(this);
  FServerCheck->setInterval(ServerCheckMs);
  connect(FServerCheck, &QTimer::timeout, this, &TSmartKaraoke::CheckServer);
}

void TSmartKaraoke::CheckServer() {
  if (!PlayMode()) {
    FServerCheck->stop();
    return;
  }
  // The check applies only while the voice is speaking (status 1); a running server instance means
  // there is nothing to do.
  if (!FVoiceClient || FTHStatus != 1 || IsInstanceRunning(FVoiceClient->ServerGUID))
    return;
  // Nobody will report the end of this sentence: the reading ends here, as a stop would end it.
  DoLog(QStringLiteral("Server lost"));
  FServerCheck->stop();
  ActionStop();
  if (OnServerLost)
    OnServerLost();
}

TSmartKaraoke::~TSmartKaraoke() {
  // The client's and the front-end's callbacks capture this, so they are cleared before
  // destruction.
  UnbindVoiceClient();
  UnbindFrontEnd();
}

void TSmartKaraoke::SetDelayNext(unsigned Ms) {
  FDelayNext = Ms;
  Tmr_DelayNext->setInterval(int(Ms));
}

void TSmartKaraoke::SetDelayPrev(unsigned Ms) {
  FDelayPrev = Ms;
  Tmr_DelayPrev->setInterval(int(Ms));
}

void TSmartKaraoke::SetDelayPlay(unsigned Ms) {
  FDelayPlay = Ms;
  Tmr_DelayPlay->setInterval(int(Ms));
}

// ---- Binding ----

void TSmartKaraoke::UnbindVoiceClient() {
  if (!FVoiceClient)
    return;
  FVoiceClient->OnStatusChange = nullptr;
  FVoiceClient->OnPositionChange = nullptr;
}

void TSmartKaraoke::UnbindFrontEnd() {
  if (!FFrontEnd)
    return;
  FFrontEnd->OnClick = nullptr;
  FFrontEnd->OnModeChange = nullptr;
  FFrontEnd->OnPauseChange = nullptr;
}

void TSmartKaraoke::SetVoiceClient(TVoiceClient* Client) {
  if (Client == FVoiceClient)
    return;
  UnbindVoiceClient();
  FVoiceClient = Client;
  if (!FVoiceClient)
    return;
  FVoiceClient->OnStatusChange = [this](int Status) { VoiceStatusChange(Status); };
  FVoiceClient->OnPositionChange = [this](uint32_t P) { VoicePositionChange(P); };
}

void TSmartKaraoke::SetFrontEnd(TFrontEnd* FrontEnd) {
  if (FrontEnd == FFrontEnd)
    return;
  // Reading on the old front-end is stopped before its callbacks are cleared. FTailFlag makes the
  // next reading ask for the sentence tail.
  if (FFrontEnd)
    ActionStop();
  UnbindFrontEnd();
  FFrontEnd = FrontEnd;
  if (FFrontEnd) {
    FFrontEnd->OnClick = [this] { FrontEndClick(); };
    FFrontEnd->OnModeChange = [this] { FrontEndModeChange(); };
    FFrontEnd->OnPauseChange = [this] { FrontEndPauseChange(); };
  }
  FTailFlag = true;
}

// ---- State ----

bool TSmartKaraoke::PlayMode() const {
  return FFrontEnd && FFrontEnd->PlayMode();
}

bool TSmartKaraoke::Paused() const {
  return FFrontEnd && FFrontEnd->Paused();
}

bool TSmartKaraoke::IsPlaying() const {
  return FFrontEnd && FFrontEnd->PlayMode() && !FFrontEnd->Paused();
}

TSmartKaraoke::TState TSmartKaraoke::State() const {
  // A pending delay timer counts as waiting, ahead of paused or speaking.
  if (Tmr_DelayPlay->isActive() || Tmr_DelayNext->isActive() || Tmr_DelayPrev->isActive())
    return ksWaiting;
  if (!PlayMode())
    return ksIdle;
  if (Paused())
    return ksPaused;
  return ksSpeaking;
}

bool TSmartKaraoke::CanWork() const {
  return FFrontEnd && FVoiceClient && FFrontEnd->Enabled();
}

void TSmartKaraoke::DoLog(const QString& Line) const {
  if (OnLog)
    OnLog(Line);
}

// ---- Speech ----

void TSmartKaraoke::Talk(const QString& Text) {
  if (OnBeforeTalk)
    OnBeforeTalk(Text);
  // A new generation number invalidates any queued next-sentence read. FVoiceClient is used
  // unchecked, so callers check CanWork first.
  FSpeech = ++FGeneration;
  FSpeechStarted = true;
  FServerCheck->start();
  FVoiceClient->Say(Text, false);
}

void TSmartKaraoke::StopAllTimers() {
  DoLog(QStringLiteral("STOPALLTIMERS"));
  Tmr_DelayNext->stop();
  Tmr_DelayPrev->stop();
  Tmr_DelayPlay->stop();
}

void TSmartKaraoke::StartReading() {
  if (!CanWork())
    return;
  const bool wasPlaying = FFrontEnd->PlayMode();
  // Play mode may refuse to start when the front-end finds nothing to read.
  FFrontEnd->SetPlayMode(true);
  if (!FFrontEnd->PlayMode())
    return; // nothing to read
  DoLog(QStringLiteral("PRIMA CUR POS=") + QString::number(FFrontEnd->Cursor()));
  bool current = true;
  // The sentence is selected again on first entry, and every time for a front-end with
  // HasBoundaries.
  if (!wasPlaying || FFrontEnd->HasBoundaries)
    current = FFrontEnd->SelectCurrSentence(false);
  DoLog(QStringLiteral("DOPO CUR POS=") + QString::number(FFrontEnd->Cursor()));
  const QString text =
      !current ? QString() : (FTailFlag ? FFrontEnd->SentenceTail() : FFrontEnd->Sentence());
  // FStartPos is the cursor after selection, the offset VoicePositionChange adds to the voice's
  // positions.
  FStartPos = unsigned(FFrontEnd->Cursor());
  DoLog(QStringLiteral("STARTPOS=") + QString::number(FStartPos));
  // While paused the sentence is prepared but not spoken. Empty or blank text ends play mode.
  if (FFrontEnd->Paused())
    return;
  if (!text.trimmed().isEmpty()) {
    DoLog(QStringLiteral("START READING: ") + text);
    FAllowEvents = true;
    Talk(text);
  } else {
    StopPlay();
  }
}

void TSmartKaraoke::DoPlay() {
  DoLog(QStringLiteral("DOPLAY"));
  StartReading();
}

void TSmartKaraoke::StopReading() {
  // Whatever the voice still reports of the speech stopped belongs to no sentence.
  FSpeech = 0;
  FSpeechStarted = false;
  // The voice is told to stop only while it is speaking (status 1).
  if (FTHStatus == 1) {
    DoLog(QStringLiteral("StopReading"));
    FVoiceClient->Stop();
    FTHStatus = 0;
  }
}

void TSmartKaraoke::StartDelayPlay() {
  DoLog(QStringLiteral("Tmr_DelayPlay on"));
  Tmr_DelayPlay->start();
}

void TSmartKaraoke::StopPlay() {
  DoLog(QStringLiteral("PlayMode=false"));
  FFrontEnd->SetPlayMode(false);
  StopReading();
}

// ---- Timers ----

void TSmartKaraoke::DelayPlayTimer() {
  // The handler rechecks CanWork because the front-end or the client may have changed while the
  // timer waited.
  Tmr_DelayPlay->stop();
  if (!CanWork())
    return;
  DoLog(QStringLiteral("Tmr_DelayPlay off"));
  DoPlay();
}

void TSmartKaraoke::DelayNextTimer() {
  Tmr_DelayNext->stop();
  if (!CanWork())
    return;
  DoLog(QStringLiteral("Tmr_DelayNext off"));
  if (OnNextSentence)
    OnNextSentence();
  DoPlay();
}

void TSmartKaraoke::DelayPrevTimer() {
  Tmr_DelayPrev->stop();
  if (!CanWork())
    return;
  DoLog(QStringLiteral("Tmr_DelayPrev off"));
  if (OnPrevSentence)
    OnPrevSentence();
  DoPlay();
}

// ---- Reports of the voice ----

void TSmartKaraoke::VoiceStatusChange(int Status) {
  if (!CanWork())
    return;
  // The status is stored even when events are ignored, so StopReading and CheckServer know whether
  // the voice is speaking.
  FTHStatus = Status;
  if (!FAllowEvents) {
    DoLog(QStringLiteral("IGNORED!"));
    return;
  }
  DoLog(QStringLiteral("Status change START ") + QString::number(Status));
  // A fall from 1 to 0 during a started speech means the sentence ended. FSpeech is zeroed so that
  // end is handled once.
  if (FFrontEnd->PlayMode() && Status == 0 && FVoiceClient->PrevStatus() == 1 && FSpeech != 0 &&
      FSpeechStarted) {
    DoLog(QStringLiteral("Status change NEXT"));
    FSpeech = 0;
    if (StopAfterSentence) {
      DoLog(QStringLiteral("Stop after sentence"));
      StopPlay();
    } else if (FFrontEnd->SelectNextSentence(false)) {
      DoLog(QStringLiteral("NEXT OK"));
      // Read on from the event loop, not from inside the client's report: the client finishes
      // its handling first, and whatever a handler does meanwhile (stop, pause, another text)
      // changes the generation and cancels this.
      const unsigned generation = FGeneration;
      QPointer<TSmartKaraoke> self(this);
      QTimer::singleShot(0, this, [self, generation] {
        if (self && self->FGeneration == generation && self->IsPlaying() && self->CanWork())
          self->DoPlay();
      });
    } else {
      DoLog(QStringLiteral("NEXT WAS LAST"));
      StopPlay();
    }
  }
  DoLog(QStringLiteral("Status change END ") + QString::number(Status));
}

void TSmartKaraoke::VoicePositionChange(unsigned Position) {
  if (!CanWork() || !FAllowEvents || FTHStatus != 1 || FSpeech == 0 || !FFrontEnd->PlayMode())
    return;
  // Example: with FStartPos 5, a report of 1 gives 5, the given text's first character in the
  // front-end's cursor numbering.
  const int p = int(Position) + int(FStartPos) - 1;
  DoLog(QStringLiteral("Position change ") + QString::number(p));
  FFrontEnd->SetCursor(p);
}

// ---- Actions ----

void TSmartKaraoke::ActionPlay() {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("ActionPlay"));
  // Out of play mode, everything stops and reading starts after the play delay. When paused,
  // reading resumes at once. When playing with boundaries, reading restarts at the start and stops
  // at the end; anywhere else nothing happens.
  if (!FFrontEnd->PlayMode()) {
    FAllowEvents = false;
    StopAllTimers();
    StopReading();
    if (FFrontEnd->Paused())
      FFrontEnd->SetPaused(false);
    StartDelayPlay();
  } else if (FFrontEnd->Paused()) {
    StopAllTimers();
    FFrontEnd->SetPaused(false);
    StartReading();
  } else if (FFrontEnd->HasBoundaries) {
    if (FFrontEnd->IsAtBegin())
      DoPlay();
    else if (FFrontEnd->IsAtEnd())
      StopPlay();
  }
}

void TSmartKaraoke::ActionPause() {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("ActionPause"));
  StopAllTimers();
  if (!FFrontEnd->PlayMode())
    return;
  // Pausing silences the voice and ignores its reports; resuming reads from the cursor again.
  FFrontEnd->SetPaused(!FFrontEnd->Paused());
  if (FFrontEnd->Paused()) {
    FAllowEvents = false;
    StopReading();
  } else {
    StartReading();
  }
}

void TSmartKaraoke::ActionStop() {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("ActionStop"));
  StopAllTimers();
  if (FFrontEnd->PlayMode()) {
    if (FFrontEnd->Paused())
      FFrontEnd->SetPaused(false);
    StopPlay();
  }
  FSpeech = 0;
  // The generation advances even outside play mode, cancelling a queued next-sentence read.
  ++FGeneration;
}

void TSmartKaraoke::GotoNext(bool Restart) {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("ActionNext"));
  StopAllTimers();
  FAllowEvents = false;
  ++FGeneration;
  // With Restart, the voice stops and the selected sentence is read after the delay; without it,
  // only the selection moves. FTailFlag false makes that reading take the whole sentence. With no
  // next sentence in play mode, reading ends.
  if (Restart)
    StopReading();
  DoLog(QStringLiteral("SelectNextSentence"));
  if (FFrontEnd->SelectNextSentence(false)) {
    FTailFlag = false;
    if (Restart) {
      DoLog(QStringLiteral("Tmr_DelayNext on"));
      Tmr_DelayNext->start();
    }
  } else if (FFrontEnd->PlayMode()) {
    DoLog(QStringLiteral("stop"));
    StopPlay();
  }
}

void TSmartKaraoke::GotoPrev(bool Restart) {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("ActionPrev"));
  StopAllTimers();
  FAllowEvents = false;
  ++FGeneration;
  if (Restart)
    StopReading();
  DoLog(QStringLiteral("SelectPrevSentence"));
  if (FFrontEnd->SelectPrevSentence(false)) {
    FTailFlag = false;
    if (Restart) {
      DoLog(QStringLiteral("Tmr_DelayPrev on"));
      Tmr_DelayPrev->start();
    }
  } else if (FFrontEnd->PlayMode()) {
    DoLog(QStringLiteral("stop"));
    StopPlay();
  }
}

void TSmartKaraoke::ActionNext() {
  // Reading restarts only when playing and not paused.
  GotoNext(IsPlaying());
}

void TSmartKaraoke::ActionPrev() {
  GotoPrev(IsPlaying());
}

void TSmartKaraoke::ActionPlayNext() {
  GotoNext(true);
}

void TSmartKaraoke::ActionPlayPrev() {
  GotoPrev(true);
}

void TSmartKaraoke::SayCurrentWord() {
  if (!CanWork())
    return;
  // Speaks the caret's word as a speech of its own, with a new generation.
  const QString word = FFrontEnd->CurrentWord();
  if (!word.isEmpty())
    Talk(word);
}

// ---- Reports of the front-end ----

void TSmartKaraoke::FrontEndClick() {
  if (!CanWork())
    return;
  DoLog(QStringLiteral("CLICK START"));
  // The mouse position is saved before the stop moves the caret. Afterwards the caret goes to the
  // word under that position, and with RestartOnClick reading restarts after the play delay with
  // the pause state kept.
  const bool playMode = FFrontEnd->PlayMode();
  FClicking = true;
  FFrontEnd->SavePosition();
  const bool paused = FFrontEnd->Paused();
  FAllowEvents = false;
  ActionStop();
  if (OnFrontEndClick)
    OnFrontEndClick();
  FFrontEnd->RestorePosition();
  if (playMode && FFrontEnd->RestartOnClick) {
    FFrontEnd->SetPaused(paused);
    StartDelayPlay();
  }
  FClicking = false;
}

void TSmartKaraoke::FrontEndModeChange() {
  FTailFlag = true;
  // With StopAfterSentence, leaving play mode moves the selection on to the next sentence.
  if (StopAfterSentence && FFrontEnd && !FFrontEnd->PlayMode())
    FFrontEnd->SelectNextSentence(false);
  if (OnModeChange)
    OnModeChange();
}

void TSmartKaraoke::FrontEndPauseChange() {
  FTailFlag = true;
  if (OnPauseChange)
    OnPauseChange();
}
