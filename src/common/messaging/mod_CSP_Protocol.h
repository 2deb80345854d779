#pragma once

// The client-server layer over the event queues: reserved message codes, errors, notifications,
// the event types of TCSP_Client and TCSP_Server, and the GUID pairing of a party.
//
// Every party has a public GUID and the GUID of its event receiver, which is the public GUID with
// its first 32-bit group increased by one (wrapping at 2^32). The ring of a party is named by the
// receiver GUID in registry form ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case).

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>

class TMaxInstance;

// Message codes in WParam that this layer keeps for itself; application codes must differ.
constexpr uint32_t CSP_Msg_Connect = 0x10000000;     // client to server, text = connect string
constexpr uint32_t CSP_Msg_Disconnect = 0x20000000;  // client to server, no text
constexpr uint32_t CSP_Msg_Connected = 0x30000000;   // server to client, text = server program path
constexpr uint32_t CSP_Msg_InitMessage = 0x40000000; // second server process to the master

enum TCSP_Error {
  CSP_Error_ServerNotRunning,
  CSP_Error_ServerNotResponding,
  CSP_Error_Timeout,
  CSP_Error_QueueFull,
  CSP_Error_SyntaxError
};

enum TCSP_Notify { CSP_Notify_ClientConnected, CSP_Notify_ClientDisconnected };

using TCSP_LogEvent = std::function<void(const QString& Line)>;
using TCSP_ErrorEvent = std::function<void(TCSP_Error Error)>;
using TCSP_MessageEvent = std::function<void(const QString& GUID, uint32_t Param1, uint32_t Param2,
                                             const QString& Param3)>;
using TCSP_ConnectEvent = std::function<void()>;
using TCSP_DisconnectEvent = std::function<void()>;
using TCSP_MasterFoundEvent = std::function<void()>;
using TCSP_InitMessageEvent = std::function<void(uint32_t Param1, const QString& Param2)>;
using TCSP_NotifyEvent = std::function<void(TCSP_Notify Notify, const QString& GUID)>;

// The log line of an error; empty for CSP_Error_SyntaxError, which has none.
QString CSP_ErrorText(TCSP_Error Error);

// The receiver GUID of a party from its public GUID, and back.
QUuid CSP_ReceiverGUIDOf(const QUuid& PublicGUID);
QUuid CSP_PublicGUIDOf(const QUuid& ReceiverGUID);

// The connect string: name and version as two lines, each ended by CR LF.
QString CSP_BuildConnectString(const QString& Name, const QString& Version);

// Name and version from a connect string; missing lines give empty strings.
void CSP_ParseConnectString(const QString& Text, QString& Name, QString& Version);

// Lets go of a party's instance guard: the master frees its count, then the guard goes. Both
// flags end false.
void CSP_ReleaseInstance(std::unique_ptr<TMaxInstance>& Instance, bool& IsMaster,
                         bool& Initialized);
