/*
 * Drives a reading as a state machine over two timers and the voice's Done callback. Next steps
 * the document's order, and StartTravel either arrives at once or starts the tick timer.
 * TravelTick moves the view until the element fits or MaxTicks pass; then Arrive selects the
 * element and SpeakCurrent hands its text to Voice. Done leads to StartPause, whose timer calls
 * Next again. FMode records the running operation, FState the current wait, and FGeneration lets
 * stale callbacks be dropped.
 */
#include "TMapReader.h"

#include "MapTravel.h"
#include "TArrow.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TStructure.h"

#include <QPointer>
#include <QTimer>

TMapReader::TMapReader(QObject* Parent) : QObject(Parent) {
  TimerScrollMap = new QTimer(this);
  TimerScrollMap->setInterval(MapTravel::TickMs);
  // Ticks of 20 ms; with MaxTicks of 150, the view jumps to the element after about three seconds.
  TimerScrollMap->setTimerType(Qt::PreciseTimer);
  connect(TimerScrollMap, &QTimer::timeout, this, &TMapReader::TravelTick);
  FPauseTimer = new QTimer(this);
  FPauseTimer->setSingleShot(true);
  connect(FPauseTimer, &QTimer::timeout, this, &TMapReader::PauseDone);
}

TMapReader::~TMapReader() {
  // A reading cut short by the owner going: the speech it started must not outlive it.
  if (FState == rsSpeaking && Voice.Stop)
    Voice.Stop();
}

QString TMapReader::SpokenText(const QString& Title) {
  QString text = Title;
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.remove(QLatin1Char('\n'));
  return text;
}

void TMapReader::SetMap(TMap* Map) {
  if (Map == FMap)
    return;
  // Stopped first, so no timer or speech of the old map carries on into the new one.
  Stop();
  FMap = Map;
  FKind = rtUnknown;
}

int TMapReader::CurrentStep() const {
  return FMap ? FMap->Situation->Structure->ReadOrder->ReadStep : -1;
}

QRect TMapReader::View() const {
  return ViewRect ? ViewRect() : QRect();
}

void TMapReader::Changed() {
  if (OnChanged)
    OnChanged();
}

// ---- Starting and ending ----

bool TMapReader::Begin(TMode Mode) {
  // Refuses while any mode runs, so callers that interrupt a reading must call Stop first, as Step
  // does.
  if (!FMap || FMode != rmNone)
    return false;
  TimerScrollMap->stop();
  FPauseTimer->stop();
  // A Done from speech started before this point no longer matches and is ignored by SpeechDone.
  ++FGeneration;
  FMode = Mode;
  FState = rsIdle;
  return true;
}

void TMapReader::ReadAll() {
  if (!FMap || FMode != rmNone)
    return;
  TStructure& structure = *FMap->Situation->Structure;
  TReadOrder& order = *structure.ReadOrder;
  if (!structure.HasStructure) {
    structure.AutoCreate();
    structure.SetDefaultReadOrder();
    // -1 sits before the first entry, so the StepAhead in Next lands on the first element.
    order.ReadStep = -1;
    FMap->SaveUndoSituation();
  } else if (!order.CanGoAhead()) {
    // Read through already: begin again, with the order of the map as it is now.
    FMap->ClearVisited();
    structure.RebuildDefaultOrder();
    order.ReadStep = -1;
  }
  if (!Begin(rmReadAll))
    return;
  FMap->ResetSelection();
  Changed();
  Next();
}

void TMapReader::Play() {
  if (!FMap || !FMap->Situation->Structure->ReadOrder->CanGoAhead())
    return;
  if (!Begin(rmPlay))
    return;
  Next();
}

void TMapReader::Stop() {
  TimerScrollMap->stop();
  FPauseTimer->stop();
  ++FGeneration;
  const bool wasSpeaking = FState == rsSpeaking;
  const bool wasReading = FMode == rmReadAll || FMode == rmPlay;
  FState = rsIdle;
  FMode = rmNone;
  // The Done that follows finds a newer generation and an idle state, and is dropped.
  if (Voice.Stop && wasSpeaking)
    Voice.Stop();
  if (wasReading && OnFinished)
    OnFinished();
}

// Unlike Stop, this leaves the timers and the voice alone, since it runs only once their wait is
// over, and it reports the change.
void TMapReader::Finish() {
  const bool wasReading = FMode == rmReadAll || FMode == rmPlay;
  FMode = rmNone;
  FState = rsIdle;
  Changed();
  if (wasReading && OnFinished)
    OnFinished();
}

// ---- The steps ----

void TMapReader::Next() {
  if (!FMap) {
    Finish();
    return;
  }
  TReadOrder& order = *FMap->Situation->Structure->ReadOrder;
  if (!order.CanGoAhead()) {
    Finish();
    return;
  }
  // The geometry fields are passed with height before width; StartTravel reads them next.
  const TReadElementType kind = order.StepAhead(CurObjX, CurObjY, CurObjLY, CurObjLX);
  // Only Play ends at a stop entry; ReadAll passes it to StartTravel, which arrives at once.
  if (kind == rtStop && FMode == rmPlay) {
    order.SelectCurrentElement();
    FKind = kind;
    Finish();
    return;
  }
  FSpeakOnArrival = true;
  StartTravel(kind);
}

void TMapReader::StepAhead(bool Speak) {
  Step(true, Speak);
}

void TMapReader::StepBack(bool Speak) {
  Step(false, Speak);
}

void TMapReader::Step(bool Ahead, bool Speak) {
  if (!FMap)
    return;
  TReadOrder& order = *FMap->Situation->Structure->ReadOrder;
  if (Ahead ? !order.CanGoAhead() : !order.CanGoBack())
    return;
  Stop();
  // Cannot fail here, because Stop has just cleared the mode and the map is present.
  Begin(rmStep);
  const TReadElementType kind = Ahead ? order.StepAhead(CurObjX, CurObjY, CurObjLY, CurObjLX)
                                      : order.StepBack(CurObjX, CurObjY, CurObjLY, CurObjLX);
  FSpeakOnArrival = Speak;
  if (kind == rtStop) {
    order.SelectCurrentElement();
    FKind = kind;
    Finish();
    return;
  }
  StartTravel(kind);
}

void TMapReader::GoToFirst() {
  Stop();
  if (!FMap)
    return;
  FMap->ResetSlideShow();
  FKind = rtUnknown;
  Changed();
}

void TMapReader::StartTravel(TReadElementType Kind) {
  FKind = Kind;
  // Entries of any other kind do not move the view.
  if (Kind != rtObject && Kind != rtArrow && Kind != rtPause) {
    Arrive(FSpeakOnArrival);
    return;
  }
  // A pause has no size of its own: it keeps the one of the element before.
  const TArea zoomOne = FMap->GetClipExtentAtZoomOne(View());
  FTargetZoom = MapTravel::TargetZoom(zoomOne, CurObjLX, CurObjLY);
  if (FTargetZoom < FMap->MinZoom)
    FTargetZoom = FMap->MinZoom;
  const MapTravel::TMovement m =
      MapTravel::CalcMovement(FMap->GetClipExtent(View()), CurObjX, CurObjY, CurObjLX, CurObjLY,
                              FMap->ZoomFactor, FTargetZoom);
  // The element is already in view at the target zoom, so arrival happens without a single tick.
  if (!m.Moves()) {
    Arrive(FSpeakOnArrival);
    return;
  }
  FState = rsTravelling;
  FTicks = 0;
  TimerScrollMap->start();
}

void TMapReader::TravelTick() {
  if (!FMap || FState != rsTravelling) {
    TimerScrollMap->stop();
    return;
  }
  const TArea extent = FMap->GetClipExtent(View());
  const bool arrived = MapTravel::ElementInView(extent, CurObjX, CurObjY, CurObjLX, CurObjLY) &&
                       MapTravel::ZoomReached(FMap->ZoomFactor, FTargetZoom);
  // FTicks grows only on ticks that have not arrived. On tick 151 the view is set directly to the
  // target zoom and position.
  if (arrived || ++FTicks > MapTravel::MaxTicks) {
    if (!arrived) {
      FMap->SetZoomFactor(FTargetZoom);
      FMap->SetViewPosition(CurObjX, CurObjY);
    }
    TimerScrollMap->stop();
    Arrive(FSpeakOnArrival);
    return;
  }
  const MapTravel::TMovement m = MapTravel::CalcMovement(extent, CurObjX, CurObjY, CurObjLX,
                                                         CurObjLY, FMap->ZoomFactor, FTargetZoom);
  FMap->MoveViewPosition(m.MoveStepX, m.MoveStepY);
  FMap->SetZoomFactor(FMap->ZoomFactor + m.MoveStepZoom);
  Changed();
}

void TMapReader::Arrive(bool Speak) {
  // The element read is the only one selected (none for a pause).
  FMap->Situation->Structure->ReadOrder->SelectCurrentElement();
  Changed();
  if (OnElement)
    OnElement(FKind);
  // This check must follow OnElement, because the handler may have stopped the reading.
  if (FMode == rmNone)
    return; // a handler of OnElement stopped the reading
  if (Speak)
    SpeakCurrent();
  else
    Finish();
}

void TMapReader::SpeakCurrent() {
  const TReadOrder& order = *FMap->Situation->Structure->ReadOrder;
  const QString text = SpokenText(order.CurrentElementText());
  if (text.trimmed().isEmpty() || !Voice.Speak) {
    StartPause();
    return;
  }
  FState = rsSpeaking;
  const unsigned generation = FGeneration;
  // The QPointer and the captured generation let a Done that arrives after destruction or a
  // restart do nothing.
  QPointer<TMapReader> self(this);
  Voice.Speak(text, order.CurrentElementLangCode(), [self, generation] {
    if (self)
      self->SpeechDone(generation);
  });
}

void TMapReader::SpeechDone(unsigned Generation) {
  if (Generation != FGeneration || FState != rsSpeaking)
    return;
  StartPause();
}

void TMapReader::StartPause() {
  // Stepping speaks one element and ends, with no pause and no next step.
  if (FMode == rmStep) {
    Finish();
    return;
  }
  FState = rsPausing;
  // 500 ms is used when the window gives no Pause; a negative value becomes 0.
  FPauseTimer->start(std::max(0, Voice.Pause ? Voice.Pause() : 500));
}

void TMapReader::PauseDone() {
  // Drops a pause timeout that fires after Stop or a new start has changed the state.
  if (FState != rsPausing)
    return;
  FState = rsIdle;
  Next();
}
