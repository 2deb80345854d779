/*
 * Tests the command-line front end as a whole. Help and version print to standard output with
 * status 0. An empty, unknown or misspelled command exits with 2 and a prefixed error. Each named
 * command answers --help with its own usage, and the built executable turns the status into its
 * exit code.
 */
#include "ToolCommands.h"
#include "ToolTestUtil.h"

#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

TEST(ToolCommands, HelpAndVersionSucceedOnStandardOutput) {
  const TToolResult help = RunTool({QStringLiteral("--help")});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.contains(QLatin1String("Usage: nodewise-tool")));
  EXPECT_TRUE(help.Err.isEmpty());

  const TToolResult version = RunTool({QStringLiteral("--version")});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.startsWith(QLatin1String("nodewise-tool ")));
}

TEST(ToolCommands, UsageErrorsExitNonZeroWithAMessage) {
  // No command at all, an unknown command and an unknown option are all usage errors, with status
  // 2.
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("frobnicate")},
                                  QStringList{QStringLiteral("--frobnicate")}}) {
    const TToolResult r = RunTool(args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.startsWith(QLatin1String("nodewise-tool: ")));
  }
}

// Each command says how it is used after its name, without doing anything.
TEST(ToolCommands, EveryCommandHasItsHelp) {
  // For each command, --help must exit with 0, leave standard error empty, and print usage that
  // starts with the command's name and mentions --help.
  for (const char* command : {"dump", "save", "render", "images", "say", "read"}) {
    SCOPED_TRACE(command);
    const TToolResult r = RunTool({QString::fromLatin1(command), QStringLiteral("--help")});
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("Usage: nodewise-tool %1").arg(command)))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QLatin1String("--help")));
  }
}

TEST(ToolCommands, ExecutableReportsItsStatus) {
  QProcess p;
  // The executable is run for real here, so the status is checked as a process exit code, not as a
  // return value.
  p.start(QStringLiteral(NW_TOOL_PATH), {QStringLiteral("--bogus")});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_FALSE(p.readAllStandardError().isEmpty());
}

} // namespace
