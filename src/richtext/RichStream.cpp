// Writer and reader of the rich-text stream; the byte layout is in RichStreamFormat.md.
//
// The reader is given bytes from map files of unknown origin. It checks every count and length
// against the bytes that are left before it reserves or copies anything, so what it allocates
// stays proportional to its input, and it caps how deep tables nest, so its recursion is bounded.

#include "RichContent.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// The first bytes of every stream; ReadRichStream rejects any input that does not start with
// exactly these bytes.
constexpr char Magic[8] = {'\x8E', 'N', 'W', 'R', 'T', '\r', '\n', '\x1A'};
// Only the major version has to match on reading; a stream with a higher minor version is still
// read, and any bytes after its body are ignored.
constexpr quint16 MajorVersion = 1;
constexpr quint16 MinorVersion = 0;

// The kind byte that opens each block of a flow, and below it the kind byte that opens each run of
// a paragraph.
enum : quint8 { BlockParagraph = 1, BlockTable = 2 };
enum : quint8 { RunText = 1, RunPicture = 2 };
// Bits of the style flags byte. FlagsKnown is the OR of the six flags, and the reader rejects a
// byte with any other bit set.
enum : quint8 {
  FlagBold = 0x01,
  FlagItalic = 0x02,
  FlagUnderline = 0x04,
  FlagStrikeOut = 0x08,
  FlagAllCaps = 0x10,
  FlagVoiceStyle = 0x20,
  FlagsKnown = 0x3F
};

// The fewest bytes each structure can take; a count is believed only when that many of them
// fit in the bytes that are left.
constexpr qint64 MinStyleBytes = 4 + 4 + 1 + 4 + 4 + 4;
// The kind byte is counted here because Flow checks its block count against this size before any
// kind byte is read. A paragraph is the smallest block a flow can hold.
constexpr qint64 MinParagraphBytes = 1 + 1 + 4 + 4;    // kind, alignment, style, run count
// A text run holding one UTF-16 unit, since empty text is rejected. A picture run needs at least
// 1+1+1+4+1+4+4 = 16 bytes, so text is the smallest run.
constexpr qint64 MinRunBytes = 1 + 4 + 4 + 2;          // a text run of one character
// Each table cell is a flow, and a flow holds at least one paragraph, so a table of r*c cells
// needs at least r*c times this many bytes.
constexpr qint64 MinFlowBytes = 4 + MinParagraphBytes; // block count, one empty paragraph

// ---------------------------------------------------------------------------------------------
// Writing

class TOut {
public:
  // All numbers are written little-endian, and TIn reads them the same way.
  void U8(quint8 v) { FBytes.append(char(v)); }
  void U16(quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    FBytes.append(b, 2);
  }
  void U32(quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    FBytes.append(b, 4);
  }
  void Raw(const char* data, qsizetype n) { FBytes.append(data, n); }
  // The length is a count of UTF-16 units, not characters, so a character beyond the Basic
  // Multilingual Plane is written as its two surrogate units.
  void Utf16(const QString& s) {
    U32(quint32(s.size()));
    for (QChar c : s)
      U16(c.unicode());
  }
  QByteArray Take() { return std::move(FBytes); }

private:
  QByteArray FBytes;
};

int ClampInt(int v, int lo, int hi) {
  return std::clamp(v, lo, hi);
}

// The writer keeps to what the reader accepts whatever it is handed: out-of-range numbers are
// clamped, structure characters dropped, empty runs left out, and a flow is given the
// paragraphs a document always has around its tables.
class TWriter {
public:
  // Text runs and paragraphs whose style index is not below styleCount are written with style 0.
  // WriteRichStream always passes at least 1.
  explicit TWriter(int styleCount) : FStyleCount(styleCount) {}

  void Style(TOut& out, const TRichTextStyle& s) {
    out.Utf16(s.FontName.left(RichMaxFontNameLength));
    out.U32(quint32(ClampInt(s.Size, RichMinFontSize, RichMaxFontSize)));
    quint8 flags = 0;
    if (s.Bold)
      flags |= FlagBold;
    if (s.Italic)
      flags |= FlagItalic;
    if (s.Underline)
      flags |= FlagUnderline;
    if (s.StrikeOut)
      flags |= FlagStrikeOut;
    if (s.AllCaps)
      flags |= FlagAllCaps;
    if (s.VoiceStyle)
      flags |= FlagVoiceStyle;
    out.U8(flags);
    out.U32(s.Color);
    out.U32(s.BackColor);
    out.U32(s.VoiceColor);
  }

  // The blocks are collected first because their count is written before them. For example, a flow
  // of [table, table] at depth 0 becomes [empty, table, empty, table, empty] and is written with a
  // count of 5. An empty flow becomes one empty paragraph.
  void Flow(TOut& out, const TRichFlow& flow, int depth) {
    std::vector<const TRichBlock*> blocks;
    // Static, so that the pointers pushed into blocks stay valid until the flow has been written.
    static const TRichBlock emptyParagraph;
    for (const TRichBlock& b : flow) {
      if (b.Table) {
        // This matches the reader's own check of depth >= RichMaxTableDepth before it reads a
        // table, so the writer never produces a nesting depth the reader would reject.
        if (depth >= RichMaxTableDepth || b.Table->Rows < 1 || b.Table->Cols < 1)
          continue; // nothing a reader would take; the table's text is lost with it
        if (blocks.empty() || blocks.back()->Table)
          blocks.push_back(&emptyParagraph);
      }
      blocks.push_back(&b);
    }
    if (blocks.empty() || blocks.back()->Table)
      blocks.push_back(&emptyParagraph);

    out.U32(quint32(blocks.size()));
    for (const TRichBlock* b : blocks) {
      if (b->Table)
        Table(out, *b->Table, depth + 1);
      else
        Paragraph(out, b->Paragraph);
    }
  }

private:
  int Style(int styleNo) const { return styleNo >= 0 && styleNo < FStyleCount ? styleNo : 0; }

  // Runs are filtered and merged before anything is written, because the run count comes first in
  // the output. Two text runs "ab" and "c" whose styles both map to 0 go out as one run "abc". A
  // run left empty after its structure characters are dropped is not written.
  void Paragraph(TOut& out, const TRichParagraph& p) {
    std::vector<TRichRun> runs;
    for (const TRichRun& r : p.Runs) {
      if (r.Kind == TRichRun::rkPicture) {
        if (r.Bytes.isEmpty())
          continue;
        runs.push_back(r);
        continue;
      }
      QString text;
      text.reserve(r.Text.size());
      for (QChar c : r.Text)
        if (!IsStructureChar(c))
          text.append(c);
      if (text.isEmpty())
        continue;
      const int style = Style(r.StyleNo);
      if (!runs.empty() && runs.back().Kind == TRichRun::rkText && runs.back().StyleNo == style) {
        runs.back().Text += text;
        continue;
      }
      TRichRun t;
      t.Text = text;
      t.StyleNo = style;
      runs.push_back(std::move(t));
    }

    out.U8(BlockParagraph);
    // An alignment value outside raLeft..raJustify is written as raLeft, because the reader
    // rejects anything above raJustify.
    out.U8(quint8(p.Alignment >= raLeft && p.Alignment <= raJustify ? p.Alignment : raLeft));
    out.U32(quint32(Style(p.StyleNo)));
    out.U32(quint32(runs.size()));
    for (const TRichRun& r : runs) {
      if (r.Kind == TRichRun::rkText) {
        out.U8(RunText);
        out.U32(quint32(r.StyleNo));
        out.Utf16(r.Text);
      } else {
        // Only printable ASCII without space is kept, up to RichMaxFormatNameLength bytes. An
        // empty result becomes "bin", because the reader rejects a format name of length 0.
        QByteArray format;
        for (char c : r.Format)
          if (c > ' ' && c < '\x7F' && format.size() < RichMaxFormatNameLength)
            format.append(c);
        if (format.isEmpty())
          format = "bin";
        out.U8(RunPicture);
        out.U8(quint8(format.size()));
        out.Raw(format.constData(), format.size());
        out.U32(quint32(r.Bytes.size()));
        out.Raw(r.Bytes.constData(), r.Bytes.size());
        out.U32(quint32(ClampInt(r.Width, 0, RichMaxPictureSide)));
        out.U32(quint32(ClampInt(r.Height, 0, RichMaxPictureSide)));
      }
    }
  }

  // Exactly Rows * Cols cell flows are written, because the reader reads that many. A cell missing
  // from Cells is written as an empty flow, which Flow turns into one empty paragraph.
  void Table(TOut& out, const TRichTable& t, int depth) {
    out.U8(BlockTable);
    out.U32(quint32(t.Rows));
    out.U32(quint32(t.Cols));
    static const TRichFlow emptyCell;
    // The product is taken in qsizetype so that multiplying two large ints does not overflow int.
    for (qsizetype i = 0; i < qsizetype(t.Rows) * t.Cols; ++i)
      Flow(out, i < qsizetype(t.Cells.size()) ? t.Cells[size_t(i)] : emptyCell, depth);
  }

  int FStyleCount;
};

// ---------------------------------------------------------------------------------------------
// Reading

class TIn {
public:
  // Reads forward only. FLeft is the number of bytes still unread, and every read fails without
  // moving when fewer bytes than it needs are left.
  TIn(const char* data, qint64 size) : FData(reinterpret_cast<const uchar*>(data)), FLeft(size) {}

  qint64 Left() const { return FLeft; }
  // True when `count` structures of at least `each` bytes can still be in the input.
  bool Fits(quint64 count, qint64 each) const { return count <= quint64(FLeft / each); }

  bool U8(quint8& v) {
    if (FLeft < 1)
      return false;
    v = *FData;
    Skip(1);
    return true;
  }
  bool U16(quint16& v) {
    if (FLeft < 2)
      return false;
    v = qFromLittleEndian<quint16>(FData);
    Skip(2);
    return true;
  }
  bool U32(quint32& v) {
    if (FLeft < 4)
      return false;
    v = qFromLittleEndian<quint32>(FData);
    Skip(4);
    return true;
  }
  // The comparison is done in 64 bits, so a 32-bit length larger than the input fails the check
  // instead of wrapping around.
  bool Bytes(quint32 n, QByteArray& v) {
    if (quint64(n) > quint64(FLeft))
      return false;
    v = QByteArray(reinterpret_cast<const char*>(FData), qsizetype(n));
    Skip(n);
    return true;
  }
  // The whole string length is checked against the bytes left before resize, so the size of the
  // allocation is limited by the size of the input.
  bool Utf16(QString& v) {
    quint32 n = 0;
    if (!U32(n) || !Fits(n, 2))
      return false;
    v.resize(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) {
      v[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(FData));
      Skip(2);
    }
    return true;
  }

private:
  void Skip(qint64 n) {
    FData += n;
    FLeft -= n;
  }

  const uchar* FData;
  qint64 FLeft;
};

class TReader {
public:
  explicit TReader(TIn& in) : FIn(in) {}

  // The count must be nonzero and must fit at MinStyleBytes each before the vector is resized.
  bool Styles(std::vector<TRichTextStyle>& styles) {
    quint32 n = 0;
    if (!FIn.U32(n) || n == 0 || !FIn.Fits(n, MinStyleBytes))
      return false;
    styles.resize(n);
    for (TRichTextStyle& s : styles) {
      quint32 size = 0;
      quint8 flags = 0;
      quint32 color = 0, back = 0, voice = 0;
      // Each check stops at the first failure. The font name length is checked in UTF-16 units,
      // the same units the writer truncates by, and a size outside 1..1000 is rejected.
      if (!FIn.Utf16(s.FontName) || s.FontName.size() > RichMaxFontNameLength || !FIn.U32(size) ||
          size < quint32(RichMinFontSize) || size > quint32(RichMaxFontSize) || !FIn.U8(flags) ||
          (flags & ~FlagsKnown) != 0 || !FIn.U32(color) || !FIn.U32(back) || !FIn.U32(voice))
        return false;
      s.Size = int(size);
      s.Bold = flags & FlagBold;
      s.Italic = flags & FlagItalic;
      s.Underline = flags & FlagUnderline;
      s.StrikeOut = flags & FlagStrikeOut;
      s.AllCaps = flags & FlagAllCaps;
      s.VoiceStyle = flags & FlagVoiceStyle;
      s.Color = color;
      s.BackColor = back;
      s.VoiceColor = voice;
    }
    // Set only after every style has been read, because Style() checks each paragraph and run
    // style index against this count.
    FStyleCount = n;
    return true;
  }

  // The block count must be nonzero and is checked against the size of the smallest block, a
  // paragraph, before the flow is resized.
  bool Flow(TRichFlow& flow, int depth) {
    quint32 n = 0;
    if (!FIn.U32(n) || n == 0 || !FIn.Fits(n, MinParagraphBytes))
      return false;
    flow.resize(n);
    for (quint32 i = 0; i < n; ++i) {
      quint8 kind = 0;
      if (!FIn.U8(kind))
        return false;
      if (kind == BlockParagraph) {
        if (!Paragraph(flow[i].Paragraph))
          return false;
      } else if (kind == BlockTable) {
        // A frame starts and ends with a paragraph and has one between any two tables.
        if (i == 0 || i == n - 1 || flow[i - 1].Table || depth >= RichMaxTableDepth)
          return false;
        flow[i].Table = std::make_shared<TRichTable>();
        if (!Table(*flow[i].Table, depth + 1))
          return false;
      } else {
        return false;
      }
    }
    return true;
  }

private:
  // Reads a style index and accepts it only when it is below the number of styles read.
  bool Style(quint32& styleNo) { return FIn.U32(styleNo) && styleNo < FStyleCount; }

  bool Paragraph(TRichParagraph& p) {
    quint8 alignment = 0;
    quint32 style = 0, n = 0;
    // An alignment above raJustify is rejected, and the run count is checked against MinRunBytes
    // before Runs is resized.
    if (!FIn.U8(alignment) || alignment > raJustify || !Style(style) || !FIn.U32(n) ||
        !FIn.Fits(n, MinRunBytes))
      return false;
    p.Alignment = TRichAlignment(alignment);
    p.StyleNo = int(style);
    p.Runs.resize(n);
    for (TRichRun& r : p.Runs) {
      quint8 kind = 0;
      if (!FIn.U8(kind))
        return false;
      if (kind == RunText) {
        quint32 runStyle = 0;
        // Empty text and any structure character are rejected, so that a paragraph or frame of the
        // document can come only from the stream's blocks and never from the text inside a run.
        if (!Style(runStyle) || !FIn.Utf16(r.Text) || r.Text.isEmpty())
          return false;
        if (std::any_of(r.Text.cbegin(), r.Text.cend(), IsStructureChar))
          return false;
        r.Kind = TRichRun::rkText;
        r.StyleNo = int(runStyle);
      } else if (kind == RunPicture) {
        quint8 formatLength = 0;
        quint32 length = 0, width = 0, height = 0;
        // The format name must be 1 to RichMaxFormatNameLength bytes of printable ASCII without
        // space, the same range the writer keeps to.
        if (!FIn.U8(formatLength) || formatLength == 0 || formatLength > RichMaxFormatNameLength ||
            !FIn.Bytes(formatLength, r.Format))
          return false;
        if (std::any_of(r.Format.cbegin(), r.Format.cend(),
                        [](char c) { return c <= ' ' || c >= '\x7F'; }))
          return false;
        // A picture of length 0 is rejected; the writer leaves such pictures out. Width and height
        // may be 0, which means the picture's own size.
        if (!FIn.U32(length) || length == 0 || !FIn.Bytes(length, r.Bytes) || !FIn.U32(width) ||
            width > quint32(RichMaxPictureSide) || !FIn.U32(height) ||
            height > quint32(RichMaxPictureSide))
          return false;
        r.Kind = TRichRun::rkPicture;
        r.Width = int(width);
        r.Height = int(height);
      } else {
        return false;
      }
    }
    return true;
  }

  bool Table(TRichTable& t, int depth) {
    quint32 rows = 0, cols = 0;
    if (!FIn.U32(rows) || !FIn.U32(cols) || rows == 0 || cols == 0)
      return false;
    // The product is taken in 64 bits, where even (2^32-1)^2 fits. For 65536 rows by 65536
    // columns, that gives 2^32 cells needing at least 14 bytes each, so Fits rejects the table
    // before anything is allocated.
    const quint64 cells = quint64(rows) * cols;
    if (!FIn.Fits(cells, MinFlowBytes))
      return false;
    t.Rows = int(rows);
    t.Cols = int(cols);
    t.Cells.resize(size_t(cells));
    for (TRichFlow& cell : t.Cells)
      if (!Flow(cell, depth))
        return false;
    return true;
  }

  TIn& FIn;
  quint32 FStyleCount = 0;
};

} // namespace

// Characters that the writer drops from text, that the reader rejects inside a run, and that
// TRichEdit removes from text runs.
bool IsStructureChar(QChar c) {
  switch (c.unicode()) {
  case u'\n':
  case u'\r':
  case 0x2029: // paragraph separator
  case 0xFDD0: // QTextBeginningOfFrame
  case 0xFDD1: // QTextEndOfFrame
  case 0xFFFC: // object replacement: stands for a picture
    return true;
  default:
    return false;
  }
}

// The layout is the magic bytes, the major and minor version, the styles and then the body flow.
// With no styles, one default style is written and the writer is given a count of 1, so every
// style index is written as 0.
QByteArray WriteRichStream(const TRichContent& content) {
  TOut out;
  out.Raw(Magic, sizeof Magic);
  out.U16(MajorVersion);
  out.U16(MinorVersion);
  TWriter writer(int(std::max<size_t>(content.Styles.size(), 1)));
  if (content.Styles.empty()) {
    out.U32(1);
    writer.Style(out, TRichTextStyle{});
  } else {
    out.U32(quint32(content.Styles.size()));
    for (const TRichTextStyle& s : content.Styles)
      writer.Style(out, s);
  }
  writer.Flow(out, content.Body, 0);
  return out.Take();
}

// Checks the magic bytes and the major version before TReader reads the styles and then the body.
// Any failure returns false at once, leaving what was already read in content.
bool ReadRichStream(const QByteArray& stream, TRichContent& content) {
  if (stream.size() < qsizetype(sizeof Magic) ||
      std::memcmp(stream.constData(), Magic, sizeof Magic) != 0)
    return false;
  // The reader is started just past the magic bytes, on the remaining bytes of the stream.
  TIn in(stream.constData() + sizeof Magic, stream.size() - qint64(sizeof Magic));
  quint16 major = 0, minor = 0;
  if (!in.U16(major) || !in.U16(minor) || major != MajorVersion)
    return false;
  TReader reader(in);
  if (!reader.Styles(content.Styles) || !reader.Flow(content.Body, 0))
    return false;
  // Later minor versions may append what this reader does not know; version 1.0 ends here.
  return minor > MinorVersion || in.Left() == 0;
}
