// Figures of the voice server, measured from a client over the real protocol, with the real
// talkhub program on a private GUID (speech to the silent stand-in of the sound device, which
// plays in real time):
//   - server start to ready: a client's connect that starts the program, until the server has
//     accepted it (the voices are loaded by then);
//   - catalogue query round trip;
//   - request to first audio: a say request for a 20-word Italian sentence into a WAV file, until
//     the client receives the position of the first word, which the server reports once the
//     word's first sample has been handed to the output (also: until status 1);
//   - word positions against the played audio: speaking to the device, the time each position
//     reaches the client against the time its word's first sample is played, that is the time
//     status 1 arrived plus where espeak-ng puts the word in the same speech; and the same from
//     the first word on, which leaves out how long the first audio took to start;
//   - the voice manager's own share of a say, measured in this process;
//   - CPU of the idle server with one connected client, over 10 seconds, as a share of one core.
// Options: --quick shortens every run.

#include "TVoiceManager.h"
#include "mod_CSP_Client.h"
#include "mod_VoiceCommon.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString Sentence = QStringLiteral(
    "Il piccolo gatto grigio dorme tranquillo sul divano del salotto mentre fuori piove e il "
    "vento soffia forte tra gli alberi.");

template <typename F> bool SpinUntil(F Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  return true;
}

double Percentile(std::vector<double> V, double P) {
  if (V.empty())
    return NAN;
  std::sort(V.begin(), V.end());
  const size_t i = std::min(V.size() - 1, static_cast<size_t>(P / 100.0 * double(V.size())));
  return V[i];
}

void Print(const char* What, const std::vector<double>& V, const char* Unit) {
  std::printf("%-58s median %8.2f %s   p99 %8.2f %s   (n=%zu)\n", What, Percentile(V, 50), Unit,
              Percentile(V, 99), Unit, V.size());
  std::fflush(stdout);
}

// Process ids of talkhub programs started with this GUID.
std::vector<pid_t> ServerPids(const QString& GUID) {
  std::vector<pid_t> pids;
  const QByteArray marker = "NW_TALKHUB_GUID=" + GUID.toUtf8();
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool ok = false;
    const pid_t pid = static_cast<pid_t>(entry.toInt(&ok));
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid)),
        env(QStringLiteral("/proc/%1/environ").arg(pid));
    if (ok && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "talkhub" &&
        env.open(QIODevice::ReadOnly) && env.readAll().split('\0').contains(marker))
      pids.push_back(pid);
  }
  return pids;
}

// User and system time of a process, seconds.
double ProcessCpu(pid_t Pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!stat.open(QIODevice::ReadOnly))
    return NAN;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  const double ticks = double(sysconf(_SC_CLK_TCK));
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

struct TEvents {
  QElapsedTimer Clock;
  bool Connected = false;
  std::vector<std::pair<double, uint32_t>> Positions; // ms, position
  std::vector<std::pair<double, uint32_t>> Statuses;
  int Catalogues = 0;
  int Replies = 0;
  void Clear() {
    Positions.clear();
    Statuses.clear();
    Catalogues = Replies = 0;
  }
};

std::unique_ptr<TCSP_Client> MakeClient(const QString& ServerGUID, TEvents& E) {
  auto client = std::make_unique<TCSP_Client>();
  client->SetServerGUID(ServerGUID);
  client->SetGUID(QString());
  client->ServerFullPath = QStringLiteral(NW_TALKHUB);
  client->ClientName = QStringLiteral("bench_talkhub");
  client->ClientVersion = QStringLiteral("1");
  client->OnConnected = [&E] { E.Connected = true; };
  client->OnReceivedMessage = [&E](const QString&, uint32_t Code, uint32_t Param, const QString&) {
    const double now = double(E.Clock.nsecsElapsed()) / 1e6;
    if (Code == VC_Msg_Position)
      E.Positions.emplace_back(now, Param);
    else if (Code == VC_Msg_Status)
      E.Statuses.emplace_back(now, Param);
    else if (Code == VC_Msg_Catalogue)
      ++E.Catalogues;
    else if (Code == VC_Msg_Request)
      ++E.Replies;
  };
  client->Initialize();
  return client;
}

bool WaitStatus(TEvents& E, uint32_t Status) {
  return SpinUntil(
      [&] {
        return std::any_of(E.Statuses.begin(), E.Statuses.end(),
                           [&](const auto& s) { return s.second == Status; });
      },
      60000);
}

// Where each word of the sentence starts in its audio, in milliseconds, from espeak-ng itself
// with the settings the server uses for its first Italian voice (normal rate and pitch).
std::map<uint32_t, double> WordOffsetsMs() {
  static std::map<uint32_t, double> offsets;
  offsets.clear();
  if (espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) <= 0)
    return offsets;
  espeak_SetVoiceByName("it");
  espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
  espeak_SetParameter(espeakPITCH, 50, 0);
  espeak_SetSynthCallback([](short*, int, espeak_EVENT* Events) {
    for (espeak_EVENT* e = Events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
      if (e->type == espeakEVENT_WORD)
        offsets[static_cast<uint32_t>(e->text_position)] = double(e->audio_position);
    return 0;
  });
  const QByteArray text = Sentence.toUtf8();
  espeak_Synth(text.constData(), size_t(text.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
               nullptr, nullptr);
  espeak_Synchronize();
  espeak_Terminate();
  return offsets;
}

// The voice manager's own share of a say, in this process with the server's data: request in,
// text handed to the engine, reply out (speech stopped right after).
std::vector<double> ManagerSayCost(int Rounds, const QString& Wav) {
  std::vector<double> cost;
  TVoiceManager manager(QStringLiteral(NW_BIN_DIR));
  QFile engines(QStringLiteral(NW_BIN_DIR "/engines.xml"));
  if (!engines.open(QIODevice::ReadOnly) || !manager.Init(QString::fromUtf8(engines.readAll())))
    return cost;
  const QString request = BuildRequestXML(QStringLiteral("say"), Wav, false, 50, 50, 75,
                                          QStringLiteral("it-IT"), QString(), Sentence);
  const QString stop = QStringLiteral("<THRequest><command>stop</command></THRequest>");
  for (int i = 0; i < Rounds; ++i) {
    QElapsedTimer t;
    t.start();
    manager.ProcessXML(QStringLiteral("{B}"), request);
    cost.push_back(double(t.nsecsElapsed()) / 1e6);
    manager.ProcessXML(QStringLiteral("{B}"), stop);
    QCoreApplication::processEvents();
  }
  return cost;
}

} // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const bool quick = app.arguments().contains(QStringLiteral("--quick"));
  QTemporaryDir dir;
  const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  // The server started by the clients below inherits all of this.
  qputenv("NW_TALKHUB_GUID", guid.toUtf8());
  qputenv("NW_SPEECH_OUTPUT", "silent");
  qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));

  // espeak-ng is one per process: its reference timing is taken before the speech layer of the
  // in-process figures below starts it again.
  const std::map<uint32_t, double> offsets = WordOffsetsMs();

  TEvents events;
  events.Clock.start();

  // Start to ready.
  std::vector<double> start;
  for (int i = 0; i < (quick ? 2 : 7); ++i) {
    TEvents e;
    e.Clock.start();
    auto client = MakeClient(guid, e);
    const double t0 = double(e.Clock.nsecsElapsed()) / 1e6;
    client->Connect();
    if (!SpinUntil([&] { return e.Connected; }, 60000)) {
      std::fprintf(stderr, "bench_talkhub: the server did not start\n");
      return 1;
    }
    start.push_back(double(e.Clock.nsecsElapsed()) / 1e6 - t0);
    client->MessageToServer(VC_Msg_Terminate, 0, QString());
    SpinUntil([&] { return ServerPids(guid).empty(); }, 30000);
  }
  Print("server start to ready for the first request", start, "ms");

  auto client = MakeClient(guid, events);
  client->Connect();
  SpinUntil([&] { return events.Connected; }, 60000);

  // Catalogue round trip.
  std::vector<double> catalogue;
  for (int i = 0; i < (quick ? 5 : 50); ++i) {
    events.Clear();
    const double t0 = double(events.Clock.nsecsElapsed()) / 1e6;
    client->MessageToServer(VC_Msg_Catalogue, 0, QString());
    SpinUntil([&] { return events.Catalogues > 0; }, 30000);
    catalogue.push_back(double(events.Clock.nsecsElapsed()) / 1e6 - t0);
  }
  Print("catalogue query round trip", catalogue, "ms");

  // Request to first audio (WAV output), and to status 1.
  std::vector<double> firstAudio, firstStatus;
  const QString wav = dir.filePath(QStringLiteral("bench.wav"));
  for (int i = 0; i < (quick ? 3 : 30); ++i) {
    events.Clear();
    const double t0 = double(events.Clock.nsecsElapsed()) / 1e6;
    client->MessageToServer(VC_Msg_Request, 0,
                            BuildRequestXML(QStringLiteral("say"), wav, false, 50, 50, 75,
                                            QStringLiteral("it-IT"), QString(), Sentence));
    if (!WaitStatus(events, 0) || events.Positions.empty() || events.Statuses.empty()) {
      std::fprintf(stderr, "bench_talkhub: no speech\n");
      return 1;
    }
    firstAudio.push_back(events.Positions.front().first - t0);
    firstStatus.push_back(events.Statuses.front().first - t0);
  }
  Print("request to status 1 (speech handed to the engine)", firstStatus, "ms");
  Print("request to first word's audio handed to the output", firstAudio, "ms");

  // Positions against the played audio.
  std::vector<double> errors, absErrors, drift;
  for (int i = 0; i < (quick ? 1 : 5); ++i) {
    events.Clear();
    client->MessageToServer(VC_Msg_Request, 0,
                            BuildRequestXML(QStringLiteral("say"), QString(), false, 50, 50, 75,
                                            QStringLiteral("it-IT"), QString(), Sentence));
    if (!WaitStatus(events, 0))
      return 1;
    const double started = events.Statuses.front().first;
    double firstAt = NAN, firstOffset = NAN;
    for (const auto& [at, position] : events.Positions) {
      const auto it = offsets.find(position);
      if (it == offsets.end())
        continue;
      const double error = at - (started + it->second);
      errors.push_back(error);
      absErrors.push_back(std::fabs(error));
      if (std::isnan(firstAt)) {
        firstAt = at;
        firstOffset = it->second;
      } else {
        drift.push_back(std::fabs((at - firstAt) - (it->second - firstOffset)));
      }
    }
  }
  Print("word position received minus its audio played (signed)", errors, "ms");
  Print("word position received against its audio played (|error|)", absErrors, "ms");
  Print("the same, measured from the first word (|error|)", drift, "ms");

  // Idle CPU of the server with this client connected.
  const std::vector<pid_t> pids = ServerPids(guid);
  if (pids.size() == 1) {
    const int seconds = quick ? 2 : 10;
    const double cpu0 = ProcessCpu(pids[0]);
    QElapsedTimer wall;
    wall.start();
    SpinUntil([&] { return wall.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
    const double cpu = ProcessCpu(pids[0]) - cpu0;
    std::printf("%-58s %8.3f %% of a core over %d s\n", "idle server with one connected client",
                cpu * 100.0 / (double(wall.elapsed()) / 1000.0), seconds);
  }
  client->MessageToServer(VC_Msg_Terminate, 0, QString());
  SpinUntil([&] { return ServerPids(guid).empty(); }, 30000);

  Print("the voice manager's share of a say, in process (WAV output)",
        ManagerSayCost(quick ? 3 : 30, dir.filePath(QStringLiteral("inproc.wav"))), "ms");
  Print("the same, to the sound device", ManagerSayCost(quick ? 3 : 30, QString()), "ms");
  return 0;
}
