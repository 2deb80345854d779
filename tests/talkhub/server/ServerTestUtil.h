#pragma once

// Process tests of the voice server: each test runs the real talkhub program in a sandbox of its
// own (a GUID and folders of its own), driven by voice clients in helper processes. Every wait is
// bounded; whatever a test started is gone when it ends.

#include "TestSupport.h"
#include "VoiceServerSandbox.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace thtest {

// Generous bounds: the tests run on a busy two-core machine.
constexpr int StartTimeoutMs = 30000;
constexpr int EventTimeoutMs = 30000;

struct TClientEvent {
  QString Kind; // "connected", "msg", "error", "disconnected", "sendfailed"
  uint32_t Code = 0;
  uint32_t Param = 0;
  QString Text;
};

// A private server (tests/support/voice) of the talkhub program under test, unless told another.
class TServerSandbox : public nwtest::TVoiceServerSandbox {
public:
  explicit TServerSandbox(const QString& Program = QString())
      : TVoiceServerSandbox(Program.isEmpty() ? QStringLiteral(NW_TALKHUB) : Program) {}
};

class TVoiceClientProcess {
public:
  explicit TVoiceClientProcess(const TServerSandbox& Sandbox);
  ~TVoiceClientProcess();
  TVoiceClientProcess(const TVoiceClientProcess&) = delete;
  TVoiceClientProcess& operator=(const TVoiceClientProcess&) = delete;

  bool Started() const { return !GUID.isEmpty(); }
  QString GUID;

  void Connect() { Command(QStringLiteral("connect")); }
  void Send(uint32_t Code, uint32_t Param = 0, const QString& Text = QString());
  void Request(const QString& Xml) { Send(0xDEAC02, 0, Xml); }
  void Quit();
  void Crash();

  // Reads events until one matches: the events up to it are consumed, the matching one returned
  // through Out. Match sees each event once. False on timeout or when the helper ended.
  bool WaitFor(const std::function<bool(const TClientEvent&)>& Match, TClientEvent* Out = nullptr,
               int TimeoutMs = EventTimeoutMs);
  bool WaitForMessage(uint32_t Code, TClientEvent* Out = nullptr, int TimeoutMs = EventTimeoutMs);
  bool WaitForStatus(uint32_t Status, int TimeoutMs = EventTimeoutMs);
  // Waits for the reply of a request and gives its error code ("" on success).
  bool WaitForReply(QString* Error, int TimeoutMs = EventTimeoutMs);
  // Every event read so far, in order (also those consumed by WaitFor).
  std::vector<TClientEvent> Seen;
  // Events read but not consumed yet.
  std::vector<TClientEvent> Pending;
  bool WaitForExit(int TimeoutMs = EventTimeoutMs);

private:
  void Command(const QString& Line);
  bool ReadOne(int TimeoutMs);
  std::unique_ptr<QProcess> FProcess;
};

// A say request as a client builds it.
QString SayRequest(const QString& Text, const QString& Language = QStringLiteral("it-IT"),
                   const QString& Output = QString(),
                   const QString& Command = QStringLiteral("say"));
// The error code of a reply document ("" on success, a marker when it does not parse).
QString ReplyError(const QString& Reply);

} // namespace thtest
