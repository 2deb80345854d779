#pragma once

// The synthesis thread of the speech layer and the stream record it shares with a voice.
//
// espeak-ng keeps its state in globals, so the process has one synthesiser: one thread that
// makes every espeak-ng call after start-up and synthesises the queued streams one at a time.
// For each stream it appends samples, word marks and sentence marks under the stream's mutex,
// and waits while more than SpMaxAhead samples are synthesised but not yet handed to the output;
// the voice hands samples out on its own thread and wakes it. A stream is dropped (no further
// synthesis) as soon as it is aborted.

#include "SpeechLib.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// How far synthesis may run ahead of the output: two seconds of audio.
constexpr int64_t SpMaxAhead = int64_t(SpNativeRate) * 2;

struct TSpWordMark {
  int64_t Sample = 0; // stream sample at which the word starts
  int Position = 0;   // 0-based, UTF-16, in the stream's text
  int Length = 0;
};

// Where the output's samples from OutStart on come from in a stream.
struct TSpRun {
  int64_t OutStart = 0;
  int64_t StreamStart = 0;
};

struct TSpStream {
  // Fixed when the stream is queued.
  uint32_t Number = 0;
  QString Text;
  int Voice = 0;
  int Rate = 0;

  // Shared with the synthesis thread, under Mutex. Stream samples are numbered from 0 over all
  // that was synthesised, kept or not; Buffer holds those from BufStart on.
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<int16_t> Buffer;
  size_t BufHead = 0;
  int64_t BufStart = 0;
  int64_t SynthEnd = 0;
  int64_t Handed = 0; // next sample to hand to the output
  std::deque<TSpWordMark> Words;
  std::deque<int64_t> Sentences;
  bool SynthDone = false;
  bool Abort = false;
  int SkipSentences = 0; // sentence starts after SkipAfter still to pass before keeping samples
  int64_t SkipAfter = 0;
  int64_t DiscardBefore = 0; // samples before this one are dropped
  std::function<void()> Notify;

  int64_t BufEnd() const { return BufStart + static_cast<int64_t>(Buffer.size() - BufHead); }
  // Forgets samples before Sample (not past the end of the buffer).
  void TrimBefore(int64_t Sample);

  // The voice's own, on its thread.
  std::vector<TSpRun> Runs;
  bool NeedRun = true;
  int64_t OutEnd = -1; // output position after its last sample, once all is handed out
  bool Started = false;
};

class TSpSynthesizer {
public:
  // Starts espeak-ng and the thread on the first call; null when espeak-ng cannot start.
  static TSpSynthesizer* Instance();
  ~TSpSynthesizer();

  const std::vector<TSpVoiceToken>& Tokens() const { return FTokens; }
  void Enqueue(const std::shared_ptr<TSpStream>& Stream);

private:
  TSpSynthesizer() = default;
  bool Start();
  void Run();
  void Synthesize(TSpStream& Stream);
  void PushSilence(TSpStream& Stream, int Ms);
  bool WaitForRoom(TSpStream& Stream, std::unique_lock<std::mutex>& Lock);

  std::vector<TSpVoiceToken> FTokens;
  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::shared_ptr<TSpStream>> FJobs;
  std::atomic<bool> FQuit{false};
  QByteArray FLoadedVoice;
};
