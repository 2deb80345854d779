// The published RTF read back by pandoc and unrtf: titles in reading order, deep texts, links,
// pictures and properties; escaping that keeps every text as text.

#include "PublishFiles.h"
#include "PublishTestUtil.h"

#include "TMap.h"
#include "TRichEdit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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
