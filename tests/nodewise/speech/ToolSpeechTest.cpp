// nodewise-tool say and read as processes, with a private voice server that the tool starts.

#include "SpeechTestUtil.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace sptest;

namespace {

struct TRun {
  int Status = -1;
  QString Out;
  QString Err;
};

// Waits up to two minutes; on timeout the tool is killed and the result keeps Status -1 with empty
// output. A crash also gives -1, so only a normal exit yields the tool's own code.
TRun RunTool(const QStringList& Args, const QProcessEnvironment& Env) {
  QProcess p;
  p.setProcessEnvironment(Env);
  p.start(QStringLiteral(NW_TOOL_PATH), Args);
  TRun r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(10000);
    return r;
  }
  r.Status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Out = QString::fromUtf8(p.readAllStandardOutput());
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

QString SampleMap() {
  return nwtest::SourceDir() + QStringLiteral("/data/samples/sample.nw");
}

} // namespace

TEST(ToolSpeech, SayWritesAWaveFileWithAProgressBar) {
  TPrivateServer server;
  const QString wav = server.Dir.File(QStringLiteral("ciao.wav"));
  const TRun r = RunTool({QStringLiteral("say"), QStringLiteral("Ciao a tutti, buona giornata."),
                          QStringLiteral("--wav"), wav},
                         QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  // The progress bar is written to standard error, so its final 100 % shows up there.
  EXPECT_TRUE(r.Err.contains(QStringLiteral("100 %")));
  EXPECT_GT(SoxDuration(wav), 1.0);
}

TEST(ToolSpeech, SaySpeaksAloudAndEnds) {
  TPrivateServer server;
  const TRun r = RunTool({QStringLiteral("say"), QStringLiteral("Good morning."),
                          QStringLiteral("--lang"), QStringLiteral("en-GB")},
                         QProcessEnvironment::systemEnvironment());
  // Only the exit status is checked, because the speech goes to the sound device and leaves
  // nothing to inspect.
  EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
}

// The sample map read into one MP3: every element that has a title, in its reading order, with
// the pause between elements.
TEST(ToolSpeech, ReadWritesTheWholeMapIntoOneMp3) {
  TPrivateServer server;
  const QString mp3 = server.Dir.File(QStringLiteral("sample.mp3"));
  const TRun r = RunTool({QStringLiteral("read"), SampleMap(), QStringLiteral("--mp3"), mp3},
                         QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  QFile f(mp3);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const TMp3Frames frames = ReadMp3Frames(f.readAll());
  EXPECT_TRUE(frames.Consistent);
  // In ReadMp3Frames, 16000 Hz can only come from MPEG-2 with the 32000 entry halved.
  EXPECT_EQ(frames.SampleRate, 16000);
  // Nine entries: eight pauses of 500 ms and seven spoken titles.
  const double seconds = SoxDuration(mp3);
  // The lower bound is 4.0 s for eight 500 ms pauses, plus at least 0.3 s for each of the seven
  // titles, 6.1 s in all.
  EXPECT_GT(seconds, 4.0 + 7 * 0.3);
  EXPECT_LT(seconds, 20.0);

  // Read aloud, the titles are listed in the same order.
  const TRun aloud =
      RunTool({QStringLiteral("read"), SampleMap()}, QProcessEnvironment::systemEnvironment());
  ASSERT_EQ(aloud.Status, 0) << aloud.Err.toStdString();
  QStringList titles;
  // Each stdout line keeps everything after its first tab; a line without a tab adds an empty
  // title.
  for (const QString& line : aloud.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    titles << line.section(QLatin1Char('\t'), 1);
  // The expected list holds "The sea" twice, so a title is listed each time it is read.
  EXPECT_EQ(titles,
            (QStringList{"Water", "falls as", "Rain", "The sea", "flows in", "Rivers", "The sea"}));
}

// One failing tool run: its arguments, the expected exit code and a fragment that must appear in
// standard error.
struct TFailureCase {
  const char* Name;
  QStringList Args;
  QString Program; // NW_TALKHUB_PROGRAM, when set
  int Status;
  QString Message;
};

TEST(ToolSpeech, FailuresAreSaidInWords) {
  // Usage errors such as giving both output options exit with 2, and failures at run time exit
  // with 1.
  const std::vector<TFailureCase> cases = {
      {"no server program",
       {QStringLiteral("say"), QStringLiteral("Ciao")},
       QStringLiteral("/nonexistent/talkhub"),
       1,
       QStringLiteral("the voice server program /nonexistent/talkhub cannot be found")},
      {"no voice for the language",
       {QStringLiteral("say"), QStringLiteral("Ciao"), QStringLiteral("--lang"),
        QStringLiteral("xx-XX")},
       QString(),
       1,
       QStringLiteral("there is no voice for xx-XX; the voice server speaks: it-IT")},
      {"no such voice",
       {QStringLiteral("say"), QStringLiteral("Ciao"), QStringLiteral("--voice"),
        QStringLiteral("Nobody")},
       QString(),
       1,
       QStringLiteral("has no voice called 'Nobody'")},
      {"both files",
       {QStringLiteral("say"), QStringLiteral("Ciao"), QStringLiteral("--wav"),
        QStringLiteral("a.wav"), QStringLiteral("--mp3"), QStringLiteral("a.mp3")},
       QString(),
       2,
       QStringLiteral("either --wav or --mp3")},
      {"not a map",
       {QStringLiteral("read"), QStringLiteral("/nonexistent/map.nw")},
       QString(),
       1,
       QStringLiteral("no such file")},
  };
  for (const TFailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new TPrivateServer for each case, so each case runs against its own sandbox.
    TPrivateServer server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An empty Program leaves the inherited environment untouched.
    if (!c.Program.isEmpty())
      env.insert(QStringLiteral("NW_TALKHUB_PROGRAM"), c.Program);
    const TRun r = RunTool(c.Args, env);
    EXPECT_EQ(r.Status, c.Status);
    // Messages are matched as substrings, so the tool may add context around them.
    EXPECT_TRUE(r.Err.contains(c.Message)) << r.Err.toStdString();
  }
}
