/*
 * Synthesis runs on a worker thread, and playback, words and status run on the thread that owns
 * FReceiver. ExecuteTHRequest queues one job per sentence plus an end marker. WorkerLoop
 * synthesises each piece, resamples it to SpNativeRate and posts chunks back through FReceiver.
 * Deliver and the 10 ms pump timer feed the chunks into the output and report each word once its
 * first sample has been played. FGeneration, raised by Stop and StopWorker, makes stale pieces and
 * chunks drop out; call jobs ignore it. Texts queued behind one another each keep their own
 * TTextMapper in FMaps, separated by -1 markers in FWordsAhead.
 */
#include "WrapLib.h"

#include <SpOutput.h>

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How often Pump tops up the output and checks played words between deliveries.
constexpr int PumpIntervalMs = 10;

// Linear interpolation to the speech layer's rate; speech has little above 8 kHz, and the
// layer's outputs resample properly to the device's or the file's rate afterwards.
std::vector<int16_t> ToNativeRate(const std::vector<int16_t>& In, int Rate, double Gain) {
  std::vector<int16_t> out;
  if (In.empty() || Rate <= 0)
    return out;
  // step is input samples per output sample: for Rate twice SpNativeRate, step is 2, so 1000 input
  // samples give 500 output samples read at indices 0, 2, 4 and so on.
  const double step = double(Rate) / SpNativeRate;
  const auto n = static_cast<size_t>(double(In.size()) / step);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const double at = double(i) * step;
    const auto k = static_cast<size_t>(at);
    const double f = at - double(k);
    // Both indices are clamped to the last sample, so an output sample whose k+1 runs past the end
    // interpolates with the last sample.
    const double a = In[std::min(k, In.size() - 1)];
    const double b = In[std::min(k + 1, In.size() - 1)];
    const double v = (a + (b - a) * f) * Gain;
    out.push_back(static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0)));
  }
  return out;
}

bool IsSentenceEnd(QChar c) {
  // A newline, ';' and ':' end a piece too, so a line without a final stop is spoken as its own
  // piece.
  return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') ||
         c == QLatin1Char(';') || c == QLatin1Char(':') || c == QLatin1Char('\n');
}

} // namespace

// The timer's parent is FReceiver, so Pump runs on FReceiver's thread. The worker starts here and
// waits for jobs until StopWorker.
TEngineLib::TEngineLib(const QString& aInitPath) : TSpeechEngine(aInitPath) {
  FPump = new QTimer(&FReceiver);
  FPump->setInterval(PumpIntervalMs);
  FPump->setTimerType(Qt::PreciseTimer);
  QObject::connect(FPump, &QTimer::timeout, &FReceiver, [this] { Pump(); });
  FWorker = std::thread([this] { WorkerLoop(); });
}

TEngineLib::~TEngineLib() {
  StopWorker();
}

// Raising FGeneration makes a running Synthesize see Cancelled(). The worker still drains the
// queue before it exits: stale pieces are skipped, call jobs run, and join waits for both.
void TEngineLib::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
    ++FGeneration;
  }
  FWake.notify_all();
  if (FWorker.joinable())
    FWorker.join();
}

// Both are atomics, so this is read without FMutex.
bool TEngineLib::Cancelled() const {
  // Read on the worker: a piece of a text that was stopped may give up.
  return FQuit || FJobGeneration != FGeneration;
}

// The job goes to the front of the queue, ahead of queued pieces. The locals it captures by
// reference stay valid because this call waits for it. Once FQuit is set, Job is not run at all.
void TEngineLib::RunOnWorker(const std::function<void()>& Job) {
  std::mutex done;
  std::condition_variable finished;
  bool over = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FQuit)
      return;
    TJob job;
    job.Call = [&] {
      Job();
      std::lock_guard<std::mutex> l(done);
      over = true;
      finished.notify_all();
    };
    FJobs.push_front(std::move(job));
  }
  FWake.notify_all();
  std::unique_lock<std::mutex> lock(done);
  finished.wait(lock, [&] { return over; });
}

void TEngineLib::PostToWorker(std::function<void()> Job) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FQuit)
      return;
    TJob job;
    job.Call = std::move(Job);
    FJobs.push_back(std::move(job));
  }
  FWake.notify_all();
}

void TEngineLib::WorkerLoop() {
  while (true) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
      // The worker exits only when the queue is empty, so jobs queued before StopWorker still
      // reach the checks below.
      if (FQuit && FJobs.empty())
        return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
    }
    if (job.Call) {
      job.Call();
      continue;
    }
    // Pieces of a stopped text are dropped without being synthesised.
    if (job.Generation != FGeneration)
      continue;
    // An Offset of -1 is the end-of-text job from ExecuteTHRequest; it becomes an empty chunk with
    // Last set.
    const bool last = job.Offset < 0;
    const double gain = std::clamp(job.Settings.Volume, 0, 100) / 100.0;
    // Words count from the start of the piece; each part's from its own start.
    int64_t partStart = 0;
    // Word samples are scaled to the native rate, then made relative to this chunk by subtracting
    // the output samples of parts posted earlier. With scale 2, a word at piece sample 5000 after
    // a 6000-sample part lands at 4000. job.Offset turns piece positions into positions in FText.
    const auto post = [&](TLibAudio&& Audio, bool End) {
      TChunk chunk;
      chunk.Last = End;
      chunk.Samples = ToNativeRate(Audio.Samples, Audio.Rate, gain);
      chunk.Error = Audio.Error;
      const double scale = Audio.Rate > 0 ? double(SpNativeRate) / Audio.Rate : 1.0;
      for (const TLibWord& w : Audio.Words)
        chunk.Words.emplace_back(static_cast<int64_t>(std::llround(double(w.Sample) * scale)) -
                                     partStart,
                                 w.Position + job.Offset);
      partStart += static_cast<int64_t>(chunk.Samples.size());
      // The chunk crosses to FReceiver's thread; Deliver checks the generation again there, since
      // Stop may come in between.
      QMetaObject::invokeMethod(
          &FReceiver,
          [this, generation = job.Generation, c = std::move(chunk)]() mutable {
            Deliver(generation, std::move(c));
          },
          Qt::QueuedConnection);
    };
    if (last) {
      post(TLibAudio(), true);
      continue;
    }
    // Cancelled() compares against this value while the piece is synthesised.
    FJobGeneration = job.Generation;
    // Each part is checked against the generation, so nothing of a stopped text is posted,
    // including the remainder returned after Synthesize.
    TLibAudio rest = Synthesize(job.Piece, job.Settings, [&](TLibAudio&& Part) {
      if (job.Generation == FGeneration)
        post(std::move(Part), false);
    });
    if (job.Generation == FGeneration)
      post(std::move(rest), false);
  }
}

std::vector<std::pair<int, int>> TEngineLib::SplitSentences(const QString& Text) {
  std::vector<std::pair<int, int>> pieces;
  int start = 0;
  const auto n = static_cast<int>(Text.size());
  for (int i = 0; i < n; ++i) {
    if (!IsSentenceEnd(Text[i]))
      continue;
    // Spaces and further end marks join the piece. In "Pi 3.5 ok." the first '.' is followed
    // directly by '5', so it is skipped; the final '.' ends at the text's end and closes the
    // piece.
    int end = i + 1;
    while (end < n && (Text[end].isSpace() || IsSentenceEnd(Text[end])))
      ++end;
    // "3.5" or "e.g." without a space is no sentence end.
    if (end == i + 1 && end < n && Text[i] != QLatin1Char('\n'))
      continue;
    pieces.emplace_back(start, end - start);
    start = end;
    i = end - 1;
  }
  if (start < n)
    pieces.emplace_back(start, n - start);
  return pieces;
}

// Each token is searched for case-insensitively from the end of the previous match. A token that
// is not found is skipped and leaves the search point where it was. A start of 0.25 s at Rate
// 16000 becomes sample 4000.
std::vector<TLibWord> TEngineLib::PlaceTokens(const QString& Piece,
                                              const std::vector<std::pair<double, QString>>& Tokens,
                                              int Rate) {
  std::vector<TLibWord> words;
  qsizetype from = 0;
  for (const auto& [start, token] : Tokens) {
    if (token.isEmpty())
      continue;
    const qsizetype at = Piece.indexOf(token, from, Qt::CaseInsensitive);
    if (at < 0)
      continue;
    if (words.empty() || words.back().Position != static_cast<int>(at))
      words.push_back({static_cast<int64_t>(std::llround(start * Rate)), static_cast<int>(at)});
    from = at + token.size();
  }
  return words;
}

QString TEngineLib::GetEnginePrefix(TUniversalPrefix /*Id*/, bool /*Flag*/) {
  return {};
}

// A WAV output is finished before it is replaced. An empty Output selects the sound device, or
// silent output when no device opens.
QString TEngineLib::SetAudioOutput(const QString& Output) {
  if (auto* file = dynamic_cast<TSpWaveOutput*>(FOutputDevice.get()))
    file->Finish();
  FOutputDevice.reset();
  FOutputFile = Output;
  if (!Output.isEmpty()) {
    auto file = std::make_unique<TSpWaveOutput>();
    if (!file->Open(Output))
      return ERR_CannotCreateFile;
    FOutputDevice = std::move(file);
    return {};
  }
  std::unique_ptr<TSpOutput> device = TSpDeviceOutput::Open();
  if (!device)
    device = std::make_unique<TSpSilentOutput>();
  FOutputDevice = std::move(device);
  return {};
}

QString TEngineLib::ExecuteTHRequest() {
  DoLog(EngineType + QStringLiteral(": Begin ExecuteTHRequest"));
  QString res;
  if (!Available())
    res = ERR_LibNotLoaded;
  // A say_queue goes behind the speech in progress: the same output, its pieces after the
  // others. Anything else starts afresh.
  const bool queued = GetStatus() == 1 && FOutput.isEmpty() && FLastOutput.isEmpty() &&
                      FOutputDevice && !FOutputDevice->IsFile();
  if (res.isEmpty() && !queued) {
    Stop();
    res = SetAudioOutput(FOutput);
  }
  if (res.isEmpty()) {
    TLibSettings settings;
    settings.Voice = FVoiceInt;
    settings.Volume = FVolume;
    settings.Pitch = FPitch;
    settings.Speed = FSpeed;
    // Each text keeps a snapshot of its own map, because TextMapper is rewritten by the next
    // request.
    const auto map = std::make_shared<const TTextMapper>(TextMapper);
    const uint64_t generation = FGeneration;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      const auto pieces = SplitSentences(FText);
      for (const auto& [start, length] : pieces)
        FJobs.push_back({generation, FText.mid(start, length), start, settings, {}});
      // The end of this text: its own map goes with it.
      FJobs.push_back({generation, QString(), -1, settings, {}});
    }
    FWake.notify_all();
    // If the previous text's audio was all handed out, its Last chunk is already gone. This marker
    // at the current write point stands for the boundary Pump would otherwise have added.
    if (!queued) {
      FMaps.clear();
      FTextsHandedOut = 0;
      FAudioStarted = false;
    } else if (FLastDelivered)
      FWordsAhead.emplace_back(FOutputDevice->Written(), -1);
    FLastDelivered = false;
    FMaps.push_back(map);
    SetStatus(VC_Status_Speaking);
    FPump->start();
  }
  DoLog(EngineType + QStringLiteral(": End ExecuteTHRequest res=") + res);
  return res;
}

void TEngineLib::Deliver(uint64_t Generation, TChunk Chunk) {
  // Chunks of a stopped text, or any chunk arriving after status left 1, are discarded.
  if (Generation != FGeneration || GetStatus() != 1)
    return;
  if (!Chunk.Error.isEmpty())
    DoLog(EngineType + QStringLiteral(": synthesis failed: ") + Chunk.Error);
  FChunks.push_back(std::move(Chunk));
  Pump();
}

void TEngineLib::Pump() {
  if (!FOutputDevice || GetStatus() != 1)
    return;
  // Hand out audio while the output takes it.
  while (!FChunks.empty()) {
    TChunk& c = FChunks.front();
    // Word samples become absolute only when the chunk is reached, because Written() must include
    // everything before it.
    if (FChunkDone == 0) {
      if (c.Last) {
        // The end of one text: a text queued behind it speaks with its own map.
        FChunks.pop_front();
        ++FTextsHandedOut;
        // More maps than texts handed out means another text follows, so a -1 marker separates
        // them; otherwise the last text is fully handed out.
        if (FTextsHandedOut < FMaps.size())
          FWordsAhead.emplace_back(FOutputDevice->Written(), -1);
        else
          FLastDelivered = true;
        continue;
      }
      if (!c.WordsQueued)
        for (const auto& [sample, position] : c.Words)
          FWordsAhead.emplace_back(FOutputDevice->Written() + sample, position);
      c.WordsQueued = true;
    }
    // A partial write keeps FChunkDone and stops until the next pump.
    const int64_t room = FOutputDevice->Room();
    if (room <= 0)
      break;
    const auto left = static_cast<int64_t>(c.Samples.size() - FChunkDone);
    const int64_t n = std::min(room, left);
    if (n > 0) {
      FOutputDevice->Write(c.Samples.data() + FChunkDone, n);
      if (!FAudioStarted) {
        FAudioStarted = true;
        if (OnFirstAudio)
          OnFirstAudio();
      }
    }
    FChunkDone += static_cast<size_t>(n);
    if (FChunkDone >= c.Samples.size()) {
      FChunks.pop_front();
      FChunkDone = 0;
    } else {
      break;
    }
  }
  // Words whose first sample has been heard.
  const int64_t played = FOutputDevice->Played();
  while (!FWordsAhead.empty() && FWordsAhead.front().first <= played) {
    const int position = FWordsAhead.front().second;
    FWordsAhead.pop_front();
    // A -1 marker moves to the next text's map; at least one map is kept for positions still to
    // come.
    if (position < 0) {
      // The next queued text begins: its positions count in its own text.
      if (FMaps.size() > 1) {
        FMaps.pop_front();
        --FTextsHandedOut;
      }
      if (OnTextEnd)
        OnTextEnd();
      continue;
    }
    // Positions become 1-based and are mapped back to the client's text through the front map.
    SetPosition(static_cast<uint32_t>(FMaps.empty() ? position + 1
                                                    : FMaps.front()->GetRealPos(position + 1)));
    if (GetStatus() != 1)
      return; // a handler stopped the speech
  }
  // Speech ends only when every audio sample and every word has been played and the final text was
  // handed out.
  if (FLastDelivered && FChunks.empty() && FWordsAhead.empty() &&
      played >= FOutputDevice->Written())
    EndSpeech();
}

void TEngineLib::EndSpeech() {
  FPump->stop();
  DoLog(EngineType + QStringLiteral(": Stopped by end of speech"));
  // A file is whole before anyone hears of status 0.
  if (FOutputDevice && FOutputDevice->IsFile())
    SetAudioOutput(QString());
  SetStatus(VC_Status_Idle);
}

// Call jobs stay queued while pieces are removed; the generation bump drops chunks already posted
// and cancels synthesis in progress.
QString TEngineLib::Stop() {
  DoLog(EngineType + QStringLiteral(": Stop"));
  ++FGeneration;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    std::erase_if(FJobs, [](const TJob& j) { return !j.Call; });
  }
  FChunks.clear();
  FChunkDone = 0;
  FWordsAhead.clear();
  FMaps.clear();
  FTextsHandedOut = 0;
  FLastDelivered = false;
  FPump->stop();
  if (FOutputDevice) {
    FOutputDevice->Flush();
    if (FOutputDevice->IsFile())
      SetAudioOutput(QString());
  }
  SetStatus(VC_Status_Idle);
  return {};
}

// The worker reads Volume from each job's settings and turns it into a gain of Volume/100.
QString TEngineLib::SetVolume(int Volume) {
  FVolume = std::clamp(Volume, 0, 100);
  return {};
}

QString TEngineLib::SetPitch(int Pitch) {
  FPitch = std::clamp(Pitch, 0, 100);
  return {};
}

QString TEngineLib::SetSpeed(int Speed) {
  FSpeed = std::clamp(Speed, 0, 100);
  return {};
}
