// RTF written by the rich-text component: every text stays text, pictures and tables as word
// processors read them.

#include "RtfWriter.h"
#include "RichContent.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

TEST(RtfEscape, EveryTextStaysText) {
  struct Row {
    const char* Name;
    QString Text;
    QByteArray Rtf;
  };
  // The non-BMP row is one surrogate pair written as signed 16-bit numbers: U+1F30A is D83C DF0A,
  // 0xD83C = 55356 minus 65536 gives -10180, and 0xDF0A = 57098 gives -8438.
  const Row rows[] = {
      {"plain", QStringLiteral("Water"), "Water"},
      {"backslash and braces", QStringLiteral("a\\b {c}"), "a\\\\b \\{c\\}"},
      {"a control word", QStringLiteral("\\par\\b1"), "\\\\par\\\\b1"},
      {"code page above ASCII", QStringLiteral("caf\u00e9 \u20ac"), "caf\\'e9 \\'80"},
      {"beyond the code page", QStringLiteral("\u2614"), "\\u9748\\'3f"},
      {"beyond the BMP", QStringLiteral("\U0001F30A"), "\\u-10180\\'3f\\u-8438\\'3f"},
      {"tab and line", QStringLiteral("a\tb\nc"), "a\\tab b\\line c"},
      {"control characters dropped", QStringLiteral("a\u0001b"), "ab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(RtfEscape(r.Text), r.Rtf);
  }
}

TEST(RtfWriter, StylesPicturesAndTablesAreWritten) {
  TRichContent c;
  TRichTextStyle bold;
  bold.FontName = QStringLiteral("DejaVu Sans");
  bold.Size = 14;
  bold.Bold = true;
  bold.Color = 0x0000FF; // red, low byte first
  bold.BackColor = 0x00FFFF;
  c.Styles = {TRichTextStyle(), bold};
  TRichBlock p;
  p.Paragraph.Alignment = raCenter;
  p.Paragraph.Runs.push_back({TRichRun::rkText, QStringLiteral("Title"), 1, {}, {}, 0, 0});
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  p.Paragraph.Runs.push_back({TRichRun::rkPicture, {}, 0, png, "png", 40, 20});
  c.Body.push_back(p);
  auto table = std::make_shared<TRichTable>();
  table->Rows = 1;
  table->Cols = 2;
  for (const char* cell : {"left", "right"}) {
    TRichBlock b;
    b.Paragraph.Runs.push_back({TRichRun::rkText, QString::fromLatin1(cell), 0, {}, {}, 0, 0});
    table->Cells.push_back({b});
  }
  TRichBlock t;
  t.Table = table;
  c.Body.push_back(t);
  c.Body.push_back(TRichBlock());
  TRtfOptions o;
  o.Title = QStringLiteral("A {title}");
  o.Extras = {{true, 0}};
  const QByteArray rtf = WriteRtf(c, o);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
  EXPECT_TRUE(rtf.endsWith("}\n"));
  EXPECT_TRUE(rtf.contains("\\fnil DejaVu Sans;}"));
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
  // Size 14 is written in half points as \fs28, followed by bold and the colour index.
  EXPECT_TRUE(rtf.contains("\\fs28\\b\\cf"));
  EXPECT_TRUE(rtf.contains("\\qc\\outlinelevel0\\brdrb"));
  // The goal size is in twips at 15 per pixel: 40 × 15 = 600 and 20 × 15 = 300, while \picw4\pich2
  // are the image's own 4×2 pixels. The first 64 hex digits are the first 32 bytes of the PNG.
  EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw4\\pich2\\picwgoal600\\pichgoal300\n" +
                           png.toHex().left(64)));
  EXPECT_TRUE(rtf.contains("{\\title A \\{title\\}}"));
  EXPECT_EQ(rtf.count("\\cell"), 2 + 2); // two \cellx and two \cell
  EXPECT_TRUE(rtf.contains("\\row"));
  // Braces balance, escaped ones aside.
  int depth = 0;
  for (qsizetype i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    depth += rtf[i] == '{' ? 1 : (rtf[i] == '}' ? -1 : 0);
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}
