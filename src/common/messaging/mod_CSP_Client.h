#pragma once

// The client side of the protocol: connects to a server known by its public GUID, starts the
// server program when it is not running, and exchanges messages (two 32-bit parameters and a text)
// with it. Lives on the main thread; every event is raised there.
//
// Calling order: set ServerGUID, ClientName, ClientVersion, ServerFullPath, TimeOut and the
// events, optionally GUID; then Connect (or directly MessageToServer, which connects first);
// Disconnect at the end.
//
// Only the first process that uses a client GUID is initialized (it holds the instance count of
// that GUID); a second one never connects.
//
// Connect when the server is not running posts the connect message into the server's ring (it
// waits there), starts the server program and keeps the event loop running until the server has
// taken the message. Every TimeOut milliseconds the client looks whether the server process holds
// its instance count; when it does not, the wait ends with CSP_Error_Timeout, unless the program
// it started still runs and has had less than ServerStartLimit milliseconds to claim its count (a
// program starts slowly on a busy machine). A server process that lives but never takes the
// message keeps the client waiting. With WaitForServer false nothing waits: the same checks run
// from the event loop and end the start with OnConnected or OnError.
//
// Server lost: a connect that finds the server gone while the client counted itself connected
// raises OnDisconnected first. Its handler may connect again (the server program is then started
// by that call only, and the outer call returns what it returned) or free the client (the outer
// call then returns false without touching it).

#include "mod_CSP_Events.h"
#include "mod_CSP_Protocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

class QTimer;
class TMaxInstance;

class TCSP_Client : public QObject {
  Q_OBJECT
public:
  explicit TCSP_Client(QObject* AOwner = nullptr);
  ~TCSP_Client() override;

  bool Initialized() const { return FInitialized; }
  bool IsMaster() const { return FIsMaster; }
  bool Connected() const { return FConnected; }
  // A connect that started the server program waits for the server to take its message.
  bool TryingToConnect() const { return FTryingToConnect; }

  // The client's public GUID in registry form; setting "" (or anything that is not a GUID) makes a
  // fresh random one.
  QString GUID() const { return CSP_GUIDString(FGUID); }
  void SetGUID(const QString& Value);
  QString ReceiverGUID() const { return CSP_GUIDString(FReceiverGUID); }
  QString ServerGUID() const { return CSP_GUIDString(FServerGUID); }
  void SetServerGUID(const QString& Value);
  QString ServerReceiverGUID() const { return CSP_GUIDString(FServerReceiverGUID); }

  QString ClientName;
  QString ClientVersion;
  // Program started when the server is not running; replaced by the path the server reports when
  // it accepts the connect.
  QString ServerFullPath;
  // Interval of the check whether a server being started still lives, milliseconds.
  uint32_t TimeOut = 1000;
  // How long a program this client started may run without claiming the server's count before
  // the connect fails, milliseconds.
  uint32_t ServerStartLimit = 30000;
  // Whether a connect that starts the server program keeps the event loop running until the
  // server has taken its message (true), or returns once the message is posted and the program
  // started (false): the acknowledgement (OnConnected) or the failure (OnError) then arrives from
  // the event loop, and messages sent meanwhile wait in the ring behind the connect message. A
  // window leaves it false, so that it never runs a nested event loop.
  bool WaitForServer = true;
  // Show command for the server program (6: minimized). Kept for callers; a program started here
  // gets no show command, its own window decides how it appears.
  int ShowWindowMode = 6;

  TCSP_EventReceiver* EventReceiver() const { return FEventReceiver.get(); }
  // The sender to the server's ring, owned by the receiver's sender list; null before Initialize.
  TCSP_EventSender* EventSender() const { return FEventSender; }

  TCSP_LogEvent OnLog;
  TCSP_ErrorEvent OnError;
  TCSP_ConnectEvent OnConnected;
  TCSP_DisconnectEvent OnDisconnected;
  // Messages of the server: GUID is the server's public GUID.
  TCSP_MessageEvent OnReceivedMessage;
  // Acknowledgements of this client's own application messages: GUID is the client's public GUID.
  TCSP_MessageEvent OnFeedbackMessage;

  // Takes the client GUID's instance count and, when this process is its holder, starts
  // listening on the receiver GUID.
  void Initialize();
  // Sends the connect string, starting the server program first when it is not running. True
  // when the connect message was posted.
  bool Connect();
  // Hands waiting messages to the handlers now.
  void Idle();
  // False when the disconnect message could not be posted (the server's ring is full or absent).
  bool Disconnect();
  // Connects again, then posts the message; CSP_Error_QueueFull when the post fails.
  bool MessageToServer(uint32_t Param1, uint32_t Param2, const QString& Param3);

private:
  // Runs DoTryConnect and keeps its result for a connect that its OnDisconnected handler made.
  bool TryConnect();
  bool DoTryConnect();
  QString BuildConnectString() const;
  void StartTimeoutTimer();
  void StopTimeoutTimer();
  void TimeoutTimerTimer();
  void LaunchServer();
  void HandleEvent(const QUuid& GUID, uint32_t WParam, uint32_t LParam, const QString& Text);
  void HandleFeedback(const QUuid& GUID, uint32_t WParam, uint32_t LParam, const QString& Text);
  void DoLog(const QString& Line);
  void DoError(TCSP_Error Error);
  void ReleaseInstance();

  QUuid FGUID;
  QUuid FReceiverGUID;
  QUuid FServerGUID;
  QUuid FServerReceiverGUID;
  bool FInitialized = false;
  bool FIsMaster = false;
  bool FConnected = false;
  bool FTryingToConnect = false;
  std::unique_ptr<TMaxInstance> FInstance;
  std::unique_ptr<TCSP_EventReceiver> FEventReceiver;
  TCSP_EventSender* FEventSender = nullptr;
  std::unique_ptr<QTimer> FTimeoutTimer;
  // The program LaunchServer started, and since when.
  qint64 FLaunchedPid = 0;
  QElapsedTimer FLaunchClock;
  // Counts the connects begun, so that a connect whose OnDisconnected handler connected again
  // can tell, and what the last one returned.
  uint64_t FConnectAttempts = 0;
  bool FLastConnectResult = false;
  // Lets the connect wait notice that a handler destroyed this client.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
