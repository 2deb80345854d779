/*
 * Sets up an isolated environment for the voice server: a random braced upper-case GUID, silent
 * speech and private config, state and XDG folders under a TTempDir, kept in Env for child
 * processes and, after Enter, in this process too. Server processes are found through /proc by
 * command name and by the GUID in their environment, so Shutdown can wait politely and then
 * SIGKILL whatever is left. The destructor shuts down without waiting and puts back every variable
 * Enter changed.
 */
#include "VoiceServerSandbox.h"

#include "WaitFor.h"

#include <MaxInstance.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <csignal>

namespace nwtest {

namespace {

// The sandbox's variables: the private GUID, silent speech, and the folders the server reads its
// settings from and writes its log to.
QStringList SandboxVariables() {
  return {QStringLiteral("NW_TALKHUB_GUID"), QStringLiteral("NW_SPEECH_OUTPUT"),
          QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_STATE_HOME"),
          QStringLiteral("XDG_CONFIG_DIRS")};
}

} // namespace

TVoiceServerSandbox::TVoiceServerSandbox(const QString& aProgram)
    : GUID(QUuid::createUuid().toString(QUuid::WithBraces).toUpper()), Program(aProgram) {
  for (const char* sub : {"config", "state", "xdg/nodewise", "out"})
    QDir().mkpath(Dir.File(QString::fromLatin1(sub)));
  // Every level of the log, so that a failing test can show what the server did.
  Dir.Write(QStringLiteral("xdg/nodewise/machine-settings.ini"),
            "[SOFTWARE\\Quillon\\Talkhub]\nLogLevel=5\n");
  Env = QProcessEnvironment::systemEnvironment();
  Env.insert(QStringLiteral("NW_TALKHUB_GUID"), GUID);
  Env.insert(QStringLiteral("NW_SPEECH_OUTPUT"), QStringLiteral("silent"));
  Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.File(QStringLiteral("config")));
  Env.insert(QStringLiteral("XDG_STATE_HOME"), Dir.File(QStringLiteral("state")));
  Env.insert(QStringLiteral("XDG_CONFIG_DIRS"), Dir.File(QStringLiteral("xdg")));
}

TVoiceServerSandbox::~TVoiceServerSandbox() {
  // With a polite wait of 0, a server still found is killed at once.
  Shutdown(0);
  for (const auto& [name, old] : FEntered) {
    // A null saved value means the variable was unset before Enter, so it is removed instead of
    // being set to empty.
    if (old.isNull())
      qunsetenv(name.constData());
    else
      qputenv(name.constData(), old);
  }
}

void TVoiceServerSandbox::Enter() {
  // Only the first Enter records the old values; a second one would save the sandbox's own values
  // as the originals.
  if (!FEntered.empty())
    return;
  for (const QString& name : SandboxVariables()) {
    const QByteArray key = name.toLatin1();
    // An unset variable is recorded as a null QByteArray, which the destructor reads as unset.
    FEntered.emplace_back(key, qEnvironmentVariableIsSet(key.constData()) ? qgetenv(key.constData())
                                                                          : QByteArray());
    qputenv(key.constData(), Env.value(name).toLocal8Bit());
  }
}

bool TVoiceServerSandbox::Running() const {
  return IsInstanceRunning(GUID);
}

bool TVoiceServerSandbox::WaitUntilEnded(int TimeoutMs) const {
  return WaitFor([this] { return !Running(); }, TimeoutMs);
}

std::vector<qint64> TVoiceServerSandbox::ServerPids() const {
  std::vector<qint64> pids;
  const QByteArray marker = "NW_TALKHUB_GUID=" + GUID.toUtf8();
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString& entry : entries) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok)
      continue;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // Only processes with the server's command name count; entries that vanish or cannot be read
    // are skipped.
    if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "talkhub")
      continue;
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    // /proc/PID/environ holds the starting environment as NUL-separated NAME=VALUE entries, so an
    // exact entry match ties the process to this sandbox's GUID.
    if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
      pids.push_back(pid);
  }
  return pids;
}

void TVoiceServerSandbox::KillServers() const {
  for (qint64 pid : ServerPids())
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool TVoiceServerSandbox::Shutdown(int PoliteMs, int ForcedMs) {
  // The polite phase needs both the instance check gone and no matching process left, since the
  // instance check alone does not show that the process has exited.
  if (WaitUntilEnded(PoliteMs) && ServerPids().empty())
    return true;
  KillServers();
  // After SIGKILL both conditions are waited for again, each with its own ForcedMs bound.
  return WaitUntilEnded(ForcedMs) && WaitFor([this] { return ServerPids().empty(); }, ForcedMs);
}

QString TVoiceServerSandbox::Log() const {
  return QString::fromUtf8(ReadAll(Dir.File(QStringLiteral("state/Talkhub/Talkhub.log"))));
}

void TVoiceServerSandbox::WriteUserSettings(const QByteArray& Text) const {
  // The folder is made first, since TTempDir::Write does not create missing folders.
  QDir().mkpath(Dir.File(QStringLiteral("config/Talkhub")));
  Dir.Write(QStringLiteral("config/Talkhub/Talkhub.ini"), Text);
}

} // namespace nwtest
