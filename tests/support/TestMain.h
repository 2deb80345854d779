#pragma once

// The one main of every test program, made for the kind of application object its layer may
// use (QCoreApplication, QGuiApplication or QApplication): a private home, runtime folder and
// temporary folder for the process, so that tests never touch the user's files and can run in
// parallel, and QStandardPaths in test mode.

#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nwtest {

// Where the private folders of the process are made.
QString PrivateFoldersTemplate();
// Makes home/, runtime/ and tmp/ inside Root and points HOME, XDG_RUNTIME_DIR, TMPDIR and the
// XDG configuration and data folders at them; the offscreen platform unless one is chosen.
// False when Root could not be made.
bool EnterPrivateFolders(const QTemporaryDir& Root);

// Runs every test of the program inside an application object of type TApp.
template <class TApp> int RunAllTests(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  const QTemporaryDir root(PrivateFoldersTemplate());
  if (!EnterPrivateFolders(root))
    return 3;
  QStandardPaths::setTestModeEnabled(true);
  TApp app(argc, argv);
  return RUN_ALL_TESTS();
}

} // namespace nwtest
