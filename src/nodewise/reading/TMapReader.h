#pragma once

// Reading a map aloud in its reading order, as the presentation shows it: the reader steps
// through the map's reading order (TReadOrder, the document's), makes the view travel to each
// element (MapTravel.h), selects it, has it spoken, waits the pause between elements and goes on.
//
// Contract.
// - The reader never blocks and never runs a nested event loop: every wait (the view's travel,
//   the speech, the pause) is a state it leaves when a timer fires or the voice reports the end.
//   Whatever handler runs meanwhile may stop the reader, give it another map, or destroy it.
// - It speaks only through Voice, which the window fills: Speak(text, language, Done) must call
//   Done exactly once, when that speech has ended, was stopped or could not start (at once is
//   fine). A Done that arrives after the reader was stopped, restarted or destroyed is ignored.
// - The map is not owned. The owner calls SetMap(nullptr) (or destroys the reader) before the
//   map goes; SetMap stops any reading.
// - Every change of the view or of the selection is reported through OnChanged (repaint).
//
// The operations are those of the presentation window: ReadAll (the speak-all button), Stop,
// StepAhead, StepBack, Play and GoToFirst. ReadAll and Play differ in one thing only: Play ends
// at a stop entry of the order, ReadAll reads over it.

#include "MapTypes.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;
class TMap;

// What the reader needs of the speech of the program.
struct TReaderVoice {
  // Speaks Text in the language LangCode and calls Done once when it is over.
  std::function<void(const QString& Text, const QString& LangCode, std::function<void()> Done)>
      Speak;
  // Stops the speech in progress (its Done follows, or has been called already).
  std::function<void()> Stop;
  // The pause between two elements, milliseconds.
  std::function<int()> Pause;
};

class TMapReader : public QObject {
  Q_OBJECT
public:
  // What the reader is doing.
  enum TState {
    rsIdle,       // nothing: stopped, finished or never started
    rsTravelling, // the view moves to the current element
    rsSpeaking,   // the current element is being spoken
    rsPausing,    // the pause after an element
  };

  explicit TMapReader(QObject* Parent = nullptr);
  ~TMapReader() override;

  TReaderVoice Voice;
  // The view's rectangle on the screen (pixels), asked whenever the visible extent is needed.
  std::function<QRect()> ViewRect;

  // Told after the view or the selection changed: repaint.
  std::function<void()> OnChanged;
  // Told when a reading (ReadAll or Play) ends by itself or is stopped.
  std::function<void()> OnFinished;
  // Told when the view has arrived at a new current element, before it is spoken.
  std::function<void(TReadElementType Kind)> OnElement;

  // Stops any reading and reads Map from now on (null: none).
  void SetMap(TMap* Map);
  TMap* Map() const { return FMap; }

  // Reads the whole map from the current position to the end of the order; from the start when
  // the position is at the end already. A map whose reading structure was never built gets the
  // default order first, as an undo step. The selection is cleared. Nothing happens while a
  // reading runs.
  void ReadAll();
  // Plays the order step by step from the current position, speaking each element, until the end
  // or a stop entry.
  void Play();
  // Ends the reading or the stepping at once: the travel, the speech and the pause stop, the
  // position stays on the element reached. OnFinished is told when a reading ran.
  void Stop();
  // One entry on (back), with the view's travel and the element selected; Speak says whether
  // the element is then spoken. Nothing happens at the end (start) of the order.
  void StepAhead(bool Speak);
  void StepBack(bool Speak);
  // Back before the first entry: reading marks cleared, zoom one, the view on the first element.
  void GoToFirst();

  TState State() const { return FState; }
  // A ReadAll or Play is running.
  bool Reading() const { return FMode != rmNone; }

  // The position, the kind and the geometry of the current entry (map units).
  int CurrentStep() const;
  TReadElementType CurrentKind() const { return FKind; }
  std::int32_t CurrentX() const { return CurObjX; }
  std::int32_t CurrentY() const { return CurObjY; }
  long double CurrentTargetZoom() const { return FTargetZoom; }

  // The text the reader speaks for a title: carriage returns become blanks, line feeds go.
  static QString SpokenText(const QString& Title);

private:
  enum TMode { rmNone, rmReadAll, rmPlay, rmStep };

  bool Begin(TMode Mode);
  void Next();
  void Arrive(bool Speak);
  void SpeakCurrent();
  void SpeechDone(unsigned Generation);
  void StartPause();
  void PauseDone();
  void Finish();
  void Step(bool Ahead, bool Speak);
  void StartTravel(TReadElementType Kind);
  void TravelTick();
  QRect View() const;
  void Changed();

  TMap* FMap = nullptr;
  TMode FMode = rmNone;
  TState FState = rsIdle;
  TReadElementType FKind = rtUnknown;
  bool FSpeakOnArrival = false;
  // Counts the readings and steps started: a late Done or timer of an earlier one is ignored.
  unsigned FGeneration = 0;
  int FTicks = 0;
  std::int32_t CurObjX = 0;
  std::int32_t CurObjY = 0;
  std::int32_t CurObjLX = 0;
  std::int32_t CurObjLY = 0;
  long double FTargetZoom = 0.01L;
  QTimer* TimerScrollMap = nullptr;
  QTimer* FPauseTimer = nullptr;
};
