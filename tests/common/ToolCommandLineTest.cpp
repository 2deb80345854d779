// How the command-line tools read a command's arguments: options anywhere, values that begin
// with "-", "--" before a text that begins with "-", and usage errors said the same way by every
// command.

#include <ToolCommandLine.h>

#include <QTextStream>

#include <gtest/gtest.h>

#include <optional>

namespace {

// What one parse gave. Status is empty when the command should go on and run, ToolSuccess after
// help and ToolUsageError after a bad command line; Out and Err hold what was written.
struct TParse {
  std::optional<int> Status;
  QString Out;
  QString Err;
};

TParse Parse(TToolCommand& Command, const QStringList& Args) {
  TParse r;
  // Both streams write into the strings of r.
  QTextStream out(&r.Out), err(&r.Err);
  r.Status = Command.Parse(Args, out, err);
  // Flushed so that buffered text reaches the strings before they are compared.
  out.flush();
  err.flush();
  return r;
}

// A command as a tool makes it: its usage, what it does, a valued option and a flag.
struct TSpeakCommand : TToolCommand {
  // The tool name, the usage and the description, as help and errors print them.
  TSpeakCommand()
      : TToolCommand(QStringLiteral("tool"), QStringLiteral("speak TEXT [--lang L] [--positions]"),
                     QStringLiteral("Speaks a text.")) {
    // With a value name such as "L" the option takes a value; the two-argument form below makes a
    // flag, which rejects "=value".
    AddOption(QStringLiteral("lang"), QStringLiteral("the language"), QStringLiteral("L"));
    AddOption(QStringLiteral("positions"), QStringLiteral("print positions"));
  }
};

TEST(ToolCommandLine, ArgumentsAndOptionsAreReadInAnyOrder) {
  const struct {
    const char* Name;
    QStringList Args;
    QStringList Arguments;
    QString Lang;
    bool Positions;
  } rows[] = {
      {"text only", {"Ciao"}, {"Ciao"}, "", false},
      {"option after the text", {"Ciao", "--lang", "en-GB"}, {"Ciao"}, "en-GB", false},
      {"option with an equals sign", {"--lang=en-GB", "Ciao"}, {"Ciao"}, "en-GB", false},
      {"a value that begins with a dash", {"--lang", "-x", "Ciao"}, {"Ciao"}, "-x", false},
      {"a flag between two words", {"a", "--positions", "b"}, {"a", "b"}, "", true},
      {"words after -- as they stand",
       {"--positions", "--", "--lang", "-5"},
       {"--lang", "-5"},
       "",
       true},
  };
  // Each row gets a fresh command, so no option set by one row carries over to the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TSpeakCommand c;
    const TParse r = Parse(c, row.Args);
    EXPECT_FALSE(r.Status.has_value());
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
    // Words after "--" are kept as arguments even when they look like options, and the word after
    // "--lang" is its value even when it begins with "-".
    EXPECT_EQ(c.Arguments(), row.Arguments);
    EXPECT_EQ(c.Value(QStringLiteral("lang")), row.Lang);
    EXPECT_EQ(c.IsSet(QStringLiteral("positions")), row.Positions);
  }
}

TEST(ToolCommandLine, UsageErrorsSayWhatIsWrongAndTheUsage) {
  const QString usage = QStringLiteral("tool: usage: tool speak TEXT [--lang L] [--positions]\n");
  const struct {
    const char* Name;
    QStringList Args;
    QString Problem;
  } rows[] = {
      {"value missing", {"Ciao", "--lang"}, "tool: --lang needs a value\n"},
      {"unknown option", {"Ciao", "--loud"}, "tool: unknown option '--loud'\n"},
      {"unknown short option", {"-x", "Ciao"}, "tool: unknown option '-x'\n"},
      {"a flag given a value", {"Ciao", "--positions=yes"}, "tool: --positions takes no value\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TSpeakCommand c;
    const TParse r = Parse(c, row.Args);
    // Each error gives this status and writes, on the error stream only, a line naming the problem
    // followed by the usage.
    EXPECT_EQ(r.Status, ToolUsageError);
    EXPECT_TRUE(r.Out.isEmpty());
    EXPECT_EQ(r.Err, row.Problem + usage);
  }

  // A command can call these helpers itself after parsing; both return ToolUsageError, so the
  // caller can return that as its status.
  TSpeakCommand c;
  QString err;
  QTextStream es(&err);
  EXPECT_EQ(c.UsageError(es), ToolUsageError);
  EXPECT_EQ(c.ValueError(es, QStringLiteral("--lang wants a code")), ToolUsageError);
  es.flush();
  // Between them they write the usage line, then the message after the tool name.
  EXPECT_EQ(err, usage + QStringLiteral("tool: --lang wants a code\n"));
}

TEST(ToolCommandLine, HelpGoesToTheStandardOutput) {
  // Help is asked for with "--help" or "-h" anywhere on the line, and it wins even after an
  // unknown option.
  for (const QStringList& args :
       {QStringList{"--help"}, QStringList{"Ciao", "-h"}, QStringList{"--loud", "--help"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    TSpeakCommand c;
    const TParse r = Parse(c, args);
    // Help is not an error: it gives a success status and writes to the output stream, starting
    // with the usage and holding the description and the options.
    EXPECT_EQ(r.Status, ToolSuccess);
    EXPECT_TRUE(r.Err.isEmpty());
    EXPECT_TRUE(
        r.Out.startsWith(QLatin1String("Usage: tool speak TEXT [--lang L] [--positions]\n")))
        << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains(QLatin1String("Speaks a text.")));
    EXPECT_TRUE(r.Out.contains(QLatin1String("--lang L")));
    EXPECT_TRUE(r.Out.contains(QLatin1String("--positions")));
  }
}

// Two usages of one command each name the tool; a usage too long for one line goes on under the
// command.
TEST(ToolCommandLine, UsagesOfSeveralLinesLineUp) {
  // A usage line that begins with spaces continues the one above it; any other line is a further
  // usage of the same command.
  TToolCommand c(QStringLiteral("tool"),
                 QStringLiteral("images WORDS... [--max N]\n"
                                "       [--english]\n"
                                "images --extract PATH OUT"),
                 QStringLiteral("Pictures."));
  // The continuation lines up under "images": the 13 columns of "tool: usage: " and the 5 of "tool
  // " make 18. The second usage is indented by 13, so its "tool" sits under the first one.
  EXPECT_EQ(c.UsageText(), QStringLiteral("tool: usage: tool images WORDS... [--max N]\n"
                                          "                  [--english]\n"
                                          "             tool images --extract PATH OUT\n"));
  // In help the prefix is "Usage: ", 7 columns wide, so continuations start at column 12 and
  // further usages at 7.
  EXPECT_TRUE(c.HelpText().startsWith(QStringLiteral("Usage: tool images WORDS... [--max N]\n"
                                                     "            [--english]\n"
                                                     "       tool images --extract PATH OUT\n")));
}

} // namespace
