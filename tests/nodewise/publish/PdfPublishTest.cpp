// The published PDF read back by poppler: the text in reading order, selectable, and the
// headings as bookmarks.

#include "PdfOutline.h"
#include "PublishFiles.h"
#include "PublishTestUtil.h"

#include "TMap.h"
#include "TRichEdit.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pubtest;

// The fixture is published with paragraph numbers, then read back by two separate poppler tools:
// pdftotext for the text, pdftohtml for the bookmarks.
TEST(PdfPublish, TextInReadingOrderAndHeadingsAsBookmarks) {
  TRichEdit richEdit;
  TMap map(false, &richEdit);
  BuildFixture(map, richEdit);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("map.pdf"));
  TPublishOptions options;
  options.Params.ShowParaNum = true;
  QString error;
  ASSERT_TRUE(PublishPdf(map, pdf, options, error)) << error.toStdString();

  // An output of "-" makes pdftotext write to standard output, which RunProgram collects.
  const TRun text = RunProgram(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  ASSERT_EQ(text.Status, 0) << text.Err.toStdString();
  // simplified folds line breaks and runs of blanks into single spaces, so titles split across
  // lines still match.
  const QString out = QString::fromUtf8(text.Out).simplified();
  QStringList titles = ReadingTitles(map);
  for (QString& t : titles)
    t = WithoutAstralCharacters(t);
  EXPECT_EQ(FindInOrder(out, QStringList{QStringLiteral("The water cycle")} + titles +
                                 QStringList{QStringLiteral("Map properties"),
                                             QStringLiteral("Author : Ada")}),
            QString())
      << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Water covers most of the Earth.")));

  // pdftohtml lists the outline: the map's name, under it the nodes by their levels, then the
  // properties.
  const TRun xml = RunProgram(QStringLiteral("pdftohtml"),
                              {QStringLiteral("-xml"), QStringLiteral("-i"),
                               QStringLiteral("-stdout"), QStringLiteral("-q"), pdf});
  ASSERT_EQ(xml.Status, 0) << xml.Err.toStdString();
  const QString outline = QString::fromUtf8(xml.Out);
  QStringList items;
  QRegularExpressionMatchIterator it =
      QRegularExpression(QStringLiteral("<item page=\"(\\d+)\">([^<]*)</item>"))
          .globalMatch(outline);
  while (it.hasNext())
    items << it.next().captured(2);
  QStringList nodes;
  // Bookmarks hold only nodes, so the four relation titles are removed; "falls" catches "falls
  // as".
  for (const QString& t : ReadingTitles(map))
    if (!t.startsWith(QLatin1String("falls")) && t != QLatin1String("fills") &&
        t != QLatin1String("flows into") && t != QLatin1String("gives"))
      nodes << t.simplified();
  // One item for the map's name, one per node entry in reading order (The sea counts twice), and
  // one for Map properties.
  ASSERT_EQ(items.size(), 1 + nodes.size() + 1) << outline.toStdString();
  EXPECT_EQ(items.first(), QStringLiteral("The water cycle"));
  EXPECT_EQ(items.last(), QStringLiteral("Map properties"));
  // endsWith allows for the paragraph number in front of each bookmark.
  for (int i = 0; i < nodes.size(); ++i)
    EXPECT_TRUE(items[i + 1].endsWith(nodes[i])) << items[i + 1].toStdString();
  // Nested: the map's name holds an outline of its own.
  EXPECT_TRUE(outline.contains(QStringLiteral("The water cycle</item>\n<outline>")));
}

TEST(PdfOutline, AFileNotLaidOutAsExpectedIsLeftAlone) {
  QByteArray junk("%PDF-1.4\nnot really\n");
  // Bytes without the expected PDF layout must give false and stay exactly as they were.
  EXPECT_FALSE(AddPdfOutline(junk, {{QStringLiteral("x"), 0, 0, 100}}));
  EXPECT_EQ(junk, QByteArray("%PDF-1.4\nnot really\n"));
}
