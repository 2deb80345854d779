// Figures of the protocol client and server, with the server in a process of its own (this
// program started again as "bench_csp server <GUID>"):
//   - round trip of a message with a 100-character text, post to acknowledgement: median and
//     99th percentile in microseconds (the bare post, and MessageToServer, which connects first);
//   - throughput of one client to one server, messages per second, with and without text;
//   - CPU time of both processes per message of each of those runs, which stays meaningful when
//     other work on the machine makes the wall-clock figures noisy;
//   - CPU time of an idle listening receiver over 10 seconds, as a share of one core.
// The load average of the machine is printed before and after, to judge the wall-clock figures.
// Options: --quick shortens every run (for a smoke test); --idle gives the idle figure only.
#include "MaxInstance.h"
#include "mod_CSP_Client.h"
#include "mod_CSP_Server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr uint32_t BenchMsg = 0x0B01;
constexpr uint32_t BenchQuit = 0x0B02;
constexpr uint32_t BenchCpu = 0x0B03;      // asks the server for its CPU time
constexpr uint32_t BenchCpuReply = 0x0B04; // text: the server's CPU time in microseconds

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int RunServer(const QString& GUID) {
  TCSP_Server server;
  server.SetGUID(GUID);
  server.OnServerReceivedMessage = [&server](const QString& G, uint32_t W, uint32_t,
                                             const QString&) {
    if (W == BenchQuit)
      QCoreApplication::exit(0);
    if (W == BenchCpu)
      server.MessageToClient(G, BenchCpuReply, 0, QString::number(CpuSeconds() * 1e6, 'f', 0));
  };
  if (!server.Start())
    return 1;
  return QCoreApplication::exec();
}

// Handles what the event loop has, sleeping up to MaxMs until something comes, as a program at
// rest does (so that the CPU figures count no busy waiting).
void WaitForEvents(int MaxMs) {
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(MaxMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

template <typename F> bool SpinUntil(F Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    WaitForEvents(10);
  }
  return true;
}

QString LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("unknown");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// CPU time of this process and of the server, in seconds.
double BothCpuSeconds(TCSP_Client& Client) {
  double server = -1;
  auto previous = Client.OnReceivedMessage;
  Client.OnReceivedMessage = [&](const QString&, uint32_t W, uint32_t, const QString& T) {
    if (W == BenchCpuReply)
      server = T.toDouble() / 1e6;
  };
  if (Client.EventSender()->PostMessage(BenchCpu, 0, QString()))
    SpinUntil([&] { return server >= 0; }, 10000);
  Client.OnReceivedMessage = previous;
  return CpuSeconds() + server;
}

double Percentile(std::vector<double> V, double P) {
  if (V.empty())
    return 0;
  std::sort(V.begin(), V.end());
  const size_t index = std::min(V.size() - 1, size_t(P * double(V.size() - 1) + 0.5));
  return V[index];
}

// Post-to-acknowledgement times of Count messages, one at a time, in microseconds.
std::vector<double> RoundTrips(TCSP_Client& Client, bool ViaMessageToServer, int Count,
                               const QString& Text) {
  std::vector<double> times;
  times.reserve(size_t(Count));
  uint32_t acked = UINT32_MAX;
  Client.OnFeedbackMessage = [&](const QString&, uint32_t W, uint32_t L, const QString&) {
    if (W == BenchMsg)
      acked = L;
  };
  QElapsedTimer clock;
  for (int i = 0; i < Count; ++i) {
    clock.start();
    bool posted;
    if (ViaMessageToServer) {
      posted = Client.MessageToServer(BenchMsg, uint32_t(i), Text);
    } else {
      posted = Client.EventSender()->PostMessage(BenchMsg, uint32_t(i), Text);
    }
    if (!posted || !SpinUntil([&] { return acked == uint32_t(i); }, 10000))
      break;
    times.push_back(double(clock.nsecsElapsed()) / 1000.0);
  }
  return times;
}

// Messages per second of Count posts, as fast as the ring takes them, until the server has taken
// them all: the end is marked by one more message, whose acknowledgement comes back last.
double Throughput(TCSP_Client& Client, int Count, const QString& Text) {
  constexpr uint32_t Marker = UINT32_MAX - 1;
  bool markerAcked = false;
  Client.OnFeedbackMessage = [&](const QString&, uint32_t W, uint32_t L, const QString&) {
    if (W == BenchMsg && L == Marker)
      markerAcked = true;
  };
  TCSP_EventSender* sender = Client.EventSender();
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < Count;) {
    // A post that fails on a full ring keeps the text block it made until the sender goes, so
    // post only into a ring with room (this is its only poster).
    if (sender->GetLoad().Percent < 100 && sender->PostMessage(BenchMsg, uint32_t(i), Text))
      ++i;
    else
      WaitForEvents(1); // the server is behind; its acknowledgements wake this loop
    if (i % 16 == 0)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  for (int attempt = 0; attempt < 100 && !markerAcked; ++attempt) {
    sender->PostMessage(BenchMsg, Marker, QString());
    SpinUntil([&] { return markerAcked; }, 1000);
  }
  if (!markerAcked)
    return 0;
  return double(Count) / (double(clock.nsecsElapsed()) / 1e9);
}

} // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() >= 3 && args.at(1) == QLatin1String("server"))
    return RunServer(args.at(2));
  const bool quick = args.contains(QStringLiteral("--quick"));

  // --idle: only the idle figure.
  if (!args.contains(QStringLiteral("--idle"))) {
    // Server and client go before the idle figure, which is of one receiver alone.
    const QString serverGUID = CSP_GUIDString(QUuid::createUuid());
    QProcess serverProcess;
    serverProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    serverProcess.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("server"), serverGUID});
    if (!serverProcess.waitForStarted())
      return 1;

    TCSP_Client client;
    client.SetServerGUID(serverGUID);
    client.ClientName = QStringLiteral("bench");
    client.ClientVersion = QStringLiteral("1");
    if (!SpinUntil([&] { return IsInstanceRunning(serverGUID); }, 10000) || !client.Connect() ||
        !SpinUntil([&] { return client.Connected(); }, 10000)) {
      std::fprintf(stderr, "no server\n");
      return 1;
    }

    std::printf("load average before: %s\n", qPrintable(LoadAverage()));
    const QString text100(100, QLatin1Char('x'));
    const int trips = quick ? 200 : 5000;
    RoundTrips(client, false, 50, text100); // warm-up: first text blocks, page faults
    for (bool viaClient : {false, true}) {
      const double cpu0 = BothCpuSeconds(client);
      const std::vector<double> t = RoundTrips(client, viaClient, trips, text100);
      const double cpu = BothCpuSeconds(client) - cpu0;
      std::printf("round trip, 100-character text, %s: %zu messages, median %.1f us, p99 %.1f us, "
                  "CPU of both processes %.1f us a message\n",
                  viaClient ? "MessageToServer (connect + message)" : "post", t.size(),
                  Percentile(t, 0.5), Percentile(t, 0.99),
                  cpu * 1e6 / double(std::max<size_t>(1, t.size())));
    }

    const int count = quick ? 2000 : 50000;
    for (const QString& text : {QString(), text100}) {
      const double cpu0 = BothCpuSeconds(client);
      const double rate = Throughput(client, count, text);
      const double cpu = BothCpuSeconds(client) - cpu0;
      std::printf(
          "throughput, one client to one server, %s: %.0f messages/s, CPU of both processes "
          "%.1f us a message\n",
          text.isEmpty() ? "no text" : "100-character text", rate, cpu * 1e6 / count);
    }

    client.MessageToServer(BenchQuit, 0, QString());
    client.Disconnect();
    serverProcess.waitForFinished(10000);
  }

  // An idle receiver: nothing posts into its ring.
  const int idleMs = quick ? 1000 : 10000;
  {
    TCSP_EventReceiver receiver(QUuid::createUuid());
    receiver.StartEventListener();
    const double cpu0 = CpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QDeadlineTimer deadline(idleMs);
    while (!deadline.hasExpired())
      WaitForEvents(int(std::max<qint64>(1, deadline.remainingTime())));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    std::printf("idle listening receiver: %.3f s CPU in %.1f s, %.2f%% of one core\n", cpu, wall,
                100.0 * cpu / wall);
  }
  std::printf("load average after: %s\n", qPrintable(LoadAverage()));
  return 0;
}
