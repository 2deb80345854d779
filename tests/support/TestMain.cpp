/*
 * Gives the test process its own folders under a fresh temporary root and points the environment
 * at them before any application object reads it.
 */
#include "TestMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace nwtest {

QString PrivateFoldersTemplate() {
  return QDir::tempPath() + QStringLiteral("/nwtests-XXXXXX");
}

bool EnterPrivateFolders(const QTemporaryDir& Root) {
  if (!Root.isValid())
    return false;
  // qputenv takes bytes, so the path is encoded as a local file name once and reused.
  const QByteArray base = QFile::encodeName(Root.path());
  for (const char* sub : {"/home", "/runtime", "/tmp"})
    QDir().mkpath(Root.path() + QLatin1String(sub));
  // runtime/ is cut to owner-only access, as XDG_RUNTIME_DIR is expected to be mode 0700.
  QFile::setPermissions(Root.path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", base + "/home");
  qputenv("XDG_RUNTIME_DIR", base + "/runtime");
  qputenv("TMPDIR", base + "/tmp");
  qputenv("XDG_CONFIG_HOME", base + "/home/.config");
  qputenv("XDG_DATA_HOME", base + "/home/.local/share");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return true;
}

} // namespace nwtest
