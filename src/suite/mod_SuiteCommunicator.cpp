/*
 * Implements the communicator. Start loads the configuration, wires the own server's callbacks to
 * this object and creates one client per other component, each component keeping a raw pointer to
 * its client. SignalTo and MessageTo go out through those clients. Incoming traffic arrives in
 * ServerReceivedMessage, which hands messages to ReceiveMessage and uses acknowledgements to erase
 * stored messages. FMsgStorage owns each message from CreateNewMessage until acknowledgement,
 * failed post or expiry, and a timer checks for expiry. Start must run before anything is sent,
 * since clients exist only after it.
 */
#include "mod_SuiteCommunicator.h"

#include "MaxInstance.h"
#include "mod_CSP_Client.h"
#include "mod_CSP_Server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcSuite, "nodewise.suite", QtInfoMsg)

namespace {

// Expiry is checked at this interval, so with a lifetime of 60000 ms a message goes between 60000
// and about 60250 ms after its post, later if the event loop is busy.
constexpr int ExpiryCheckMs = 250;

} // namespace

bool IsReservedProtocolCode(uint32_t Code) {
  return Code == CSP_Msg_Connect || Code == CSP_Msg_Disconnect || Code == CSP_Msg_Connected ||
         Code == CSP_Msg_InitMessage;
}

TSuiteCommunicator::TSuiteCommunicator(QObject* AOwner)
    : QObject(AOwner), FServer(std::make_unique<TCSP_Server>()) {
  // A child of this object, so it is deleted with it; only Start starts it.
  FExpiryTimer = new QTimer(this);
  FExpiryTimer->setInterval(ExpiryCheckMs);
  connect(FExpiryTimer, &QTimer::timeout, this, [this] { DropExpired(); });
}

TSuiteCommunicator::~TSuiteCommunicator() {
  // Components hold raw pointers into FClients, so they are cleared before the clients go; then
  // the server goes, and the stored messages with their blocks go last.
  for (int i = 0; i < FSuiteList.Count(); ++i)
    FSuiteList.GetSuiteComponent(i)->Client = nullptr;
  FClients.clear();
  FServer.reset();
  FMsgStorage.clear();
}

void TSuiteCommunicator::DoLog(const QString& Line) {
  if (OnLog)
    OnLog(Line);
}

void TSuiteCommunicator::ServerLog(const QString& Line) {
  DoLog(QStringLiteral("CSP_SERVER: ") + Line);
}

void TSuiteCommunicator::ClientLog(const QString& Line) {
  DoLog(QStringLiteral("CSP_CLIENT: ") + Line);
}

void TSuiteCommunicator::ServerError(TCSP_Error Error) {
  // Indexed by the error's integer value; a value outside 0 to 4 logs nothing.
  static const char* const texts[] = {"ServerNotRunning", "ServerNotResponding", "Timeout",
                                      "QueueFull", "SyntaxError"};
  if (int(Error) >= 0 && int(Error) < 5)
    DoLog(QStringLiteral("ERROR: ") + QLatin1String(texts[int(Error)]));
}

void TSuiteCommunicator::MasterFound() {
  DoLog(QStringLiteral("another process runs ") + AppID);
  if (OnMasterFound) {
    OnMasterFound();
    return;
  }
  // Posted, so the server's callback returns before the application leaves its event loop.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void TSuiteCommunicator::DoNotify(TCSP_Notify, const QString&) {}

bool TSuiteCommunicator::Start() {
  // Start may run again: the list is cleared before the clients it points at are freed.
  FSuiteList.Clear();
  FClients.clear();
  FSuiteList.Load(ConfigFile.isEmpty() ? FindSuiteConfigFile() : ConfigFile);
  // When AppID names no component, no server runs, so nothing can be received, and the loop below
  // makes a client for every component.
  if (TSuiteComponent* own = FSuiteList.GetSuiteComponent(AppID)) {
    FServer->SetGUID(own->GUID);
    FServer->OnLog = [this](const QString& Line) { ServerLog(Line); };
    FServer->OnError = [this](TCSP_Error Error) { ServerError(Error); };
    FServer->OnMasterFound = [this] { MasterFound(); };
    FServer->OnNotify = [this](TCSP_Notify Notify, const QString& GUID) { DoNotify(Notify, GUID); };
    FServer->OnServerReceivedMessage = [this](const QString& GUID, uint32_t P1, uint32_t P2,
                                              const QString& Text) {
      ServerReceivedMessage(GUID, P1, P2, Text);
    };
    FServer->Start();
  }
  for (int i = 0; i < FSuiteList.Count(); ++i) {
    TSuiteComponent* c = FSuiteList.GetSuiteComponent(i);
    if (c->Name.compare(AppID, Qt::CaseInsensitive) == 0)
      continue;
    auto client = std::make_unique<TCSP_Client>();
    // The component records the GUID the client reports after it was given an empty one.
    client->SetGUID(QString());
    client->SetServerGUID(c->GUID);
    client->ClientName = AppID;
    client->ServerFullPath = c->Exe;
    client->ShowWindowMode = c->ShowMode;
    client->OnLog = [this](const QString& Line) { ClientLog(Line); };
    client->OnError = [this](TCSP_Error Error) {
      ClientLog(QStringLiteral("ERROR: ") + CSP_ErrorText(Error));
    };
    c->ClientGUID = client->GUID();
    c->Client = client.get();
    FClients.push_back(std::move(client));
  }
  // A second Start restarts the timer.
  FExpiryTimer->start();
  return true;
}

void TSuiteCommunicator::Stop() {
  FServer->Stop();
}

bool TSuiteCommunicator::ComponentExists(const QString& Name) const {
  return FSuiteList.GetSuiteComponent(Name) != nullptr;
}

bool TSuiteCommunicator::IsRunning(const QString& Name) const {
  const TSuiteComponent* c = FSuiteList.GetSuiteComponent(Name);
  return c && IsInstanceRunning(c->GUID);
}

bool TSuiteCommunicator::StartComponent(const QString& Name, int TimeoutMs) {
  const TSuiteComponent* c = FSuiteList.GetSuiteComponent(Name);
  if (!c) {
    DoLog(QStringLiteral("WARNING: Cannot start (no component ") + Name + QLatin1Char(')'));
    return false;
  }
  if (IsInstanceRunning(c->GUID))
    return true;
  if (c->Exe.isEmpty() || !QFileInfo(c->Exe).isExecutable()) {
    DoLog(QStringLiteral("WARNING: Cannot start ") + c->Name + QStringLiteral(" (no program)"));
    return false;
  }
  qint64 pid = 0;
  DoLog(QStringLiteral("Starting ") + c->Exe);
  if (!QProcess::startDetached(c->Exe, {}, QFileInfo(c->Exe).absolutePath(), &pid))
    return false;
  // The loop processes events every 20 ms, so server callbacks and the expiry timer run during the
  // wait. It ends early when the started process exits, and the last check gives the program one
  // more chance. Example: TimeoutMs 5000, a program that exits after one second without joining
  // gives false after about one second. With pid 0 only the deadline applies.
  const QDeadlineTimer deadline(TimeoutMs);
  while (!IsInstanceRunning(c->GUID)) {
    if (deadline.hasExpired() || (pid > 0 && !nwplatform::ProcessRuns(pid)))
      return IsInstanceRunning(c->GUID);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

bool TSuiteCommunicator::SendSignal(TSuiteComponent* Component, uint32_t Signal, uint32_t Tag) {
  if (!Component) {
    DoLog(QStringLiteral("WARNING: Cannot send signal (Component not assigned)"));
    return false;
  }
  if (!Component->Client) {
    DoLog(QStringLiteral("WARNING: Cannot send signal (Component.Client not assigned)"));
    return false;
  }
  if (IsReservedProtocolCode(Signal)) {
    DoLog(QStringLiteral("WARNING: Cannot send signal (%1 is a code of the protocol)").arg(Signal));
    return false;
  }
  // The configuration names the program to start, not the path a server last reported.
  Component->Client->ServerFullPath = Component->Exe;
  // The text is our AppID, which receivers look up as the sender's component.
  return Component->Client->MessageToServer(Signal, Tag, AppID);
}

bool TSuiteCommunicator::SignalTo(int Index, uint32_t Signal, uint32_t Tag) {
  return SendSignal(FSuiteList.GetSuiteComponent(Index), Signal, Tag);
}

bool TSuiteCommunicator::SignalTo(const QString& Name, uint32_t Signal, uint32_t Tag) {
  return SendSignal(FSuiteList.GetSuiteComponent(Name), Signal, Tag);
}

TSuiteMessage* TSuiteCommunicator::CreateNewMessage(int MsgType) {
  auto msg = std::make_unique<TSuiteMessage>();
  msg->SetSenderName(AppID);
  msg->SetMessageType(MsgType);
  // A new GUID is drawn until it is unique, so no owned message is overwritten in the map.
  while (FMsgStorage.count(msg->GUIDString()))
    msg->NewGUID();
  TSuiteMessage* result = msg.get();
  // The map now owns the message; the returned pointer stays valid until its entry is erased by a
  // failed post, an acknowledgement, expiry or destruction.
  FMsgStorage[msg->GUIDString()].Msg = std::move(msg);
  return result;
}

bool TSuiteCommunicator::SendMessage(TSuiteComponent* Component, TSuiteMessage* Msg) {
  if (!Component) {
    DoLog(QStringLiteral("WARNING: Cannot send message (Component not assigned)"));
    return false;
  }
  if (!Component->Client) {
    DoLog(QStringLiteral("WARNING: Cannot send message (Component.Client not assigned)"));
    return false;
  }
  if (!Msg) {
    DoLog(QStringLiteral("WARNING: Cannot send message (Message not assigned)"));
    return false;
  }
  Msg->SetSenderName(AppID);
  const QString xml = Msg->XML();
  if (xml.isEmpty())
    return false;
  const QString guid = Msg->GUIDString();
  auto stored = FMsgStorage.find(guid);
  // Only the very object stored under its GUID is sent; a copy or a message made elsewhere is
  // refused.
  if (stored == FMsgStorage.end() || stored->second.Msg.get() != Msg) {
    DoLog(QStringLiteral("WARNING: Cannot send message (not made by CreateNewMessage)"));
    return false;
  }
  // The clock runs from the post: a wait for the program to start is not the receiver's fault.
  Component->Client->ServerFullPath = Component->Exe;
  const bool posted = Component->Client->MessageToServer(SuiteSignal_Message, 0, xml);
  stored = FMsgStorage.find(guid); // the post may have run handlers that changed the storage
  // A handler run during the post may have acknowledged or dropped the entry; then only the post's
  // result is reported.
  if (stored == FMsgStorage.end())
    return posted;
  if (!posted) {
    // This frees the message, so the caller's pointer is dangling from here on.
    FMsgStorage.erase(stored);
    return false;
  }
  // Starts the lifetime clock. Acknowledgements and expiry touch only entries whose clock runs, so
  // unsent entries are left to both.
  stored->second.Sent.start();
  return true;
}

bool TSuiteCommunicator::MessageTo(int Index, TSuiteMessage* Msg) {
  return SendMessage(FSuiteList.GetSuiteComponent(Index), Msg);
}

bool TSuiteCommunicator::MessageTo(const QString& Name, TSuiteMessage* Msg) {
  return SendMessage(FSuiteList.GetSuiteComponent(Name), Msg);
}

void TSuiteCommunicator::DropExpired() {
  for (auto it = FMsgStorage.begin(); it != FMsgStorage.end();) {
    if (it->second.Sent.isValid() && it->second.Sent.hasExpired(MessageLifetimeMs)) {
      const QString line = QStringLiteral("message %1 was never acknowledged; dropped after %2 ms")
                               .arg(it->first)
                               .arg(MessageLifetimeMs);
      DoLog(QStringLiteral("WARNING: ") + line);
      qCInfo(lcSuite, "%s", qPrintable(line));
      it = FMsgStorage.erase(it);
    } else {
      ++it;
    }
  }
}

void TSuiteCommunicator::ReceiveMessage(const QString& Text) {
  QString guid, senderName;
  {
    TSuiteMessage msg;
    const bool parsed = msg.SetXML(Text);
    if (!parsed) {
      const QString line = QStringLiteral("a message was refused: ") + msg.ParseError();
      DoLog(QStringLiteral("ERROR: ") + line);
      qCWarning(lcSuite, "%s", qPrintable(line));
    } else if (OnMessage) {
      OnMessage(msg);
    }
    // The GUID is kept only when the sender is named, even for a message that failed to parse,
    // since the acknowledgement needs someone to go to.
    if (!msg.SenderName().isEmpty())
      guid = msg.GUIDString();
    senderName = msg.SenderName();
  }
  // The blocks are let go of before the sender hears of it, so that its own release is the
  // last and the blocks are gone as soon as it has the acknowledgement. Only a sender that runs
  // is told: a signal to one that does not would start its program.
  if (guid.isEmpty())
    return;
  TSuiteComponent* sender = FSuiteList.GetSuiteComponent(senderName);
  // An unknown sender, or one that does not run, gets no acknowledgement and keeps its copy until
  // its lifetime ends.
  if (sender && sender->Client && IsInstanceRunning(sender->GUID))
    sender->Client->MessageToServer(SuiteSignal_Acknowledge, 0, guid);
}

void TSuiteCommunicator::ServerReceivedMessage(const QString& GUID, uint32_t Param1,
                                               uint32_t Param2, const QString& Text) {
  Q_UNUSED(GUID);
  // Copied because OnSignal takes them by reference and may change them; the changed signal
  // chooses the branch below.
  uint32_t signal = Param1;
  uint32_t tag = Param2;
  if (OnSignal)
    OnSignal(Text, signal, tag);
  if (signal == SuiteSignal_Message) {
    ReceiveMessage(Text);
  } else if (signal == SuiteSignal_Acknowledge) {
    // The GUID is matched in trimmed upper case, so an entry is found only when its GUIDString key
    // has that form.
    const auto it = FMsgStorage.find(Text.trimmed().toUpper());
    if (it != FMsgStorage.end() && it->second.Sent.isValid())
      FMsgStorage.erase(it);
  }
}
