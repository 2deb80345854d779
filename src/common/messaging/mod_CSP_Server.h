#pragma once

// The server side of the protocol: known to everybody by its public GUID, it keeps the list of
// connected clients, answers each connect with the full path of its program file and exchanges
// messages with each client. Lives on the main thread; every event is raised there.
//
// Only one process runs the server of a GUID (the master, holder of the GUID's instance count).
// A second process with the same GUID gets OnMasterFound from Start; it may then pass the master
// one initialisation message with MessageToMaster, after which it ends itself about one second
// after the master has taken the message (the application is asked to quit).
//
// Calling order: set GUID and the events; Initialize; Start; Stop at the end.

#include "mod_CSP_Events.h"
#include "mod_CSP_Protocol.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;
class TMaxInstance;

// A server that finds its count held looks again this many times, this far apart, before it
// takes the holder for a master (a process asking whether the server runs holds it an instant).
constexpr int ServerClaimRetries = 10;
constexpr int ServerClaimRetryMs = 20;

// One connected client.
class TCSP_ClientData {
public:
  QString GUID;         // public GUID, registry form
  QString ReceiverGUID; // its receiver GUID, registry form
  QString Name;         // first line of the connect string
  QString Version;      // second line of the connect string
  QString Description() const { return Name + QLatin1Char(' ') + Version; }
};

class TCSP_Server : public QObject {
  Q_OBJECT
public:
  explicit TCSP_Server(QObject* AOwner = nullptr);
  ~TCSP_Server() override;

  bool Initialized() const { return FInitialized; }
  bool IsMaster() const { return FIsMaster; }
  bool Running() const { return FRunning; }

  QString GUID() const { return CSP_GUIDString(FGUID); }
  void SetGUID(const QString& Value);
  QString ReceiverGUID() const { return CSP_GUIDString(FReceiverGUID); }

  TCSP_EventReceiver* EventReceiver() const { return FEventReceiver.get(); }
  TCSP_EventReceiver* AuxReceiver() const { return FAuxReceiver.get(); }
  // Set when the master has taken this process's initialisation message.
  bool AutoKill() const { return FAutoKill; }

  // Connected clients, in the order they came.
  int ClientCount() const { return static_cast<int>(FClientList.size()); }
  const TCSP_ClientData* Client(int Index) const { return FClientList.at(Index).get(); }

  TCSP_LogEvent OnLog;
  TCSP_ErrorEvent OnError;
  TCSP_NotifyEvent OnNotify;
  TCSP_MasterFoundEvent OnMasterFound;
  TCSP_InitMessageEvent OnInitMessage;
  // Application messages; GUID is the posting client's public GUID. Messages of clients that
  // never connected are delivered too.
  TCSP_MessageEvent OnServerReceivedMessage;

  void Initialize();
  // Starts listening when this process is the master; raises OnMasterFound otherwise.
  bool Start();
  // Hands waiting messages to the handlers now.
  void Idle();
  void Stop();
  TCSP_Load GetServerLoad() const;
  // Load of a connected client's ring; all zero for an unknown client.
  TCSP_Load GetClientLoad(const QString& GUID) const;
  // Null for an unknown client.
  TCSP_ClientData* GetClientData(const QString& GUID) const;
  // Run by a process that is not the master; only the first call does anything.
  void MessageToMaster(uint32_t Param1, const QString& Param2);
  // Posts to a connected client; unknown clients are ignored. CSP_Error_QueueFull when the post
  // fails.
  bool MessageToClient(const QString& GUID, uint32_t Param1, uint32_t Param2,
                       const QString& Param3);
  void ReleaseInstance();

private:
  void HandleEvent(const QUuid& GUID, uint32_t WParam, uint32_t LParam, const QString& Text);
  // 0 added, 1 known already, 2 not running.
  int AddClient(const QString& GUID, const QString& ConnectString);
  bool RemoveClient(const QString& GUID);
  int IndexOfClient(const QString& GUID) const;
  void MasterFeedback(const QUuid& GUID, uint32_t WParam, uint32_t LParam, const QString& Text);
  void AutoKillTimerTimer();
  void DoLog(const QString& Line);
  void DoError(TCSP_Error Error);

  QUuid FGUID;
  QUuid FReceiverGUID;
  bool FInitialized = false;
  bool FIsMaster = false;
  bool FRunning = false;
  bool FAutoKill = false;
  std::unique_ptr<TMaxInstance> FInstance;
  std::unique_ptr<TCSP_EventReceiver> FEventReceiver;
  std::unique_ptr<TCSP_EventReceiver> FAuxReceiver;
  std::unique_ptr<QTimer> FAutoKillTimer;
  std::vector<std::unique_ptr<TCSP_ClientData>> FClientList;
};
