// The editor in the suite: the controller (the real suite-tool, a process of its own) wakes the
// main window and asks it to shut down; the window asks its questions as Exit does, answered here
// with mouse clicks, and a refusal goes back to the controller as the cancel signal.
#include "AppTestSupport.h"
#include "FormMaps.h"
#include "MapCanvas.h"
#include "MaxInstance.h"
#include "TMap.h"
#include "mod_CSP_Events.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

void TypeNode(TFormMaps& w, const QString& title) {
  w.GetCurrentMap()->ResetSelection();
  PaintNow(w);
  QTest::mouseClick(w.Canvas(), Qt::LeftButton, {}, QPoint(30, 30));
  QTest::keyClicks(w.Canvas(), title.left(1));
  QTest::keyClicks(w.QuickEdit(), title.mid(1));
  QTest::keyClick(w.QuickEdit(), Qt::Key_Return);
  QTest::keyClick(w.QuickEdit(), Qt::Key_Escape);
}

// The suite of the user's configuration folder: the tool (the controller) and the editor, each
// under a fresh GUID; removed when the test ends.
class TSuiteConfig {
public:
  TSuiteConfig() {
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_FALSE(home.isEmpty());
    QDir(home).mkpath(QStringLiteral("nodewise"));
    File = home + QStringLiteral("/nodewise/component.xml");
    EditorGUID = CSP_GUIDString(QUuid::createUuid());
    QFile f(File);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<suite><component><name>suite-tool</name><guid>%1</guid></component>"
                           "<component><name>nodewise</name><guid>%2</guid></component></suite>")
                .arg(CSP_GUIDString(QUuid::createUuid()), EditorGUID)
                .toUtf8());
  }
  ~TSuiteConfig() { QFile::remove(File); }
  QString File;
  QString EditorGUID;
};

// Runs suite-tool to its end while the window goes on handling events.
struct TToolRun {
  int Exit = -1;
  QString Out, Err;
};
TToolRun RunTool(const QStringList& Args) {
  QProcess tool;
  tool.start(QStringLiteral(NW_SUITE_TOOL),
             QStringList{QStringLiteral("--timeout"), QStringLiteral("60")} + Args);
  TToolRun run;
  if (!tool.waitForStarted(20000))
    return run;
  WaitFor([&] { return tool.state() == QProcess::NotRunning; }, 90000);
  if (tool.state() != QProcess::NotRunning) {
    tool.kill();
    tool.waitForFinished(10000);
    return run;
  }
  run.Exit = tool.exitCode();
  run.Out = QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
  run.Err = QString::fromUtf8(tool.readAllStandardError()).trimmed();
  return run;
}

class SuiteEditorTest : public ::testing::Test {
protected:
  TUserFixture User;
  TSuiteConfig Suite;
};

} // namespace

TEST_F(SuiteEditorTest, TheControllerWakesTheWindowAndARefusedShutdownIsCancelled) {
  TWindow w{User};
  ASSERT_TRUE(IsInstanceRunning(Suite.EditorGUID)); // the editor joined the suite

  w->showMinimized();
  ASSERT_TRUE(WaitFor([&] { return w->isMinimized(); }));
  const TToolRun wake = RunTool({QStringLiteral("wake"), QStringLiteral("nodewise")});
  EXPECT_EQ(wake.Exit, 0) << wake.Err.toStdString();
  EXPECT_EQ(wake.Out, QStringLiteral("nodewise is awake"));
  EXPECT_FALSE(w->isMinimized());
  EXPECT_TRUE(w->isVisible());

  // A picture for the editor is taken and acknowledged.
  const QString png = User.File(QStringLiteral("gatto.png"));
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(png));
  const TToolRun send = RunTool(
      {QStringLiteral("send"), QStringLiteral("nodewise"), QStringLiteral("--picture"), png});
  EXPECT_EQ(send.Exit, 0) << send.Err.toStdString();
  EXPECT_TRUE(send.Out.endsWith(QLatin1String("with 1 attachment taken by nodewise")))
      << send.Out.toStdString();

  TypeNode(*w, QStringLiteral("Idea"));
  ASSERT_FALSE(w->GetCurrentMap()->IsAtSavePoint());
  const struct {
    const char* Name;
    std::vector<const char*> Answers;
  } refusals[] = {
      {"no to the exit question", {"btnNo"}},
      {"cancel to the exit question", {"btnCancel"}},
      {"yes, then cancel the question whether to save the map", {"btnYes", "btnCancel"}},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.Name);
    TModalDriver driver;
    for (const char* a : r.Answers)
      driver.Answer(a);
    const TToolRun run = RunTool({QStringLiteral("shutdown"), QStringLiteral("nodewise")});
    EXPECT_EQ(driver.Pending(), 0);
    EXPECT_EQ(driver.Titles.value(0), TitleText(User, 27));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Err.contains(QLatin1String("cancelled the shutdown"))) << run.Err.toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->GetCurrentMap()->IsAtSavePoint());
    EXPECT_TRUE(IsInstanceRunning(Suite.EditorGUID));
  }

  // Yes, and the map is not to be saved: the window closes and the editor leaves the suite.
  TModalDriver driver;
  driver.Answer("btnYes");
  driver.Answer("btnNo");
  const TToolRun run = RunTool({QStringLiteral("shutdown"), QStringLiteral("nodewise")});
  EXPECT_EQ(driver.Pending(), 0);
  EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
  EXPECT_EQ(run.Out, QStringLiteral("nodewise has shut down"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(IsInstanceRunning(Suite.EditorGUID));
}
