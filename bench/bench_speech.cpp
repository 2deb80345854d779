// The speech path's figures: from the speak call to the first audio handed to the output; how
// late a word is reported against the audio the output has played; and the cost of reading a
// request and building its reply.
//
// Runs on the silent stand-in of the sound device (real time, nothing heard), as a machine
// without sound has it. Options: --quick for fewer rounds.
#include "SpeechLib.h"
#include "WrapSAPI5.h"
#include "mod_VoiceCommon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace {

// Twenty words of Italian.
const QString Sentence = QStringLiteral(
    "Il piccolo gatto grigio dorme tranquillo sul vecchio divano rosso della nonna mentre fuori "
    "la pioggia cade lenta sulle foglie.");

double Percentile(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<size_t>(p * double(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void Report(const char* What, const std::vector<double>& V, const char* Unit) {
  std::printf("%s: %zu samples, median %.2f %s, p90 %.2f %s, p99 %.2f %s, max %.2f %s\n", What,
              V.size(), Percentile(V, 0.5), Unit, Percentile(V, 0.9), Unit, Percentile(V, 0.99),
              Unit, Percentile(V, 1.0), Unit);
  std::fflush(stdout);
}

std::vector<double> FirstAudio(TSpVoice& Voice, int Rounds) {
  std::vector<double> out;
  QElapsedTimer clock;
  QEventLoop loop;
  bool started = false;
  Voice.OnStartStream = [&](uint32_t) {
    if (!started)
      out.push_back(double(clock.nsecsElapsed()) / 1e6);
    started = true;
    loop.quit();
  };
  for (int i = 0; i < Rounds; ++i) {
    started = false;
    clock.start();
    Voice.Speak(Sentence);
    if (!started)
      loop.exec();
    Voice.Skip(INT_MAX);
    Voice.WaitUntilDone(1000);
  }
  Voice.OnStartStream = nullptr;
  return out;
}

std::vector<double> WordLateness(TSpVoice& Voice, int Sentences) {
  std::vector<double> out;
  Voice.OnWord = [&](uint32_t, int, int) {
    const int64_t late = Voice.PlayedSamples() - Voice.WordOutputSample();
    out.push_back(double(late) * 1000.0 / SpNativeRate);
  };
  QEventLoop loop;
  Voice.OnEndStream = [&](uint32_t) { loop.quit(); };
  for (int i = 0; i < Sentences; ++i) {
    Voice.Speak(Sentence);
    loop.exec();
  }
  Voice.OnWord = nullptr;
  Voice.OnEndStream = nullptr;
  return out;
}

std::vector<double> ParseAndReply(int Rounds) {
  const QString request = BuildRequestXML("say", "", false, 50, 50, 75, "it-IT", "anna", Sentence);
  std::vector<double> out;
  QElapsedTimer clock;
  for (int i = 0; i < Rounds; ++i) {
    clock.start();
    const TXMLDocumentPtr doc = LoadXMLFromString(request);
    const pugi::xml_node r = doc->child("THRequest");
    const QString command = GetChildText(r, "command", xtkText);
    const QString text = GetChildText(r, "text", xtkCDATA);
    TXMLDocumentPtr reply = NewResultDocument();
    EchoRequest(*reply, *doc);
    const QString answer = SaveXMLToString(*reply, true);
    if (command.isEmpty() || text.isEmpty() || answer.isEmpty())
      std::abort();
    out.push_back(double(clock.nsecsElapsed()) / 1e3);
  }
  return out;
}

std::vector<double> EngineRewrite(int Rounds) {
  TEngineSAPI5 engine(QString(), [] { return std::unique_ptr<TSpVoice>(); });
  const QString request =
      BuildRequestXML("say", "", true, 50, 50, 75, "it-IT", "anna", "@(SPEED)@=70 " + Sentence);
  std::vector<double> out;
  QElapsedTimer clock;
  for (int i = 0; i < Rounds; ++i) {
    clock.start();
    engine.ProcessXML(request);
    out.push_back(double(clock.nsecsElapsed()) / 1e3);
  }
  return out;
}

} // namespace

int main(int argc, char* argv[]) {
  qputenv("NW_SPEECH_OUTPUT", "silent");
  QCoreApplication app(argc, argv);
  const bool quick = QCoreApplication::arguments().contains(QStringLiteral("--quick"));
  std::unique_ptr<TSpVoice> voice = TSpVoice::Create();
  if (!voice) {
    std::fprintf(stderr, "bench_speech: espeak-ng could not start\n");
    return 1;
  }
  voice->SetVoice(SpGetVoices("Language=it-IT;Gender=Male").front());

  // Warm-up: the first text loads the Italian dictionary.
  FirstAudio(*voice, 3);
  Report("speak call to first audio handed to the output, 20-word Italian sentence",
         FirstAudio(*voice, quick ? 50 : 300), "ms");
  Report("word reported after the output played its first sample (lateness)",
         WordLateness(*voice, quick ? 2 : 10), "ms");
  Report("request parse + reply build (say, 20 words)", ParseAndReply(quick ? 2000 : 20000), "us");
  Report("engine ProcessXML without synthesis (parse, prefixes, word pauses, wrapper)",
         EngineRewrite(quick ? 2000 : 20000), "us");
  return 0;
}
