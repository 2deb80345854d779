// talkhub-tool: its commands run in-process, and the program itself for exit statuses and streams.
#include "TalkhubTool.h"
#include "SpeechLib.h"
#include "SpeechTestUtil.h"
#include "TestSupport.h"
#include "WrapFlite.h"
#include "mod_VoiceCommon.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace sptest;

// Failures show texts as text.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

namespace {

// What one in-process run gives back: the exit status and everything written to each of the two
// streams.
struct TToolResult {
  int Status;
  QString Out;
  QString Err;
};

// Runs the tool on in-memory strings instead of the real stdout and stderr, so tests can check
// output without starting a process. The streams are flushed before the strings are copied because
// QTextStream buffers, and without the flush Out and Err could still be empty.
TToolResult RunTool(const QStringList& Args) {
  QString out, err;
  QTextStream os(&out), es(&err);
  const int status = thtool::Run(Args, os, es);
  os.flush();
  es.flush();
  return {status, out, err};
}

// Status 2 marks misuse of the command line. Every row also requires an empty standard output, so
// usage errors go only to the error stream. Messages are matched as substrings, so wording around
// them may change.
TEST(TalkhubTool, UsageErrors) {
  const struct {
    const char* Name;
    QStringList Args;
    const char* Message;
  } rows[] = {
      {"NoCommand", {}, "no command given"},
      {"UnknownCommand", {"sing"}, "unknown command 'sing'"},
      {"NoText", {"speak"}, "usage: talkhub-tool speak"},
      {"TwoTexts", {"speak", "a", "b"}, "usage: talkhub-tool speak"},
      {"SpeedOutOfRange", {"speak", "Ciao", "--speed", "101"}, "--speed wants a whole number"},
      {"PitchNotANumber", {"speak", "Ciao", "--pitch", "high"}, "--pitch wants a whole number"},
      {"MissingValue", {"speak", "Ciao", "--lang"}, "--lang needs a value"},
      {"UnknownOption", {"speak", "Ciao", "--loud"}, "unknown option '--loud'"},
      {"VoicesOption", {"voices", "--all"}, "unknown option '--all'"},
      {"VoicesArgument", {"voices", "all"}, "unknown argument 'all'"},
      {"ServerWithoutCommand", {"--server"}, "--server wants a command"},
      {"UnknownToolOption", {"--loud"}, "unknown option '--loud'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TToolResult r = RunTool(row.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_TRUE(r.Err.contains(QLatin1String(row.Message))) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty());
  }
}

// Unlike the usage errors above, help and version exit with 0 and write to standard output.
TEST(TalkhubTool, HelpAndVersion) {
  const TToolResult help = RunTool({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_TRUE(help.Out.contains("speak TEXT"));
  EXPECT_TRUE(help.Out.contains("voices"));
  const TToolResult version = RunTool({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_TRUE(version.Out.startsWith("talkhub-tool "));
}

// Each command, in process or through the server, says how it is used without doing anything
// (no synthesiser is started and no server either).
TEST(TalkhubTool, EveryCommandHasItsHelp) {
  const struct {
    QStringList Args;
    const char* Usage;
  } rows[] = {
      {{"voices", "--help"}, "Usage: talkhub-tool voices"},
      {{"speak", "-h"}, "Usage: talkhub-tool speak TEXT"},
      {{"--server", "voices", "--help"}, "Usage: talkhub-tool --server voices"},
      {{"--server", "speak", "--help"}, "Usage: talkhub-tool --server speak TEXT"},
  };
  // Rows have no name, so the trace shows each row's joined arguments.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Args.join(' ').toStdString());
    const TToolResult r = RunTool(row.Args);
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Err.isEmpty()) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.startsWith(QLatin1String(row.Usage))) << r.Out.toStdString();
  }
}

TEST(TalkhubTool, ListsVoices) {
  const TToolResult r = RunTool({"voices"});
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  // Empty parts are skipped so a trailing newline adds no line. The first line is the header,
  // hence the bound of one more than the number of voice tokens.
  const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
  EXPECT_TRUE(lines.first().startsWith("NAME"));
  // Every espeak-ng voice, and the second family's where their packages are installed, each
  // with its engine.
  EXPECT_GE(lines.size(), 1 + static_cast<int>(SpVoiceTokens().size()));
  // Columns are separated by one or more spaces, and the last column is 32 hexadecimal digits.
  EXPECT_TRUE(r.Out.contains(
      QRegularExpression("eSpeak NG Italian Female +Female +it-IT +SAPI5 +[0-9A-F]{32}")));
  // The Flite row is checked only when that engine reports itself available; its third column may
  // be empty, which is why the pattern allows "\S* *".
  if (TEngineFlite(QString()).Available()) {
    EXPECT_TRUE(r.Out.contains(
        QRegularExpression("Flite US English slt Female +Female +\\S* *FLITE +[0-9A-F]{32}")));
  }

  const TToolResult xml = RunTool({"voices", "--xml"});
  ASSERT_EQ(xml.Status, 0);
  const TXMLDocumentPtr doc = LoadXMLFromString(xml.Out);
  ASSERT_TRUE(doc);
  // The XML listing must hold exactly one voice element per voice token, which is stricter than
  // the lower bound on the text listing.
  EXPECT_EQ(SelectNodes(*doc, "/Talkhub/data/voices/voice").size(), SpVoiceTokens().size());
}

TEST(TalkhubTool, SpeaksIntoAWaveFileWithPositions) {
  // The test stops here unless SilentOutput is set.
  ASSERT_TRUE(SilentOutput);
  nwtest::TTempDir dir;
  const QString wav = dir.File("out.wav");
  const TToolResult r = RunTool(
      {"speak", "Il gatto dorme sul divano.", "--lang", "it-IT", "--wav", wav, "--positions"});
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  // Positions are 1-based character offsets of each word. "Il" is at 1, "gatto" at 4 after the
  // three characters "Il ", and "divano" at 20. The final period is not reported.
  EXPECT_EQ(r.Out, "1\tIl\n4\tgatto\n10\tdorme\n16\tsul\n20\tdivano\n");
  const TWave w = ReadWave(wav);
  ASSERT_TRUE(w.Valid);
  // The wave file must hold more than 0.8 seconds of audio.
  EXPECT_GT(w.Seconds(), 0.8);
}

TEST(TalkhubTool, SpeaksOnTheDeviceWithVoiceAndValues) {
  ASSERT_TRUE(SilentOutput);
  const TToolResult r =
      RunTool({"speak", "Good morning", "--voice", "eSpeak NG English (America) Female", "--speed",
               "100", "--pitch", "80", "--volume", "10", "--positions"});
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  // "Good" starts at 1 and "morning" at 6, after the five characters "Good ".
  EXPECT_EQ(r.Out, "1\tGood\n6\tmorning\n");
}

// Status 1 marks a failure while carrying out well-formed arguments, as opposed to 2 for a bad
// command line.
TEST(TalkhubTool, FailuresOnInput) {
  nwtest::TTempDir dir;
  const struct {
    const char* Name;
    QStringList Args;
    const char* Message;
  } rows[] = {
      {"UnknownLanguage", {"speak", "Ciao", "--lang", "xx-YY"}, "no voice speaks 'xx-YY'"},
      {"UnknownVoice", {"speak", "Ciao", "--voice", "Nobody"}, "no voice is named 'Nobody'"},
      {"UnwritableFile",
       {"speak", "Ciao", "--wav", dir.File("missing/x.wav")},
       "cannot be written"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TToolResult r = RunTool(row.Args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Err.contains(QLatin1String(row.Message))) << r.Err.toStdString();
  }
}

// Runs the built program found at NW_TALKHUB_TOOL. The relative "hello.wav" resolves against the
// working directory, which is the temporary folder. Each run is given up to 60 seconds.
TEST(TalkhubTool, TheProgram) {
  nwtest::TTempDir dir;
  QProcess p;
  p.setWorkingDirectory(dir.Path());
  p.start(QStringLiteral(NW_TALKHUB_TOOL),
          {"speak", "Buongiorno a tutti.", "--wav", "hello.wav", "--positions"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // "Buongiorno" has ten characters, so "a" is at 12 and "tutti" at 14.
  EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "1\tBuongiorno\n12\ta\n14\ttutti\n");
  EXPECT_TRUE(ReadWave(dir.File("hello.wav")).Valid);

  // The same QProcess is reused once the first run has finished. A lone "speak" with no text must
  // exit with 2, write only to stderr, and mention usage there.
  p.start(QStringLiteral(NW_TALKHUB_TOOL), {"speak"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 2);
  EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
  EXPECT_TRUE(p.readAllStandardError().contains("usage"));
}

} // namespace
