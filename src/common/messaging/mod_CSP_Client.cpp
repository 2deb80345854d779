/*
 * Implements the client side of the protocol. Initialize claims the client GUID's instance. Only
 * for the holder does it create the receiver, whose listener hands server messages to HandleEvent,
 * and the sender to the server's ring, whose acknowledgements reach HandleFeedback. Connect and
 * MessageToServer go through TryConnect, which records each result so that a connect made again
 * inside OnDisconnected can stand in for the outer one. When the server is not running,
 * DoTryConnect posts the connect message, launches ServerFullPath, and then either runs the event
 * loop until that message is acknowledged or returns at once. The shared FAlive flag lets every
 * caller of a handler notice that the client was destroyed meanwhile.
 */
#include "mod_CSP_Client.h"

#include "MaxInstance.h"
#include "mod_IpcLog.h"

#include <PlatformShm.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

TCSP_Client::TCSP_Client(QObject* AOwner) : QObject(AOwner) {}

TCSP_Client::~TCSP_Client() {
  *FAlive = false;
  FTimeoutTimer.reset();
  if (FConnected)
    Disconnect();
  // The sender belongs to the receiver's sender list, so the pointer is dropped before its owner.
  FEventSender = nullptr;
  FEventReceiver.reset();
  if (FInitialized)
    ReleaseInstance();
}

void TCSP_Client::SetGUID(const QString& Value) {
  FGUID = QUuid::fromString(Value);
  // An invalid string parses to a null QUuid; Initialize relies on this, since SetGUID("") yields
  // a random GUID.
  if (FGUID.isNull())
    FGUID = QUuid::createUuid();
  FReceiverGUID = CSP_ReceiverGUIDOf(FGUID);
}

void TCSP_Client::SetServerGUID(const QString& Value) {
  FServerGUID = QUuid::fromString(Value);
  // No fallback here: an invalid value leaves a null server GUID.
  FServerReceiverGUID = CSP_ReceiverGUIDOf(FServerGUID);
}

void TCSP_Client::Initialize() {
  if (FGUID.isNull())
    SetGUID(QString());
  if (FInitialized)
    return;
  if (!FInstance) {
    // Claimed only once. A non-holder never sets FInitialized, so every later connect re-enters
    // Initialize, stops at the next check and returns false.
    FIsMaster = ClaimInstance(GUID(), FInstance);
    DoLog(QStringLiteral("IsMaster = ") +
          (FIsMaster ? QStringLiteral("True") : QStringLiteral("False")));
  }
  if (!FIsMaster)
    return;
  if (!FEventReceiver) {
    auto receiver = std::make_unique<TCSP_EventReceiver>(FReceiverGUID);
    // A receiver whose ring could not be mapped is discarded. FInitialized still becomes true, but
    // without a sender nothing can be posted.
    if (receiver->Queue()) {
      receiver->OnReceivedMessage = [this](const QUuid& G, uint32_t W, uint32_t L,
                                           const QString& T) { HandleEvent(G, W, L, T); };
      FEventReceiver = std::move(receiver);
    }
  }
  if (FEventReceiver) {
    FEventReceiver->StartEventListener();
    if (!FEventSender) {
      // Feedback for this client's own posts comes back through this sender.
      FEventSender = FEventReceiver->SenderList().GetSenderSafe(FServerReceiverGUID);
      FEventSender->OnFeedbackMessage = [this](const QUuid& G, uint32_t W, uint32_t L,
                                               const QString& T) { HandleFeedback(G, W, L, T); };
    }
  }
  FInitialized = true;
}

bool TCSP_Client::Connect() {
  return TryConnect();
}

void TCSP_Client::Idle() {
  if (FEventReceiver)
    FEventReceiver->Idle();
}

bool TCSP_Client::TryConnect() {
  const std::shared_ptr<bool> alive = FAlive;
  const bool result = DoTryConnect();
  // Written only while the client lives, since the object may already be freed.
  if (*alive)
    FLastConnectResult = result;
  return result;
}

bool TCSP_Client::DoTryConnect() {
  if (!FInitialized)
    Initialize();
  if (FTryingToConnect)
    // A start under way carries this connect too, unless its caller waits for it.
    return FInitialized && !WaitForServer;
  if (!FInitialized)
    return false;
  // Compared after OnDisconnected to see whether the handler connected again.
  const uint64_t attempt = ++FConnectAttempts;

  bool serverRunning = IsInstanceRunning(ServerGUID());
  if (!serverRunning && FConnected) {
    // The server ended (or crashed) since it accepted us; nothing else would ever tell.
    FConnected = false;
    DoLog(QStringLiteral("Server lost"));
    if (OnDisconnected) {
      const std::shared_ptr<bool> alive = FAlive;
      OnDisconnected();
      if (!*alive)
        return false;
      // The handler connected again: that connect has done this one's work.
      if (FConnectAttempts != attempt)
        return FLastConnectResult;
      // Another party may have started the server meanwhile.
      serverRunning = IsInstanceRunning(ServerGUID());
    }
  }
  if (serverRunning) {
    if (!FEventSender)
      return false;
    DoLog(QStringLiteral("Send Connect String"));
    // True means only that the post succeeded; FConnected is set later, when the server answers
    // with CSP_Msg_Connected.
    return FEventSender->PostMessage(CSP_Msg_Connect, 0, BuildConnectString());
  }
  if (ServerFullPath.isEmpty()) {
    DoError(CSP_Error_ServerNotRunning);
    return false;
  }

  // Set before posting, so a connect re-entered from a handler takes the early return above.
  FTryingToConnect = true;
  StartTimeoutTimer();
  DoLog(QStringLiteral("Send Connect String"));
  // The message is posted before the launch so that it waits in the ring for the new server;
  // nothing is launched when the post fails.
  const bool posted =
      FEventSender && FEventSender->PostMessage(CSP_Msg_Connect, 0, BuildConnectString());
  if (posted)
    LaunchServer();
  if (!WaitForServer) {
    // When posted, the timer and flag stay on, so HandleFeedback or the timeout check end the
    // start from the event loop.
    if (!posted) {
      StopTimeoutTimer();
      FTryingToConnect = false;
    }
    return posted;
  }

  // The server takes the waiting connect message once it runs; its acknowledgement (or the
  // timeout check) ends the wait. Timers keep firing here, so handlers can re-enter.
  const std::shared_ptr<bool> alive = FAlive;
  // HandleFeedback clears the flag when the connect is acknowledged; DoError clears it on timeout.
  while (*alive && FTryingToConnect)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  if (!*alive)
    return false;
  DoLog(QStringLiteral("Sent"));
  // The result reflects the post, not whether the wait ended in an acknowledgement or in OnError.
  return posted;
}

QString TCSP_Client::BuildConnectString() const {
  return CSP_BuildConnectString(ClientName, ClientVersion);
}

void TCSP_Client::StartTimeoutTimer() {
  if (!FTimeoutTimer) {
    FTimeoutTimer = std::make_unique<QTimer>();
    QObject::connect(FTimeoutTimer.get(), &QTimer::timeout, this, [this] { TimeoutTimerTimer(); });
  }
  // The clamp keeps a large uint32 from turning negative as int: 4000000000 becomes 2147483647.
  FTimeoutTimer->setInterval(static_cast<int>(qMin<uint32_t>(TimeOut, INT32_MAX)));
  FTimeoutTimer->stop();
  FTimeoutTimer->start();
}

void TCSP_Client::StopTimeoutTimer() {
  if (FTimeoutTimer)
    FTimeoutTimer->stop();
}

void TCSP_Client::TimeoutTimerTimer() {
  DoLog(QStringLiteral("Testing instance ") + ServerGUID());
  if (IsInstanceRunning(ServerGUID()))
    return;
  // The program started for this connect may not have come as far as claiming its count.
  if (FLaunchedPid > 0 && nwplatform::ProcessRuns(FLaunchedPid) &&
      FLaunchClock.elapsed() < qint64(ServerStartLimit))
    return;
  DoError(CSP_Error_Timeout);
}

void TCSP_Client::LaunchServer() {
  DoLog(QStringLiteral("Shell Execute = ") + ServerFullPath);
  // Started directly, never through a shell, in the program's own folder.
  QProcess process;
  process.setProgram(ServerFullPath);
  process.setArguments({});
  process.setWorkingDirectory(QFileInfo(ServerFullPath).absolutePath());
  FLaunchedPid = 0;
  if (!process.startDetached(&FLaunchedPid))
    FLaunchedPid = 0;
  FLaunchClock.start();
}

void TCSP_Client::HandleEvent(const QUuid& GUID, uint32_t WParam, uint32_t LParam,
                              const QString& Text) {
  // Only the server talks to a client; anything else in the ring is somebody else's mistake.
  if (GUID != FServerReceiverGUID) {
    DoLog(QStringLiteral("Ignoring message from ") + CSP_GUIDString(CSP_PublicGUIDOf(GUID)));
    return;
  }
  if (WParam == CSP_Msg_Connected) {
    FConnected = true;
    // The path is started later as a program: take it only when it names one.
    const QFileInfo info(Text);
    // Otherwise the previous path is kept.
    if (info.isAbsolute() && info.isFile() && info.isExecutable())
      ServerFullPath = Text;
    DoLog(QStringLiteral("Received ") + Text);
    if (OnConnected)
      OnConnected();
    return;
  }
  if (OnReceivedMessage)
    OnReceivedMessage(ServerGUID(), WParam, LParam, Text);
}

void TCSP_Client::HandleFeedback(const QUuid& GUID, uint32_t WParam, uint32_t LParam,
                                 const QString& Text) {
  Q_UNUSED(GUID);
  switch (WParam) {
  case CSP_Msg_Connect:
    // The server has taken the connect message, which ends the wait; FConnected stays unchanged
    // here.
    StopTimeoutTimer();
    FTryingToConnect = false;
    DoLog(QStringLiteral("TryingToConnect = false"));
    break;
  case CSP_Msg_Disconnect:
    FConnected = false;
    if (OnDisconnected)
      OnDisconnected();
    break;
  default:
    if (OnFeedbackMessage)
      OnFeedbackMessage(this->GUID(), WParam, LParam, Text);
    break;
  }
}

bool TCSP_Client::MessageToServer(uint32_t Param1, uint32_t Param2, const QString& Param3) {
  // Unless a start is under way, a running server gets the connect string again before every
  // message.
  if (!TryConnect())
    return false;
  DoLog(QStringLiteral("Sending ") + QString::number(Param1) + QLatin1Char(',') +
        QString::number(Param2) + QLatin1Char(',') + Param3);
  // A missing sender is reported as QueueFull as well.
  if (!FEventSender || !FEventSender->PostMessage(Param1, Param2, Param3)) {
    DoError(CSP_Error_QueueFull);
    return false;
  }
  return true;
}

bool TCSP_Client::Disconnect() {
  // FConnected is cleared only when the server's acknowledgement reaches HandleFeedback.
  return FEventSender && FEventSender->PostMessage(CSP_Msg_Disconnect, 0, QString());
}

void TCSP_Client::DoLog(const QString& Line) {
  qCDebug(lcIpc).noquote() << "client:" << Line;
  if (OnLog)
    OnLog(Line);
}

void TCSP_Client::DoError(TCSP_Error Error) {
  // Every error also ends any connect in progress and its timer.
  StopTimeoutTimer();
  FConnected = false;
  FTryingToConnect = false;
  DoLog(CSP_ErrorText(Error));
  if (OnError)
    OnError(Error);
}

void TCSP_Client::ReleaseInstance() {
  CSP_ReleaseInstance(FInstance, FIsMaster, FInitialized);
}
