// The stream reader against bytes it was not written for: foreign, truncated, damaged, lying
// about their counts, and from other versions.
#include "PictureBytes.h"
#include "RichTestUtil.h"
#include "TRichEdit.h"

#include <QTextCursor>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace richtest;

namespace {

// A stream with every kind of content, so that truncation cuts through each of them.
QByteArray RichSample() {
  // Builds the sample through the component itself: two styles (the second bold on a background
  // colour), three runs over two alignments, a 3×3 picture and a one-row, two-column table with
  // text in its second cell. It then returns the saved bytes.
  TRichEdit edit;
  TRichTextStyle bold;
  bold.Bold = true;
  bold.BackColor = RGBColor(9, 9, 9);
  // A run whose third field is false continues the paragraph before it, as the items in
  // StyledTextRoundTripsThroughTheStream show, so "bold" joins the centred "first" and "second"
  // opens a right-aligned paragraph.
  edit.MakeFromRuns(
      {TRichTextStyle{}, bold},
      {{"first", 0, true, raCenter}, {"bold", 1, false, raCenter}, {"second", 1, true, raRight}});
  QTextCursor c(edit.Document());
  c.movePosition(QTextCursor::End);
  edit.InsertPicture(c, nwtest::PngBytes(3, 3, qRgb(1, 2, 3)), "png");
  // The table goes in after the picture at the end, and its first cell stays empty, so the stream
  // also carries an empty cell flow.
  QTextTable* table = c.insertTable(1, 2);
  QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
  edit.InsertText(cell, "cell", 1);
  return edit.SaveStream();
}

// Loads a valid stream first, so that a refusal must also undo what was there.
bool LoadAfterValid(TRichEdit& edit, const QByteArray& bytes) {
  // The sample must load first, so that IsEmpty afterwards proves the refused load cleared earlier
  // content rather than never filling it.
  EXPECT_TRUE(edit.LoadStream(RichSample()));
  return edit.LoadStream(bytes);
}

} // namespace

TEST(RichStream, HandMadeStreamsOfTheDocumentedLayoutLoad) {
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    QString Plain;
  };
  // Each stream is written field by field through TBytes. Header() puts magic, version 1.0 and the
  // default styles in front, and TextFlow writes a flow of one paragraph with one run. U+2028 is
  // accepted and shows as a line break, while the minor version 3 with appended bytes loads where
  // trailing bytes after 1.0 are refused.
  const TCase cases[] = {
      {"one paragraph", TBytes().Header().TextFlow("hello"), "hello"},
      {"empty paragraph", TBytes().Header().U32(1).EmptyParagraph(), ""},
      {"two styles, second used",
       TBytes().Header(2).U32(1).ParagraphStart(2, 1, 1).TextRun("a", 1).TextRun("b", 0), "ab"},
      {"table between paragraphs",
       TBytes().Header().U32(3).EmptyParagraph().TableStart(1, 1).TextFlow("in").EmptyParagraph(),
       "\nin\n"},
      {"line separator in text", TBytes().Header().TextFlow(QString("a") + QChar(0x2028) + "b"),
       "a\nb"},
      {"later minor version with appended data",
       TBytes().Magic().Version(1, 3).U32(1).Style().TextFlow("new").Raw("more to come"), "new"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRichEdit edit;
    // ASSERT stops a case on refusal, so plain text is only compared for a stream that loaded.
    ASSERT_TRUE(edit.LoadStream(c.Bytes));
    EXPECT_EQ(edit.PlainText(), c.Plain);
  }
}

// QChar 0x2029, 0xFDD0, 0xFDD1 and 0xFFFC are the paragraph, frame start, frame end and object
// characters QTextDocument uses for its own structure, and each is refused inside a run, as are LF
// and CR. Picture runs follow the layout the cases write: kind 2, a one-byte name length, the
// name, a byte count and bytes, then width and height.
TEST(RichStream, ForeignAndDamagedBytesAreRefusedAndLeaveTheComponentEmpty) {
  const QByteArray valid = RichSample();
  QByteArray flippedMagic = valid;
  // Only the first byte changes, so everything after the magic is still well formed.
  flippedMagic[0] = 'N';
  QByteArray textMode = valid; // CR LF turned into LF by a text-mode copy
  // Every CR LF pair shrinks to LF, shifting all bytes that follow it.
  textMode.replace("\r\n", "\n");

  struct TCase {
    const char* Name;
    QByteArray Bytes;
  };
  // The table cases require a table to sit between paragraphs, never first, last or straight after
  // another table. An R×C table needs R·C cell flows, so a 1×2 table followed by one flow is
  // refused. A style differing from Style() only in its flag byte is refused, and so is a font
  // name of 256 UTF-16 units.
  const TCase cases[] = {
      {"nothing", QByteArray()},
      {"plain text", "Hello world, this is not a rich text stream at all."},
      {"an RTF document", "{\\rtf1\\ansi Hello}"},
      {"a PNG picture", nwtest::PngBytes(4, 4, qRgb(0, 0, 0))},
      {"magic only", TBytes().Magic()},
      {"damaged magic", flippedMagic},
      {"text-mode copy", textMode},
      {"next major version", TBytes().Magic().Version(2, 0).U32(1).Style().TextFlow("x")},
      {"major version 0", TBytes().Magic().Version(0, 0).U32(1).Style().TextFlow("x")},
      {"no styles", TBytes().Magic().Version().U32(0).TextFlow("x")},
      {"font size 0", TBytes().Magic().Version().U32(1).Style(0).TextFlow("x")},
      {"font size 1001", TBytes().Magic().Version().U32(1).Style(1001).TextFlow("x")},
      {"unknown style flag",
       TBytes().Magic().Version().U32(1).Str("a").U32(12).U8(0x40).U32(0).U32(0).U32(0).TextFlow(
           "x")},
      {"font name of 256 units", TBytes()
                                     .Magic()
                                     .Version()
                                     .U32(1)
                                     .Str(QString(256, u'a'))
                                     .U32(12)
                                     .U8(0)
                                     .U32(0)
                                     .U32(0)
                                     .U32(0)
                                     .TextFlow("x")},
      {"trailing bytes after a 1.0 stream", valid + '\0'},
      {"empty body", TBytes().Header().U32(0)},
      {"run in a style that does not exist",
       TBytes().Header().U32(1).ParagraphStart(1).TextRun("x", 1)},
      {"paragraph in a style that does not exist",
       TBytes().Header().U32(1).ParagraphStart(0, 0, 1)},
      {"alignment 4", TBytes().Header().U32(1).ParagraphStart(0, 4)},
      {"unknown block kind", TBytes().Header().U32(1).U8(3).U8(0).U32(0).U32(0)},
      {"unknown run kind", TBytes().Header().U32(1).ParagraphStart(1).U8(3).U32(0).Str("x")},
      {"empty text run", TBytes().Header().U32(1).ParagraphStart(1).TextRun("")},
      {"LF in a run", TBytes().Header().TextFlow("a\nb")},
      {"CR in a run", TBytes().Header().TextFlow("a\rb")},
      {"paragraph separator in a run", TBytes().Header().TextFlow(QString(QChar(0x2029)))},
      {"frame start in a run", TBytes().Header().TextFlow(QString(QChar(0xFDD0)))},
      {"frame end in a run", TBytes().Header().TextFlow(QString(QChar(0xFDD1)))},
      {"object character in a run", TBytes().Header().TextFlow(QString(QChar(0xFFFC)))},
      {"picture without bytes",
       TBytes().Header().U32(1).ParagraphStart(1).U8(2).U8(3).Raw("png").U32(0).U32(0).U32(0)},
      {"picture without format name",
       TBytes().Header().U32(1).ParagraphStart(1).U8(2).U8(0).U32(1).Raw("x").U32(0).U32(0)},
      {"picture format name with a blank",
       TBytes().Header().U32(1).ParagraphStart(1).U8(2).U8(3).Raw("p g").U32(1).Raw("x").U32(0).U32(
           0)},
      {"picture wider than the format allows", TBytes()
                                                   .Header()
                                                   .U32(1)
                                                   .ParagraphStart(1)
                                                   .U8(2)
                                                   .U8(3)
                                                   .Raw("png")
                                                   .U32(1)
                                                   .Raw("x")
                                                   .U32(100001)
                                                   .U32(0)},
      {"table first in the body",
       TBytes().Header().U32(2).TableStart(1, 1).TextFlow("c").EmptyParagraph()},
      {"table last in the body",
       TBytes().Header().U32(2).EmptyParagraph().TableStart(1, 1).TextFlow("c")},
      {"two tables in a row", TBytes()
                                  .Header()
                                  .U32(4)
                                  .EmptyParagraph()
                                  .TableStart(1, 1)
                                  .TextFlow("c")
                                  .TableStart(1, 1)
                                  .TextFlow("d")
                                  .EmptyParagraph()},
      {"table of no rows",
       TBytes().Header().U32(3).EmptyParagraph().TableStart(0, 1).EmptyParagraph()},
      {"table of no columns",
       TBytes().Header().U32(3).EmptyParagraph().TableStart(1, 0).EmptyParagraph()},
      {"table with a cell missing",
       TBytes().Header().U32(3).EmptyParagraph().TableStart(1, 2).TextFlow("c").EmptyParagraph()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh edit per case, refilled by LoadAfterValid, so each refusal starts from the same
    // loaded sample.
    TRichEdit edit;
    EXPECT_FALSE(LoadAfterValid(edit, c.Bytes));
    EXPECT_TRUE(IsEmpty(edit));
  }
}

// Covers every prefix from zero bytes up to one byte short of the whole. Each must fail, so the
// sample can be cut nowhere that the reader would accept what it has so far.
TEST(RichStream, EveryTruncationOfAValidStreamIsRefused) {
  const QByteArray valid = RichSample();
  TRichEdit edit;
  // Loading once first gives the empty prefix content to clear; after that each refusal must leave
  // the edit empty.
  ASSERT_TRUE(edit.LoadStream(valid));
  for (qsizetype n = 0; n < valid.size(); ++n) {
    SCOPED_TRACE(n);
    // ASSERT ends the loop at the first accepted prefix instead of repeating one failure for every
    // remaining length.
    ASSERT_FALSE(edit.LoadStream(valid.left(n)));
    ASSERT_TRUE(IsEmpty(edit));
  }
}

TEST(RichStream, HugeCountsAreRefusedBeforeAnythingIsReserved) {
  // Each count claims far more than the bytes that follow could hold; a reader that reserved
  // first would try to take gigabytes here (and fail under the sanitizers).
  struct TCase {
    const char* Name;
    QByteArray Bytes;
  };
  // The text-length case writes run kind 1, style 0 and a length of 0xFFFFFFFF followed by one
  // UTF-16 unit. In the table cases, 0xFFFFFFFF × 0xFFFFFFFF is 18446744065119617025 cells, beyond
  // a signed 64-bit count, and 100000000 × 1 is a hundred million cells followed by a single flow.
  const TCase cases[] = {
      {"style count", TBytes().Magic().Version().U32(0xFFFFFFFF).Style().TextFlow("x")},
      {"font name length",
       TBytes().Magic().Version().U32(1).U32(0x7FFFFFFF).U32(12).U8(0).U32(0).U32(0).U32(0)},
      {"block count", TBytes().Header().U32(0xFFFFFFFF).EmptyParagraph()},
      {"run count", TBytes().Header().U32(1).ParagraphStart(0xFFFFFFFF).TextRun("x")},
      {"text length",
       TBytes().Header().U32(1).ParagraphStart(1).U8(1).U32(0).U32(0xFFFFFFFF).U16('x')},
      {"picture byte count",
       TBytes().Header().U32(1).ParagraphStart(1).U8(2).U8(3).Raw("png").U32(0xFFFFFFFF).Raw("xy")},
      {"table cells", TBytes()
                          .Header()
                          .U32(3)
                          .EmptyParagraph()
                          .TableStart(0xFFFFFFFF, 0xFFFFFFFF)
                          .TextFlow("c")
                          .EmptyParagraph()},
      {"table rows", TBytes()
                         .Header()
                         .U32(3)
                         .EmptyParagraph()
                         .TableStart(100000000, 1)
                         .TextFlow("c")
                         .EmptyParagraph()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRichEdit edit;
    EXPECT_FALSE(LoadAfterValid(edit, c.Bytes));
    EXPECT_TRUE(IsEmpty(edit));
  }
}

namespace {

// A body whose only table holds a table in its cell, `depth` tables deep.
void NestedFlow(TBytes& b, int depth) {
  // Each level opens a three-block flow: an empty paragraph, then a 1×1 table whose only cell is
  // the next level's flow.
  for (int i = 0; i < depth; ++i)
    b.U32(3).EmptyParagraph().TableStart(1, 1);
  b.TextFlow("deep");
  // Closes each level with its third block, the paragraph after the table. For depth 2 the blocks
  // run: 3, empty, table, 3, empty, table, the "deep" flow, empty, empty.
  for (int i = 0; i < depth; ++i)
    b.EmptyParagraph();
}

} // namespace

TEST(RichStream, TablesNestEightDeepAndNoDeeper) {
  TBytes eight;
  eight.Header();
  NestedFlow(eight, 8);
  TRichEdit edit;
  ASSERT_TRUE(edit.LoadStream(eight));
  EXPECT_TRUE(edit.PlainText().contains(QStringLiteral("deep")));
  // Byte equality shows the hand-made header and styles are exactly what SaveStream writes, so
  // eight levels survive both ways.
  EXPECT_EQ(edit.SaveStream(), eight.Bytes());

  TBytes nine;
  nine.Header();
  NestedFlow(nine, 9);
  // One level more is refused even though every count in it is consistent.
  EXPECT_FALSE(edit.LoadStream(nine));
  EXPECT_TRUE(IsEmpty(edit));

  // Far deeper than any stack would take if the reader followed it.
  TBytes deep;
  deep.Header();
  NestedFlow(deep, 20000);
  EXPECT_FALSE(edit.LoadStream(deep));
}

// Damages each byte three ways: xor 0x01 flips the lowest bit, 0x80 the highest and 0xFF all
// eight.
TEST(RichStream, EveryByteFlipOfAValidStreamLoadsOrIsRefusedCleanly) {
  const QByteArray valid = RichSample();
  // One edit is reused, so every load starts from whatever the previous damaged stream left,
  // loaded or empty.
  TRichEdit edit;
  for (qsizetype i = 0; i < valid.size(); ++i) {
    for (char flip : {'\x01', '\x80', '\xFF'}) {
      QByteArray damaged = valid;
      damaged[i] = char(damaged[i] ^ flip);
      SCOPED_TRACE(testing::Message() << "byte " << i << " xor " << int(uchar(flip)));
      if (!edit.LoadStream(damaged)) {
        ASSERT_TRUE(IsEmpty(edit));
        continue;
      }
      // Whatever is accepted saves to a stream that loads to the same thing.
      const QByteArray saved = edit.SaveStream();
      ASSERT_TRUE(edit.LoadStream(saved));
      ASSERT_EQ(edit.SaveStream(), saved);
    }
  }
}
