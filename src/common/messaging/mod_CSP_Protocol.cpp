/*
 * Implements the small helpers of the client-server layer: the log line of each error, the pairing
 * of public and receiver GUIDs by their first 32-bit group, building and splitting the connect
 * string, and releasing a party's instance guard.
 */
#include "mod_CSP_Protocol.h"

#include "MaxInstance.h"

#include <QRegularExpression>

QString CSP_ErrorText(TCSP_Error Error) {
  switch (Error) {
  case CSP_Error_ServerNotRunning:
    return QStringLiteral("ERROR #0: Server not running");
  case CSP_Error_ServerNotResponding:
    return QStringLiteral("ERROR #1: Server not responding");
  case CSP_Error_Timeout:
    return QStringLiteral("ERROR #2: Timeout");
  case CSP_Error_QueueFull:
    return QStringLiteral("ERROR #3: Queue is full");
  case CSP_Error_SyntaxError:
    break;
  }
  return QString();
}

QUuid CSP_ReceiverGUIDOf(const QUuid& PublicGUID) {
  QUuid result = PublicGUID;
  result.data1 = static_cast<uint>(result.data1 + 1u); // wraps FFFFFFFF to 00000000
  return result;
}

// This reverses CSP_ReceiverGUIDOf and wraps the same way: data1 00000000 becomes FFFFFFFF, so
// every pair round-trips.
QUuid CSP_PublicGUIDOf(const QUuid& ReceiverGUID) {
  QUuid result = ReceiverGUID;
  result.data1 = static_cast<uint>(result.data1 - 1u);
  return result;
}

QString CSP_BuildConnectString(const QString& Name, const QString& Version) {
  return Name + QStringLiteral("\r\n") + Version + QStringLiteral("\r\n");
}

void CSP_ParseConnectString(const QString& Text, QString& Name, QString& Version) {
  // The text has crossed a string store, whose line breaks may be CR LF, CR or LF.
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = Text.split(lineBreak);
  // A text without line breaks yields one line, so Version stays empty. A trailing CR LF yields an
  // extra empty element, which is ignored.
  Name = lines.size() > 0 ? lines.at(0) : QString();
  Version = lines.size() > 1 ? lines.at(1) : QString();
}

void CSP_ReleaseInstance(std::unique_ptr<TMaxInstance>& Instance, bool& IsMaster,
                         bool& Initialized) {
  if (Instance) {
    // Only a master calls FreeSem before the guard is destroyed.
    if (IsMaster)
      Instance->FreeSem();
    Instance.reset();
  }
  IsMaster = false;
  Initialized = false;
}
