/*
 * Backs TRichEdit with a QTextDocument and a list of styles, and moves content between them
 * through TRichContent. LoadStream and the Make methods build a content value, and Build clears
 * the document and rebuilds it block by block, using CharFormat, InsertText and InsertPicture.
 * SaveStream, Items and PlainText walk the document with TContentReader to get a content value
 * back. Each character format records its style index in StyleNoProperty, and StyleNoOf maps it
 * back, giving 0 for anything missing or out of range. Pictures are stored as document resources
 * under names made from a counter, and are read back through those names.
 */
#include "TRichEdit.h"

#include "RichContent.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <algorithm>

// Styles always holds at least one style. NextPicture numbers the picture resources and starts
// again from 0 in Clear.
struct TRichEdit::TImpl {
  QTextDocument Doc;
  std::vector<TRichTextStyle> Styles{TRichTextStyle{}};
  int NextPicture = 0;
};

namespace {

// Names of picture resources; a scheme of our own so that the document never takes one for a
// file to load.
const QString PictureScheme = QStringLiteral("nwpic");

QColor ToQColor(TColor c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

Qt::Alignment ToQtAlignment(TRichAlignment a) {
  switch (a) {
  case raRight:
    return Qt::AlignRight;
  case raCenter:
    return Qt::AlignHCenter;
  case raJustify:
    return Qt::AlignJustify;
  default:
    return Qt::AlignLeft;
  }
}

// The first test that matches decides the result, with justify checked first. Trailing alignment
// is read as right, and anything else as left.
TRichAlignment FromQtAlignment(Qt::Alignment a) {
  if (a & Qt::AlignJustify)
    return raJustify;
  if (a & Qt::AlignHCenter)
    return raCenter;
  if (a & (Qt::AlignRight | Qt::AlignTrailing))
    return raRight;
  return raLeft;
}

// Keeps a style within what the stream can hold, so that what is shown is what is saved.
TRichTextStyle Normalized(TRichTextStyle s) {
  s.FontName.truncate(RichMaxFontNameLength);
  s.Size = std::clamp(s.Size, RichMinFontSize, RichMaxFontSize);
  return s;
}

// QImageReader::imageFormat returns an empty name for bytes it does not recognise; the stream
// writer later writes such a picture with the format name "bin".
QByteArray DetectFormat(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return QImageReader::imageFormat(&buffer);
}

// Appends `text` to the flow: line breaks ("\r\n", "\n", "\r", U+2029) start new paragraphs
// with the given alignment and style; other structure characters are dropped.
void AppendText(TRichFlow& flow, const QString& text, int styleNo, TRichAlignment alignment,
                bool newParagraph) {
  // Every new paragraph takes the alignment and style that were given, so paragraphs started by
  // line breaks look like the first one.
  auto startParagraph = [&] {
    TRichBlock b;
    b.Paragraph.Alignment = alignment;
    b.Paragraph.StyleNo = styleNo;
    flow.push_back(std::move(b));
  };
  // When newParagraph is false and the flow is not empty, the text continues the last paragraph
  // and is joined to its last run if that run has the same style.
  if (newParagraph || flow.empty())
    startParagraph();
  QString piece;
  auto flush = [&] {
    if (piece.isEmpty())
      return;
    std::vector<TRichRun>& runs = flow.back().Paragraph.Runs;
    if (!runs.empty() && runs.back().Kind == TRichRun::rkText && runs.back().StyleNo == styleNo) {
      runs.back().Text += piece;
    } else {
      TRichRun r;
      r.Text = piece;
      r.StyleNo = styleNo;
      runs.push_back(std::move(r));
    }
    piece.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A "\r\n" pair counts as one break: "a\r\nb" gives the paragraphs "a" and "b", while "a\n\nb"
    // gives "a", an empty paragraph and "b".
    if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
        ++i;
      flush();
      startParagraph();
    } else if (!IsStructureChar(c)) {
      piece.append(c);
    }
  }
  flush();
}

// A table gives one ikTable item followed by the items of all its cells, row by row. An empty
// paragraph gives one item carrying its style, and in every paragraph only the first item has
// NewLine set.
void AppendItems(const TRichFlow& flow, std::vector<TRichItem>& items) {
  for (const TRichBlock& b : flow) {
    if (b.Table) {
      TRichItem t;
      t.Kind = TRichItem::ikTable;
      t.NewLine = true;
      items.push_back(t);
      for (const TRichFlow& cell : b.Table->Cells)
        AppendItems(cell, items);
      continue;
    }
    const TRichParagraph& p = b.Paragraph;
    if (p.Runs.empty()) {
      TRichItem e;
      e.StyleNo = p.StyleNo;
      e.NewLine = true;
      items.push_back(e);
      continue;
    }
    bool first = true;
    for (const TRichRun& r : p.Runs) {
      TRichItem item;
      if (r.Kind == TRichRun::rkPicture) {
        item.Kind = TRichItem::ikPicture;
      } else {
        item.Text = r.Text;
        item.StyleNo = r.StyleNo;
      }
      item.NewLine = first;
      first = false;
      items.push_back(item);
    }
  }
}

// Each paragraph becomes one line, including paragraphs inside table cells. Pictures add nothing
// to a line, and a line separator inside a run becomes '\n'.
void AppendPlainText(const TRichFlow& flow, QStringList& lines) {
  for (const TRichBlock& b : flow) {
    if (b.Table) {
      for (const TRichFlow& cell : b.Table->Cells)
        AppendPlainText(cell, lines);
      continue;
    }
    QString line;
    for (const TRichRun& r : b.Paragraph.Runs)
      if (r.Kind == TRichRun::rkText)
        line += r.Text;
    line.replace(QChar::LineSeparator, u'\n');
    lines.append(line);
  }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Between the document and its content

namespace {

class TContentReader {
public:
  TContentReader(const TRichEdit& edit, QTextDocument& doc) : FEdit(edit), FDoc(doc) {}

  // Nested frames that are not tables are flattened into the flow being built, so their paragraphs
  // join it directly.
  void Range(QTextFrame::iterator it, TRichFlow& flow) {
    for (; !it.atEnd(); ++it) {
      if (QTextFrame* frame = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame))
          flow.push_back(Table(*table));
        else
          Range(frame->begin(), flow); // a plain frame: its content joins the flow
      } else if (it.currentBlock().isValid()) {
        TRichBlock b;
        Paragraph(it.currentBlock(), b.Paragraph);
        flow.push_back(std::move(b));
      }
    }
  }

private:
  TRichBlock Table(QTextTable& table) {
    TRichBlock b;
    b.Table = std::make_shared<TRichTable>();
    TRichTable& t = *b.Table;
    t.Rows = table.rows();
    t.Cols = table.columns();
    t.Cells.resize(size_t(t.Rows) * size_t(t.Cols));
    for (int r = 0; r < t.Rows; ++r)
      for (int c = 0; c < t.Cols; ++c) {
        // Spans are not kept: a merged cell's content goes to its top-left place.
        const QTextTableCell cell = table.cellAt(r, c);
        // For a merged cell, cellAt returns the same cell at every place it covers; only its
        // top-left place reads its content, and the other places stay empty flows, which the
        // stream writer turns into empty paragraphs.
        if (cell.isValid() && cell.row() == r && cell.column() == c)
          Range(cell.begin(), t.Cells[size_t(r) * size_t(t.Cols) + size_t(c)]);
      }
    return b;
  }

  // The paragraph's own style is taken from the block's character format, the one BuildFlow and
  // Clear set for empty paragraphs.
  void Paragraph(const QTextBlock& block, TRichParagraph& p) {
    p.Alignment = FromQtAlignment(block.blockFormat().alignment());
    p.StyleNo = FEdit.StyleNoOf(block.charFormat());
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid())
        continue;
      const QTextCharFormat format = fragment.charFormat();
      if (format.isImageFormat()) {
        TRichRun picture;
        // One fragment can cover several object characters with the same image format, and each
        // character is one picture, so a fragment of length n gives n copies.
        if (Picture(format.toImageFormat(), picture))
          for (qsizetype i = 0; i < fragment.length(); ++i)
            p.Runs.push_back(picture);
        continue;
      }
      const int style = FEdit.StyleNoOf(format);
      if (!p.Runs.empty() && p.Runs.back().Kind == TRichRun::rkText &&
          p.Runs.back().StyleNo == style) {
        p.Runs.back().Text += fragment.text();
      } else {
        TRichRun r;
        r.Text = fragment.text();
        r.StyleNo = style;
        p.Runs.push_back(std::move(r));
      }
    }
    // Object characters of anything that is not a picture carry no text of their own.
    for (TRichRun& r : p.Runs)
      if (r.Kind == TRichRun::rkText)
        r.Text.removeIf(IsStructureChar);
    // Removing characters can empty a run, and such runs are dropped here. Two runs of the same
    // style that are left next to each other are joined by the stream writer.
    std::erase_if(p.Runs,
                  [](const TRichRun& r) { return r.Kind == TRichRun::rkText && r.Text.isEmpty(); });
  }

  // Pictures added by InsertPicture are resources holding their bytes, and they come back
  // unchanged with the format stored in PictureFormatProperty. Returns false when there are no
  // bytes, and Paragraph then leaves the picture out.
  bool Picture(const QTextImageFormat& format, TRichRun& r) {
    const QVariant resource = FDoc.resource(QTextDocument::ImageResource, QUrl(format.name()));
    r.Kind = TRichRun::rkPicture;
    if (resource.userType() == QMetaType::QByteArray) {
      r.Bytes = resource.toByteArray();
      r.Format = format.stringProperty(TRichEdit::PictureFormatProperty).toLatin1();
      if (r.Format.isEmpty())
        r.Format = DetectFormat(r.Bytes);
    } else {
      // Pictures put in by other means (pasted into the editor) are kept as PNG.
      QImage image;
      if (resource.userType() == QMetaType::QImage)
        image = resource.value<QImage>();
      else if (resource.userType() == QMetaType::QPixmap)
        image = resource.value<QPixmap>().toImage();
      if (image.isNull())
        return false;
      QBuffer buffer(&r.Bytes);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      r.Format = "png";
    }
    // A width or height that was never set gives 0, meaning the picture's own size.
    r.Width = format.hasProperty(QTextFormat::ImageWidth) ? qRound(format.width()) : 0;
    r.Height = format.hasProperty(QTextFormat::ImageHeight) ? qRound(format.height()) : 0;
    return !r.Bytes.isEmpty();
  }

  const TRichEdit& FEdit;
  QTextDocument& FDoc;
};

} // namespace

static TRichContent ContentOf(const TRichEdit& edit, const std::vector<TRichTextStyle>& styles) {
  TRichContent content;
  content.Styles = styles;
  TContentReader(edit, *edit.Document()).Range(edit.Document()->rootFrame()->begin(), content.Body);
  return content;
}

// Builds the document from checked content. `fresh` says the cursor's block is empty and not yet
// taken by a paragraph: the first block of a frame or cell, and the block after a table.
static void BuildFlow(TRichEdit& edit, QTextCursor& cursor, const TRichFlow& flow, bool& fresh) {
  // A flow that has passed the reader starts and ends with a paragraph and never holds two tables
  // in a row, so the empty block a table leaves after it is always taken by the next paragraph.
  for (const TRichBlock& b : flow) {
    if (b.Table) {
      const TRichTable& t = *b.Table;
      QTextTableFormat format;
      format.setBorder(1);
      format.setCellPadding(2);
      format.setCellSpacing(0);
      QTextTable* table = cursor.insertTable(t.Rows, t.Cols, format);
      for (int r = 0; r < t.Rows; ++r)
        for (int c = 0; c < t.Cols; ++c) {
          // Each cell starts with one empty block of its own, so its flow starts fresh.
          QTextCursor cell = table->cellAt(r, c).firstCursorPosition();
          bool cellFresh = true;
          BuildFlow(edit, cell, t.Cells[size_t(r) * size_t(t.Cols) + size_t(c)], cellFresh);
        }
      // Moves the cursor into the empty block right after the table. No new block is inserted
      // there, so that only block is used for the next paragraph.
      cursor.setPosition(table->lastPosition() + 1);
      fresh = true;
      continue;
    }
    const TRichParagraph& p = b.Paragraph;
    if (!fresh)
      cursor.insertBlock();
    fresh = false;
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(ToQtAlignment(p.Alignment));
    cursor.setBlockFormat(blockFormat);
    // The block character format keeps the paragraph style even when the paragraph has no text,
    // which is where TContentReader reads it back. The cursor format applies to text typed at the
    // start of the paragraph.
    cursor.setBlockCharFormat(edit.CharFormat(p.StyleNo));
    cursor.setCharFormat(edit.CharFormat(p.StyleNo));
    for (const TRichRun& r : p.Runs) {
      if (r.Kind == TRichRun::rkText)
        edit.InsertText(cursor, r.Text, r.StyleNo);
      else
        edit.InsertPicture(cursor, r.Bytes, r.Format, r.Width, r.Height);
    }
  }
}

// styles is the edit's own style list, which Clear has just reset. It has to be filled again
// before BuildFlow, because CharFormat reads it. Undo is turned off while building, so loading
// cannot be undone step by step.
static void Build(TRichEdit& edit, std::vector<TRichTextStyle>& styles, const TRichContent& c) {
  edit.Clear();
  styles.clear();
  for (const TRichTextStyle& s : c.Styles)
    styles.push_back(Normalized(s));
  if (styles.empty())
    styles.emplace_back();
  QTextDocument* doc = edit.Document();
  doc->setUndoRedoEnabled(false);
  QTextCursor cursor(doc);
  bool fresh = true;
  BuildFlow(edit, cursor, c.Body, fresh);
  doc->setUndoRedoEnabled(true);
}

// ---------------------------------------------------------------------------------------------

TRichEdit::TRichEdit() : FImpl(std::make_unique<TImpl>()) {
  // Gives a new edit one default style and a first block already formatted with style 0.
  Clear();
}

TRichEdit::~TRichEdit() = default;

// The style is used as style 0 and is clamped by Normalized in Build. The result is the stream of
// the document that was just built.
QByteArray TRichEdit::MakeFromPlainText(const QString& text, const TRichTextStyle& style,
                                        TRichAlignment alignment) {
  TRichContent content;
  content.Styles.push_back(style);
  AppendText(content.Body, text, 0, alignment, true);
  Build(*this, FImpl->Styles, content);
  return SaveStream();
}

// A run with a style index out of range is given style 0, and the first run always starts a
// paragraph. For example, runs "a" and "b\nc", neither starting a new paragraph, give the
// paragraphs "ab" and "c". With no runs at all, the body is one empty paragraph.
QByteArray TRichEdit::MakeFromRuns(const std::vector<TRichTextStyle>& styles,
                                   const std::vector<TRichTextRun>& runs) {
  TRichContent content;
  content.Styles = styles;
  if (content.Styles.empty())
    content.Styles.emplace_back();
  const int count = int(content.Styles.size());
  for (const TRichTextRun& r : runs) {
    const int style = r.StyleNo >= 0 && r.StyleNo < count ? r.StyleNo : 0;
    AppendText(content.Body, r.Text, style, r.Alignment, r.NewParagraph || content.Body.empty());
  }
  if (content.Body.empty())
    content.Body.emplace_back();
  Build(*this, FImpl->Styles, content);
  return SaveStream();
}

// When the stream is rejected, the editor is cleared instead of being built from partly read
// content.
bool TRichEdit::LoadStream(const QByteArray& stream) {
  TRichContent content;
  if (!ReadRichStream(stream, content)) {
    Clear();
    return false;
  }
  Build(*this, FImpl->Styles, content);
  return true;
}

std::vector<TRichItem> TRichEdit::Items() const {
  std::vector<TRichItem> items;
  // An empty document gives no items, not even an item for its single empty paragraph.
  if (FImpl->Doc.isEmpty())
    return items;
  AppendItems(ContentOf(*this, FImpl->Styles).Body, items);
  return items;
}

const std::vector<TRichTextStyle>& TRichEdit::Styles() const {
  return FImpl->Styles;
}

TRichAlignment TRichEdit::FirstParagraphAlignment() const {
  return FromQtAlignment(FImpl->Doc.firstBlock().blockFormat().alignment());
}

QString TRichEdit::PlainText() const {
  QStringList lines;
  AppendPlainText(ContentOf(*this, FImpl->Styles).Body, lines);
  return lines.join(u'\n');
}

// Every character format is set again from its style, so the document shows the new styles.
static void Reapply(TRichEdit& edit) {
  QTextDocument* doc = edit.Document();
  struct TRange {
    int Start, Length, StyleNo;
  };
  std::vector<TRange> ranges;
  std::vector<std::pair<int, int>> blocks; // position, style
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    blocks.emplace_back(block.position(), edit.StyleNoOf(block.charFormat()));
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid() && !f.charFormat().isImageFormat())
        ranges.push_back({f.position(), f.length(), edit.StyleNoOf(f.charFormat())});
    }
  }
  QTextCursor cursor(doc);
  // All changes form one edit block, so they are undone as a single step.
  cursor.beginEditBlock();
  for (const auto& [position, style] : blocks) {
    cursor.setPosition(position);
    cursor.setBlockCharFormat(edit.CharFormat(style));
  }
  for (const TRange& r : ranges) {
    cursor.setPosition(r.Start);
    cursor.setPosition(r.Start + r.Length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(edit.CharFormat(r.StyleNo));
  }
  cursor.endEditBlock();
}

void TRichEdit::SetAllFontSizes(int size) {
  for (TRichTextStyle& s : FImpl->Styles)
    s.Size = std::clamp(size, RichMinFontSize, RichMaxFontSize);
  Reapply(*this);
}

void TRichEdit::ToggleAllCaps() {
  for (TRichTextStyle& s : FImpl->Styles)
    s.AllCaps = !s.AllCaps;
  Reapply(*this);
}

QByteArray TRichEdit::SaveStream() const {
  return WriteRichStream(ContentOf(*this, FImpl->Styles));
}

// The first block gets style 0's character format, so an empty document reads back as one
// paragraph in style 0, and the undo history is emptied.
void TRichEdit::Clear() {
  FImpl->Doc.clear();
  FImpl->Styles.assign(1, TRichTextStyle{});
  FImpl->NextPicture = 0;
  QTextCursor cursor(&FImpl->Doc);
  cursor.setBlockCharFormat(CharFormat(0));
  FImpl->Doc.clearUndoRedoStacks();
}

QTextDocument* TRichEdit::Document() const {
  return &FImpl->Doc;
}

// Returns the index of an equal style that is already in the list after clamping, so adding the
// same style twice does not grow the list.
int TRichEdit::AddStyle(const TRichTextStyle& style) {
  const TRichTextStyle s = Normalized(style);
  auto& styles = FImpl->Styles;
  const auto found = std::find(styles.begin(), styles.end(), s);
  if (found != styles.end())
    return int(found - styles.begin());
  styles.push_back(s);
  return int(styles.size()) - 1;
}

// An out-of-range index gives style 0. A colour of clNone leaves the foreground or background
// unset, so the document default is used. StyleNoProperty records the style index that was
// actually used.
QTextCharFormat TRichEdit::CharFormat(int styleNo) const {
  const auto& styles = FImpl->Styles;
  if (styleNo < 0 || size_t(styleNo) >= styles.size())
    styleNo = 0;
  const TRichTextStyle& s = styles[size_t(styleNo)];
  QTextCharFormat f;
  f.setFontFamilies(QStringList{s.FontName});
  f.setFontPointSize(s.Size);
  f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
  f.setFontItalic(s.Italic);
  f.setFontUnderline(s.Underline);
  f.setFontStrikeOut(s.StrikeOut);
  f.setFontCapitalization(s.AllCaps ? QFont::AllUppercase : QFont::MixedCase);
  if (s.Color != clNone)
    f.setForeground(ToQColor(s.Color));
  if (s.BackColor != clNone)
    f.setBackground(ToQColor(s.BackColor));
  f.setProperty(StyleNoProperty, styleNo);
  return f;
}

// Formats without the property, such as those of text pasted from elsewhere, and formats with
// stale indexes count as style 0.
int TRichEdit::StyleNoOf(const QTextCharFormat& format) const {
  if (!format.hasProperty(StyleNoProperty))
    return 0;
  const int n = format.intProperty(StyleNoProperty);
  return n >= 0 && size_t(n) < FImpl->Styles.size() ? n : 0;
}

void TRichEdit::InsertText(QTextCursor& cursor, const QString& text, int styleNo) {
  cursor.insertText(text, CharFormat(styleNo));
}

// Each picture gets a new resource name, numbered from the counter that Clear resets. The bytes
// are stored as a QByteArray, so TContentReader::Picture gets them back unchanged. A width or
// height of 0 is left unset, so the picture shows at its own size.
void TRichEdit::InsertPicture(QTextCursor& cursor, const QByteArray& bytes,
                              const QByteArray& format, int width, int height) {
  const QString name = PictureScheme + u':' + QString::number(FImpl->NextPicture++);
  FImpl->Doc.addResource(QTextDocument::ImageResource, QUrl(name), bytes);
  QTextImageFormat f;
  f.setName(name);
  if (width > 0)
    f.setWidth(width);
  if (height > 0)
    f.setHeight(height);
  const QByteArray formatName = format.isEmpty() ? DetectFormat(bytes) : format;
  f.setProperty(PictureFormatProperty, QString::fromLatin1(formatName));
  cursor.insertImage(f);
}
