/*
 * Implements the voice tokens and the voice that turns texts into streams for the synthesis thread
 * and feeds their samples to an output. Speak queues a TSpStream both on the voice and on the
 * synthesiser. A precise timer, plus a queued call posted by the stream's Notify, runs Pump. Pump
 * reports due word, start and end events through Step and copies buffered samples to the output
 * through HandOut. Each stream's Runs map output sample numbers back to stream samples, so
 * StreamPosition can tell what is being heard; Rewind rebuilds them when the output is replaced or
 * flushed. The shared FAlive flag lets code that ran a callback detect that the callback destroyed
 * the voice.
 */
#include "SpOutput.h"
#include "SpSynthesizer.h"
#include "SpeechLib.h"

#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace {

// How often a speaking voice looks at what the output has played.
constexpr int PumpIntervalMs = 4;

// The stream sample being heard when the output has played Played samples; -1 before the stream.
int64_t StreamPosition(const TSpStream& S, int64_t Played) {
  // Runs are kept in output order, so the last one starting at or before the position maps it.
  // Example: runs {0,0} and {1000,5000} with 1200 played give stream sample 5200. OutEnd stops the
  // position at the stream's end once all of it is handed out.
  int64_t at = Played;
  if (S.OutEnd >= 0)
    at = std::min(at, S.OutEnd);
  for (auto it = S.Runs.rbegin(); it != S.Runs.rend(); ++it) {
    if (it->OutStart <= at)
      return it->StreamStart + (at - it->OutStart);
  }
  return -1;
}

// Forgets the words and sentences of a stream before Sample.
void DropMarksBefore(TSpStream& S, int64_t Sample) {
  // Both deques are in sample order, so popping from the front is enough.
  while (!S.Words.empty() && S.Words.front().Sample < Sample)
    S.Words.pop_front();
  while (!S.Sentences.empty() && S.Sentences.front() < Sample)
    S.Sentences.pop_front();
}

} // namespace

// ---- tokens ----

QString TSpVoiceToken::GetAttribute(const QString& Attribute) const {
  // Attribute names are trimmed and compared without case; an unknown name yields an empty string.
  const QString a = Attribute.trimmed().toLower();
  if (a == QLatin1String("name"))
    return Name;
  if (a == QLatin1String("gender"))
    return Gender;
  if (a == QLatin1String("language"))
    return Language;
  if (a == QLatin1String("vendor"))
    return Vendor;
  if (a == QLatin1String("id"))
    return Id;
  return {};
}

bool TSpVoiceToken::Matches(const QString& Required) const {
  // Parts are separated by ';'. A part without '=' only requires that the attribute is not empty.
  // A value is trimmed and compared without case. An empty requirement matches every token.
  for (const QString& part : Required.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(QLatin1Char('='));
    if (eq < 0) {
      if (GetAttribute(part).isEmpty())
        return false;
      continue;
    }
    if (GetAttribute(part.left(eq)).compare(part.mid(eq + 1).trimmed(), Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

bool SpAvailable() {
  return TSpSynthesizer::Instance() != nullptr;
}

const std::vector<TSpVoiceToken>& SpVoiceTokens() {
  static const std::vector<TSpVoiceToken> none;
  const TSpSynthesizer* s = TSpSynthesizer::Instance();
  // The static empty list keeps the returned reference valid when espeak-ng could not start.
  return s ? s->Tokens() : none;
}

std::vector<TSpVoiceToken> SpGetVoices(const QString& RequiredAttributes) {
  std::vector<TSpVoiceToken> out;
  for (const TSpVoiceToken& t : SpVoiceTokens()) {
    if (t.Matches(RequiredAttributes))
      out.push_back(t);
  }
  return out;
}

// ---- voice ----

std::unique_ptr<TSpVoice> TSpVoice::Create() {
  const TSpSynthesizer* s = TSpSynthesizer::Instance();
  if (!s)
    return nullptr;
  std::unique_ptr<TSpVoice> v(new TSpVoice());
  // Start fails when no token was made, so a synthesiser that exists has at least one token.
  v->FVoice = s->Tokens().front();
  v->SetOutputToDefaultDevice();
  return v;
}

TSpVoice::TSpVoice() : FAlive(std::make_shared<bool>(true)) {
  FTimer = new QTimer();
  FTimer->setTimerType(Qt::PreciseTimer);
  FTimer->setInterval(PumpIntervalMs);
  // The timer is the context object, so Pump runs on the timer's thread.
  QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] { Pump(); });
}

TSpVoice::~TSpVoice() {
  *FAlive = false;
  // Setting Abort and waking Changed under each stream's mutex lets the synthesis thread leave
  // WaitForRoom and drop the stream. Clearing Notify means no later call can reach this voice.
  for (const auto& s : FQueue) {
    std::lock_guard<std::mutex> lock(s->Mutex);
    s->Abort = true;
    s->Notify = nullptr;
    s->Changed.notify_all();
  }
  FQueue.clear();
  FTimer->stop();
  FTimer->disconnect();
  // Deleted later, so a call already queued to the timer by Notify can still run and find the
  // voice gone through alive.
  FTimer->deleteLater();
  if (auto* file = dynamic_cast<TSpWaveOutput*>(FOutput.get()))
    file->Finish();
}

bool TSpVoice::SetVoice(const TSpVoiceToken& Token) {
  for (const TSpVoiceToken& t : SpVoiceTokens()) {
    if (t.Id == Token.Id) {
      FVoice = t;
      return true;
    }
  }
  return false;
}

void TSpVoice::SetVolume(int Volume) {
  FVolume = std::clamp(Volume, 0, 100);
}

void TSpVoice::SetRate(int Rate) {
  FRate = std::clamp(Rate, -10, 10);
}

void TSpVoice::SetOutputToDefaultDevice() {
  // A device output already in place is kept: opening one is not free, and every request asks.
  if (FOutput && !FOutput->IsFile())
    return;
  // A silent output still plays in real time, so events keep their timing.
  std::unique_ptr<TSpOutput> out = TSpDeviceOutput::Open();
  if (!out)
    out = std::make_unique<TSpSilentOutput>();
  SetOutput(std::move(out));
}

bool TSpVoice::SetOutputToWaveFile(const QString& Path) {
  auto file = std::make_unique<TSpWaveOutput>();
  if (!file->Open(Path)) {
    // On failure the voice goes back to a device output and reports false.
    SetOutputToDefaultDevice();
    return false;
  }
  SetOutput(std::move(file));
  return true;
}

bool TSpVoice::OutputIsFile() const {
  return FOutput && FOutput->IsFile();
}

void TSpVoice::SetOutput(std::unique_ptr<TSpOutput> Output) {
  if (FOutput) {
    // Queued streams are rewound to what the old output has played, so the new output starts from
    // the sample being heard and nothing unheard is lost.
    Rewind(FOutput->Played());
    if (auto* file = dynamic_cast<TSpWaveOutput*>(FOutput.get()))
      file->Finish();
  }
  FOutput = std::move(Output);
  if (!FQueue.empty())
    FTimer->start();
}

uint32_t TSpVoice::Speak(const QString& Text) {
  TSpSynthesizer* synth = TSpSynthesizer::Instance();
  auto s = std::make_shared<TSpStream>();
  s->Number = FNextStream++;
  // Stream number 0 is skipped when the counter wraps.
  if (FNextStream == 0)
    FNextStream = 1;
  s->Text = Text;
  const auto& tokens = synth->Tokens();
  // The last token with a matching Id wins; if none matches, Voice stays 0.
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].Id == FVoice.Id)
      s->Voice = static_cast<int>(i);
  }
  s->Rate = FRate;
  // Called by the synthesis thread under the stream's mutex; the destructor clears it under the
  // same mutex, so it never runs once the voice is gone.
  s->Notify = [this, alive = FAlive] {
    // The exchange merges bursts of notifications into one queued Pump. The flag is cleared before
    // Pump runs, so a notification that arrives during Pump queues another.
    if (!FNotifyPending.exchange(true)) {
      QMetaObject::invokeMethod(
          FTimer,
          [this, alive] {
            if (!*alive)
              return;
            FNotifyPending = false;
            Pump();
          },
          Qt::QueuedConnection);
    }
  };
  FQueue.push_back(s);
  synth->Enqueue(s);
  FTimer->start();
  return s->Number;
}

void TSpVoice::Rewind(int64_t Played) {
  for (size_t i = 0; i < FQueue.size(); ++i) {
    TSpStream& s = *FQueue[i];
    std::lock_guard<std::mutex> lock(s.Mutex);
    // Only the first stream can be heard. Its Handed moves back to the sample being heard, never
    // before BufStart nor past where it was. Example: run {0,0}, Handed 8000, played 3000 gives
    // Handed 3000.
    const int64_t pos = i == 0 ? StreamPosition(s, Played) : -1;
    if (pos >= 0)
      s.Handed = std::clamp(pos, s.BufStart, s.Handed);
    else if (!s.Runs.empty())
      s.Handed = std::max(s.BufStart, s.Runs.front().StreamStart);
    // With the runs cleared and NeedRun set, the next HandOut records a new run at the output's
    // current Written.
    s.Runs.clear();
    s.NeedRun = true;
    s.OutEnd = -1;
    s.Changed.notify_all();
  }
}

void TSpVoice::Skip(int Sentences) {
  if (Sentences <= 0 || FQueue.empty() || !FOutput)
    return;
  // The stream being heard is the first one not ended yet: an ended stream stays queued until the
  // next pass of the pump, and a skip in between must not leave the next text untouched.
  std::shared_ptr<TSpStream> s;
  for (const std::shared_ptr<TSpStream>& q : FQueue) {
    std::lock_guard<std::mutex> lock(q->Mutex);
    if (!q->Abort) {
      s = q;
      break;
    }
  }
  if (!s)
    return;
  // The position must be read before Rewind clears the runs.
  const int64_t played = FOutput->Played();
  int64_t pos = 0;
  {
    std::lock_guard<std::mutex> lock(s->Mutex);
    pos = StreamPosition(*s, played);
    if (pos < 0)
      pos = std::max(s->Handed, s->BufStart); // not heard yet: at its first sentence
  }
  // What the output holds beyond what was heard goes, so that the sound ends now.
  Rewind(played);
  FOutput->Flush();
  std::lock_guard<std::mutex> lock(s->Mutex);
  int count = 0;
  int64_t target = -1;
  // Counts sentence starts after the heard position; the Sentences-th one is the target.
  for (const int64_t start : s->Sentences) {
    if (start > pos && ++count == Sentences) {
      target = start;
      break;
    }
  }
  // When no target is found, the skip is treated as past the end if synthesis is done or the
  // remaining count exceeds the text's UTF-16 length.
  if (target >= 0) {
    if (target <= s->BufEnd()) {
      s->Handed = target;
    } else {
      // Its sentence mark came before its audio.
      s->Handed = s->BufEnd();
      // AppendSamples then drops every sample before the target as it arrives.
      s->DiscardBefore = target;
    }
    DropMarksBefore(*s, target);
  } else if (s->SynthDone || Sentences - count > s->Text.size()) {
    // Past the end of the text.
    s->Abort = true;
  } else {
    // The synthesis callback counts the remaining sentence starts after SkipAfter and then sets
    // DiscardBefore. Until then it keeps no samples. Example: skipping 3 with one start known
    // leaves 2.
    s->SkipSentences = Sentences - count;
    s->SkipAfter = std::max(pos, s->Sentences.empty() ? pos : s->Sentences.back());
    s->Handed = s->BufEnd();
    s->Words.clear();
    s->Sentences.clear();
  }
  s->Changed.notify_all();
  // The timer is restarted so that Step can end an aborted stream.
  FTimer->start();
}

bool TSpVoice::WaitUntilDone(int TimeoutMs) {
  const QDeadlineTimer deadline(std::max(0, TimeoutMs), Qt::PreciseTimer);
  const std::shared_ptr<bool> alive = FAlive;
  while (true) {
    Pump();
    // A callback run by Pump may have destroyed the voice.
    if (!*alive || FQueue.empty())
      return true;
    if (deadline.hasExpired())
      return false;
    const qint64 left = deadline.remainingTime();
    // Pumps on the caller's thread, sleeping at most 1 ms between passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<qint64>(left, 0, 1)));
  }
}

bool TSpVoice::IsDone() const {
  return FQueue.empty();
}

int64_t TSpVoice::PlayedSamples() {
  return FOutput ? FOutput->Played() : 0;
}

// Reports at most one event per call and returns true when it did, so Pump calls it again.
bool TSpVoice::Step(const std::shared_ptr<bool>& Alive) {
  if (FQueue.empty())
    return false;
  const std::shared_ptr<TSpStream> s = FQueue.front();
  const int64_t played = FOutput->Played();
  std::unique_lock<std::mutex> lock(s->Mutex);
  bool ended = s->Abort;
  if (!ended) {
    const int64_t pos = StreamPosition(*s, played);
    if (pos >= 0) {
      if (!s->Words.empty() && s->Words.front().Sample <= pos) {
        const TSpWordMark w = s->Words.front();
        s->Words.pop_front();
        for (auto it = s->Runs.rbegin(); it != s->Runs.rend(); ++it) {
          if (it->StreamStart <= w.Sample) {
            // Maps the word back to an output sample through the latest run that covers it.
            FWordOutputSample = it->OutStart + (w.Sample - it->StreamStart);
            break;
          }
        }
        // Unlocked before the callback, which may call Skip or other members that lock this mutex.
        lock.unlock();
        if (OnWord)
          OnWord(s->Number, w.Position, w.Length);
        return true;
      }
      while (!s->Sentences.empty() && s->Sentences.front() < pos)
        s->Sentences.pop_front();
      // Trims only below both the heard and the handed sample, so Rewind can still return to the
      // heard one.
      s->TrimBefore(std::min(pos, s->Handed));
    }
    // A stream ends when it is fully synthesised and handed out and the output has played past its
    // last sample.
    ended = s->SynthDone && s->Handed >= s->BufEnd() && s->OutEnd >= 0 && played >= s->OutEnd;
  }
  if (!ended)
    return false;
  s->Abort = true;
  s->Notify = nullptr;
  s->Changed.notify_all();
  lock.unlock();
  FQueue.erase(FQueue.begin());
  // A stream removed before any sample was handed out still gets its start event before its end
  // event.
  if (!s->Started) {
    s->Started = true;
    if (OnStartStream)
      OnStartStream(s->Number);
    if (!*Alive)
      return true;
  }
  if (OnEndStream)
    OnEndStream(s->Number);
  return true;
}

bool TSpVoice::HandOut() {
  // Fills the output's room in queue order. It returns true only after OnStartStream ran, so Pump
  // can check alive and call it again.
  int64_t room = FOutput->Room();
  for (size_t i = 0; i < FQueue.size() && room > 0; ++i) {
    const std::shared_ptr<TSpStream> s = FQueue[i];
    std::unique_lock<std::mutex> lock(s->Mutex);
    if (s->Abort || s->OutEnd >= 0)
      continue;
    if (s->Handed < s->BufStart) {
      // Synthesis dropped samples (a skip): go on from the first one it kept.
      s->Handed = s->BufStart;
      s->NeedRun = true;
      DropMarksBefore(*s, s->BufStart);
    }
    const int64_t available = s->BufEnd() - s->Handed;
    if (available > 0) {
      const int64_t n = std::min(available, room);
      if (s->NeedRun) {
        // Records that output sample Written carries stream sample Handed.
        s->Runs.push_back({FOutput->Written(), s->Handed});
        s->NeedRun = false;
      }
      FScratch.resize(static_cast<size_t>(n));
      const size_t from = s->BufHead + static_cast<size_t>(s->Handed - s->BufStart);
      for (int64_t k = 0; k < n; ++k) {
        const int v = s->Buffer[from + static_cast<size_t>(k)];
        // Volume applies when samples are handed out, so a change affects only what is not yet
        // handed.
        FScratch[static_cast<size_t>(k)] =
            static_cast<int16_t>(FVolume == 100 ? v : v * FVolume / 100);
      }
      s->Handed += n;
      s->Changed.notify_all();
      lock.unlock();
      FOutput->Write(FScratch.data(), n);
      room -= n;
      if (!s->Started) {
        s->Started = true;
        if (OnStartStream) {
          OnStartStream(s->Number);
          // The callback may have changed the queue or the output, so this pass stops here.
          return true;
        }
      }
      lock.lock();
    }
    if (s->SynthDone && s->Handed >= s->BufEnd()) {
      // OutEnd is the output position after the stream's last sample, which StreamPosition and
      // Step use.
      s->OutEnd = FOutput->Written();
      continue;
    }
    // Still being synthesised: the streams behind it wait.
    break;
  }
  return false;
}

void TSpVoice::Pump() {
  // FPumping stops re-entry from callbacks or from WaitUntilDone.
  if (FPumping || !FOutput)
    return;
  FPumping = true;
  const std::shared_ptr<bool> alive = FAlive;
  // Events first, so a word is reported as soon as it is heard; then feed the output; then the
  // events that what was just written (to a file) makes due.
  for (int round = 0; round < 2; ++round) {
    while (Step(alive)) {
      if (!*alive)
        return;
    }
    if (round == 0) {
      while (HandOut()) {
        if (!*alive)
          return;
      }
    }
  }
  FPumping = false;
  // The timer stops on an empty queue; Speak, Skip and SetOutput restart it.
  if (FQueue.empty())
    FTimer->stop();
  else if (!FTimer->isActive())
    FTimer->start();
}
