#include "SpSynthesizer.h"

#include "SpMarkup.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The languages the system offers and the espeak-ng voice that speaks each.
struct TOffered {
  const char* Language;
  const char* Identifier;
};
constexpr TOffered Offered[] = {
    {"it-IT", "roa/it"}, {"en-GB", "gmw/en"},    {"en-US", "gmw/en-US"},
    {"fr-FR", "roa/fr"}, {"de-DE", "gmw/de"},    {"es-ES", "roa/es"},
    {"pt-PT", "roa/pt"}, {"pt-BR", "roa/pt-BR"}, {"la-LA", "itc/la"},
};
// Of espeak-ng's female variants this one sounds most natural with every language above.
constexpr const char* PreferredFemaleVariant = "f3";

const QString Vendor = QStringLiteral("eSpeak NG");

// espeak-ng's words per minute for a rate of -10 to 10: 0 is its normal 175, and each step is the
// same factor, up to its fastest (450) and down to its slowest (80).
int WordsPerMinute(int Rate) {
  const double r = std::clamp(Rate, SpMinRate, SpMaxRate) / 10.0;
  const double wpm = r >= 0 ? espeakRATE_NORMAL * std::pow(450.0 / espeakRATE_NORMAL, r)
                            : espeakRATE_NORMAL * std::pow(80.0 / espeakRATE_NORMAL, -r);
  return static_cast<int>(std::lround(wpm));
}

bool IsSpace(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
         c == QLatin1Char('\n');
}

// espeak-ng speaks some pairs of short words as one ("on the", "in the", "l'albero") and reports
// only the first, so a reader following the highlight would see the second skipped. The words of
// the text between From and To (UTF-16, in the stream's text), runs of letters and digits, are
// reported at samples spread between FromSample and ToSample by their place in the text.
void ReportSkippedWords(TSpStream& S, int From, int To, int64_t FromSample, int64_t ToSample) {
  const QString& text = S.Text;
  To = std::min<int>(To, static_cast<int>(text.size()));
  if (From < 0 || To - From < 1 || ToSample < FromSample)
    return;
  const auto wordChar = [](QChar c) {
    return c.isLetterOrNumber() || c.isSurrogate() || c.isMark();
  };
  const int span = To - From;
  int i = From;
  // The rest of a word reported shorter than it is belongs to that word.
  while (i > 0 && i < To && wordChar(text.at(i - 1)) && wordChar(text.at(i)))
    ++i;
  while (i < To) {
    while (i < To && !wordChar(text.at(i)))
      ++i;
    const int start = i;
    while (i < To && wordChar(text.at(i)))
      ++i;
    if (i > start) {
      const int64_t sample = FromSample + (ToSample - FromSample) * (start - From) / span;
      S.Words.push_back({sample, start, i - start});
    }
  }
}

// What the callback needs of the espeak_Synth call in progress. Only the synthesis thread
// touches it.
struct TSynthContext {
  TSpStream* Stream = nullptr;
  const std::atomic<bool>* Quit = nullptr;
  int64_t Base = 0;     // stream sample at the start of the call
  int SegmentStart = 0; // UTF-16 position of the segment in the text
  // UTF-16 offset in the segment of each code point, and one past the last.
  const std::vector<int>* Offsets = nullptr;
  int Level = 100;
  bool FirstSegment = true;
  int LastWordPosition = -1;
  // The last word reported in this segment: where its text ends and the sample it starts at.
  // -1 before the segment's first word.
  int LastWordEnd = -1;
  int64_t LastWordSample = 0;
  std::function<bool(std::unique_lock<std::mutex>&)> WaitForRoom;
};
TSynthContext* Context = nullptr;

void AppendSamples(TSpStream& S, const int16_t* Samples, int64_t Count, int Level) {
  const int64_t a = S.SynthEnd;
  S.SynthEnd += Count;
  const int64_t keepFrom = S.SkipSentences > 0 ? a + Count : std::max(a, S.DiscardBefore);
  if (keepFrom >= a + Count)
    return;
  if (S.BufEnd() != keepFrom) {
    // Samples were dropped since the last kept one: the buffer starts again here.
    S.Buffer.clear();
    S.BufHead = 0;
    S.BufStart = keepFrom;
  }
  for (int64_t i = keepFrom - a; i < Count; ++i) {
    const int v = Level == 100 ? Samples[i] : Samples[i] * Level / 100;
    S.Buffer.push_back(static_cast<int16_t>(v));
  }
}

int SynthCallback(short* Wav, int Count, espeak_EVENT* Events) {
  TSynthContext* c = Context;
  if (!c)
    return 1;
  TSpStream& s = *c->Stream;
  std::unique_lock<std::mutex> lock(s.Mutex);
  if (s.Abort || *c->Quit)
    return 1;
  const std::vector<int>& offsets = *c->Offsets;
  const int codePoints = static_cast<int>(offsets.size()) - 1;
  for (espeak_EVENT* e = Events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    const int64_t at = c->Base + std::max(0, e->sample);
    if (e->type == espeakEVENT_WORD) {
      const int cp = e->text_position - 1;
      if (cp < 0 || cp >= codePoints)
        continue;
      const int position = c->SegmentStart + offsets[static_cast<size_t>(cp)];
      // Spoken descriptions of symbols come as several words at one place, some pointing at the
      // space after the symbol: report a place once, and only where a word starts.
      if (position == c->LastWordPosition || IsSpace(s.Text.at(position)))
        continue;
      // A number is read as several words, each reported inside it: it was reported once.
      if (position > c->LastWordPosition && position < c->LastWordEnd)
        continue;
      const int cpEnd = std::clamp(cp + std::max(1, e->length), cp + 1, codePoints);
      const int length = offsets[static_cast<size_t>(cpEnd)] - offsets[static_cast<size_t>(cp)];
      if (c->LastWordEnd >= 0)
        ReportSkippedWords(s, c->LastWordEnd, position, c->LastWordSample, at);
      c->LastWordPosition = position;
      c->LastWordEnd = position + length;
      c->LastWordSample = at;
      s.Words.push_back({at, position, length});
    } else if (e->type == espeakEVENT_SENTENCE) {
      // Every call starts with a sentence; only the stream's first one is a sentence of the text.
      if (e->text_position <= 1 && !c->FirstSegment)
        continue;
      s.Sentences.push_back(at);
      if (s.SkipSentences > 0 && at > s.SkipAfter && --s.SkipSentences == 0)
        s.DiscardBefore = at;
    }
  }
  if (Wav && Count > 0) {
    AppendSamples(s, Wav, Count, c->Level);
    if (s.Notify)
      s.Notify();
    if (!c->WaitForRoom(lock))
      return 1;
  }
  return (s.Abort || *c->Quit) ? 1 : 0;
}

} // namespace

void TSpStream::TrimBefore(int64_t Sample) {
  const int64_t to = std::min(Sample, BufEnd());
  if (to <= BufStart)
    return;
  BufHead += static_cast<size_t>(to - BufStart);
  BufStart = to;
  if (BufHead == Buffer.size()) {
    Buffer.clear();
    BufHead = 0;
  } else if (BufHead > 65536 && BufHead > Buffer.size() / 2) {
    Buffer.erase(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(BufHead));
    BufHead = 0;
  }
}

TSpSynthesizer* TSpSynthesizer::Instance() {
  static std::once_flag once;
  static std::unique_ptr<TSpSynthesizer> instance;
  std::call_once(once, [] {
    std::unique_ptr<TSpSynthesizer> s(new TSpSynthesizer());
    if (s->Start())
      instance = std::move(s);
  });
  return instance.get();
}

bool TSpSynthesizer::Start() {
  // 20 ms chunks: the first audio of a text comes out within a fraction of a millisecond.
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, espeakINITIALIZE_DONT_EXIT) <= 0)
    return false;
  espeak_SetSynthCallback(SynthCallback);

  // espeak_ListVoices answers in one array that its next call overwrites: variants first.
  espeak_VOICE variantSpec;
  std::memset(&variantSpec, 0, sizeof variantSpec);
  variantSpec.languages = "variant";
  const espeak_VOICE** variants = espeak_ListVoices(&variantSpec);
  QByteArray female;
  for (int i = 0; variants && variants[i]; ++i) {
    const QByteArray id(variants[i]->identifier);
    const QByteArray file = id.mid(id.lastIndexOf('/') + 1);
    if (variants[i]->gender == 2 && (female.isEmpty() || file == PreferredFemaleVariant))
      female = file;
  }
  const espeak_VOICE** voices = espeak_ListVoices(nullptr);
  for (const TOffered& o : Offered) {
    const espeak_VOICE* voice = nullptr;
    for (int i = 0; voices && voices[i]; ++i) {
      if (std::strcmp(voices[i]->identifier, o.Identifier) == 0)
        voice = voices[i];
    }
    if (!voice)
      continue;
    const QString name = QString::fromUtf8(voice->name).replace(QLatin1Char('_'), QLatin1Char(' '));
    TSpVoiceToken male;
    male.EspeakName = o.Identifier;
    male.Id = QStringLiteral("eSpeakNG:") + QString::fromLatin1(male.EspeakName);
    male.Name = QStringLiteral("eSpeak NG ") + name + QStringLiteral(" Male");
    male.Gender = QStringLiteral("Male");
    male.Language = QLatin1String(o.Language);
    male.Vendor = Vendor;
    FTokens.push_back(male);
    if (!female.isEmpty()) {
      TSpVoiceToken f = male;
      f.EspeakName = QByteArray(o.Identifier) + '+' + female;
      f.Id = QStringLiteral("eSpeakNG:") + QString::fromLatin1(f.EspeakName);
      f.Name = QStringLiteral("eSpeak NG ") + name + QStringLiteral(" Female");
      f.Gender = QStringLiteral("Female");
      FTokens.push_back(f);
    }
  }
  if (FTokens.empty())
    return false;
  FThread = std::thread([this] { Run(); });
  return true;
}

TSpSynthesizer::~TSpSynthesizer() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
  }
  FWake.notify_all();
  if (FThread.joinable())
    FThread.join();
  espeak_Terminate();
}

void TSpSynthesizer::Enqueue(const std::shared_ptr<TSpStream>& Stream) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FJobs.push_back(Stream);
  }
  FWake.notify_one();
}

void TSpSynthesizer::Run() {
  while (true) {
    std::shared_ptr<TSpStream> job;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FQuit || !FJobs.empty(); });
      if (FQuit)
        return;
      job = FJobs.front();
      FJobs.pop_front();
    }
    bool aborted = false;
    {
      std::lock_guard<std::mutex> lock(job->Mutex);
      aborted = job->Abort;
    }
    if (!aborted)
      Synthesize(*job);
    std::lock_guard<std::mutex> lock(job->Mutex);
    job->SynthDone = true;
    if (job->Notify)
      job->Notify();
  }
}

bool TSpSynthesizer::WaitForRoom(TSpStream& Stream, std::unique_lock<std::mutex>& Lock) {
  auto full = [&] {
    return Stream.BufEnd() - std::max(Stream.Handed, Stream.BufStart) > SpMaxAhead;
  };
  while (full() && !Stream.Abort && !FQuit)
    Stream.Changed.wait_for(Lock, std::chrono::milliseconds(100));
  return !Stream.Abort && !FQuit;
}

void TSpSynthesizer::PushSilence(TSpStream& Stream, int Ms) {
  static const std::vector<int16_t> zeros(SpNativeRate / 50, 0);
  int64_t left = int64_t(Ms) * SpNativeRate / 1000;
  std::unique_lock<std::mutex> lock(Stream.Mutex);
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(zeros.size()));
    AppendSamples(Stream, zeros.data(), n, 100);
    left -= n;
    if (Stream.Notify)
      Stream.Notify();
    if (!WaitForRoom(Stream, lock))
      return;
  }
}

void TSpSynthesizer::Synthesize(TSpStream& Stream) {
  TSpMarkupReader reader(Stream.Text, Stream.Voice, Stream.Rate, FTokens);
  TSpSegment segment;
  TSynthContext ctx;
  ctx.Stream = &Stream;
  ctx.Quit = &FQuit;
  ctx.WaitForRoom = [this, &Stream](std::unique_lock<std::mutex>& lock) {
    return WaitForRoom(Stream, lock);
  };
  std::vector<int> offsets;
  std::string utf8;
  while (reader.Next(segment)) {
    {
      std::lock_guard<std::mutex> lock(Stream.Mutex);
      if (Stream.Abort || FQuit)
        return;
    }
    if (segment.Length == 0) {
      PushSilence(Stream, segment.SilenceMs);
      continue;
    }
    // UTF-8 for espeak-ng, and where each of its code points stands in the UTF-16 text. Control
    // characters become spaces so that none ends the text early; a lone surrogate is one code
    // point, as it becomes U+FFFD.
    const QStringView text = QStringView(Stream.Text).mid(segment.Start, segment.Length);
    offsets.clear();
    utf8.clear();
    bool speakable = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      offsets.push_back(static_cast<int>(i));
      char32_t cp = text[i].unicode();
      if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
        ++i;
      } else if (QChar::isSurrogate(cp)) {
        cp = 0xFFFD;
      } else if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') {
        cp = ' ';
      }
      if (cp != ' ' && cp != '\t' && cp != '\n' && cp != '\r')
        speakable = true;
      if (cp < 0x80) {
        utf8 += static_cast<char>(cp);
      } else if (cp < 0x800) {
        utf8 += static_cast<char>(0xC0 | (cp >> 6));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        utf8 += static_cast<char>(0xE0 | (cp >> 12));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        utf8 += static_cast<char>(0xF0 | (cp >> 18));
        utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    offsets.push_back(static_cast<int>(text.size()));
    if (!speakable)
      continue;

    const TSpVoiceToken& voice = FTokens[static_cast<size_t>(
        std::clamp(segment.Voice, 0, static_cast<int>(FTokens.size()) - 1))];
    if (voice.EspeakName != FLoadedVoice) {
      espeak_SetVoiceByName(voice.EspeakName.constData());
      FLoadedVoice = voice.EspeakName;
    }
    espeak_SetParameter(espeakRATE, WordsPerMinute(segment.Rate), 0);
    espeak_SetParameter(espeakPITCH, 50 + 5 * std::clamp(segment.Pitch, SpMinPitch, SpMaxPitch), 0);
    {
      std::lock_guard<std::mutex> lock(Stream.Mutex);
      ctx.Base = Stream.SynthEnd;
    }
    ctx.SegmentStart = segment.Start;
    ctx.LastWordEnd = -1;
    ctx.Offsets = &offsets;
    ctx.Level = segment.Level;
    Context = &ctx;
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                 nullptr);
    Context = nullptr;
    {
      // Words after the last one reported, spoken with it.
      std::lock_guard<std::mutex> lock(Stream.Mutex);
      if (ctx.LastWordEnd >= 0 && !Stream.Abort && !FQuit)
        ReportSkippedWords(Stream, ctx.LastWordEnd, segment.Start + segment.Length,
                           ctx.LastWordSample, Stream.SynthEnd);
    }
    ctx.FirstSegment = false;
  }
}
