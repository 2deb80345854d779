/*
 * Drives a voice client helper process through a line protocol: commands are written to its stdin,
 * and each line it prints becomes a TClientEvent. ReadOne parses one line and appends the event to
 * both Seen and Pending. WaitFor scans Pending and reads further lines until a match, a timeout or
 * the end of the helper. The free functions build say requests and pull the error code out of
 * replies.
 */
#include "ServerTestUtil.h"

#include <mod_VoiceCommon.h>

#include <QDeadlineTimer>
#include <QUrl>

namespace thtest {

TVoiceClientProcess::TVoiceClientProcess(const TServerSandbox& Sandbox) {
  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessEnvironment(Sandbox.Env);
  FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess->start(QStringLiteral(NW_VOICE_CLIENT), {Sandbox.GUID, Sandbox.Program});
  // If the helper cannot start, GUID stays empty and Started() reports false.
  if (!FProcess->waitForStarted(StartTimeoutMs))
    return;
  TClientEvent first;
  // The helper's first expected line is "guid <id>"; without it within StartTimeoutMs, GUID also
  // stays empty.
  if (WaitFor([](const TClientEvent& e) { return e.Kind == QLatin1String("guid"); }, &first,
              StartTimeoutMs))
    GUID = first.Text;
}

TVoiceClientProcess::~TVoiceClientProcess() {
  if (FProcess->state() != QProcess::NotRunning) {
    FProcess->kill();
    FProcess->waitForFinished(10000);
  }
}

void TVoiceClientProcess::Command(const QString& Line) {
  FProcess->write(Line.toUtf8() + '\n');
  // Waits up to 10 s so the line has left this process before the caller waits for an answer.
  FProcess->waitForBytesWritten(10000);
}

// Writes one line: code in hex, param in decimal, and percent-encoded text so that spaces and line
// breaks cannot split the fields. For example, (0xDEAC02, 0, "a b") gives "send deac02 0 a%20b".
void TVoiceClientProcess::Send(uint32_t Code, uint32_t Param, const QString& Text) {
  Command(QStringLiteral("send %1 %2 %3")
              .arg(QString::number(Code, 16))
              .arg(Param)
              .arg(QString::fromLatin1(QUrl::toPercentEncoding(Text))));
}

void TVoiceClientProcess::Quit() {
  Command(QStringLiteral("quit"));
}

void TVoiceClientProcess::Crash() {
  Command(QStringLiteral("crash"));
  // Waits for the end so that the caller knows the helper is gone.
  FProcess->waitForFinished(10000);
}

bool TVoiceClientProcess::ReadOne(int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  // Polls in 20 ms slices; it stops at the deadline or when the helper has ended. A line already
  // buffered from an ended helper is still read below.
  while (!FProcess->canReadLine()) {
    if (deadline.hasExpired() || FProcess->state() == QProcess::NotRunning)
      break;
    FProcess->waitForReadyRead(20);
  }
  if (!FProcess->canReadLine())
    return false;
  const QStringList parts =
      QString::fromUtf8(FProcess->readLine()).trimmed().split(QLatin1Char(' '));
  TClientEvent e;
  // Missing fields become empty or 0 through value(). Kinds other than msg and error carry their
  // second field as text, such as the GUID of "guid".
  e.Kind = parts.value(0);
  if (e.Kind == QLatin1String("msg")) {
    e.Code = parts.value(1).toUInt(nullptr, 16);
    e.Param = parts.value(2).toUInt();
    e.Text = QUrl::fromPercentEncoding(parts.value(3).toUtf8());
  } else if (e.Kind == QLatin1String("error")) {
    e.Param = parts.value(1).toUInt();
  } else {
    e.Text = parts.value(1);
  }
  Seen.push_back(e);
  Pending.push_back(e);
  return true;
}

bool TVoiceClientProcess::WaitFor(const std::function<bool(const TClientEvent&)>& Match,
                                  TClientEvent* Out, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  // Each event is shown to Match once, so that Match may collect what it sees.
  size_t scanned = 0;
  for (;;) {
    // scanned starts at 0 on each call, so events left in Pending by earlier calls are shown
    // first.
    for (; scanned < Pending.size(); ++scanned) {
      if (Match(Pending[scanned])) {
        if (Out)
          *Out = Pending[scanned];
        // Drops the match and every event before it; later events stay in Pending. On a timeout
        // nothing is dropped.
        Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(scanned) + 1);
        return true;
      }
    }
    if (deadline.hasExpired())
      return false;
    // The read bound is kept at least 1 ms. A failed read ends the wait only if the helper has
    // ended with no line left; otherwise the loop checks the deadline again.
    if (!ReadOne(static_cast<int>(qMax<qint64>(1, deadline.remainingTime()))) &&
        FProcess->state() == QProcess::NotRunning && !FProcess->canReadLine())
      return false;
  }
}

bool TVoiceClientProcess::WaitForMessage(uint32_t Code, TClientEvent* Out, int TimeoutMs) {
  return WaitFor(
      [Code](const TClientEvent& e) { return e.Kind == QLatin1String("msg") && e.Code == Code; },
      Out, TimeoutMs);
}

bool TVoiceClientProcess::WaitForStatus(uint32_t Status, int TimeoutMs) {
  return WaitFor(
      [Status](const TClientEvent& e) {
        return e.Kind == QLatin1String("msg") && e.Code == VC_Msg_Status && e.Param == Status;
      },
      nullptr, TimeoutMs);
}

bool TVoiceClientProcess::WaitForReply(QString* Error, int TimeoutMs) {
  TClientEvent e;
  if (!WaitForMessage(VC_Msg_Request, &e, TimeoutMs))
    return false;
  *Error = ReplyError(e.Text);
  return true;
}

bool TVoiceClientProcess::WaitForExit(int TimeoutMs) {
  return FProcess->waitForFinished(TimeoutMs);
}

QString SayRequest(const QString& Text, const QString& Language, const QString& Output,
                   const QString& Command) {
  // Fixed values 50, 50 and 75 for the numeric arguments and no voice.
  return BuildRequestXML(Command, Output, false, 50, 50, 75, Language, QString(), Text);
}

QString ReplyError(const QString& Reply) {
  const TXMLDocumentPtr doc = LoadXMLFromString(Reply);
  // The marker is never empty, so a test expecting success fails on a reply that does not parse.
  if (!doc)
    return QStringLiteral("<unparsable reply>");
  return GetChildText(doc->child("Talkhub").child("error"), "code", xtkText);
}

} // namespace thtest
