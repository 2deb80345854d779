// The published RTF read back by pandoc, unrtf and AbiWord: titles in reading order, deep texts,
// links, pictures and properties; the viewer started with the file.

#include "PublishFiles.h"
#include "PublishTestUtil.h"
#include "PublishViewer.h"

#include "TMap.h"
#include "TRichEdit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace pubtest;

namespace {

class RtfFixture : public ::testing::Test {
protected:
  TRichEdit RichEdit;
  TMap Map{false, &RichEdit};
  QTemporaryDir Dir;
  TPublishOptions Options;

  void SetUp() override { BuildFixture(Map, RichEdit); }
  QString Publish(const QString& Name = QStringLiteral("map.rtf")) {
    const QString file = Dir.filePath(Name);
    QString error;
    EXPECT_TRUE(PublishRtf(Map, file, Options, error)) << error.toStdString();
    return file;
  }
  QString Pandoc(const QString& File, const char* To) {
    const TRun r =
        RunProgram(QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"),
                                              QStringLiteral("-t"), QString::fromLatin1(To), File});
    EXPECT_EQ(r.Status, 0) << r.Err.toStdString();
    return QString::fromUtf8(r.Out);
  }
};

// The values of every node of a kind in pandoc's JSON document.
int CountKind(const QJsonValue& V, const QString& Kind) {
  int n = 0;
  if (V.isObject()) {
    const QJsonObject o = V.toObject();
    if (o.value(QStringLiteral("t")).toString() == Kind)
      ++n;
    for (const QJsonValue& c : o)
      n += CountKind(c, Kind);
  } else if (V.isArray()) {
    for (const QJsonValue& c : V.toArray())
      n += CountKind(c, Kind);
  }
  return n;
}

} // namespace

TEST_F(RtfFixture, PandocReadsTheTitlesInReadingOrderWithDeepTextLinksAndProperties) {
  Options.Params.ShowParaNum = true;
  const QString text = Pandoc(Publish(), "plain");
  // Water, falls as, Rain, fills, The sea, flows into, The sea, then Sun, gives, Heat (or Sun
  // first: the order is the map's).
  QStringList expected = ReadingTitles(Map);
  ASSERT_EQ(expected.size(), 10);
  for (QString& t : expected)
    t = WithoutAstralCharacters(t);
  EXPECT_EQ(FindInOrder(text, QStringList{QStringLiteral("The water cycle")} + expected), QString())
      << text.toStdString();
  // The title's control words and braces came through as text, the characters beyond the code
  // page as themselves.
  EXPECT_TRUE(text.contains(QStringLiteral("Water {\\b1 not bold} \\par")));
  EXPECT_TRUE(text.contains(QStringLiteral("Rain \u2614 caf\u00e9")));
  // pandoc does not join the halves of a character beyond the Basic Multilingual Plane.
  EXPECT_TRUE(text.contains(QStringLiteral("The sea ")));
  // The deep text and the links follow Water once, though The sea is read twice.
  EXPECT_EQ(
      FindInOrder(text,
                  {QStringLiteral("Water {"), QStringLiteral("Water covers most"),
                   QStringLiteral("It is {never} lost: \\it goes round."), QStringLiteral("Links"),
                   QStringLiteral("[web] Water cycle (https://example.org/water)"),
                   QStringLiteral("[map] Clouds (clouds.nw)"), QStringLiteral("falls as")}),
      QString());
  EXPECT_EQ(text.count(QStringLiteral("Water covers most")), 1);
  EXPECT_EQ(text.count(QStringLiteral("The sea ")), 2);
  // Numbers: the first start 1., its children 1.1., 1.1.1. and, read again, 1.2.
  EXPECT_TRUE(text.contains(QStringLiteral("1. Water")) ||
              text.contains(QStringLiteral("2. Water")));
  EXPECT_TRUE(text.contains(QStringLiteral(".1. Rain")));
  EXPECT_TRUE(text.contains(QStringLiteral(".1.1. The sea")));
  EXPECT_TRUE(text.contains(QStringLiteral(".2. The sea")));
  EXPECT_EQ(
      FindInOrder(text, {QStringLiteral("Map properties"), QStringLiteral("Name : The water cycle"),
                         QStringLiteral("Author : Ada"), QStringLiteral("Comments :"),
                         QStringLiteral("For the third class.")}),
      QString());

  // Pictures: the map, one per node paragraph (6: The sea is read twice) and one per relation (4).
  const QJsonDocument json =
      QJsonDocument::fromJson(Pandoc(Dir.filePath(QStringLiteral("map.rtf")), "json").toUtf8());
  ASSERT_TRUE(json.isObject());
  EXPECT_EQ(CountKind(json.object().value(QStringLiteral("blocks")), QStringLiteral("Image")), 11);
}

TEST_F(RtfFixture, UnrtfReadsTheSameTextAndPictures) {
  const QString file = Publish();
  QTemporaryDir work; // unrtf writes the pictures into its working folder
  const TRun text =
      RunProgram(QStringLiteral("unrtf"), {QStringLiteral("--text"), file}, work.path());
  ASSERT_EQ(text.Status, 0) << text.Err.toStdString();
  const QString out = QString::fromUtf8(text.Out);
  QStringList expected = ReadingTitles(Map);
  // unrtf writes the characters it cannot show in the terminal's code page otherwise: check the
  // titles that are plain.
  expected.removeIf([](const QString& t) {
    return std::any_of(t.begin(), t.end(), [](QChar c) { return c.unicode() > 0x7E; });
  });
  EXPECT_EQ(FindInOrder(out, expected), QString()) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Water {\\b1 not bold} \\par")));
  EXPECT_TRUE(out.contains(QStringLiteral("Water covers most of the Earth.")));
  const QStringList pictures =
      QDir(work.path()).entryList({QStringLiteral("pict*")}, QDir::Files, QDir::Name);
  ASSERT_EQ(pictures.size(), 11);
  EXPECT_TRUE(pictures.first().endsWith(QLatin1String(".jpg"))); // the map
}

TEST_F(RtfFixture, AbiWordReadsTheTitlesAndPictures) {
  const QString file = Publish();
  QTemporaryDir work;
  const QString txt = work.filePath(QStringLiteral("map.txt"));
  const QString html = work.filePath(QStringLiteral("map.html"));
  for (const QString& out : {txt, html}) {
    const TRun r = RunProgram(
        QStringLiteral("abiword"),
        {QStringLiteral("--to=") + QFileInfo(out).suffix(), QStringLiteral("-o"), out, file},
        work.path());
    ASSERT_EQ(r.Status, 0) << r.Err.toStdString();
  }
  QFile t(txt);
  ASSERT_TRUE(t.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(t.readAll());
  QStringList expected = ReadingTitles(Map);
  for (QString& e : expected)
    e = e.simplified();
  EXPECT_EQ(FindInOrder(text, expected), QString()) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Water covers most of the Earth.")));
  QFile h(html);
  ASSERT_TRUE(h.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(h.readAll()).count(QStringLiteral("<img ")), 11);
}

TEST_F(RtfFixture, OptionsLeaveOutWhatIsSwitchedOff) {
  Options.Params.ImageSize = 0;
  Options.Params.MapImage = false;
  Options.Params.ExtLinks = false;
  Options.Params.Relations = false;
  Options.Params.MapProperties = false;
  const QString text = Pandoc(Publish(), "plain");
  EXPECT_FALSE(text.contains(QStringLiteral("[image]")));
  EXPECT_FALSE(text.contains(QStringLiteral("falls as")));
  EXPECT_FALSE(text.contains(QStringLiteral("Water cycle")));
  EXPECT_FALSE(text.contains(QStringLiteral("Author")));
  EXPECT_TRUE(text.contains(QStringLiteral("Water covers most")));
  EXPECT_TRUE(text.contains(QStringLiteral("Heat")));
}

TEST(OutlineNumbering, ChainsAndSecondStarts) {
  TOutlineNumbering n;
  const struct {
    int Level;
    const char* Number;
  } rows[] = {{1, "1. "}, {2, "1.1. "}, {3, "1.1.1. "}, {2, "1.2. "}, {1, "2. "}, {2, "2.1. "}};
  for (const auto& r : rows)
    EXPECT_EQ(n.Number(n.Position(r.Level)), QString::fromLatin1(r.Number)) << r.Level;
  // Level 0 starts the list of levels again; its counter goes on.
  n.ResetLevels();
  EXPECT_EQ(n.Number(n.Position(0)), QStringLiteral("3. "));
}

TEST(PublishViewer, TheChosenViewerGetsTheFileAsItsOneArgument) {
  TPublishParams p;
  p.RtfViewer = 0;
  EXPECT_EQ(ViewerCommand(p, QStringLiteral("/tmp/a b.rtf")).Kind, TViewerCommand::vkNone);
  p.RtfViewer = 1;
  EXPECT_EQ(ViewerCommand(p, QStringLiteral("/tmp/a b.rtf")).Kind, TViewerCommand::vkDesktop);
  p.RtfViewer = 3;
  EXPECT_EQ(ViewerCommand(p, QStringLiteral("/tmp/a b.rtf")).Kind, TViewerCommand::vkDesktop);
  p.RTFOtherFileName = QStringLiteral("/opt/writer/bin/writer");
  const TViewerCommand c = ViewerCommand(p, QStringLiteral("/tmp/a b; rm -rf x.rtf"));
  EXPECT_EQ(c.Kind, TViewerCommand::vkProgram);
  EXPECT_EQ(c.Program, QStringLiteral("/opt/writer/bin/writer"));
  EXPECT_EQ(c.Args, QStringList{QStringLiteral("/tmp/a b; rm -rf x.rtf")});
  EXPECT_EQ(c.WorkDir, QStringLiteral("/opt/writer/bin"));

  // A program that exists is started with the file: a script that writes its argument down.
  QTemporaryDir dir;
  const QString script = dir.filePath(QStringLiteral("viewer.sh"));
  const QString seen = dir.filePath(QStringLiteral("seen.txt"));
  {
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(seen).toUtf8());
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  p.RTFOtherFileName = script;
  QString error;
  const QString file = dir.filePath(QStringLiteral("it's \"quoted\" $(x).rtf"));
  ASSERT_TRUE(OpenPublished(p, file, error)) << error.toStdString();
  QDeadlineTimer deadline(20000);
  while (!QFile::exists(seen) && !deadline.hasExpired())
    QThread::msleep(20);
  QThread::msleep(100);
  QFile f(seen);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()), file);
}
