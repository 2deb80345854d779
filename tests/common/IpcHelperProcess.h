#pragma once

// Runs the helper program in one role for a test, talks to it line by line, and makes sure it is
// gone when the test ends (killed and reaped in the destructor).

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace nwtest {

class TIpcHelperProcess {
public:
  TIpcHelperProcess() = default;
  ~TIpcHelperProcess();
  TIpcHelperProcess(const TIpcHelperProcess&) = delete;
  TIpcHelperProcess& operator=(const TIpcHelperProcess&) = delete;

  // Starts "nw_ipc_helper <role> <args...>"; false when it does not start.
  bool Start(const QString& Role, const QStringList& Args);
  // The next line of its output without the line break; empty after the timeout or its end.
  QString ReadLine(int TimeoutMs = 20000);
  void WriteLine(const QString& Line);
  // Waits for the process to end; false on timeout.
  bool WaitForExit(int TimeoutMs = 20000);
  int ExitCode() const { return FProcess ? FProcess->exitCode() : -1; }
  QProcess::ExitStatus ExitStatus() const { return FProcess->exitStatus(); }
  void Kill();

private:
  std::unique_ptr<QProcess> FProcess;
};

// Percent-encoding of texts on helper command lines and output lines.
QString HelperEncode(const QString& Text);
QString HelperDecode(const QString& Text);

// Runs the event loop until Done() or the timeout; returns Done().
template <typename F> bool SpinUntil(F Done, int TimeoutMs = 20000);

} // namespace nwtest

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

template <typename F> bool nwtest::SpinUntil(F Done, int TimeoutMs) {
  QDeadlineTimer deadline(TimeoutMs);
  while (!Done()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::usleep(200);
  }
  return true;
}
