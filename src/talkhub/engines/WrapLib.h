#pragma once

// The base of the second engine family: engines whose speech library is found by name at run
// time (and is absent on many machines), which synthesise a whole piece of text at once and give
// its audio with the time of every word (Flite, Festival).
//
// What the base does for them:
//   - the text: line breaks become CR LF and every universal prefix is removed (these libraries
//     take plain text: a text holding a library's own control syntax is spoken as text; engines
//     escape what the library would read otherwise); the position map leads back to the client's
//     text;
//   - synthesis on a worker thread of the engine, one sentence at a time, so that the first sound
//     comes after the first sentence; a piece's audio arrives with its words, each word's first
//     sample and its 0-based position in the piece;
//   - playing: to the sound device (or its silent stand-in, as the first family) or into a 16 kHz
//     WAV file, through the speech layer's outputs; status 1 when speech starts, each word's
//     1-based position in the client's text when its first sample has been heard (for a file:
//     written), status 0 once everything was heard (a file is complete then);
//   - Stop: status 0 at once, the sound ends with what the device holds (a few tens of ms), and
//     nothing more of that text is reported;
//   - volume, pitch and speed: kept for the next text (volume also for the speech in progress).
//
// What an engine gives: EngineType, its voices (QueryVoices), Available() (whether its library
// can be used at all; an engine that is not available lists no voice, so the catalogue goes on
// with the others), and Synthesize, called on the worker thread only, one call at a time.
//
// Threads: the engine object, its events and the player live on the main thread; Synthesize runs
// on the worker thread and must not touch anything else of the engine.

#include "WrapBase.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;
class TSpOutput;

// One word of synthesised audio.
struct TLibWord {
  int64_t Sample = 0; // first sample of the word, in the piece's audio
  int Position = 0;   // 0-based, UTF-16, in the piece's text
};

// What the worker makes of one piece of text.
struct TLibAudio {
  std::vector<int16_t> Samples; // mono
  int Rate = 16000;
  std::vector<TLibWord> Words;
  QString Error; // an error identifier; the speech ends with it logged
};

// What a piece is spoken with.
struct TLibSettings {
  QString Voice; // the engine's name of the voice
  int Volume = VC_DefaultVolume;
  int Pitch = VC_DefaultPitch;
  int Speed = VC_DefaultSpeed;
};

class TEngineLib : public TSpeechEngine {
public:
  // Hands on audio of the piece being synthesised as soon as it is made: each part follows the
  // one before; words (samples from the start of the piece) may come with any part, also ahead
  // of their audio.
  using TEmit = std::function<void(TLibAudio&& Part)>;

  explicit TEngineLib(const QString& aInitPath);
  ~TEngineLib() override;

  QString ExecuteTHRequest() override;
  QString SetAudioOutput(const QString& Output) override;
  QString SetVolume(int Volume) override;
  QString SetPitch(int Pitch) override;
  QString SetSpeed(int Speed) override;
  QString Stop() override;
  // Every mark is removed: these libraries have no tags of their own that the server uses.
  QString GetEnginePrefix(TUniversalPrefix Id, bool Flag) override;

  // Whether the library (or program) can be used; false leaves the engine without voices.
  virtual bool Available() = 0;

  // The pieces a text is synthesised in: sentences (with what follows them up to the next word),
  // start and length in the text.
  static std::vector<std::pair<int, int>> SplitSentences(const QString& Text);

  // Raised when the first audio of a text has been handed to the output (for measurements).
  std::function<void()> OnFirstAudio;

  // The text as it went to the library with the last request (after the base rewrite).
  const QString& SpokenText() const { return FText; }

protected:
  // Called on the worker thread: the audio of one piece (what was not emitted yet), or an error.
  // Cancelled() turns true when the text was stopped, so that a long synthesis may give up.
  virtual TLibAudio Synthesize(const QString& Piece, const TLibSettings& Settings,
                               const TEmit& Emit) = 0;
  bool Cancelled() const;
  // The words of a piece from its tokens in order (start in seconds, the token's text): each
  // token is looked for in the piece from the end of the one before, so its word gets the
  // token's place; the words a token is read as ("1990") are reported once, at the token.
  static std::vector<TLibWord> PlaceTokens(const QString& Piece,
                                           const std::vector<std::pair<double, QString>>& Tokens,
                                           int Rate);
  // Runs Job on the worker thread and waits for it (start-up work of the library).
  void RunOnWorker(const std::function<void()>& Job);
  // Runs Job on the worker thread when it is free, without waiting (work done in advance).
  void PostToWorker(std::function<void()> Job);
  // Ends the worker thread; engines call it first in their destructor, so that no synthesis runs
  // while the engine goes.
  void StopWorker();
  QString ERR_VoiceNotFound;
  QString ERR_CannotCreateFile;

private:
  struct TJob {
    uint64_t Generation = 0;
    QString Piece;
    int Offset = 0;
    TLibSettings Settings;
    std::function<void()> Call;
  };
  struct TChunk {
    std::vector<int16_t> Samples;               // at the output's rate
    std::vector<std::pair<int64_t, int>> Words; // output sample from the chunk's start, position
    bool Last = false;
    bool WordsQueued = false;
    QString Error;
  };
  void WorkerLoop();
  void Deliver(uint64_t Generation, TChunk Chunk);
  void Pump();
  void EndSpeech();

  std::unique_ptr<TSpOutput> FOutputDevice;
  QString FOutputFile;
  QObject FReceiver;
  QTimer* FPump = nullptr;
  std::deque<TChunk> FChunks;
  size_t FChunkDone = 0;                           // samples of the front chunk written
  std::deque<std::pair<int64_t, int>> FWordsAhead; // output sample, position in FText
  bool FLastDelivered = false;
  // The rewrite of each text not yet heard to its end, the one being heard first, and how many of
  // them had all their audio handed out.
  std::deque<std::shared_ptr<const TTextMapper>> FMaps;
  size_t FTextsHandedOut = 0;
  bool FAudioStarted = false;

  std::thread FWorker;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TJob> FJobs;
  std::atomic<bool> FQuit{false};
  std::atomic<uint64_t> FGeneration{0};
  std::atomic<uint64_t> FJobGeneration{0}; // of the piece the worker synthesises
};
