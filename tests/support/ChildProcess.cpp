/*
 * Wraps a QProcess whose standard output is gathered into FLines as trimmed lines. FNext marks how
 * many of them ReadLine has already handed out, while Find, WaitLine and Lines search the whole
 * history whatever FNext is. Each wait goes through WaitFor, so Read is polled between passes of
 * the event loop.
 */
#include "ChildProcess.h"

namespace nwtest {

TChildProcess::~TChildProcess() {
  Kill();
}

bool TChildProcess::Start(const QString& Program, const QStringList& Args,
                          const QProcessEnvironment& Environment) {
  FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess.setProcessEnvironment(Environment);
  FProcess.start(Program, Args);
  // Standard error is forwarded rather than merged, so only standard output lands in FLines.
  return FProcess.waitForStarted(20000);
}

void TChildProcess::Read() {
  while (FProcess.canReadLine())
    FLines << QString::fromUtf8(FProcess.readLine()).trimmed();
}

QString TChildProcess::ReadLine(int TimeoutMs) {
  WaitFor(
      [&] {
        Read();
        // The wait also ends once the child has stopped, so a dead child gives an empty string at
        // once instead of after the full timeout.
        return FNext < FLines.size() || FProcess.state() == QProcess::NotRunning;
      },
      TimeoutMs);
  // One more Read after the wait picks up lines that came in after the last check.
  Read();
  return FNext < FLines.size() ? FLines.at(FNext++) : QString();
}

bool TChildProcess::WaitLine(const QString& Line, bool Prefix, int TimeoutMs) {
  return WaitFor([&] { return !Find(Line, Prefix).isNull(); }, TimeoutMs);
}

QString TChildProcess::Find(const QString& Line, bool Prefix) {
  Read();
  for (const QString& l : FLines)
    if (Prefix ? l.startsWith(Line) : l == Line)
      return l;
  return QString();
}

const QStringList& TChildProcess::Lines() {
  Read();
  return FLines;
}

void TChildProcess::WriteLine(const QString& Line) {
  FProcess.write(Line.toUtf8() + '\n');
  FProcess.waitForBytesWritten(5000);
}

bool TChildProcess::WaitForExit(int TimeoutMs) {
  return WaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, TimeoutMs);
}

void TChildProcess::Kill() {
  if (FProcess.state() != QProcess::NotRunning) {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
}

} // namespace nwtest
