// nodewise-tool karaoke as a process, with the real voice server on a private GUID.

#include "SpeechTestUtil.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Exit stays -1 and Lines stays empty when the tool did not finish in time.
struct TRun {
  int Exit = -1;
  QStringList Lines;
  QString Err;
};

// NW_TALKHUB and NW_TOOL_PATH are build-time paths; the first reaches the tool through the
// NW_TALKHUB_PROGRAM variable. The wait is bounded at 120 s. On timeout the process is killed and
// given 5 s to end, and the run comes back with Exit -1.
TRun RunTool(const QStringList& Args) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NW_TALKHUB_PROGRAM"), QStringLiteral(NW_TALKHUB));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(NW_TOOL_PATH), Args);
  TRun r;
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.Exit = p.exitCode();
  // Empty lines are dropped, so a final newline does not make an empty last entry; the summary
  // check reads Lines.last().
  r.Lines =
      QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  r.Err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

} // namespace

TEST(ToolKaraoke, TraceShowsEverySentenceAndWordInOrderInTheFilesOwnPositions) {
  sptest::TPrivateServer server;
  // CR LF line ends: positions count in the file's text all the same.
  const QString text = QStringLiteral("Il gatto dorme.\r\nLa casa è bella, l'orto no.\r\n");
  const QString file = server.Dir.Write(QStringLiteral("testo.txt"), text.toUtf8());
  const TRun r = RunTool({QStringLiteral("karaoke"), file, QStringLiteral("--lang"),
                          QStringLiteral("it-IT"), QStringLiteral("--trace")});
  ASSERT_EQ(r.Exit, 0) << r.Err.toStdString();
  static const QRegularExpression sentence(QStringLiteral("^sentence (\\d+) (\\d+)$"));
  static const QRegularExpression word(QStringLiteral("^word (\\d+) (\\d+) (\\S+) (\\d+)$"));
  QStringList sentences, words;
  int lastStart = -1;
  // Every line but the last, which is the summary. Each line is either "sentence START END" or
  // "word START END TEXT N"; the last number of a word line is not checked.
  for (const QString& line : r.Lines.mid(0, r.Lines.size() - 1)) {
    if (const auto m = sentence.match(line); m.hasMatch()) {
      sentences << text.mid(m.captured(1).toInt(), m.captured(2).toInt() - m.captured(1).toInt());
      continue;
    }
    const auto m = word.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    const int start = m.captured(1).toInt();
    // Strictly rising starts prove that the words come in reading order, with none repeated.
    EXPECT_GT(start, lastStart);
    lastStart = start;
    // The word's range in the file's own text must spell exactly the word the trace prints.
    EXPECT_EQ(text.mid(start, m.captured(2).toInt() - start), m.captured(3));
    words << m.captured(3);
  }
  EXPECT_EQ(sentences, (QStringList{QStringLiteral("Il gatto dorme."),
                                    QStringLiteral("La casa è bella, l'orto no.")}));
  EXPECT_EQ(words,
            (QStringList{QStringLiteral("Il"), QStringLiteral("gatto"), QStringLiteral("dorme"),
                         QStringLiteral("La"), QStringLiteral("casa"), QStringLiteral("è"),
                         QStringLiteral("bella"), QStringLiteral("l'orto"), QStringLiteral("no")}));
  EXPECT_EQ(r.Lines.last(), QStringLiteral("read 2 sentences, 9 words"));
}

TEST(ToolKaraoke, NothingToReadAndBadArguments) {
  sptest::TPrivateServer server;
  // Only blanks and dots, so no sentence or word is read, yet the run still succeeds.
  const QString empty = server.Dir.Write(QStringLiteral("vuoto.txt"), " ... \n\n");
  TRun r = RunTool({QStringLiteral("karaoke"), empty, QStringLiteral("--trace")});
  EXPECT_EQ(r.Exit, 0) << r.Err.toStdString();
  EXPECT_EQ(r.Lines, QStringList{QStringLiteral("read 0 sentences, 0 words")});
  // A missing file argument and a missing file are told apart by exit code 2 and exit code 1.
  r = RunTool({QStringLiteral("karaoke")});
  EXPECT_EQ(r.Exit, 2);
  r = RunTool({QStringLiteral("karaoke"), server.Dir.File(QStringLiteral("manca.txt"))});
  EXPECT_EQ(r.Exit, 1);
  EXPECT_TRUE(r.Err.contains(QStringLiteral("no such file")));
}
