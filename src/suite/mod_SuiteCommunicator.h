#pragma once

// The suite communicator: one protocol server for its own application (the component named
// AppID in the suite configuration) and one protocol client per other application, through which
// the applications of the suite tell whether one runs, start it, send it signals (two numbers)
// and extended messages with attachments. Lives on the main thread; every event is raised there.
//
// Signals and messages on the wire are application messages of the protocol (WParam, LParam,
// text); every signal carries the sender's application ID as its text:
//
//   WParam          LParam  text                    meaning
//   any signal      tag     sender's ID             a signal
//   1               0       extended message XML    a message
//   2               0       the message's GUID      acknowledgement: the receiver took it
//   3               0       controller's ID         wake up (controller to application)
//   4               0       application's ID        ready (application to controller)
//   5               0       controller's ID         shut down (controller to application)
//   6               0       application's ID        cancel shutdown (application to controller)
//   7               0       controller's ID         hello (controller to application, answered 4)
//
// Codes the protocol keeps for itself (0x10000000, 0x20000000, 0x30000000, 0x40000000) are never
// sent as signals.
//
// Messages: CreateNewMessage makes a message that the communicator owns from then on; MessageTo
// sends it, and the communicator keeps it (and so its attachment blocks) until the receiver's
// acknowledgement (2 with its GUID) comes, or MessageLifetimeMs after it was sent: a receiver that
// died, or was never there, does not keep shared memory alive for ever. A receiver parses the XML
// into a message of its own (holding the blocks), raises OnMessage and frees it, and then
// acknowledges to the sender when the sender is a component of the suite that runs (so the
// sender's release is the last and the blocks go with it). A message that cannot be
// parsed (damaged XML, a bound broken, a block missing or short) fails alone: it is logged,
// never handed to OnMessage, and acknowledged all the same so the sender lets go at once.
//
// Logs: OnLog receives every line (the server's prefixed "CSP_SERVER: ", the clients'
// "CSP_CLIENT: "); refused messages are also written to the log category "nodewise.suite".

#include "mod_CSP_Protocol.h"
#include "mod_CSP_Server.h"
#include "mod_SuiteList.h"
#include "mod_SuiteMessages.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTimer;
class TCSP_Client;

Q_DECLARE_LOGGING_CATEGORY(lcSuite)

enum TSuiteSignal : uint32_t {
  SuiteSignal_Message = 1,
  SuiteSignal_Acknowledge = 2,
  SuiteSignal_WakeUp = 3,
  SuiteSignal_Ready = 4,
  SuiteSignal_Shutdown = 5,
  SuiteSignal_CancelShutdown = 6,
  SuiteSignal_Hello = 7,
};

// True for the codes the protocol keeps for itself.
bool IsReservedProtocolCode(uint32_t Code);

class TSuiteCommunicator : public QObject {
  Q_OBJECT
public:
  using TLogEvent = std::function<void(const QString& Line)>;
  using TNotifyEvent = std::function<void()>;
  using TSignalEvent = std::function<void(const QString& FromApp, uint32_t& Signal, uint32_t& Tag)>;
  using TMessageEvent = std::function<void(TSuiteMessage& Msg)>;

  explicit TSuiteCommunicator(QObject* AOwner = nullptr);
  ~TSuiteCommunicator() override;

  TSuiteList& SuiteList() { return FSuiteList; }
  TCSP_Server& Server() { return *FServer; }
  // Empty: FindSuiteConfigFile.
  QString ConfigFile;
  QString AppID;
  // How long a sent message waits for its acknowledgement before it is dropped, milliseconds.
  int MessageLifetimeMs = 60000;

  TLogEvent OnLog;
  TNotifyEvent OnShutdown;
  TSignalEvent OnSignal;
  TMessageEvent OnMessage;
  TNotifyEvent OnWakeUp;
  // Another process runs the server of this AppID. Unset: logged, and the application is asked
  // to quit (a second process of an application leaves the suite to the first).
  TNotifyEvent OnMasterFound;

  // Loads the configuration, starts the own server (when AppID is a component) and makes a
  // client for every other component.
  virtual bool Start();
  void Stop();
  bool ComponentExists(const QString& Name) const;
  // Whether the application runs (holds the instance count of its GUID).
  bool IsRunning(const QString& Name) const;
  // Starts the application's program unless it runs, and waits until it runs or TimeoutMs have
  // passed (its program ended, or has not joined the suite yet); true when it runs.
  bool StartComponent(const QString& Name, int TimeoutMs);

  // Posts a signal (starting the application's program when it does not run); false when it
  // could not be posted.
  bool SignalTo(int Index, uint32_t Signal, uint32_t Tag);
  bool SignalTo(const QString& Name, uint32_t Signal, uint32_t Tag);
  // A new message from this application that the communicator owns until acknowledged.
  TSuiteMessage* CreateNewMessage(int MsgType);
  // Sends a message made by CreateNewMessage; false when it could not be posted (it is then
  // freed at once, with its blocks).
  bool MessageTo(int Index, TSuiteMessage* Msg);
  bool MessageTo(const QString& Name, TSuiteMessage* Msg);
  // Messages kept for their acknowledgement.
  int StoredMessages() const { return int(FMsgStorage.size()); }
  bool IsStored(const QString& GUID) const { return FMsgStorage.count(GUID) != 0; }

protected:
  virtual void DoNotify(TCSP_Notify Notify, const QString& GUID);
  virtual void ServerReceivedMessage(const QString& GUID, uint32_t Param1, uint32_t Param2,
                                     const QString& Text);
  void DoLog(const QString& Line);
  bool SendSignal(TSuiteComponent* Component, uint32_t Signal, uint32_t Tag);

private:
  bool SendMessage(TSuiteComponent* Component, TSuiteMessage* Msg);
  void ServerLog(const QString& Line);
  void ClientLog(const QString& Line);
  void ServerError(TCSP_Error Error);
  void MasterFound();
  void ReceiveMessage(const QString& Text);
  void DropExpired();

  struct TStored {
    std::unique_ptr<TSuiteMessage> Msg;
    QElapsedTimer Sent; // invalid until sent
  };
  TSuiteList FSuiteList;
  std::unique_ptr<TCSP_Server> FServer;
  std::vector<std::unique_ptr<TCSP_Client>> FClients;
  std::map<QString, TStored> FMsgStorage; // by the message's GUID string
  QTimer* FExpiryTimer = nullptr;
};
