/*
 * Runs the server side of the protocol. Initialize claims the GUID's instance count, retrying
 * briefly, and maps the receiver ring. Start then either begins listening as master or reports
 * that a master exists. HandleEvent routes each message by its reserved WParam code to client-list
 * changes or to the application events, and replies go through the receiver's SenderList to each
 * client's receiver GUID. A non-master process instead uses MessageToMaster with an auxiliary
 * receiver and a 10 ms timer that quits the application once the master's acknowledgement has set
 * FAutoKill.
 */
#include "mod_CSP_Server.h"

#include "MaxInstance.h"
#include "mod_IpcLog.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

TCSP_Server::TCSP_Server(QObject* AOwner) : QObject(AOwner) {}

TCSP_Server::~TCSP_Server() {
  // Stop runs StopEventListener while the receiver still exists, so the receivers are released
  // only after listening has ended.
  if (FRunning)
    Stop();
  FAutoKillTimer.reset();
  FClientList.clear();
  FAuxReceiver.reset();
  FEventReceiver.reset();
  if (FInitialized)
    ReleaseInstance();
}

void TCSP_Server::SetGUID(const QString& Value) {
  FGUID = QUuid::fromString(Value);
  // The receiver GUID is derived here, so it follows each SetGUID. A string QUuid cannot parse
  // gives a null GUID, whose receiver GUID has data1 = 1.
  FReceiverGUID = CSP_ReceiverGUIDOf(FGUID);
}

void TCSP_Server::Initialize() {
  if (FInitialized)
    return;
  if (!FInstance) {
    FIsMaster = ClaimInstance(GUID(), FInstance);
    // Whoever asks "is the server running" holds the count for an instant: a server starting at
    // that moment would take the asker for a master and end. A real master holds it for good, so
    // a short second look tells them apart.
    for (int i = 0; !FIsMaster && i < ServerClaimRetries; ++i) {
      // With the defaults this waits up to 10 × 20 ms = 200 ms, plus the claims themselves, before
      // settling on non-master.
      QThread::msleep(ServerClaimRetryMs);
      FIsMaster = ClaimInstance(GUID(), FInstance);
    }
    DoLog(QStringLiteral("IsMaster=") +
          (FIsMaster ? QStringLiteral("True") : QStringLiteral("False")));
  }
  if (!FEventReceiver) {
    DoLog(QStringLiteral("Creating event receiver"));
    // Made by a second process too, which never starts it: the ring exists already and is left
    // as it is.
    auto receiver = std::make_unique<TCSP_EventReceiver>(FReceiverGUID);
    // A receiver whose ring could not be mapped is dropped and FEventReceiver stays null.
    // Initialize still marks itself initialised, but Start then cannot listen.
    if (receiver->Queue())
      FEventReceiver = std::move(receiver);
    DoLog(QStringLiteral("OnReceivedMessage:=HandleEvent"));
    if (FEventReceiver)
      FEventReceiver->OnReceivedMessage = [this](const QUuid& G, uint32_t W, uint32_t L,
                                                 const QString& T) { HandleEvent(G, W, L, T); };
  }
  FInitialized = true;
}

bool TCSP_Server::Start() {
  DoLog(QStringLiteral("Server start"));
  if (!FInitialized)
    Initialize();
  DoLog(QStringLiteral("Initialized"));
  if (!FInitialized)
    return FRunning;
  // A non-master never listens, so FRunning stays false and Start returns false after
  // OnMasterFound.
  if (!FIsMaster) {
    DoLog(QStringLiteral("Master found"));
    if (OnMasterFound)
      OnMasterFound();
  } else if (!FRunning && FEventReceiver) {
    FClientList.clear();
    DoLog(QStringLiteral("Clearing client list"));
    FEventReceiver->StartEventListener();
    DoLog(QStringLiteral("Starting event listener"));
    FRunning = true;
    DoLog(QStringLiteral("Server is running"));
  }
  return FRunning;
}

void TCSP_Server::Idle() {
  if (FEventReceiver)
    FEventReceiver->Idle();
}

void TCSP_Server::Stop() {
  if (FRunning) {
    if (FEventReceiver)
      FEventReceiver->StopEventListener();
    FClientList.clear();
  }
  FRunning = false;
}

TCSP_Load TCSP_Server::GetServerLoad() const {
  return FEventReceiver ? FEventReceiver->GetLoad() : TCSP_Load{};
}

TCSP_Load TCSP_Server::GetClientLoad(const QString& GUID) const {
  // The brace list sets Max to 0 as well, unlike the default TCSP_Load returned by GetServerLoad,
  // whose Max is 100.
  if (!FRunning || !FEventReceiver)
    return TCSP_Load{0, 0, 0, 0, 0};
  const TCSP_ClientData* client = GetClientData(GUID);
  if (!client)
    return TCSP_Load{0, 0, 0, 0, 0};
  const TCSP_EventSender* sender =
      FEventReceiver->SenderList().GetSender(QUuid::fromString(client->ReceiverGUID));
  return sender ? sender->GetLoad() : TCSP_Load{0, 0, 0, 0, 0};
}

int TCSP_Server::IndexOfClient(const QString& GUID) const {
  for (size_t i = 0; i < FClientList.size(); ++i)
    if (FClientList[i]->GUID.compare(GUID, Qt::CaseInsensitive) == 0)
      return static_cast<int>(i);
  return -1;
}

TCSP_ClientData* TCSP_Server::GetClientData(const QString& GUID) const {
  const int index = IndexOfClient(GUID);
  return index < 0 ? nullptr : FClientList[static_cast<size_t>(index)].get();
}

void TCSP_Server::HandleEvent(const QUuid& GUID, uint32_t WParam, uint32_t LParam,
                              const QString& Text) {
  // The record carries the client's receiver GUID, and stepping data1 back by one gives its public
  // GUID, the key of FClientList. For example, receiver {00000005-…} maps to client {00000004-…}.
  const QString clientGUID = CSP_GUIDString(CSP_PublicGUIDOf(GUID));
  DoLog(QStringLiteral("Received Message ") + QString::number(WParam) + QLatin1Char(',') +
        QString::number(LParam) + QLatin1Char(',') + Text);
  switch (WParam) {
  case CSP_Msg_Connect: {
    const int added = AddClient(clientGUID, Text);
    // The program path is answered to a new client (0) and also to one already listed (1). Only
    // when the server is not running (2) is nothing sent.
    if (added != 2)
      MessageToClient(clientGUID, CSP_Msg_Connected, 0, QCoreApplication::applicationFilePath());
    if (added == 0 && OnNotify)
      OnNotify(CSP_Notify_ClientConnected, clientGUID);
    break;
  }
  case CSP_Msg_Disconnect:
    if (RemoveClient(clientGUID) && OnNotify)
      OnNotify(CSP_Notify_ClientDisconnected, clientGUID);
    break;
  case CSP_Msg_InitMessage:
    if (OnInitMessage)
      OnInitMessage(LParam, Text);
    break;
  // Any other code reaches the application, including messages from clients that are not in the
  // list.
  default:
    if (OnServerReceivedMessage)
      OnServerReceivedMessage(clientGUID, WParam, LParam, Text);
    break;
  }
}

int TCSP_Server::AddClient(const QString& GUID, const QString& ConnectString) {
  if (!FRunning)
    return 2;
  if (IndexOfClient(GUID) >= 0)
    return 1;
  auto data = std::make_unique<TCSP_ClientData>();
  data->GUID = GUID;
  // Kept in registry form, because GetClientLoad and MessageToClient rebuild the sender key from
  // this string.
  data->ReceiverGUID = CSP_GUIDString(CSP_ReceiverGUIDOf(QUuid::fromString(GUID)));
  CSP_ParseConnectString(ConnectString, data->Name, data->Version);
  FClientList.push_back(std::move(data));
  return 0;
}

bool TCSP_Server::RemoveClient(const QString& GUID) {
  if (!FRunning)
    return false;
  const int index = IndexOfClient(GUID);
  if (index < 0)
    return false;
  FClientList.erase(FClientList.begin() + index);
  return true;
}

bool TCSP_Server::MessageToClient(const QString& GUID, uint32_t Param1, uint32_t Param2,
                                  const QString& Param3) {
  if (!FRunning || !FEventReceiver)
    return false;
  const TCSP_ClientData* client = GetClientData(GUID);
  if (!client)
    return false;
  TCSP_EventSender* sender =
      FEventReceiver->SenderList().GetSenderSafe(QUuid::fromString(client->ReceiverGUID));
  // GetSenderSafe makes the sender on first use, opening or creating the client's ring. A full
  // ring and an unmapped one both fail here and are reported as queue full.
  if (!sender->PostMessage(Param1, Param2, Param3)) {
    DoError(CSP_Error_QueueFull);
    return false;
  }
  return true;
}

void TCSP_Server::MessageToMaster(uint32_t Param1, const QString& Param2) {
  if (FAuxReceiver)
    return;
  // A fresh GUID serves as the reply address, so the master's acknowledgement lands in a ring of
  // this process's own.
  FAuxReceiver = std::make_unique<TCSP_EventReceiver>(QUuid::createUuid());
  TCSP_EventSender* sender = FAuxReceiver->SenderList().GetSenderSafe(FReceiverGUID);
  sender->OnFeedbackMessage = [this](const QUuid& G, uint32_t W, uint32_t L, const QString& T) {
    MasterFeedback(G, W, L, T);
  };
  if (!FAutoKillTimer) {
    FAutoKillTimer = std::make_unique<QTimer>();
    FAutoKillTimer->setInterval(10);
    QObject::connect(FAutoKillTimer.get(), &QTimer::timeout, this,
                     [this] { AutoKillTimerTimer(); });
    FAutoKillTimer->start();
  }
  // Listening starts before the post, so that the acknowledgement reaches MasterFeedback on this
  // thread through Idle.
  FAuxReceiver->StartEventListener();
  if (!sender->PostMessage(CSP_Msg_InitMessage, Param1, Param2))
    DoError(CSP_Error_QueueFull);
}

void TCSP_Server::MasterFeedback(const QUuid& GUID, uint32_t WParam, uint32_t LParam,
                                 const QString& Text) {
  Q_UNUSED(GUID);
  Q_UNUSED(LParam);
  Q_UNUSED(Text);
  // Only the acknowledgement of the init message arms the quit, and the timer acts on it at its
  // next 10 ms tick.
  if (WParam == CSP_Msg_InitMessage)
    FAutoKill = true;
}

void TCSP_Server::AutoKillTimerTimer() {
  if (!FAutoKill)
    return;
  FAutoKillTimer->stop();
  // The timer is running this very call; let the event loop free it afterwards.
  FAutoKillTimer.release()->deleteLater();
  // This blocks the main thread for one second before it stops the auxiliary listener and asks the
  // application to quit.
  QThread::msleep(1000);
  if (FAuxReceiver)
    FAuxReceiver->StopEventListener();
  QCoreApplication::quit();
  FAutoKill = false;
}

void TCSP_Server::ReleaseInstance() {
  // This also clears FInitialized, so a later Initialize claims the count again while reusing an
  // existing receiver.
  CSP_ReleaseInstance(FInstance, FIsMaster, FInitialized);
}

void TCSP_Server::DoLog(const QString& Line) {
  qCDebug(lcIpc).noquote() << "server:" << Line;
  if (OnLog)
    OnLog(Line);
}

void TCSP_Server::DoError(TCSP_Error Error) {
  // CSP_Error_SyntaxError logs an empty line but still reaches OnError.
  DoLog(CSP_ErrorText(Error));
  if (OnError)
    OnError(Error);
}
