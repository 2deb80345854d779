#pragma once

// A program that a test runs as a process of its own and talks to line by line: it reads what the
// child says (standard output, one fact a line) and writes orders to its standard input. Every
// wait is bounded and keeps this thread's event loop running, so that the objects of the test
// that live on it (receivers, clients, servers) go on working meanwhile. The child is killed and
// reaped when the object goes, whatever the test did.

#include "WaitFor.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace nwtest {

class TChildProcess {
public:
  TChildProcess() = default;
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts the program with this environment (the test's own when none is given); false when it
  // does not start within 20 s. Its standard error goes to the test's.
  bool Start(const QString& Program, const QStringList& Args,
             const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment());
  // The next line that ReadLine has not returned yet, without its line break; empty after the
  // timeout or once the child has ended without saying more.
  QString ReadLine(int TimeoutMs = 20000);
  // Waits until the child has said Line (or a line starting with it, when Prefix) at any time.
  bool WaitLine(const QString& Line, bool Prefix = false, int TimeoutMs = 20000);
  // The first line said so far that is Line (or starts with it); null when none.
  QString Find(const QString& Line, bool Prefix = false);
  // Every line said so far.
  const QStringList& Lines();
  void WriteLine(const QString& Line);
  // Waits for the child to end; false on timeout.
  bool WaitForExit(int TimeoutMs = 20000);
  int ExitCode() const { return FProcess.exitCode(); }
  QProcess::ExitStatus ExitStatus() const { return FProcess.exitStatus(); }
  qint64 ProcessId() const { return FProcess.processId(); }
  // Kills the child (SIGKILL) and reaps it.
  void Kill();

private:
  void Read();
  QProcess FProcess;
  QStringList FLines;
  qsizetype FNext = 0;
};

} // namespace nwtest
