// The one main of every test program: a QApplication on the offscreen platform, and a private
// home, runtime folder and temporary folder for the process, so that tests never touch the
// user's files and can run in parallel.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);

  QTemporaryDir root(QDir::tempPath() + QStringLiteral("/nwtests-XXXXXX"));
  if (!root.isValid())
    return 3;
  const QByteArray base = QFile::encodeName(root.path());
  for (const char* sub : {"/home", "/runtime", "/tmp"})
    QDir().mkpath(root.path() + QLatin1String(sub));
  QFile::setPermissions(root.path() + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", base + "/home");
  qputenv("XDG_RUNTIME_DIR", base + "/runtime");
  qputenv("TMPDIR", base + "/tmp");
  qputenv("XDG_CONFIG_HOME", base + "/home/.config");
  qputenv("XDG_DATA_HOME", base + "/home/.local/share");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
