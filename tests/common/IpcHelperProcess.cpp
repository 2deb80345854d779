/*
 * Wraps one QProcess running the helper whose path is the NW_IPC_HELPER definition, forwarding its
 * stderr to the test's own. ReadLine, WriteLine and WaitForExit use the process without a null
 * check, so Start must come first. Kill and the destructor also work on an object whose process
 * was never started.
 */
#include "IpcHelperProcess.h"

#include <QDeadlineTimer>
#include <QUrl>

namespace nwtest {

TIpcHelperProcess::~TIpcHelperProcess() {
  Kill();
}

bool TIpcHelperProcess::Start(const QString& Role, const QStringList& Args) {
  FProcess = std::make_unique<QProcess>();
  FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess->start(QStringLiteral(NW_IPC_HELPER), QStringList{Role} + Args);
  return FProcess->waitForStarted(20000);
}

QString TIpcHelperProcess::ReadLine(int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  // Waiting in 50 ms steps lets a process that has already ended stop the wait early, instead of
  // holding it until the whole deadline runs out.
  while (!FProcess->canReadLine()) {
    if (deadline.hasExpired() || FProcess->state() == QProcess::NotRunning)
      break;
    FProcess->waitForReadyRead(50);
  }
  // After the deadline or the process's end, a partial line without a line break is left unread
  // and the result is empty.
  if (!FProcess->canReadLine())
    return {};
  return QString::fromUtf8(FProcess->readLine()).trimmed();
}

void TIpcHelperProcess::WriteLine(const QString& Line) {
  FProcess->write(Line.toUtf8() + '\n');
  FProcess->waitForBytesWritten(5000);
}

bool TIpcHelperProcess::WaitForExit(int TimeoutMs) {
  return FProcess->waitForFinished(TimeoutMs);
}

void TIpcHelperProcess::Kill() {
  if (FProcess && FProcess->state() != QProcess::NotRunning) {
    FProcess->kill();
    FProcess->waitForFinished(5000);
  }
}

QString HelperEncode(const QString& Text) {
  // Percent-encoding keeps spaces and line breaks out of arguments and single-line messages.
  return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}
QString HelperDecode(const QString& Text) {
  return QUrl::fromPercentEncoding(Text.toUtf8());
}

} // namespace nwtest
