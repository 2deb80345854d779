/*
 * Exercises TRichEdit through its own building calls and through plain QTextCursor edits. It then
 * checks what the component reports (Items, Styles, alignments, plain text, pictures) and that
 * SaveStream and LoadStream carry all of it across unchanged. The helpers read the QTextDocument
 * fragment by fragment, so the checks see the character formats Qt actually holds, not only what
 * the component says. SampleStyles and BuildSample give a document with every kind of content,
 * shared by the round-trip, restyling and clearing tests. Several tests also require that saving
 * what was loaded gives byte-identical stream bytes.
 */
#include "TRichEdit.h"
#include "PictureBytes.h"
#include "RichTestUtil.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

using namespace richtest;

// Googletest finds this overload for TRichItem and uses it to print items in failed comparisons
// instead of dumping their bytes.
void PrintTo(const TRichItem& i, std::ostream* os) {
  *os << "{kind " << i.Kind << ", \"" << i.Text.toStdString() << "\", style " << i.StyleNo
      << (i.NewLine ? ", new line}" : "}");
}

namespace {

// Fields go in the order kind, text, style number, new-line flag, the same order PrintTo prints.
TRichItem Text(const char* text, int style, bool newLine) {
  return {TRichItem::ikText, QString::fromUtf8(text), style, newLine};
}

struct TFragment {
  QString Text;
  QTextCharFormat Format;
};

// QTextDocument's block walk includes the blocks inside table cells, so fragments come out in
// document order, cells included; each picture is a fragment with an image format.
std::vector<TFragment> Fragments(const TRichEdit& edit) {
  std::vector<TFragment> result;
  for (QTextBlock b = edit.Document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      result.push_back({it.fragment().text(), it.fragment().charFormat()});
  return result;
}

// The image format's name is the key under which the document holds the picture's bytes as a
// resource.
std::vector<QByteArray> PictureBytes(const TRichEdit& edit) {
  std::vector<QByteArray> result;
  for (const TFragment& f : Fragments(edit))
    if (f.Format.isImageFormat())
      result.push_back(
          edit.Document()
              ->resource(QTextDocument::ImageResource, QUrl(f.Format.toImageFormat().name()))
              .toByteArray());
  return result;
}

// Every text fragment must show the style its number names.
void ExpectFormatsFollowStyles(const TRichEdit& edit) {
  for (const TFragment& f : Fragments(edit)) {
    if (f.Format.isImageFormat())
      continue;
    SCOPED_TRACE(f.Text.toStdString());
    // Every text fragment must carry the number and it must index the style list; a missing or
    // out-of-range number stops that fragment's checks.
    ASSERT_TRUE(f.Format.hasProperty(TRichEdit::StyleNoProperty));
    const int n = f.Format.intProperty(TRichEdit::StyleNoProperty);
    ASSERT_GE(n, 0);
    ASSERT_LT(size_t(n), edit.Styles().size());
    const TRichTextStyle& s = edit.Styles()[size_t(n)];
    EXPECT_EQ(f.Format.fontFamilies().toStringList(), QStringList{s.FontName});
    EXPECT_EQ(f.Format.fontPointSize(), s.Size);
    // Bold means any weight from QFont::Bold up, and all caps means only that capitalization mode;
    // the voice fields have no format counterpart and are not checked.
    EXPECT_EQ(f.Format.fontWeight() >= QFont::Bold, s.Bold);
    EXPECT_EQ(f.Format.fontItalic(), s.Italic);
    EXPECT_EQ(f.Format.fontUnderline(), s.Underline);
    EXPECT_EQ(f.Format.fontStrikeOut(), s.StrikeOut);
    EXPECT_EQ(f.Format.fontCapitalization() == QFont::AllUppercase, s.AllCaps);
    // A style without a background colour must leave no background property at all.
    if (s.BackColor == clNone) {
      EXPECT_FALSE(f.Format.hasProperty(QTextFormat::BackgroundBrush));
    } else {
      const QColor c = f.Format.background().color();
      EXPECT_EQ(RGBColor(c.red(), c.green(), c.blue()), s.BackColor);
    }
    // clNone as text colour leaves the foreground unchecked, as style 3 of the sample does.
    if (s.Color != clNone) {
      const QColor c = f.Format.foreground().color();
      EXPECT_EQ(RGBColor(c.red(), c.green(), c.blue()), s.Color);
    }
  }
}

// Style 0 is the default, and the others change every field the formats show. Style 3 has no text
// colour, so both colour branches of ExpectFormatsFollowStyles are taken. The voice fields only
// show through Styles().
std::vector<TRichTextStyle> SampleStyles() {
  TRichTextStyle plain;
  TRichTextStyle heading;
  heading.FontName = QStringLiteral("DejaVu Serif");
  heading.Size = 20;
  heading.Bold = heading.Italic = true;
  heading.Color = RGBColor(200, 0, 0);
  heading.BackColor = RGBColor(255, 255, 0);
  TRichTextStyle marked;
  marked.FontName = QStringLiteral("Courier");
  marked.Size = 9;
  marked.Underline = marked.StrikeOut = marked.AllCaps = true;
  marked.Color = RGBColor(0, 0, 255);
  marked.VoiceStyle = true;
  marked.VoiceColor = RGBColor(0, 128, 0);
  TRichTextStyle big;
  big.Size = 48;
  big.Color = clNone;
  big.BackColor = RGBColor(1, 2, 3);
  return {plain, heading, marked, big};
}

// Several styles and alignments, an empty paragraph, pictures, a table with a picture and a
// two-paragraph cell, and text after the table.
void BuildSample(TRichEdit& edit, const QByteArray& picture) {
  // Each run gives text, style number, new-line flag and alignment: "caps" continues the title's
  // paragraph, and "" in style 3 makes an empty justified paragraph.
  edit.MakeFromRuns(SampleStyles(), {
                                        {"Title ", 1, true, raCenter},
                                        {"caps", 2, false, raCenter},
                                        {"second line", 0, true, raRight},
                                        {"", 3, true, raJustify},
                                        {"x", 3, true, raLeft},
                                    });
  QTextCursor c(edit.Document());
  c.movePosition(QTextCursor::End);
  // This picture gets a 40×30 size and joins the "x" paragraph. The cell picture below gets no
  // size and bytes that are no real GIF, which must still be kept as given.
  edit.InsertPicture(c, picture, "png", 40, 30);
  edit.InsertText(c, "after picture", 1);
  // Cells (0,0), (0,1) and (1,2) of the 2×3 table are filled and the other three stay empty; (1,2)
  // holds two paragraphs, B then C.
  QTextTable* table = c.insertTable(2, 3);
  QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
  edit.InsertText(cell, "A", 1);
  cell = table->cellAt(0, 1).firstCursorPosition();
  edit.InsertPicture(cell, "not really a picture", "gif");
  cell = table->cellAt(1, 2).firstCursorPosition();
  edit.InsertText(cell, "B", 2);
  cell.insertBlock();
  edit.InsertText(cell, "C", 0);
  // lastPosition() is the table's last cursor position, so one further is the block after the
  // table, where "tail" goes.
  c.setPosition(table->lastPosition() + 1);
  edit.InsertText(c, "tail", 0);
}

} // namespace

TEST(TRichEdit, StyledTextRoundTripsThroughTheStream) {
  const QByteArray png = nwtest::PngBytes(5, 3, qRgb(10, 20, 30));
  TRichEdit source;
  BuildSample(source, png);
  // The six cells give seven items after the table item: A, the picture, three empty ones for
  // (0,2), (1,0) and (1,1), then B and C, the two paragraphs of the last cell.
  const std::vector<TRichItem> expected = {
      Text("Title ", 1, true),
      Text("caps", 2, false),
      Text("second line", 0, true),
      Text("", 3, true),
      Text("x", 3, true),
      {TRichItem::ikPicture, {}, 0, false},
      Text("after picture", 1, false),
      {TRichItem::ikTable, {}, 0, true},
      Text("A", 1, true),
      {TRichItem::ikPicture, {}, 0, true},
      Text("", 0, true),
      Text("", 0, true),
      Text("", 0, true),
      Text("B", 2, true),
      Text("C", 0, true),
      Text("tail", 0, true),
  };
  ASSERT_EQ(source.Items(), expected);

  const QByteArray stream = source.SaveStream();
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(stream));
  EXPECT_EQ(loaded.Items(), expected);
  EXPECT_EQ(loaded.Styles(), SampleStyles());
  EXPECT_EQ(loaded.FirstParagraphAlignment(), raCenter);
  EXPECT_EQ(Alignments(loaded), Alignments(source));
  EXPECT_EQ(loaded.PlainText(), source.PlainText());
  // Pictures add no character to the plain text, which is why "x" and "after picture" meet; each
  // empty cell adds only its line break.
  EXPECT_EQ(loaded.PlainText(),
            QStringLiteral("Title caps\nsecond line\n\nxafter picture\nA\n\n\n\n\nB\nC\ntail"));
  EXPECT_EQ(PictureBytes(loaded), (std::vector<QByteArray>{png, "not really a picture"}));
  ExpectFormatsFollowStyles(loaded);
  // Saving what was loaded must give the same bytes as the first save.
  EXPECT_EQ(loaded.SaveStream(), stream);

  const QTextTable* table = nullptr;
  // The loop keeps the last table among the root frame's children; the sample has one.
  for (QTextFrame* f : loaded.Document()->rootFrame()->childFrames())
    table = qobject_cast<QTextTable*>(f);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 3);

  for (const TFragment& f : Fragments(loaded))
    if (f.Format.isImageFormat() && f.Format.toImageFormat().width() > 0) {
      EXPECT_EQ(f.Format.toImageFormat().width(), 40);
      EXPECT_EQ(f.Format.toImageFormat().height(), 30);
    }
}

TEST(TRichEdit, TablesNestInCells) {
  TRichEdit edit;
  edit.MakeFromPlainText("outer", {}, raLeft);
  QTextCursor c(edit.Document());
  c.movePosition(QTextCursor::End);
  QTextTable* outer = c.insertTable(1, 2);
  QTextCursor cell = outer->cellAt(0, 1).firstCursorPosition();
  edit.InsertText(cell, "before", 0);
  // The inner 2×1 table goes into the second outer cell after "before", and its second row gets
  // "deep".
  QTextTable* inner = cell.insertTable(2, 1);
  QTextCursor innerCell = inner->cellAt(1, 0).firstCursorPosition();
  edit.InsertText(innerCell, "deep", 0);

  const QByteArray stream = edit.SaveStream();
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(stream));
  EXPECT_EQ(loaded.Items(), edit.Items());
  EXPECT_EQ(loaded.PlainText(), QStringLiteral("outer\n\nbefore\n\ndeep\n\n"));
  EXPECT_EQ(loaded.SaveStream(), stream);
}

TEST(TRichEdit, StreamOfPlainTextIsTheDocumentedBytes) {
  TRichEdit edit;
  // MakeFromPlainText returns the stream it builds, so no separate save is needed; comparing hex
  // strings makes a mismatch print as readable digits.
  const QByteArray stream = edit.MakeFromPlainText("Hi", TRichTextStyle{}, raLeft);
  const QByteArray expected = QByteArray::fromHex("8E4E5752540D0A1A"
                                                  "01000000"
                                                  "01000000"
                                                  "0500000061007200690061006C00"
                                                  "0C000000"
                                                  "00"
                                                  "00000000"
                                                  "FFFFFF1F"
                                                  "FFFFFF1F"
                                                  "01000000"
                                                  "010000000000"
                                                  "01000000"
                                                  "0100000000"
                                                  "0200000048006900");
  EXPECT_EQ(stream.toHex(), expected.toHex());
}

TEST(TRichEdit, MakeFromPlainTextSplitsParagraphsAndAppliesTheStyle) {
  struct TCase {
    const char* Name;
    QString Text;
    std::vector<QString> Paragraphs;
  };
  // CR LF, LF and a lone CR each end a paragraph. A break at the end leaves an empty last
  // paragraph, and the object character 0xFFFC is dropped from the text.
  const TCase cases[] = {
      {"one line", "alpha", {"alpha"}},
      {"CRLF", "alpha\r\nbeta", {"alpha", "beta"}},
      {"LF", "alpha\nbeta", {"alpha", "beta"}},
      {"lone CR", "alpha\rbeta", {"alpha", "beta"}},
      {"blank line in CRLF", "alpha\r\n\r\nbeta", {"alpha", "", "beta"}},
      {"trailing CRLF", "alpha\r\n", {"alpha", ""}},
      {"object characters dropped", QString("a") + QChar(0xFFFC) + "b", {"ab"}},
  };
  TRichTextStyle style;
  style.FontName = QStringLiteral("DejaVu Sans");
  style.Size = 17;
  style.Italic = true;
  style.Color = RGBColor(1, 100, 200);
  style.BackColor = RGBColor(250, 250, 200);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRichEdit edit;
    const QByteArray stream = edit.MakeFromPlainText(c.Text, style, raRight);
    // Every paragraph is in style 0, the only style, with the new-line flag set, whatever break
    // ended it.
    std::vector<TRichItem> expected;
    for (const QString& p : c.Paragraphs)
      expected.push_back({TRichItem::ikText, p, 0, true});
    EXPECT_EQ(edit.Items(), expected);
    EXPECT_EQ(edit.Styles(), std::vector<TRichTextStyle>{style});
    EXPECT_EQ(Alignments(edit), std::vector<TRichAlignment>(c.Paragraphs.size(), raRight));
    ExpectFormatsFollowStyles(edit);

    TRichEdit loaded;
    ASSERT_TRUE(loaded.LoadStream(stream));
    EXPECT_EQ(loaded.Items(), expected);
    EXPECT_EQ(loaded.FirstParagraphAlignment(), raRight);
  }
}

TEST(TRichEdit, MakeFromPlainTextOfNothingIsAnEmptyDocument) {
  TRichEdit edit;
  // No text gives no items, yet the stream still keeps the centring asked for.
  const QByteArray stream = edit.MakeFromPlainText(QString(), {}, raCenter);
  EXPECT_TRUE(edit.Items().empty());
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(stream));
  EXPECT_TRUE(loaded.Items().empty());
  EXPECT_EQ(loaded.FirstParagraphAlignment(), raCenter);
}

TEST(TRichEdit, MakeFromPlainTextReplacesWhatWasLoaded) {
  TRichEdit edit;
  BuildSample(edit, nwtest::PngBytes(2, 2, qRgb(0, 0, 0)));
  // Everything BuildSample put in, styles and pictures included, must be gone: one item, one
  // style.
  edit.MakeFromPlainText("only", {}, raLeft);
  EXPECT_EQ(edit.Items(), std::vector<TRichItem>{Text("only", 0, true)});
  EXPECT_EQ(edit.Styles().size(), 1u);
  EXPECT_TRUE(PictureBytes(edit).empty());
}

// Since the reader refuses sizes 0 and 1001, the clamping to 1 and 1000 must happen when the
// stream is made; one edit makes both streams.
TEST(TRichEdit, FontSizesOutsideTheFormatAreClamped) {
  TRichEdit edit;
  TRichTextStyle style;
  style.Size = 0;
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(edit.MakeFromPlainText("tiny", style, raLeft)));
  EXPECT_EQ(loaded.Styles()[0].Size, 1);
  style.Size = 5000;
  ASSERT_TRUE(loaded.LoadStream(edit.MakeFromPlainText("huge", style, raLeft)));
  EXPECT_EQ(loaded.Styles()[0].Size, 1000);
}

TEST(TRichEdit, SetAllFontSizesRestylesEveryStyleAndTheDocument) {
  TRichEdit edit;
  BuildSample(edit, nwtest::PngBytes(2, 2, qRgb(0, 0, 0)));
  const std::vector<TRichItem> items = edit.Items();
  edit.SetAllFontSizes(33);
  for (const TRichTextStyle& s : edit.Styles())
    EXPECT_EQ(s.Size, 33);
  ExpectFormatsFollowStyles(edit);
  // Restyling leaves the items as they were, and both pictures survive a save and load.
  EXPECT_EQ(edit.Items(), items);

  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(edit.SaveStream()));
  EXPECT_EQ(loaded.Styles(), edit.Styles());
  EXPECT_EQ(PictureBytes(loaded).size(), 2u);
}

TEST(TRichEdit, ToggleAllCapsFlipsEachStyleOnItsOwn) {
  TRichEdit edit;
  BuildSample(edit, nwtest::PngBytes(2, 2, qRgb(0, 0, 0)));
  std::vector<TRichTextStyle> before = edit.Styles();
  // The sample holds styles both with and without all caps, so a toggle that set one value for all
  // would fail below.
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](auto& s) { return s.AllCaps; }));
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](auto& s) { return !s.AllCaps; }));

  edit.ToggleAllCaps();
  ASSERT_EQ(edit.Styles().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    TRichTextStyle flipped = before[i];
    flipped.AllCaps = !flipped.AllCaps;
    EXPECT_EQ(edit.Styles()[i], flipped) << "style " << i;
  }
  ExpectFormatsFollowStyles(edit);

  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(edit.SaveStream()));
  EXPECT_EQ(loaded.Styles(), edit.Styles());
  // A second toggle on the loaded copy must give back the original styles.
  loaded.ToggleAllCaps();
  EXPECT_EQ(loaded.Styles(), before);
  ExpectFormatsFollowStyles(loaded);
}

TEST(TRichEdit, TextWithoutAStyleNumberSavesInTheFirstStyle) {
  TRichEdit edit;
  edit.MakeFromRuns(SampleStyles(), {{"styled", 2, true, raLeft}});
  QTextCursor c(edit.Document());
  c.movePosition(QTextCursor::End);
  // An empty format carries no style number property.
  c.insertText(" typed", QTextCharFormat()); // as an editor might
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(edit.SaveStream()));
  // The typed text continues the paragraph, so its new-line flag is false, and it lands in style
  // 0.
  EXPECT_EQ(loaded.Items(),
            (std::vector<TRichItem>{Text("styled", 2, true), Text(" typed", 0, false)}));
}

TEST(TRichEdit, AddStyleReusesAnEqualStyle) {
  TRichEdit edit;
  TRichTextStyle bold;
  bold.Bold = true;
  // A fresh edit already has the default style at index 0, so adding an equal one returns 0 and a
  // new bold style gets 1.
  EXPECT_EQ(edit.AddStyle(TRichTextStyle{}), 0);
  EXPECT_EQ(edit.AddStyle(bold), 1);
  EXPECT_EQ(edit.AddStyle(bold), 1);
  EXPECT_EQ(edit.Styles().size(), 2u);
}

TEST(TRichEdit, ClearLeavesTheDefaultStyleOnly) {
  TRichEdit edit;
  BuildSample(edit, nwtest::PngBytes(2, 2, qRgb(0, 0, 0)));
  edit.Clear();
  // After Clear the edit is in the same state a refused load leaves, and its saved stream loads
  // back to that state too.
  EXPECT_TRUE(IsEmpty(edit));
  TRichEdit loaded;
  ASSERT_TRUE(loaded.LoadStream(edit.SaveStream()));
  EXPECT_TRUE(IsEmpty(loaded));
}
