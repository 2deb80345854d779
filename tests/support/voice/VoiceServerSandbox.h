#pragma once

// A private voice server for one test: the real talkhub program, on a GUID of the test's own and
// with folders of its own (configuration, state with the log at every level, a place for sound
// files), speaking silently. Whoever starts it (a voice client in this process, a client or tool
// in a process of the test) passes the sandbox's environment on, which is how the program finds
// its GUID and folders; the user's own voice server and editor are never touched.
//
// Nothing is left running: when the sandbox goes, servers of its GUID are killed, and the wait
// for their end is bounded (a test that wants to see a server end by itself asks with Shutdown
// first). Servers are found by their environment (/proc/PID/environ holds the GUID), so a
// server started by a client that has crashed is found too.

#include "TestSupport.h"
#include "WaitFor.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <utility>
#include <vector>

namespace nwtest {

class TVoiceServerSandbox {
public:
  // Program: the server program its clients start (a test's NW_TALKHUB).
  explicit TVoiceServerSandbox(const QString& Program);
  ~TVoiceServerSandbox();
  TVoiceServerSandbox(const TVoiceServerSandbox&) = delete;
  TVoiceServerSandbox& operator=(const TVoiceServerSandbox&) = delete;

  const QString GUID;
  // What clients of the sandbox start; a test may point them at a copy of the program.
  QString Program;
  TTempDir Dir;
  // The environment of a process that is to be a client of this server: the test's own with the
  // sandbox's variables.
  QProcessEnvironment Env;

  // Makes this process a client of the sandbox: its variables go into this process's
  // environment, so that a voice client made here (and every process started from here) asks for
  // the private server and starts it with the sandbox's folders. The old values come back when
  // the sandbox goes.
  void Enter();

  // Whether a server holds the GUID.
  bool Running() const;
  // Waits until no server holds the GUID; false on timeout.
  bool WaitUntilEnded(int TimeoutMs = DefaultWaitMs) const;
  // Process ids of the talkhub programs started with this GUID.
  std::vector<qint64> ServerPids() const;
  void KillServers() const;
  // Gives the servers PoliteMs to end by themselves, then kills them and waits up to ForcedMs.
  // True when none runs any more.
  bool Shutdown(int PoliteMs = 5000, int ForcedMs = 10000);

  // The server's log (every level is on).
  QString Log() const;
  // Writes the user's settings file of the server (withdrawn languages and the like).
  void WriteUserSettings(const QByteArray& Text) const;
  QString File(const QString& Name) const { return Dir.File(Name); }

private:
  // The variables of this process that Enter replaced, with their old values (null: unset).
  std::vector<std::pair<QByteArray, QByteArray>> FEntered;
};

} // namespace nwtest
