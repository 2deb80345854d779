// Roles around the protocol client and server.
//
//   csp-server <mode> <server GUID> [<init code> <init text>]
//     mode normal: initializes and starts at once;
//          slow:   holds the server's instance count but starts listening only after 1.5 s;
//          crash:  holds the instance count and dies (SIGKILL) after 0.5 s without listening;
//          silent: never touches the protocol and ends after 3 s.
//     A process that finds a master passes it <init code> and <init text> with MessageToMaster
//     (when given) and lets the auto-kill end it.
//     Application messages it understands: CSPH_Echo (answers CSPH_EchoReply with the same
//     parameter and text), CSPH_Crash (dies at once), CSPH_Where (answers CSPH_WhereReply with its
//     working folder), CSPH_Quit.
//   csp-client <server GUID> <client GUID or -> connect
//     initializes and connects to a running server, says what happened, stays until "quit".
//   csp-client <server GUID> <client GUID or -> stress <count>
//     connects, posts <count> CSPH_Stress messages with LParam 0 .. count-1, says "done", then
//     disconnects and ends.
//
// Output lines: "master 0|1", "initialized 0|1", "running 0|1", "masterfound", "connected",
// "disconnected", "error <n>", "notify <n> <GUID>", "init <code> <text>", "done <count>"
// (texts percent-encoded).
//
// A program started by a protocol client gets no arguments: it then takes them from
// NW_HELPER_ARGS. With NW_HELPER_PIDDIR set, each process leaves a file named by its process id
// there so that the test that caused it can end it. No process outlives two minutes.
#include "HelperRoles.h"

#include "mod_CSP_Client.h"
#include "mod_CSP_Server.h"

#include <IpcHelperCodes.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

using namespace nwtest;

void LeavePidFile() {
  const QString dir = qEnvironmentVariable("NW_HELPER_PIDDIR");
  if (dir.isEmpty())
    return;
  QFile file(QDir(dir).filePath(QString::number(QCoreApplication::applicationPid())));
  file.open(QIODevice::WriteOnly);
}

void LimitLifetime() {
  QTimer::singleShot(120000, qApp, [] { QCoreApplication::exit(4); });
}

[[noreturn]] void Die() {
  std::fflush(stdout);
  ::raise(SIGKILL);
  ::_exit(9);
}

int CspServer(const QStringList& Args) {
  if (Args.size() < 2)
    return 2;
  LeavePidFile();
  LimitLifetime();
  const QString mode = Args.at(0);
  if (mode == QLatin1String("silent")) {
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(0); });
    return QCoreApplication::exec();
  }

  TCSP_Server server;
  server.SetGUID(Args.at(1));
  const bool hasInit = Args.size() >= 4;
  const uint32_t initCode = hasInit ? Args.at(2).toUInt() : 0;
  const QString initText = hasInit ? HelperDecode(Args.at(3)) : QString();

  server.OnError = [](TCSP_Error E) { HelperSay(QStringLiteral("error %1").arg(int(E))); };
  server.OnMasterFound = [&] {
    HelperSay(QStringLiteral("masterfound"));
    if (hasInit)
      server.MessageToMaster(initCode, initText);
    else
      QCoreApplication::exit(0);
  };
  server.OnNotify = [](TCSP_Notify N, const QString& G) {
    HelperSay(QStringLiteral("notify %1 %2").arg(int(N)).arg(G));
  };
  server.OnInitMessage = [](uint32_t P, const QString& T) {
    HelperSay(QStringLiteral("init %1 %2").arg(P).arg(HelperEncode(T)));
  };
  server.OnServerReceivedMessage = [&](const QString& G, uint32_t W, uint32_t L, const QString& T) {
    switch (W) {
    case CSPH_Echo:
      server.MessageToClient(G, CSPH_EchoReply, L, T);
      break;
    case CSPH_Crash:
      Die();
    case CSPH_Where:
      server.MessageToClient(G, CSPH_WhereReply, 0, QDir::currentPath());
      break;
    case CSPH_Quit:
      QCoreApplication::exit(0);
      break;
    default:
      break;
    }
  };

  server.Initialize();
  HelperSay(QStringLiteral("master %1").arg(server.IsMaster() ? 1 : 0));
  auto start = [&server] { HelperSay(QStringLiteral("running %1").arg(server.Start() ? 1 : 0)); };
  if (mode == QLatin1String("slow"))
    QTimer::singleShot(1500, qApp, start);
  else if (mode == QLatin1String("crash"))
    QTimer::singleShot(500, qApp, [] { Die(); });
  else
    start();
  return QCoreApplication::exec();
}

int CspClient(const QStringList& Args) {
  if (Args.size() < 3)
    return 2;
  LeavePidFile();
  LimitLifetime();
  TCSP_Client client;
  client.SetServerGUID(Args.at(0));
  client.SetGUID(Args.at(1) == QLatin1String("-") ? QString() : Args.at(1));
  client.ClientName = QStringLiteral("csp-client");
  client.ClientVersion = QString::number(QCoreApplication::applicationPid());
  client.TimeOut = 200;
  bool failed = false;
  client.OnConnected = [] { HelperSay(QStringLiteral("connected")); };
  client.OnDisconnected = [] { HelperSay(QStringLiteral("disconnected")); };
  client.OnError = [&failed](TCSP_Error E) {
    failed = true;
    HelperSay(QStringLiteral("error %1").arg(int(E)));
  };

  const QString mode = Args.at(2);
  if (mode == QLatin1String("connect")) {
    client.Initialize();
    HelperSay(QStringLiteral("initialized %1").arg(client.Initialized() ? 1 : 0));
    HelperSay(QStringLiteral("master %1").arg(client.IsMaster() ? 1 : 0));
    client.Connect();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, qApp, [&input] {
      input.setEnabled(false);
      QCoreApplication::exit(0);
    });
    return QCoreApplication::exec();
  }
  if (mode == QLatin1String("stress") && Args.size() >= 4) {
    const uint32_t count = Args.at(3).toUInt();
    // The other posters may keep the server's ring full for a moment: the connect post then
    // fails and is tried again.
    bool connected = false;
    for (int attempt = 0; attempt < 5000 && !connected && !failed; ++attempt) {
      connected = client.Connect();
      if (!connected) {
        QThread::usleep(200);
        QCoreApplication::processEvents();
      }
    }
    if (!connected)
      return 3;
    // Posts go straight through the sender: MessageToServer would send a connect before each.
    TCSP_EventSender* sender = client.EventSender();
    for (uint32_t i = 0; i < count;) {
      if (sender->PostMessage(CSPH_Stress, i, QString()))
        ++i;
      else
        QThread::usleep(200); // the ring is full: the server is behind
      if (i % 16 == 0 || sender->GetLoad().Percent > 90)
        QCoreApplication::processEvents();
    }
    HelperSay(QStringLiteral("done %1").arg(count));
    bool disconnected = false;
    client.OnDisconnected = [&disconnected] { disconnected = true; };
    const QDeadlineTimer giveUp(60000);
    while (!disconnected && !giveUp.hasExpired()) {
      if (!client.Disconnect()) {
        QThread::usleep(200);
        QCoreApplication::processEvents();
        continue;
      }
      // The acknowledgement of the disconnect ends the wait; the timer bounds it.
      QTimer wait;
      wait.setSingleShot(true);
      wait.start(1000);
      while (!disconnected && wait.isActive())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return disconnected ? 0 : 5;
  }
  return failed ? 1 : 2;
}

} // namespace

void RegisterProtocolRoles(THelperRoleTable& Table) {
  Table[QStringLiteral("csp-server")] = &CspServer;
  Table[QStringLiteral("csp-client")] = &CspClient;
}
