// The read-along page made by nodewise-tool with the real voice server, played in headless
// Chromium: the elements are marked in reading order and every word is lit in turn.

#include "ReadAlong.h"
#include "Chromium.h"
#include "PublishTestUtil.h"
#include "SpeechTestUtil.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

using namespace pubtest;

// Blanks and tabs split the text into The at 2, sea at 6 and flows at 10.
TEST(ReadAlongWords, SplitAndTimedOverTheVoicedPart) {
  std::vector<TReadAlongWord> words = SplitReadAlongWords(QStringLiteral("  The sea\tflows  "));
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1].Start, 6);
  EXPECT_EQ(words[1].Length, 3);
  TimeReadAlongWords(words, 1000, 2300);
  // Shares by length plus the blank: 4, 4, 6 of 14.
  EXPECT_EQ(words[0].Ms, 1000);
  // With integer division, 1300 * 4 / 14 is 371, so the second word starts at 1371 and the third
  // at 1000 + 742 = 1742.
  EXPECT_EQ(words[1].Ms, 1000 + 1300 * 4 / 14);
  EXPECT_EQ(words[2].Ms, 1000 + 1300 * 8 / 14);
}

TEST(ReadAlong, ThePagePlaysTheReadingAndLightsEveryWordInOrder) {
  // The tool publishes with this server's voice, and the page is written into the server's folder.
  sptest::TPrivateServer server;
  const QString folder = server.Dir.File(QStringLiteral("page"));
  const TRun made = RunProgram(QStringLiteral(NW_TOOL_PATH),
                               {QStringLiteral("publish"),
                                nwtest::SourceDir() + QStringLiteral("/data/samples/sample.nw"),
                                QStringLiteral("--web"), folder});
  ASSERT_EQ(made.Status, 0) << made.Err.toStdString();
  // The tool reports its progress on standard error, and 100 % means it finished.
  EXPECT_TRUE(made.Err.contains(QStringLiteral("100 %")));
  for (const char* f : {"index.html", "map.png", "speech.mp3", "timings.json"})
    EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(f)).size() > 0) << f;

  QFile timingsFile(folder + QStringLiteral("/timings.json"));
  ASSERT_TRUE(timingsFile.open(QIODevice::ReadOnly));
  const QJsonArray steps = QJsonDocument::fromJson(timingsFile.readAll())
                               .object()
                               .value(QStringLiteral("steps"))
                               .toArray();
  QStringList texts;
  int words = 0;
  // Each step is one element read; its words are summed so they can be compared later with the
  // words the page lit.
  for (const QJsonValue& s : steps) {
    texts << s.toObject().value(QStringLiteral("text")).toString();
    words += int(s.toObject().value(QStringLiteral("words")).toArray().size());
  }
  EXPECT_EQ(texts,
            (QStringList{"Water", "falls as", "Rain", "The sea", "flows in", "Rivers", "The sea"}));
  const double lastEnd = steps.last().toObject().value(QStringLiteral("end")).toDouble();
  // The last step's end is in ms; it must match the MP3's length within 0.3 s, so the timings and
  // the audio line up.
  EXPECT_NEAR(sptest::SoxDuration(folder + QStringLiteral("/speech.mp3")), lastEnd / 1000, 0.3);

  TChromium browser;
  QString error;
  ASSERT_TRUE(browser.Start(error)) << error.toStdString();
  const QString session =
      browser.Open(QUrl::fromLocalFile(folder + QStringLiteral("/index.html")).toString() +
                   QStringLiteral("?autoplay&muted"));
  ASSERT_FALSE(session.isEmpty());

  // The page's own state, read while it plays.
  const QString probe = QStringLiteral(
      "JSON.stringify({s: window.readAlong, ended: document.body.dataset.ended === '1',"
      " error: document.body.dataset.error || '',"
      " mark: getComputedStyle(document.getElementById('mark')).display,"
      " lit: Array.from(document.querySelectorAll('.w.lit')).map(e => e.textContent)})");
  // The probe yields a JSON string, which Evaluate returns by value and which is parsed here.
  std::vector<int> stepsSeen;
  bool markShown = false, ended = false;
  QJsonArray lit;
  QByteArray screenshot;
  QDeadlineTimer deadline(60000);
  // The page is polled about every 100 ms for up to 60 s, until it marks itself ended.
  while (!ended && !deadline.hasExpired()) {
    const QJsonObject state =
        QJsonDocument::fromJson(browser.Evaluate(session, probe).toString().toUtf8()).object();
    ASSERT_TRUE(state.value(QStringLiteral("error")).toString().isEmpty())
        << state.value(QStringLiteral("error")).toString().toStdString();
    const QJsonObject s = state.value(QStringLiteral("s")).toObject();
    const int step = s.value(QStringLiteral("step")).toInt(-1);
    // Repeated values are collapsed, so a step seen over many polls is recorded once.
    if (step >= 0 && (stepsSeen.empty() || stepsSeen.back() != step))
      stepsSeen.push_back(step);
    if (step >= 0 && state.value(QStringLiteral("mark")).toString() == QLatin1String("block"))
      markShown = true;
    // At most one word is lit at a time, and it belongs to the element being read.
    EXPECT_LE(state.value(QStringLiteral("lit")).toArray().size(), 1);
    // Two lists are both named lit: state.lit holds the words showing the lit class now, and s.lit
    // is the page's record of every word lit so far. Only the last poll's record is kept.
    lit = s.value(QStringLiteral("lit")).toArray();
    // The single screenshot is taken once four words have been lit, so it catches the map
    // mid-reading.
    if (screenshot.isEmpty() && lit.size() >= 4)
      screenshot = browser.Screenshot(session);
    ended = state.value(QStringLiteral("ended")).toBool();
    QThread::msleep(100);
  }
  ASSERT_TRUE(ended) << "the page did not play to its end";
  // Every element in reading order, every word lit once, in order.
  EXPECT_EQ(stepsSeen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(markShown);
  // Every word in timings.json must appear in the record exactly once, as 0, 1, 2 and so on in
  // order.
  ASSERT_EQ(lit.size(), words);
  for (int i = 0; i < lit.size(); ++i)
    EXPECT_EQ(lit[i].toInt(), i);
  // While it played the map showed the mark: its colour is on the picture.
  const QImage shot = QImage::fromData(screenshot, "PNG");
  ASSERT_FALSE(shot.isNull());
  int marked = 0;
  // Only every other pixel in each direction is sampled, so each match stands for about a 2 x 2
  // block.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2)
      marked += shot.pixel(x, y) == qRgb(0xE8, 0xA0, 0x00);
  EXPECT_GT(marked, 50);
}
