// The editor's life as a process: start-up in order with the login, the hand-off of a second
// start to the first instance, and maps kept across an end nobody asked for (SIGKILL, SIGTERM).
// Every wait is bounded and every child is ended.

#include "AppMain.h"
#include "AppTestSupport.h"
#include "FormMaps.h"
#include "MaxInstance.h"
#include "OptionsFile.h"
#include "PlatformShm.h"
#include "ProgramFolders.h"
#include "TMap.h"
#include "TMapObj.h"
#include "TProgramContext.h"
#include "TestSupport.h"
#include "mod_SharedMemory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;

using namespace apptest;

namespace {

// A child process that is always ended, whatever the test does.
class TChild {
public:
  TChild(const QString& Program, const QStringList& Args, const QString& Home,
         const QString& WorkDir = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
    // These tests are about documents and start-up: the editor finds no voice server to start,
    // so that nothing outlives them.
    env.insert(QStringLiteral("NW_TALKHUB_PROGRAM"), Home + QStringLiteral("/no-voice-server"));
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!WorkDir.isEmpty())
      FProcess.setWorkingDirectory(WorkDir);
    FProcess.start(Program, Args);
  }
  ~TChild() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(10000);
    }
  }
  QProcess& Process() { return FProcess; }
  // The next line of standard output, waiting at most TimeoutMs.
  QString ReadLine(int TimeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!FProcess.canReadLine() && clock.elapsed() < TimeoutMs &&
           FProcess.state() != QProcess::NotRunning)
      FProcess.waitForReadyRead(100);
    return QString::fromUtf8(FProcess.readLine()).trimmed();
  }

private:
  QProcess FProcess;
};

// An instance of the editor private to this test process, which the editors it starts inherit:
// an editor the same user has open keeps its own guard, start-up block and hand-off.
const bool PrivateInstance = [] {
  qputenv("NW_INSTANCE_NAME", QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
  return true;
}();

// The first instance's guard and start-up block, held by this test process.
struct TFirstInstance {
  TFirstInstance() : Block(InstanceNames().StartupBlock, StartupBlockSize) {
    EXPECT_TRUE(PrivateInstance);
    EXPECT_TRUE(Block.Initialized());
    EXPECT_TRUE(ClaimInstance(InstanceNames().Guard, Guard));
  }
  TSharedMemory Block;
  std::unique_ptr<TMaxInstance> Guard;
};

QString Helper() {
  return QStringLiteral(NW_APP_HELPER_PATH);
}

class ProcessTest : public ::testing::Test {
protected:
  TUserFixture User;
};

} // namespace

TEST_F(ProcessTest, StartUpRunsSplashLoginAndMainWindowInOrderAndEndsInOrder) {
  TFirstInstance first;
  first.Block.StoreString(QStringLiteral("stale|params"));

  TModalDriver driver;
  driver.Expect([](QWidget* splash) {
    EXPECT_EQ(splash->objectName(), QStringLiteral("TFormSplash"));
    EXPECT_EQ(splash->size(), QSize(292, 73));
  });
  driver.Expect([](QWidget* login) {
    EXPECT_EQ(login->objectName(), QStringLiteral("TFormUserLogin"));
    auto* combo = login->findChild<QComboBox*>(QStringLiteral("ComboUtenti"));
    ASSERT_NE(combo, nullptr);
    // An empty name is refused with a message; the window stays.
    ClickButton(login, QStringLiteral("btnLogin"));
  });
  driver.Answer("btnOk");
  driver.Expect([](QWidget*) {
    QWidget* login = QApplication::activeModalWidget();
    ASSERT_EQ(login->objectName(), QStringLiteral("TFormUserLogin"));
    QTest::keyClicks(login->findChild<QComboBox*>()->lineEdit(), QStringLiteral("  Giulia "));
    QTest::keyClick(login->findChild<QComboBox*>()->lineEdit(), Qt::Key_Return);
  });

  TSessionOptions options;
  options.LocaleDb = LocaleDbPath();
  QString blockAtStart = QStringLiteral("unread");
  QStringList tabs;
  TUserFolders folders;
  QString optionsFile;
  options.OnStarted = [&](TFormMaps* w) {
    folders = w->Context().User;
    optionsFile = w->Context().OptionsFile();
    first.Block.ReadString(blockAtStart);
    for (int i = 0; i < w->findChild<QTabBar*>()->count(); ++i)
      tabs << w->findChild<QTabBar*>()->tabText(i);
    driver.Answer("btnYes"); // quit?
    w->close();
  };
  const int result = RunFirstInstance({}, first.Block, *first.Guard, options);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(driver.Titles.value(2), TitleText(User, 7));

  // The user and the user's folders under Documents, the name trimmed.
  EXPECT_EQ(folders.UserName, QStringLiteral("Giulia"));
  const QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                       QStringLiteral("/Nodewise");
  EXPECT_EQ(folders.UserDir, base + QStringLiteral("/Giulia"));
  for (const char* sub : {"", "/Registrazioni", "/Immagini", "/Impostazioni"})
    EXPECT_TRUE(QFileInfo(folders.UserDir + QLatin1String(sub)).isDir()) << sub;
  // The start-up block was emptied during creation; the default map is the one tab.
  EXPECT_TRUE(blockAtStart.isEmpty());
  EXPECT_EQ(tabs,
            QStringList{User.Context().Loc.GetString(u"Map"_s, u"40"_s) + QStringLiteral("1")});
  // The guard is free again and the preferences were written as the window went.
  EXPECT_FALSE(first.Guard->IsSemHeld());
  EXPECT_FALSE(IsInstanceRunning(InstanceNames().Guard));
  EXPECT_TRUE(QFileInfo::exists(optionsFile));
}

TEST_F(ProcessTest, CancellingTheLoginEndsWithoutAWindowOrUserFolders) {
  TFirstInstance first;
  const QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                       QStringLiteral("/Nodewise");
  const auto users = [&] { return QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
  const QStringList before = users();
  TModalDriver driver;
  driver.Expect([](QWidget*) {});
  driver.Answer("btnCancel");
  TSessionOptions options;
  options.LocaleDb = LocaleDbPath();
  bool started = false;
  options.OnStarted = [&](TFormMaps*) { started = true; };
  EXPECT_EQ(RunFirstInstance({}, first.Block, *first.Guard, options), 0);
  EXPECT_FALSE(started);
  // Only the folder of all users, which the login window lists.
  EXPECT_TRUE(QFileInfo(base).isDir());
  EXPECT_EQ(users(), before);
  EXPECT_FALSE(IsInstanceRunning(InstanceNames().Guard));
}

TEST_F(ProcessTest, WithoutADisplayThatAnswersTheEditorSaysWhatIsMissingAndEnds) {
  nwtest::TTempDir work;
  // A display number nobody serves.
  int unused = 4000 + int(QCoreApplication::applicationPid() % 1000);
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
    ++unused;
  const struct {
    const char* Name;
    QString Display; // empty: not set
    const char* Says;
  } cases[] = {
      {"no display set", QString(), "neither DISPLAY nor WAYLAND_DISPLAY"},
      {"a display that has gone", QStringLiteral(":%1").arg(unused), "nothing answers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work.Path());
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
      env.remove(QLatin1String(v));
    if (!c.Display.isEmpty())
      env.insert(QStringLiteral("DISPLAY"), c.Display);
    editor.setProcessEnvironment(env);
    editor.start(QStringLiteral(NW_NODEWISE_PATH), {});
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(editor.readAllStandardError());
    EXPECT_TRUE(said.contains(QLatin1String(c.Says))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("xvfb-run"))) << said.toStdString();
    if (!c.Display.isEmpty()) {
      EXPECT_TRUE(said.contains(c.Display)) << said.toStdString();
    }
  }
}

TEST_F(ProcessTest, OpeningAMapFromTheDesktopHandsItToTheRunningEditor) {
  // The launcher and the map type installed into a private prefix, whose program is this build's
  // editor; the desktop's own opener then picks the editor for a map file, as a double-click does.
  if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
    GTEST_FAIL() << "xdg-open is missing (scripts/setup installs xdg-utils)";
  TFirstInstance first;
  nwtest::TTempDir work;
  const QString prefix = work.File(QStringLiteral("prefix"));
  QProcess install;
  install.start(QStringLiteral("cmake"),
                {QStringLiteral("--install"), QStringLiteral(NW_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix, QStringLiteral("--component"),
                 QStringLiteral("desktop")});
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
  ASSERT_TRUE(
      QFile::link(QStringLiteral(NW_NODEWISE_PATH), prefix + QStringLiteral("/bin/nodewise")));
  const QString map = WriteMapFile(work.File(QStringLiteral("Il mio ciclo.NW")), {"Pioggia"});
  const QString childHome = work.File(QStringLiteral("home"));
  QDir().mkpath(childHome);
  QDir().mkpath(work.File(QStringLiteral("xdg")));

  TSessionOptions options;
  options.LocaleDb = LocaleDbPath();
  options.PresetUser = QStringLiteral("Tester");
  int openerExit = -1;
  QString openerSaid;
  QStringList files;
  options.OnStarted = [&](TFormMaps* w) {
    QProcess opener;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), childHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The opener acts for a desktop session only; the editor it starts hands the map over
    // before it would need the display.
    if (!env.contains(QStringLiteral("DISPLAY")) &&
        !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
      env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    env.insert(QStringLiteral("XDG_DATA_DIRS"), prefix + QStringLiteral("/share:/usr/share"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.File(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.File(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), work.File(QStringLiteral("xdg")));
    for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                          "GNOME_DESKTOP_SESSION_ID", "BROWSER"})
      env.remove(QLatin1String(v));
    opener.setProcessEnvironment(env);
    opener.start(QStringLiteral("xdg-open"), {map});
    WaitFor([&] { return opener.state() == QProcess::NotRunning; }, 30000);
    if (opener.state() != QProcess::NotRunning) {
      opener.kill();
      opener.waitForFinished(5000);
    }
    openerExit = opener.exitCode();
    openerSaid = QString::fromLocal8Bit(opener.readAllStandardError());
    WaitFor([&] { return w->OpenedMaps() == 1 && !w->GetCurrentMap()->FileName.isEmpty(); }, 10000);
    for (const auto& m : w->Maps())
      files << m->FileName;
    w->CloseWithoutAsking();
  };
  EXPECT_EQ(RunFirstInstance({}, first.Block, *first.Guard, options), 0);
  EXPECT_EQ(openerExit, 0) << openerSaid.toStdString();
  EXPECT_EQ(files, QStringList{map});
}

TEST_F(ProcessTest, ASecondStartHandsItsMapAndOptionsToTheFirstAndEnds) {
  TFirstInstance first;
  nwtest::TTempDir work;
  const QString map = WriteMapFile(work.File(QStringLiteral("handed.nw")), {"Handed"});
  const QString childHome = work.File(QStringLiteral("home"));
  QDir().mkpath(childHome);

  TSessionOptions options;
  options.LocaleDb = LocaleDbPath();
  options.PresetUser = QStringLiteral("Tester");
  QStringList imported;
  int firstExit = -1, secondExit = -1;
  QStringList tabsAfterFirst, tabsAfterSecond;
  options.OnStarted = [&](TFormMaps* w) {
    w->OnImportDocument = [&](const QString& doc, const QString& lang) { imported << doc << lang; };
    const auto tabs = [w] {
      QStringList t;
      for (int i = 0; i < w->findChild<QTabBar*>()->count(); ++i)
        t << w->findChild<QTabBar*>()->tabText(i);
      return t;
    };
    {
      // The map by a name relative to where the second start was made.
      TChild second(QStringLiteral(NW_NODEWISE_PATH),
                    {QStringLiteral("handed.nw"), QStringLiteral("/q"), QStringLiteral("notes.rtf"),
                     QStringLiteral("/EN")},
                    childHome, work.Path());
      WaitFor([&] { return second.Process().state() == QProcess::NotRunning; }, 30000);
      firstExit = second.Process().exitCode();
      tabsAfterFirst = tabs();
    }
    {
      // A second start without parameters only brings the first forward.
      TChild second(QStringLiteral(NW_NODEWISE_PATH), {}, childHome);
      WaitFor([&] { return second.Process().state() == QProcess::NotRunning; }, 30000);
      secondExit = second.Process().exitCode();
      tabsAfterSecond = tabs();
    }
    w->CloseWithoutAsking();
  };
  EXPECT_EQ(RunFirstInstance({}, first.Block, *first.Guard, options), 0);
  EXPECT_EQ(firstExit, 0);
  EXPECT_EQ(secondExit, 0);
  // The map opened in place of the untouched default map; the document path was not opened.
  EXPECT_EQ(tabsAfterFirst, QStringList{QStringLiteral("handed")});
  EXPECT_EQ(tabsAfterSecond, tabsAfterFirst);
  EXPECT_EQ(imported,
            (QStringList{work.File(QStringLiteral("notes.rtf")), QStringLiteral("en-GB")}));
  QString rest;
  first.Block.ReadString(rest);
  EXPECT_TRUE(rest.isEmpty());
}

// The editor the user has open holds the public guard and start-up block; the editors of the
// tests are a private instance of their own and never hand their files to it.
TEST_F(ProcessTest, AnEditorTheUserHasOpenIsNotTheFirstInstanceOfTheTests) {
  // Either this test or the user's own editor holds the public guard now.
  std::unique_ptr<TMaxInstance> usersEditor;
  ClaimInstance(QLatin1String(InstanceGuardName), usersEditor);
  EXPECT_TRUE(IsInstanceRunning(QLatin1String(InstanceGuardName)));
  const TInstanceNames names = InstanceNames();
  EXPECT_NE(names.Guard, QLatin1String(InstanceGuardName));
  EXPECT_NE(names.StartupBlock, QLatin1String(StartupBlockName));
  EXPECT_FALSE(HandOffServerName().contains(
      nwplatform::SanitiseName(QLatin1String(HandOffMessageText)) + QLatin1Char('.')));
  EXPECT_FALSE(IsInstanceRunning(names.Guard));
  TFirstInstance first;
  ASSERT_TRUE(first.Guard);
  EXPECT_TRUE(IsInstanceRunning(names.Guard));
}

TEST_F(ProcessTest, ASecondStartWithoutAFirstThatAnswersGivesUpInTime) {
  // The guard is held, but nobody listens: the second start must not wait for ever.
  TFirstInstance first;
  TSharedMemory block(InstanceNames().StartupBlock, StartupBlockSize);
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(HandOffToFirstInstance({QStringLiteral("/tmp/x.nw")}, block, 1500));
  EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(ProcessTest, AutosavedMapsSurviveAKillAndAreOfferedAgain) {
  nwtest::TTempDir work;
  const QString a = WriteMapFile(work.File(QStringLiteral("a.nw")), {"Alpha"});
  const QString b = WriteMapFile(work.File(QStringLiteral("b.nw")), {"Beta"});
  const QString home = work.File(QStringLiteral("home"));
  QDir().mkpath(home);
  {
    TChild editor(Helper(),
                  {QStringLiteral("autosave"), QStringLiteral("Tester"), LocaleDbPath(), a, b},
                  home);
    EXPECT_EQ(editor.ReadLine(), QStringLiteral("autosaved 2"));
    ::kill(editor.Process().processId(), SIGKILL);
    EXPECT_TRUE(editor.Process().waitForFinished(10000));
    EXPECT_EQ(editor.Process().exitStatus(), QProcess::CrashExit);
  }
  // The same user in the same Documents folder starts again.
  User.Context().User.DocumentsDir = home + QStringLiteral("/Documents");
  ASSERT_TRUE(User.Context().LogIn(QStringLiteral("Tester")));
  EXPECT_EQ(QDir(User.Context().User.UserDir)
                .entryList({QStringLiteral("AutoSave_*.ASV")}, QDir::Files)
                .size(),
            2);
  TModalDriver driver;
  driver.Answer("btnYes");
  TWindow w{User};
  EXPECT_EQ(driver.Titles, QStringList{TitleText(User, 22)});
  ASSERT_EQ(w->OpenedMaps(), 2);
  // The change made before the kill is there.
  EXPECT_EQ(NodeTitles(*w->Maps()[0]),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("unsaved work")}));
  EXPECT_EQ(NodeTitles(*w->Maps()[1]), QStringList{QStringLiteral("Beta")});
  // Recovered maps are saved under a new name: the originals are not overwritten by a Save.
  for (const auto& map : w->Maps())
    EXPECT_FALSE(map->HasOwnName);
}

TEST_F(ProcessTest, TheEndOfTheSessionAutosavesChangedMapsAndEndsInOrder) {
  nwtest::TTempDir work;
  const QString a = WriteMapFile(work.File(QStringLiteral("a.nw")), {"Alpha"});
  const QString home = work.File(QStringLiteral("home"));
  QDir().mkpath(home);
  TChild editor(Helper(), {QStringLiteral("modify"), QStringLiteral("Tester"), LocaleDbPath(), a},
                home);
  EXPECT_EQ(editor.ReadLine(), QStringLiteral("modified 1"));
  const QString userDir = home + QStringLiteral("/Documents/Nodewise/Tester");
  EXPECT_FALSE(QFileInfo::exists(userDir + QStringLiteral("/AutoSave_000.ASV")));
  ::kill(editor.Process().processId(), SIGTERM);
  ASSERT_TRUE(editor.Process().waitForFinished(20000));
  EXPECT_EQ(editor.Process().exitStatus(), QProcess::NormalExit);
  TMap saved(false);
  ASSERT_TRUE(saved.LoadFromFile(userDir + QStringLiteral("/AutoSave_000.ASV"), false));
  EXPECT_EQ(NodeTitles(saved),
            (QStringList{QStringLiteral("Alpha"), QStringLiteral("unsaved work")}));
  // The map file itself is untouched, and the preferences were written on the way out.
  TMap original(false);
  ASSERT_TRUE(original.LoadFromFile(a, false));
  EXPECT_EQ(NodeTitles(original), QStringList{QStringLiteral("Alpha")});
  EXPECT_TRUE(QFileInfo::exists(userDir + QStringLiteral("/Options/options.ini")));
}
