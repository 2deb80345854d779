// Say to first sample, per engine of the voice server, in this process: from a say request handed
// to the engine (as the voice manager hands it) until the first audio of the text has been handed
// to the output (the silent stand-in of the sound device), and until the first word's position
// (its first sample heard, after the voice's leading silence). The first request after the engine
// was made (library loading, voice loading, a child process starting) is printed apart.
//
// Goals: Flite 30 ms, Festival 150 ms. Options: --runs N (default 20).

#include <WrapFestival.h>
#include <WrapFlite.h>
#include <WrapSAPI5.h>
#include <mod_VoiceCommon.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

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

struct TTimes {
  double Audio = -1; // ms to the first audio handed to the output
  double Word = -1;  // ms to the first position
};

// The engine's own signal of its first audio: the speech layer's start of a stream for the first
// family, the base's for the second.
void OnFirstAudio(TSpeechEngine& Engine, std::function<void()> Call) {
  if (auto* lib = dynamic_cast<TEngineLib*>(&Engine))
    lib->OnFirstAudio = std::move(Call);
  else if (auto* sapi = dynamic_cast<TEngineSAPI5*>(&Engine); sapi && sapi->Voice())
    sapi->Voice()->OnStartStream = [Call = std::move(Call)](uint32_t) {
      if (Call)
        Call();
    };
}

TTimes SayToFirstSample(TSpeechEngine& Engine, const TRow& Row) {
  TTimes times;
  QElapsedTimer clock;
  bool heard = false;
  Engine.OnPositionChange = [&](uint32_t) {
    if (!heard)
      times.Word = double(clock.nsecsElapsed()) / 1e6;
    heard = true;
  };
  OnFirstAudio(Engine, [&] {
    if (times.Audio < 0)
      times.Audio = double(clock.nsecsElapsed()) / 1e6;
  });
  const TXMLDocumentPtr doc = LoadXMLFromString(
      BuildRequestXML(QStringLiteral("say"), QString(), false, 50, 50, 75,
                      QString::fromLatin1(Row.Language), QString(), QString::fromUtf8(Row.Text)));
  AddChildWithText(doc->document_element(), "voice_internal", QString::fromLatin1(Row.Voice));
  const QString request = SaveXMLToString(*doc, false);
  clock.start();
  if (!Engine.ProcessXML(request).isEmpty())
    return times;
  QDeadlineTimer deadline(20000);
  while (!heard && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  Engine.Stop();
  Engine.OnPositionChange = nullptr;
  OnFirstAudio(Engine, nullptr);
  return times;
}

} // namespace

int main(int argc, char* argv[]) {
  qputenv("NW_SPEECH_OUTPUT", "silent");
  QCoreApplication app(argc, argv);
  int runs = 20;
  const QStringList args = app.arguments();
  if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
    runs = std::max(1, args.at(at + 1).toInt());
  const char* english = "The little grey cat sleeps quietly on the sofa while it rains outside.";
  const char* italian = "Il piccolo gatto grigio dorme tranquillo sul divano mentre fuori piove.";
  const std::vector<TRow> rows = {
      {"espeak-ng (SAPI5)", "eSpeak NG Italian Male", "it-IT", italian,
       [] { return std::make_unique<TEngineSAPI5>(QString()); }},
      {"Flite slt", "Flite US English slt Female", "en-US", english,
       [] { return std::make_unique<TEngineFlite>(QString()); }},
      {"Flite kal16 (diphone)", "Flite US English kal16 Male", "en-US", english,
       [] { return std::make_unique<TEngineFlite>(QString()); }},
      {"Festival Italian lp", "Festival Italian lp Male", "it-IT", italian,
       [] { return std::make_unique<TEngineFestival>(QString()); }},
      {"Festival English slt (HTS)", "Festival US English slt Female", "en-US", english,
       [] { return std::make_unique<TEngineFestival>(QString()); }},
  };
  std::printf("say to first sample handed to the output (sound device, silent), and to the first "
              "word heard; %d runs each after the first\n",
              runs);
  std::printf("%-28s %22s %22s %22s\n", "engine", "first request (ms)", "median (ms)", "p90 (ms)");
  std::printf("%-28s %11s %10s %11s %10s %11s %10s\n", "", "sample", "word", "sample", "word",
              "sample", "word");
  for (const TRow& row : rows) {
    std::unique_ptr<TSpeechEngine> engine = row.Make();
    // The voice list loads what the engine needs to know its voices, as the manager does.
    if (!engine->QueryVoices().contains(QString::fromLatin1(row.Voice))) {
      std::printf("%-28s not installed\n", row.Name);
      continue;
    }
    // A child process or library started in advance has had time to get ready.
    QDeadlineTimer settle(1500);
    while (!settle.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const TTimes first = SayToFirstSample(*engine, row);
    std::vector<double> audio, word;
    for (int i = 0; i < runs; ++i) {
      const TTimes t = SayToFirstSample(*engine, row);
      if (t.Audio >= 0)
        audio.push_back(t.Audio);
      if (t.Word >= 0)
        word.push_back(t.Word);
    }
    std::printf("%-28s %11.1f %10.1f %11.1f %10.1f %11.1f %10.1f\n", row.Name, first.Audio,
                first.Word, Median(audio), Median(word), P90(audio), P90(word));
  }
  return 0;
}
