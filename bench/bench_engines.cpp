// Say to first sample, per engine of the voice server, in this process: from a say request handed
// to the engine (as the voice manager hands it) until the first audio of the text has reached the
// output. The output is a WAV file, which takes audio as soon as it is made, and every engine
// reports a word once its first sample has been written there, so the first position marks the
// first audio (plus the leading silence of the voice, which is written in the same stroke). The
// first request after the engine was made (library loading, voice loading, a child process
// starting) is printed apart.
//
// Goals: Flite 30 ms, Festival 150 ms. Options: --runs N (default 20).

#include <WrapFestival.h>
#include <WrapFlite.h>
#include <WrapSAPI5.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct TRow {
  const char* Name;
  const char* Voice;
  const char* Language;
  const char* Text;
  std::function<std::unique_ptr<TSpeechEngine>()> Make;
};

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[V.size() / 2];
}

double P90(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? -1 : V[std::min(V.size() - 1, V.size() * 9 / 10)];
}

// Milliseconds from the request to the first position; -1 when none came.
double SayToFirstSample(TSpeechEngine& Engine, const TRow& Row, const QString& Wav) {
  bool heard = false;
  Engine.OnPositionChange = [&](uint32_t) { heard = true; };
  const TXMLDocumentPtr doc = LoadXMLFromString(
      BuildRequestXML(QStringLiteral("say"), Wav, false, 50, 50, 75,
                      QString::fromLatin1(Row.Language), QString(), QString::fromUtf8(Row.Text)));
  AddChildWithText(doc->document_element(), "voice_internal", QString::fromLatin1(Row.Voice));
  const QString request = SaveXMLToString(*doc, false);
  QElapsedTimer clock;
  clock.start();
  if (!Engine.ProcessXML(request).isEmpty())
    return -1;
  QDeadlineTimer deadline(20000);
  while (!heard && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  const double ms = heard ? double(clock.nsecsElapsed()) / 1e6 : -1;
  Engine.Stop();
  Engine.OnPositionChange = nullptr;
  return ms;
}

} // namespace

int main(int argc, char* argv[]) {
  qputenv("NW_SPEECH_OUTPUT", "silent");
  QCoreApplication app(argc, argv);
  int runs = 20;
  const QStringList args = app.arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
    runs = std::max(1, args.at(at + 1).toInt());
  QTemporaryDir dir;
  const char* english = "The little grey cat sleeps quietly on the sofa while it rains outside.";
  const char* italian = "Il piccolo gatto grigio dorme tranquillo sul divano mentre fuori piove.";
  const std::vector<TRow> rows = {
      {"espeak-ng (SAPI5)", "eSpeak NG Italian Male", "it-IT", italian,
       [] { return std::make_unique<TEngineSAPI5>(QString()); }},
      {"Flite slt", "Flite US English slt Female", "en-US", english,
       [] { return std::make_unique<TEngineFlite>(QString()); }},
      {"Festival Italian lp", "Festival Italian lp Male", "it-IT", italian,
       [] { return std::make_unique<TEngineFestival>(QString()); }},
      {"Festival English slt (HTS)", "Festival US English slt Female", "en-US", english,
       [] { return std::make_unique<TEngineFestival>(QString()); }},
  };
  std::printf("say to first sample in the output (WAV), %d runs each after the first\n", runs);
  std::printf("%-28s %12s %12s %12s\n", "engine", "first (ms)", "median (ms)", "p90 (ms)");
  for (const TRow& row : rows) {
    std::unique_ptr<TSpeechEngine> engine = row.Make();
    // The voice list loads what the engine needs to know its voices, as the manager does.
    if (!engine->QueryVoices().contains(QString::fromLatin1(row.Voice))) {
      std::printf("%-28s not installed\n", row.Name);
      continue;
    }
    const QString wav = dir.filePath(QStringLiteral("out.wav"));
    const double first = SayToFirstSample(*engine, row, wav);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
      if (const double t = SayToFirstSample(*engine, row, wav); t >= 0)
        times.push_back(t);
    std::printf("%-28s %12.1f %12.1f %12.1f\n", row.Name, first, Median(times), P90(times));
  }
  return 0;
}
