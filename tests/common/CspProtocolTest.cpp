// The protocol client and server: GUID pairing, the connect string, the handshake with a server
// in this process, and the process cases (a client that starts its server, two clients with one
// GUID, a second server process handing over to the master, a server that crashes, several
// client processes posting into one server at once).
#include "ChildProcess.h"
#include "IpcHelperCodes.h"
#include "MaxInstance.h"
#include "WaitFor.h"
#include "mod_CSP_Client.h"
#include "mod_CSP_Protocol.h"
#include "mod_CSP_Server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace nwtest;

// Path of the helper program, set at build time by NW_IPC_HELPER. Tests start it directly as a
// child, and clients are also given it as the server program to launch.
const QString HelperPath = QStringLiteral(NW_IPC_HELPER);

// A new random GUID in the protocol's text form, so that no two tests or cases share a server or
// client name.
QString FreshGUID() {
  return CSP_GUIDString(QUuid::createUuid());
}

// A random GUID whose first 32-bit group is forced to First. With 0xFFFFFFFF, the receiver GUID is
// found by adding one to that group, so it wraps to 00000000; one process case checks that.
QString FreshGUIDWithFirstGroup(uint32_t First) {
  QUuid g = QUuid::createUuid();
  g.data1 = First;
  return CSP_GUIDString(g);
}

// What the events of a client or server have said.
struct TRecord {
  // Every OnLog line in arrival order. Tests look for exact lines with contains(), filter them, or
  // take the last one.
  QStringList Log;
  // Each OnError code in order. Tests check the size to prove that an error is raised exactly
  // once, or not at all.
  std::vector<TCSP_Error> Errors;
  // Counts OnConnected calls. A client raises this for every connect reply, so it can go past one
  // without a second registration.
  int Connected = 0;
  int Disconnected = 0;
  // One message as the events report it: the sender GUID, the two numbers W and L, and the text.
  struct TMsg {
    QString GUID;
    uint32_t W, L;
    QString Text;
  };
  std::vector<TMsg> Messages;
  // The client's own messages as the server echoed them back. Only a client record fills this.
  std::vector<TMsg> Feedback;
  // Server notifications, each with the client GUID it concerns, in arrival order. CountNotifies
  // filters them by kind.
  std::vector<std::pair<TCSP_Notify, QString>> Notifies;
  // The number and text that a second server process handed to this master when it started.
  std::vector<std::pair<uint32_t, QString>> InitMessages;
  int MasterFound = 0;

  // Points every client event at this record. The handlers capture this record by pointer, so it
  // has to stay alive while the client can raise events.
  void Bind(TCSP_Client& C) {
    C.OnLog = [this](const QString& L) { Log << L; };
    C.OnError = [this](TCSP_Error E) { Errors.push_back(E); };
    C.OnConnected = [this] { ++Connected; };
    C.OnDisconnected = [this] { ++Disconnected; };
    C.OnReceivedMessage = [this](const QString& G, uint32_t W, uint32_t L, const QString& T) {
      Messages.push_back({G, W, L, T});
    };
    C.OnFeedbackMessage = [this](const QString& G, uint32_t W, uint32_t L, const QString& T) {
      Feedback.push_back({G, W, L, T});
    };
  }
  // Does the same for a server. Messages a server receives land in Messages, so a server record
  // never fills Feedback.
  void Bind(TCSP_Server& S) {
    S.OnLog = [this](const QString& L) { Log << L; };
    S.OnError = [this](TCSP_Error E) { Errors.push_back(E); };
    S.OnNotify = [this](TCSP_Notify N, const QString& G) { Notifies.push_back({N, G}); };
    S.OnMasterFound = [this] { ++MasterFound; };
    S.OnInitMessage = [this](uint32_t P, const QString& T) { InitMessages.push_back({P, T}); };
    S.OnServerReceivedMessage = [this](const QString& G, uint32_t W, uint32_t L, const QString& T) {
      Messages.push_back({G, W, L, T});
    };
  }
  // Counts notifications of one kind by adding the bool comparison, which is 0 or 1 for each
  // entry. For example, connect, disconnect, connect gives 2 for ClientConnected.
  int CountNotifies(TCSP_Notify N) const {
    int n = 0;
    for (const auto& [kind, guid] : Notifies)
      n += kind == N;
    return n;
  }
};

// ---------------------------------------------------------------------------------------------

TEST(CspGuids, ReceiverGUIDIsThePublicGUIDWithTheFirstGroupPlusOne) {
  struct TCase {
    const char* Name;
    QString Public;
    QString Receiver;
  };
  // Three cases. The first is a plain +1. In the second, FFFFFFFF wraps to 00000000 and the other
  // groups are untouched. In the third, 0000FFFF becomes 00010000 and no carry goes into the
  // second group.
  const TCase cases[] = {
      {"voice server", QStringLiteral("{EE1BEF10-412F-11DE-8A39-0800200C9A66}"),
       QStringLiteral("{EE1BEF11-412F-11DE-8A39-0800200C9A66}")},
      {"first group all ones wraps to zero",
       QStringLiteral("{FFFFFFFF-0102-0304-0506-0708090A0B0C}"),
       QStringLiteral("{00000000-0102-0304-0506-0708090A0B0C}")},
      {"carry stays inside the first group",
       QStringLiteral("{0000FFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"),
       QStringLiteral("{00010000-FFFF-FFFF-FFFF-FFFFFFFFFFFF}")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both directions are checked, receiver from public and public from receiver, so the mapping
    // must round-trip for every case.
    const QUuid pub = QUuid::fromString(c.Public);
    EXPECT_EQ(CSP_GUIDString(CSP_ReceiverGUIDOf(pub)), c.Receiver);
    EXPECT_EQ(CSP_GUIDString(CSP_PublicGUIDOf(QUuid::fromString(c.Receiver))), c.Public);

    TCSP_Client client;
    // The GUID is given in lower case. This shows that the client keeps it in the upper-case
    // braced form that ServerGUID returns.
    client.SetServerGUID(c.Public.toLower());
    EXPECT_EQ(client.ServerGUID(), c.Public);
    EXPECT_EQ(client.ServerReceiverGUID(), c.Receiver);
    // Client and server derive the receiver GUID from their own GUID by the same rule as the free
    // functions.
    client.SetGUID(c.Public);
    EXPECT_EQ(client.ReceiverGUID(), c.Receiver);
    TCSP_Server server;
    server.SetGUID(c.Public);
    EXPECT_EQ(server.ReceiverGUID(), c.Receiver);
  }
}

// An empty GUID makes the client pick a random one. Two clients given empty GUIDs therefore get
// valid and different names.
TEST(CspGuids, AnEmptyClientGUIDBecomesAFreshOne) {
  TCSP_Client a, b;
  a.SetGUID(QString());
  b.SetGUID(QString());
  EXPECT_FALSE(QUuid::fromString(a.GUID()).isNull());
  EXPECT_NE(a.GUID(), b.GUID());
}

// The connect string is the name and the version, each ended by CR LF. Parsing takes the first two
// lines, accepts a bare LF, ignores extra lines, and gives an empty string for a missing line.
TEST(CspConnectString, NameAndVersionAreTwoLinesEndedByCrLf) {
  EXPECT_EQ(CSP_BuildConnectString(QStringLiteral("Nodewise"), QStringLiteral("4.0")),
            QStringLiteral("Nodewise\r\n4.0\r\n"));
  struct TCase {
    const char* Name;
    QString Text;
    QString ExpName;
    QString ExpVersion;
  };
  const TCase cases[] = {
      {"two lines", QStringLiteral("Nodewise\r\n4.0\r\n"), QStringLiteral("Nodewise"),
       QStringLiteral("4.0")},
      {"one line", QStringLiteral("Nodewise\r\n"), QStringLiteral("Nodewise"), QString()},
      {"empty", QString(), QString(), QString()},
      {"lone line feeds", QStringLiteral("A\nB\n"), QStringLiteral("A"), QStringLiteral("B")},
      {"extra lines ignored", QStringLiteral("A\r\nB\r\nC\r\n"), QStringLiteral("A"),
       QStringLiteral("B")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The outputs are prefilled with x and y, so the empty and one-line cases prove that the
    // parser overwrites both outputs instead of leaving them as they were.
    QString name = QStringLiteral("x"), version = QStringLiteral("y");
    CSP_ParseConnectString(c.Text, name, version);
    EXPECT_EQ(name, c.ExpName);
    EXPECT_EQ(version, c.ExpVersion);
  }
}

// Each error's text is its number followed by its message. SyntaxError maps to an empty text.
TEST(CspErrors, EachErrorHasItsLogText) {
  EXPECT_EQ(CSP_ErrorText(CSP_Error_ServerNotRunning),
            QStringLiteral("ERROR #0: Server not running"));
  EXPECT_EQ(CSP_ErrorText(CSP_Error_ServerNotResponding),
            QStringLiteral("ERROR #1: Server not responding"));
  EXPECT_EQ(CSP_ErrorText(CSP_Error_Timeout), QStringLiteral("ERROR #2: Timeout"));
  EXPECT_EQ(CSP_ErrorText(CSP_Error_QueueFull), QStringLiteral("ERROR #3: Queue is full"));
  EXPECT_TRUE(CSP_ErrorText(CSP_Error_SyntaxError).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// A server and a client in this process: the handshake and the message flow.

class CspInProcess : public ::testing::Test {
protected:
  // Starts a master server on a fresh GUID before the client is pointed at it. Every test
  // therefore begins with a running server and an unconnected client named Mapper 2.5.
  void SetUp() override {
    FServerRec.Bind(FServer);
    FServer.SetGUID(FreshGUID());
    // An ASSERT in SetUp skips the test body, so nothing runs against a server that failed to
    // start.
    ASSERT_TRUE(FServer.Start());
    FClientRec.Bind(FClient);
    FClient.SetServerGUID(FServer.GUID());
    FClient.ClientName = QStringLiteral("Mapper");
    FClient.ClientVersion = QStringLiteral("2.5");
  }
  // Connect only posts the request; the reply arrives through the event loop. This waits until the
  // Connected counter passes its value from before the call. Comparing against that earlier value
  // lets the helper be called twice in a row.
  bool ConnectAndWait() {
    const int before = FClientRec.Connected;
    return FClient.Connect() && WaitFor([&] { return FClientRec.Connected > before; });
  }

  TCSP_Server FServer;
  TCSP_Client FClient;
  TRecord FServerRec;
  TRecord FClientRec;
};

// The server's start-up log lines, in their exact order. Any added, dropped or reordered line
// fails this test.
TEST_F(CspInProcess, ServerStartLogsItsSteps) {
  const QStringList expected = {QStringLiteral("Server start"),
                                QStringLiteral("IsMaster=True"),
                                QStringLiteral("Creating event receiver"),
                                QStringLiteral("OnReceivedMessage:=HandleEvent"),
                                QStringLiteral("Initialized"),
                                QStringLiteral("Clearing client list"),
                                QStringLiteral("Starting event listener"),
                                QStringLiteral("Server is running")};
  EXPECT_EQ(FServerRec.Log, expected);
  EXPECT_TRUE(FServer.IsMaster());
  EXPECT_TRUE(FServer.Running());
}

// A second connect from the same GUID still gets a reply, but it does not register the client
// again: there is one ClientConnected notify and one client entry.
TEST_F(CspInProcess, AClientConnectingTwiceIsRegisteredOnce) {
  ASSERT_TRUE(ConnectAndWait());
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_TRUE(FClient.Connected());
  EXPECT_EQ(FClientRec.Connected, 2) << "the server replies to every connect";
  EXPECT_EQ(FServerRec.CountNotifies(CSP_Notify_ClientConnected), 1);
  ASSERT_EQ(FServer.ClientCount(), 1);

  const TCSP_ClientData* data = FServer.GetClientData(FClient.GUID());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GUID, FClient.GUID());
  EXPECT_EQ(data->ReceiverGUID, FClient.ReceiverGUID());
  EXPECT_EQ(data->Name, QStringLiteral("Mapper"));
  EXPECT_EQ(data->Version, QStringLiteral("2.5"));
  EXPECT_EQ(data->Description(), QStringLiteral("Mapper 2.5"));
  // The connect reply carries the server's program path. For an in-process server, that is this
  // test binary.
  EXPECT_EQ(FClient.ServerFullPath, QCoreApplication::applicationFilePath());
  EXPECT_EQ(FServerRec.Notifies.front().second, FClient.GUID());

  EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("IsMaster = True")));
  EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("Send Connect String")));
  EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("TryingToConnect = false")));
  EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("Received ") +
                                      QCoreApplication::applicationFilePath()));
}

TEST_F(CspInProcess, MessagesTravelBothWaysAndComeBackAsFeedback) {
  ASSERT_TRUE(ConnectAndWait());
  // 0x500 is 1280, and the text has a bare LF. The client logs it unchanged as 'Sending
  // 1280,7,one\ntwo', while the server receives the text with CR LF and echoes it back in that
  // form.
  ASSERT_TRUE(FClient.MessageToServer(0x500, 7, QStringLiteral("one\ntwo")));
  ASSERT_TRUE(
      WaitFor([&] { return !FServerRec.Messages.empty() && !FClientRec.Feedback.empty(); }));

  const auto& in = FServerRec.Messages.front();
  EXPECT_EQ(in.GUID, FClient.GUID());
  EXPECT_EQ(in.W, 0x500u);
  EXPECT_EQ(in.L, 7u);
  EXPECT_EQ(in.Text, QStringLiteral("one\r\ntwo"));
  const auto& fb = FClientRec.Feedback.front();
  EXPECT_EQ(fb.GUID, FClient.GUID());
  EXPECT_EQ(fb.W, 0x500u);
  EXPECT_EQ(fb.Text, QStringLiteral("one\r\ntwo"));
  EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("Sending 1280,7,one\ntwo")));
  EXPECT_TRUE(FServerRec.Log.contains(QStringLiteral("Received Message 1280,7,one\r\ntwo")));
  EXPECT_EQ(FServerRec.CountNotifies(CSP_Notify_ClientConnected), 1)
      << "the connect sent before the message registers nobody twice";

  ASSERT_TRUE(FServer.MessageToClient(FClient.GUID(), 0x600, 9, QStringLiteral("back")));
  ASSERT_TRUE(WaitFor([&] { return !FClientRec.Messages.empty(); }));
  EXPECT_EQ(FClientRec.Messages.front().GUID, FServer.GUID());
  EXPECT_EQ(FClientRec.Messages.front().W, 0x600u);
  EXPECT_EQ(FClientRec.Messages.front().L, 9u);
  EXPECT_EQ(FClientRec.Messages.front().Text, QStringLiteral("back"));

  // Posting to a GUID the server never registered returns false. The later Errors check shows that
  // it raises no error.
  EXPECT_FALSE(FServer.MessageToClient(FreshGUID(), 0x600, 0, QString()))
      << "unknown clients are ignored";
  EXPECT_TRUE(FServerRec.Errors.empty());
}

TEST_F(CspInProcess, DisconnectFreesTheClientOnBothSides) {
  ASSERT_TRUE(ConnectAndWait());
  const QString guid = FClient.GUID();
  // After a disconnect, the client raises OnDisconnected and the server drops its entry and raises
  // one ClientDisconnected notify.
  FClient.Disconnect();
  ASSERT_TRUE(WaitFor([&] { return FClientRec.Disconnected == 1; }));
  EXPECT_FALSE(FClient.Connected());
  EXPECT_EQ(FServerRec.CountNotifies(CSP_Notify_ClientDisconnected), 1);
  EXPECT_EQ(FServer.ClientCount(), 0);
  EXPECT_EQ(FServer.GetClientData(guid), nullptr);

  // A second disconnect of a client the server no longer knows raises nothing there.
  FClient.Disconnect();
  // The client raises OnDisconnected again on the second disconnect, while the server's disconnect
  // count stays at 1.
  ASSERT_TRUE(WaitFor([&] { return FClientRec.Disconnected == 2; }));
  EXPECT_EQ(FServerRec.CountNotifies(CSP_Notify_ClientDisconnected), 1);
}

// Destroying a connected client counts as a disconnect. The server gets a second notify after
// ClientConnected, and no running instance holds the client's GUID any more.
TEST_F(CspInProcess, AClientThatGoesWhileConnectedDisconnects) {
  auto client = std::make_unique<TCSP_Client>();
  client->SetServerGUID(FServer.GUID());
  ASSERT_TRUE(client->Connect());
  ASSERT_TRUE(WaitFor([&] { return client->Connected(); }));
  const QString guid = client->GUID();
  client.reset();
  ASSERT_TRUE(WaitFor([&] { return FServer.ClientCount() == 0; }));
  ASSERT_EQ(FServerRec.Notifies.size(), 2u);
  EXPECT_EQ(FServerRec.Notifies.back().first, CSP_Notify_ClientDisconnected);
  EXPECT_EQ(FServerRec.Notifies.back().second, guid);
  EXPECT_FALSE(IsInstanceRunning(guid)) << "its GUID is free again";
}

TEST_F(CspInProcess, ClientLoadIsZeroForAnUnknownClient) {
  // An unknown client's load is all zeros. A connected client reports Max 100, which is the ring
  // size that the full-ring test relies on.
  const TCSP_Load unknown = FServer.GetClientLoad(FreshGUID());
  EXPECT_EQ(unknown.AliveCounter, 0u);
  EXPECT_EQ(unknown.First, 0);
  EXPECT_EQ(unknown.Last, 0);
  EXPECT_EQ(unknown.Max, 0);
  EXPECT_EQ(unknown.Percent, 0);
  ASSERT_TRUE(ConnectAndWait());
  EXPECT_EQ(FServer.GetClientLoad(FClient.GUID()).Max, 100);
}

TEST_F(CspInProcess, MessagesOfClientsThatNeverConnectedAreDelivered) {
  const QUuid stranger = QUuid::createUuid();
  // A sender built by hand posts straight to the server's receiver GUID, with a reply GUID derived
  // from a random one. The server reports the public form of that reply GUID as the sender, even
  // though no connect ever registered it.
  TCSP_EventSender sender(QUuid::fromString(FServer.ReceiverGUID()), CSP_ReceiverGUIDOf(stranger));
  ASSERT_TRUE(sender.PostMessage(0x700, 3, QStringLiteral("hi")));
  ASSERT_TRUE(WaitFor([&] { return !FServerRec.Messages.empty(); }));
  EXPECT_EQ(FServerRec.Messages.front().GUID, CSP_GUIDString(stranger));
  EXPECT_EQ(FServerRec.Messages.front().W, 0x700u);
  EXPECT_EQ(FServer.ClientCount(), 0);
}

// Fakes connect replies to check the client's filter. A reply whose sender is not the server's
// receiver GUID is ignored. A reply from the server connects the client, but it keeps the named
// path only when the path is absolute and names an existing program; otherwise the old path stays.
TEST_F(CspInProcess, AcceptsTheConnectReplyOnlyFromItsServerAndOnlyAProgramPath) {
  // Initialize without Connect. Nothing is posted to the server, yet the client is reachable at
  // its receiver GUID for the faked replies.
  FClient.Initialize();
  // A known starting path, so each case shows whether the reply replaced it.
  FClient.ServerFullPath = QStringLiteral("/original/server");
  struct TCase {
    const char* Name;
    bool FromServer;
    QString Path;
    bool ExpConnected;
    QString ExpPath;
  };
  const TCase cases[] = {
      {"another party posing as the server", false, HelperPath, false,
       QStringLiteral("/original/server")},
      {"the server naming no program", true, QStringLiteral("/no/such/program"), true,
       QStringLiteral("/original/server")},
      {"the server naming a relative path", true, QStringLiteral("nw_ipc_helper"), true,
       QStringLiteral("/original/server")},
      {"the server naming its program", true, HelperPath, true, HelperPath},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The reply GUID is either the server's real receiver GUID or a random one posing as the
    // server.
    const QUuid reply =
        c.FromServer ? QUuid::fromString(FClient.ServerReceiverGUID()) : QUuid::createUuid();
    TCSP_EventSender sender(QUuid::fromString(FClient.ReceiverGUID()), reply);
    const int logs = FClientRec.Log.size();
    ASSERT_TRUE(sender.PostMessage(CSP_Msg_Connected, 0, c.Path));
    // Every handled reply logs a line, whether it is accepted or not. Waiting for the log to grow
    // is how the test knows the post was processed.
    ASSERT_TRUE(WaitFor([&] { return FClientRec.Log.size() > logs; }));
    EXPECT_EQ(FClient.Connected(), c.ExpConnected);
    EXPECT_EQ(FClient.ServerFullPath, c.ExpPath);
  }
}

TEST_F(CspInProcess, AFullServerRingFailsTheMessageButNotTheConnect) {
  // The server stays master but stops taking messages, so its ring fills up.
  FServer.Stop();
  // The client is initialized but never connected, so MessageToServer posts a connect before the
  // message. With one free slot, the connect fits and the message raises QueueFull. With no free
  // slot, the connect post fails and the call just returns false.
  FClient.Initialize();
  TCSP_EventSender* sender = FClient.EventSender();
  ASSERT_NE(sender, nullptr);
  struct TCase {
    const char* Name;
    int Waiting; // messages already in the ring
    bool ExpQueueFull;
  };
  // The ring holds 100 entries, matching Max in the load test, so 99 waiting messages leave
  // exactly one free slot.
  const TCase cases[] = {
      {"room for the connect only", 99, true},
      {"no room at all", 100, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Tops the ring up with filler posts until Last minus First reaches the target. The stopped
    // server takes nothing, so in the second case the first case's connect has already brought the
    // count to 100 and no filler is posted.
    while (sender->GetLoad().Last - sender->GetLoad().First < c.Waiting)
      ASSERT_TRUE(sender->PostMessage(0x800, 0, QString()));
    FClientRec.Errors.clear();
    FClientRec.Log.clear();
    EXPECT_FALSE(FClient.MessageToServer(0x900, 1, QString()));
    if (c.ExpQueueFull) {
      ASSERT_EQ(FClientRec.Errors.size(), 1u);
      EXPECT_EQ(FClientRec.Errors.front(), CSP_Error_QueueFull);
      EXPECT_TRUE(FClientRec.Log.contains(QStringLiteral("ERROR #3: Queue is full")));
    } else {
      EXPECT_TRUE(FClientRec.Errors.empty()) << "a failed connect post only returns false";
    }
    EXPECT_EQ(sender->GetLoad().Percent, 100);
  }
}

// With no running server and no program to start, Connect raises ServerNotRunning and posts
// nothing, so First equals Last.
TEST(CspClient, ServerNotRunningWithoutAProgramIsAnError) {
  TCSP_Client client;
  TRecord rec;
  rec.Bind(client);
  client.SetServerGUID(FreshGUID());
  EXPECT_FALSE(client.Connect());
  ASSERT_EQ(rec.Errors.size(), 1u);
  EXPECT_EQ(rec.Errors.front(), CSP_Error_ServerNotRunning);
  EXPECT_TRUE(rec.Log.contains(QStringLiteral("ERROR #0: Server not running")));
  EXPECT_FALSE(client.Connected());
  ASSERT_NE(client.EventSender(), nullptr);
  EXPECT_EQ(client.EventSender()->GetLoad().Last, client.EventSender()->GetLoad().First)
      << "nothing is posted";

  // The message first tries to connect again, which reports the same error again and brings the
  // count to 2. The message itself adds no error.
  EXPECT_FALSE(client.MessageToServer(0x500, 0, QStringLiteral("x")));
  EXPECT_EQ(rec.Errors.size(), 2u) << "only the connect failure is reported";
}

// ---------------------------------------------------------------------------------------------
// Processes. Every helper started here, directly or by a client, is ended in TearDown.

class CspProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each helper records its process id as a file in this folder, named through the environment
    // variable. That is how TearDown and WaitForHelpersToEnd find processes that a client started.
    ASSERT_TRUE(FPidDir.isValid());
    qputenv("NW_HELPER_PIDDIR", QFile::encodeName(FPidDir.path()));
  }
  void TearDown() override {
    // Destroying the TChildProcess objects handles the direct children. Each remaining pid is then
    // checked against /proc/<pid>/cmdline, so only a process that still runs the helper is killed,
    // never an unrelated process that reused the id.
    FChildren.clear();
    // Programs started by a client are not our children: end them by the ids they left.
    const QStringList pids = QDir(FPidDir.path()).entryList(QDir::Files);
    for (const QString& pid : pids) {
      QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
      if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("nw_ipc_helper"))
        ::kill(static_cast<pid_t>(pid.toLongLong()), SIGKILL);
    }
    // Both variables are cleared so that the next test starts its helpers without a leftover
    // directory or role.
    qunsetenv("NW_HELPER_PIDDIR");
    qunsetenv("NW_HELPER_ARGS");
  }
  // Waits, keeping the event loop running, until every helper process of this test has ended
  // by itself. One that is killed instead leaves the blocks it alone held (its ring, the texts
  // of its replies) in /dev/shm for good, as any crashed program does.
  bool WaitForHelpersToEnd(int TimeoutMs = 20000) {
    return WaitFor(
        [&] {
          // The check runs again on every poll, because a helper can still be shutting down after
          // its last reply.
          const QStringList pids = QDir(FPidDir.path()).entryList(QDir::Files);
          for (const QString& pid : pids) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("nw_ipc_helper"))
              return false;
          }
          return true;
        },
        TimeoutMs);
  }
  // Starts the helper with Args and keeps ownership in FChildren. The returned reference stays
  // valid because the vector holds unique_ptrs, so growing it moves only the pointers.
  TChildProcess& Child(const QStringList& Args) {
    FChildren.push_back(std::make_unique<TChildProcess>());
    // EXPECT rather than ASSERT, because ASSERT only works in functions returning void. A failed
    // start is still recorded and the child is returned.
    EXPECT_TRUE(FChildren.back()->Start(HelperPath, Args));
    return *FChildren.back();
  }
  // What a client-started server program is to play.
  static void ServerProgramPlays(const QString& Mode, const QString& GUID) {
    // The role reaches a client-started helper through NW_HELPER_ARGS. For example, mode slow
    // gives 'csp-server slow' followed by the GUID.
    qputenv("NW_HELPER_ARGS", QStringLiteral("csp-server %1 %2").arg(Mode, GUID).toUtf8());
  }
  static void SetUpClient(TCSP_Client& Client, TRecord& Rec, const QString& ServerGUID) {
    Rec.Bind(Client);
    Client.SetServerGUID(ServerGUID);
    Client.ClientName = QStringLiteral("Mapper");
    Client.ClientVersion = QStringLiteral("2.5");
    // With ServerFullPath set to the helper, Connect can start the program when nobody holds the
    // server GUID.
    Client.ServerFullPath = HelperPath;
    Client.TimeOut = 1000; // a program under a loaded machine may take a while to claim its GUID
  }

  QTemporaryDir FPidDir;
  std::vector<std::unique_ptr<TChildProcess>> FChildren;
};

TEST_F(CspProcessTest, AClientStartsItsServerProgramAndWaits) {
  struct TCase {
    const char* Name;
    const char* Mode;
    bool AllOnes;
    bool ExpConnected;
  };
  const TCase cases[] = {
      {"server starting at once", "normal", false, true},
      {"server slow to start", "slow", false, true},
      {"server GUID with first group FFFFFFFF", "normal", true, true},
      {"program that never answers", "silent", false, false},
      {"server crashing before it answers", "crash", false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The all-ones case makes the receiver GUID wrap to 00000000 across processes.
    const QString serverGUID = c.AllOnes ? FreshGUIDWithFirstGroup(0xFFFFFFFFu) : FreshGUID();
    ServerProgramPlays(QLatin1String(c.Mode), serverGUID);
    TCSP_Client client;
    TRecord rec;
    SetUpClient(client, rec, serverGUID);

    EXPECT_TRUE(client.Connect()) << "the connect message was posted";
    // With the default WaitForServer, Connect waits for the started program before returning. It
    // is therefore no longer trying, whether the server answered or the timeout hit.
    EXPECT_FALSE(client.TryingToConnect());
    EXPECT_TRUE(rec.Log.contains(QStringLiteral("Shell Execute = ") + HelperPath));
    EXPECT_TRUE(rec.Log.contains(QStringLiteral("Sent")));
    if (!c.ExpConnected) {
      // A failure shows up as exactly one Timeout error, logged after the client tested whether an
      // instance held the server GUID.
      ASSERT_EQ(rec.Errors.size(), 1u);
      EXPECT_EQ(rec.Errors.front(), CSP_Error_Timeout);
      EXPECT_TRUE(rec.Log.contains(QStringLiteral("ERROR #2: Timeout")));
      EXPECT_TRUE(rec.Log.contains(QStringLiteral("Testing instance ") + serverGUID));
      EXPECT_FALSE(client.Connected());
      continue;
    }
    EXPECT_TRUE(rec.Errors.empty());
    ASSERT_TRUE(WaitFor([&] { return client.Connected(); }));
    EXPECT_EQ(rec.Connected, 1);

    // The program runs in its own folder.
    ASSERT_TRUE(client.MessageToServer(CSPH_Where, 0, QString()));
    ASSERT_TRUE(WaitFor([&] { return !rec.Messages.empty(); }));
    EXPECT_EQ(rec.Messages.front().W, CSPH_WhereReply);
    // Both sides are compared as canonical paths, so links or relative parts in HelperPath can't
    // make equal folders differ.
    EXPECT_EQ(QFileInfo(rec.Messages.front().Text).canonicalFilePath(),
              QFileInfo(HelperPath).canonicalPath());
    // Quit lets the helper end by itself, so WaitForHelpersToEnd can see it go without a kill.
    client.MessageToServer(CSPH_Quit, 0, QString());
    EXPECT_TRUE(WaitForHelpersToEnd());
  }
}

// A window's client never waits for the server it starts: the connect returns at once, messages
// sent meanwhile wait in the ring behind the connect, and the answer or the failure arrives from
// the event loop.
TEST_F(CspProcessTest, AClientThatDoesNotWaitHearsFromItsServerProgramLater) {
  struct TCase {
    const char* Name;
    const char* Mode;
    bool ExpConnected;
  };
  const TCase cases[] = {
      {"server starting at once", "normal", true},
      {"server slow to start", "slow", true},
      {"server crashing before it answers", "crash", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString serverGUID = FreshGUID();
    ServerProgramPlays(QLatin1String(c.Mode), serverGUID);
    TCSP_Client client;
    TRecord rec;
    SetUpClient(client, rec, serverGUID);
    // With WaitForServer off, Connect returns before the started program has taken the connect
    // message.
    client.WaitForServer = false;

    EXPECT_TRUE(client.Connect()) << "the connect message was posted";
    EXPECT_TRUE(client.TryingToConnect()) << "returned before the server took the message";
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(rec.Log.contains(QStringLiteral("Shell Execute = ") + HelperPath));
    // Sent while the program starts: it waits behind the connect message.
    EXPECT_TRUE(client.MessageToServer(CSPH_Where, 0, QString()));
    if (!c.ExpConnected) {
      // The crash is reported later, from the event loop, as a Timeout, and the client then stops
      // trying.
      ASSERT_TRUE(nwtest::WaitFor([&] { return !rec.Errors.empty(); }));
      EXPECT_EQ(rec.Errors.front(), CSP_Error_Timeout);
      EXPECT_FALSE(client.Connected());
      EXPECT_FALSE(client.TryingToConnect());
      continue;
    }
    // The Where message was sent before the server ran. Its reply proves that it waited in the
    // ring and was handled after the connect.
    ASSERT_TRUE(nwtest::WaitFor([&] { return client.Connected() && !rec.Messages.empty(); }));
    EXPECT_TRUE(rec.Errors.empty());
    EXPECT_EQ(rec.Connected, 1);
    EXPECT_EQ(rec.Messages.front().W, CSPH_WhereReply);
    client.MessageToServer(CSPH_Quit, 0, QString());
    EXPECT_TRUE(WaitForHelpersToEnd());
  }
}

// Client GUIDs are exclusive across processes. A second process given a GUID that a live client
// holds prints 'initialized 0' and never connects; after the holder is gone, a new one prints
// 'initialized 1' and connects.
TEST_F(CspProcessTest, TwoClientsWithOneGUIDOnlyTheFirstConnects) {
  TCSP_Server server;
  TRecord serverRec;
  serverRec.Bind(server);
  server.SetGUID(FreshGUID());
  ASSERT_TRUE(server.Start());

  auto first = std::make_unique<TCSP_Client>();
  TRecord rec;
  SetUpClient(*first, rec, server.GUID());
  first->SetGUID(FreshGUID());
  const QString guid = first->GUID();
  ASSERT_TRUE(first->Connect());
  ASSERT_TRUE(WaitFor([&] { return first->Connected(); }));

  TChildProcess& second =
      Child({QStringLiteral("csp-client"), server.GUID(), guid, QStringLiteral("connect")});
  ASSERT_TRUE(second.WaitLine(QStringLiteral("initialized 0")));
  // The helper says "master" right after "initialized": wait for it rather than race it.
  EXPECT_TRUE(second.WaitLine(QStringLiteral("master 0")));
  // A predicate that never holds just runs the event loop for 300 ms, giving a stray connect time
  // to appear before the checks.
  WaitFor([] { return false; }, 300);
  EXPECT_TRUE(second.Find(QStringLiteral("connected")).isNull());
  EXPECT_EQ(server.ClientCount(), 1);
  EXPECT_EQ(serverRec.CountNotifies(CSP_Notify_ClientConnected), 1);
  second.WriteLine(QStringLiteral("quit"));
  ASSERT_TRUE(second.WaitForExit());

  // Once the first lets go of the GUID, another process may take it.
  first.reset();
  TChildProcess& third =
      Child({QStringLiteral("csp-client"), server.GUID(), guid, QStringLiteral("connect")});
  ASSERT_TRUE(third.WaitLine(QStringLiteral("initialized 1")));
  ASSERT_TRUE(third.WaitLine(QStringLiteral("connected")));
  third.WriteLine(QStringLiteral("quit"));
  EXPECT_TRUE(third.WaitForExit());
}

// A second server started on a master's GUID finds the master, passes its start number and text,
// and exits with code 0 without ever printing 'running 1'.
TEST_F(CspProcessTest, ASecondServerProcessHandsItsMessageToTheMasterAndEnds) {
  TCSP_Server master;
  TRecord rec;
  rec.Bind(master);
  master.SetGUID(FreshGUID());
  ASSERT_TRUE(master.Start());

  TChildProcess& second =
      Child({QStringLiteral("csp-server"), QStringLiteral("normal"), master.GUID(),
             QStringLiteral("77"), QStringLiteral("open%20map.nw")});
  ASSERT_TRUE(second.WaitLine(QStringLiteral("masterfound")));
  EXPECT_EQ(second.Find(QStringLiteral("master 0")), QStringLiteral("master 0"));
  ASSERT_TRUE(second.WaitForExit()) << "the auto-kill ends the second process";
  EXPECT_EQ(second.ExitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.ExitCode(), 0);
  EXPECT_TRUE(second.Find(QStringLiteral("running 1")).isNull());

  // A 100 ms run of the event loop, so the master can handle the handed-over message before it is
  // checked.
  WaitFor([] { return false; }, 100);
  ASSERT_EQ(rec.InitMessages.size(), 1u);
  EXPECT_EQ(rec.InitMessages.front().first, 77u);
  EXPECT_EQ(rec.InitMessages.front().second, QStringLiteral("open map.nw"));
  EXPECT_TRUE(master.Running());
  EXPECT_EQ(master.ClientCount(), 0);
}

TEST_F(CspProcessTest, AClientNoticesThatItsServerCrashedAndStartsItAgain) {
  const QString serverGUID = FreshGUID();
  TChildProcess& server =
      Child({QStringLiteral("csp-server"), QStringLiteral("normal"), serverGUID});
  // The server is started directly and is already running, so the client must connect to it
  // without launching a program.
  ASSERT_TRUE(server.WaitLine(QStringLiteral("running 1")));

  TCSP_Client client;
  TRecord rec;
  SetUpClient(client, rec, serverGUID);
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(WaitFor([&] { return client.Connected(); }));
  EXPECT_FALSE(rec.Log.contains(QStringLiteral("Shell Execute = ") + HelperPath))
      << "a running server is not started again";

  // CSPH_Crash makes the helper die, which the exit status below confirms as CrashExit.
  ASSERT_TRUE(client.MessageToServer(CSPH_Crash, 0, QString()));
  ASSERT_TRUE(server.WaitForExit());
  // The reply to the connect sent before the fatal message was posted before the crash.
  ASSERT_TRUE(WaitFor([&] { return rec.Connected == 2; }));
  EXPECT_EQ(server.ExitStatus(), QProcess::CrashExit);

  // The next message finds the server gone, says so, and starts the program the server named.
  ServerProgramPlays(QStringLiteral("normal"), serverGUID);
  const int connectsBefore = rec.Connected;
  // This one call finds the server gone, raises OnDisconnected once, starts the helper, connects,
  // and posts the echo. The reply comes back as CSPH_EchoReply, with L 5 and the text unchanged.
  ASSERT_TRUE(client.MessageToServer(CSPH_Echo, 5, QStringLiteral("again")));
  EXPECT_EQ(rec.Disconnected, 1);
  EXPECT_TRUE(rec.Log.contains(QStringLiteral("Shell Execute = ") + HelperPath));
  ASSERT_TRUE(WaitFor([&] { return !rec.Messages.empty(); }));
  EXPECT_EQ(rec.Messages.front().W, CSPH_EchoReply);
  EXPECT_EQ(rec.Messages.front().L, 5u);
  EXPECT_EQ(rec.Messages.front().Text, QStringLiteral("again"));
  EXPECT_TRUE(client.Connected());
  // Exactly one more connect reply, from the restarted server.
  EXPECT_EQ(rec.Connected, connectsBefore + 1);
  EXPECT_TRUE(rec.Errors.empty());
  client.MessageToServer(CSPH_Quit, 0, QString());
  EXPECT_TRUE(WaitForHelpersToEnd());
}

// The server-lost path raises OnDisconnected in the middle of a connect; its handler may connect
// again or free the client.
TEST_F(CspProcessTest, AHandlerOfTheLostServerMayConnectAgainOrFreeTheClient) {
  struct TCase {
    const char* Name;
    bool Reconnect; // else the handler frees the client
  };
  const TCase cases[] = {{"handler connects again", true}, {"handler frees the client", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Counts the pid files already present, so the final check covers only this case's processes.
    const qsizetype started = QDir(FPidDir.path()).entryList(QDir::Files).size();
    const QString serverGUID = FreshGUID();
    TChildProcess& server =
        Child({QStringLiteral("csp-server"), QStringLiteral("normal"), serverGUID});
    ASSERT_TRUE(server.WaitLine(QStringLiteral("running 1")));
    auto client = std::make_unique<TCSP_Client>();
    TRecord rec;
    SetUpClient(*client, rec, serverGUID);
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(WaitFor([&] { return client->Connected(); }));
    ASSERT_TRUE(client->MessageToServer(CSPH_Crash, 0, QString()));
    ASSERT_TRUE(server.WaitForExit());
    ASSERT_TRUE(WaitFor([&] { return rec.Connected == 2; }));

    ServerProgramPlays(QStringLiteral("normal"), serverGUID);
    int handlerCalls = 0;
    // The handler is set after the crash, so it only sees the disconnect raised when the server is
    // found lost. It captures client by reference, so client.reset() destroys the client inside
    // its own callback.
    client->OnDisconnected = [&] {
      ++handlerCalls;
      if (c.Reconnect)
        client->Connect();
      else
        client.reset();
    };
    rec.Log.clear();
    const bool sent =
        client ? client->MessageToServer(CSPH_Echo, 5, QStringLiteral("again")) : false;
    EXPECT_EQ(handlerCalls, 1);
    // In the reconnect case, the handler's Connect starts the program, and the outer send must not
    // start it a second time.
    const int launches = int(rec.Log.filter(QStringLiteral("Shell Execute = ")).size());
    if (!c.Reconnect) {
      EXPECT_FALSE(sent);
      EXPECT_FALSE(client);
      EXPECT_EQ(rec.Log.last(), QStringLiteral("Server lost")) << "nothing after the handler";
      EXPECT_EQ(launches, 0);
      EXPECT_TRUE(rec.Errors.empty());
      continue;
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(launches, 1) << "the server program is started once";
    ASSERT_TRUE(WaitFor([&] { return !rec.Messages.empty(); }));
    EXPECT_EQ(rec.Messages.front().W, CSPH_EchoReply);
    EXPECT_EQ(rec.Messages.front().Text, QStringLiteral("again"));
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(rec.Errors.empty());
    client->MessageToServer(CSPH_Quit, 0, QString());
    EXPECT_TRUE(WaitForHelpersToEnd());
    // Started by this test directly, and once by the client: two processes in all.
    EXPECT_EQ(QDir(FPidDir.path()).entryList(QDir::Files).size(), started + 2);
  }
}

// Four helper processes each post 10000 numbered stress messages. The server keeps a list per
// sender to check that each number arrives once and in order.
TEST_F(CspProcessTest, FourClientProcessesPostIntoOneServerEachMessageOnceAndInOrder) {
  constexpr int Clients = 4;
  constexpr uint32_t Count = 10000;
  TCSP_Server server;
  TRecord rec;
  rec.Bind(server);
  std::map<QString, std::vector<uint32_t>> received;
  size_t total = 0;
  // Only CSPH_Stress messages are counted. Any other message a client sends is not part of the
  // sequence.
  server.OnServerReceivedMessage = [&](const QString& G, uint32_t W, uint32_t L, const QString&) {
    if (W == CSPH_Stress) {
      received[G].push_back(L);
      ++total;
    }
  };
  server.SetGUID(FreshGUID());
  ASSERT_TRUE(server.Start());

  std::vector<TChildProcess*> clients;
  for (int i = 0; i < Clients; ++i)
    clients.push_back(&Child({QStringLiteral("csp-client"), server.GUID(), QStringLiteral("-"),
                              QStringLiteral("stress"), QString::number(Count)}));
  // Each client disconnects when it is done, so four disconnect notifies mark the end. Up to 240 s
  // are allowed, and the failure message reports how many arrived.
  ASSERT_TRUE(
      WaitFor([&] { return rec.CountNotifies(CSP_Notify_ClientDisconnected) == Clients; }, 240000))
      << total << " messages arrived";
  for (TChildProcess* c : clients) {
    EXPECT_TRUE(c->WaitForExit());
    EXPECT_EQ(c->ExitCode(), 0);
    // The helper's 'done' line must report that all Count messages were posted.
    EXPECT_EQ(c->Find(QStringLiteral("done "), true), QStringLiteral("done %1").arg(Count));
  }

  ASSERT_EQ(received.size(), size_t(Clients));
  for (const auto& [guid, seq] : received) {
    SCOPED_TRACE(guid.toStdString());
    ASSERT_EQ(seq.size(), Count);
    // Position i must hold number i, so a lost, doubled or reordered message fails at the first
    // place it shows.
    for (uint32_t i = 0; i < Count; ++i)
      ASSERT_EQ(seq[i], i) << "at position " << i;
  }
  EXPECT_EQ(rec.CountNotifies(CSP_Notify_ClientConnected), Clients);
  EXPECT_TRUE(rec.Errors.empty());
}

} // namespace
