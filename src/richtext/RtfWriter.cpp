#include "RtfWriter.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace {

// Windows-1252 at 0x80..0x9F (0 where the code page has no character); 0xA0..0xFF are Latin-1.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page byte of a character, or 0 when the code page has none above ASCII.
unsigned char Cp1252Byte(char16_t c) {
  // A character from 0xA0 to 0xFF is its own code page byte: for example, 0xE9 gives 0xE9, which
  // RtfEscape writes as \'e9. Other characters are looked up in the table, and the index where one
  // is found, plus 0x80, is its byte.
  if (c >= 0xA0 && c <= 0xFF)
    return static_cast<unsigned char>(c);
  for (int i = 0; i < 32; ++i)
    if (Cp1252High[i] == c && c != 0)
      return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// Twips of a length in pixels at 96 per inch.
int Twips(int Pixels) {
  // 1440 twips per inch divided by 96 pixels per inch gives 15 twips per pixel, so 200 pixels are
  // 3000 twips.
  return Pixels * 15;
}

class TRtfBuilder {
public:
  TRtfBuilder(const TRichContent& Content, const TRtfOptions& Options)
      : FContent(Content), FOptions(Options) {}

  // The body is written before the header because WriteFlow fills FFonts and FColors, and the font
  // and colour tables in the header must list everything the body refers to.
  QByteArray Build() {
    QByteArray body;
    WriteFlow(body, FContent.Body, true);
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < FFonts.size(); ++i)
      out += "{\\f" + QByteArray::number(i) + "\\fnil " + RtfEscape(FFonts[i]) + ";}";
    out += "}\n{\\colortbl;";
    // The red component comes from the low byte, green from the next byte and blue from the third,
    // the same layout ColorNo keeps after masking.
    for (TColor c : FColors)
      out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" +
             QByteArray::number((c >> 8) & 0xFF) + "\\blue" + QByteArray::number((c >> 16) & 0xFF) +
             ';';
    out += "}\n";
    if (!FOptions.Title.isEmpty())
      out += "{\\info{\\title " + RtfEscape(FOptions.Title) + "}}\n";
    out += "\\viewkind4\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n";
    out += body;
    out += "}\n";
    return out;
  }

private:
  // An empty font name is written as Arial. Each distinct name gets one entry, and its index in
  // the table is the number used after \f.
  int FontNo(const QString& Name) {
    const QString name = Name.isEmpty() ? QStringLiteral("Arial") : Name;
    const int i = int(FFonts.indexOf(name));
    if (i >= 0)
      return i;
    FFonts.append(name);
    return int(FFonts.size() - 1);
  }

  // Colour table entries count from 1 (0 is the reader's automatic colour).
  int ColorNo(TColor Color) {
    // Only the low 24 bits take part, so two colours that differ only above them share one table
    // entry.
    const TColor c = Color & 0xFFFFFF;
    for (size_t i = 0; i < FColors.size(); ++i)
      if (FColors[i] == c)
        return int(i) + 1;
    FColors.push_back(c);
    return int(FColors.size());
  }

  // A style index outside Styles falls back to a default-constructed style. \fs counts
  // half-points, so a size of 12 gives \fs24, and the result is never below 2.
  QByteArray CharFormat(int StyleNo) {
    const auto& styles = FContent.Styles;
    const TRichTextStyle s =
        StyleNo >= 0 && StyleNo < int(styles.size()) ? styles[size_t(StyleNo)] : TRichTextStyle();
    QByteArray f = "\\f" + QByteArray::number(FontNo(s.FontName)) + "\\fs" +
                   QByteArray::number(std::max(2, s.Size * 2));
    if (s.Bold)
      f += "\\b";
    if (s.Italic)
      f += "\\i";
    if (s.Underline)
      f += "\\ul";
    if (s.StrikeOut)
      f += "\\strike";
    if (s.AllCaps)
      f += "\\caps";
    // A colour of clNone is written as black. A background colour is written both as \chcbpat and
    // as \highlight.
    f += "\\cf" + QByteArray::number(ColorNo(s.Color == clNone ? clBlack : s.Color));
    if (s.BackColor != clNone)
      f += "\\chcbpat" + QByteArray::number(ColorNo(s.BackColor)) + "\\highlight" +
           QByteArray::number(ColorNo(s.BackColor));
    return f;
  }

  static QByteArray Alignment(TRichAlignment a) {
    switch (a) {
    case raRight:
      return "\\qr";
    case raCenter:
      return "\\qc";
    case raJustify:
      return "\\qj";
    case raLeft:
      break;
    }
    return "\\ql";
  }

  // The hexadecimal text is split into lines of 128 characters, each followed by a newline; the
  // reserve leaves room for those newlines.
  static QByteArray Hex(const QByteArray& Bytes) {
    QByteArray hex = Bytes.toHex();
    QByteArray out;
    out.reserve(hex.size() + hex.size() / 128 + 2);
    for (qsizetype i = 0; i < hex.size(); i += 128)
      out += hex.mid(i, 128) + '\n';
    return out;
  }

  // Returns an empty array, so that no picture is written, when the picture's size cannot be found
  // or its image cannot be decoded and saved again as PNG.
  static QByteArray Picture(const TRichRun& Run) {
    QByteArray bytes = Run.Bytes;
    QByteArray kind = "\\pngblip";
    const QByteArray format = Run.Format.toLower();
    QSize size;
    if (format == "jpeg" || format == "jpg" || format == "png") {
      // The header says the size; the pixels need not be decoded.
      QBuffer buffer(&bytes);
      QImageReader reader(&buffer, format == "png" ? "png" : "jpeg");
      size = reader.size();
      if (format != "png")
        kind = "\\jpegblip";
    } else {
      // Readers take PNG and JPEG; anything else goes over as PNG.
      QImage image;
      image.loadFromData(bytes, format.isEmpty() ? nullptr : format.constData());
      bytes.clear();
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
      size = image.size();
    }
    if (!size.isValid() || size.isEmpty())
      return {};
    // \picw and \pich give the picture's own size in pixels. The goal size in twips comes from the
    // shown size, or from the picture's own size where the shown size is 0.
    const int w = Run.Width > 0 ? Run.Width : size.width();
    const int h = Run.Height > 0 ? Run.Height : size.height();
    return "{\\pict" + kind + "\\picw" + QByteArray::number(size.width()) + "\\pich" +
           QByteArray::number(size.height()) + "\\picwgoal" + QByteArray::number(Twips(w)) +
           "\\pichgoal" + QByteArray::number(Twips(h)) + '\n' + Hex(bytes) + '}';
  }

  // A paragraph in a table gets no \par of its own; WriteFlow puts \par between the paragraphs of
  // a cell, and the cell ends at \cell.
  void WriteParagraph(QByteArray& out, const TRichParagraph& P, const TRtfParagraphExtra& Extra,
                      bool InTable) {
    out += "\\pard\\plain";
    if (InTable)
      out += "\\intbl";
    out += Alignment(P.Alignment);
    // Outline levels above 8 are written as 8.
    if (Extra.OutlineLevel >= 0)
      out += "\\outlinelevel" + QByteArray::number(std::min(8, Extra.OutlineLevel));
    if (Extra.RuleBelow)
      out += "\\brdrb\\brdrs\\brdrw30\\brsp20";
    out += '\n';
    // An empty paragraph still gets a group with its paragraph style, so it keeps that style's
    // font size.
    if (P.Runs.empty())
      out += '{' + CharFormat(P.StyleNo) + "}";
    for (const TRichRun& r : P.Runs) {
      if (r.Kind == TRichRun::rkPicture)
        out += Picture(r);
      else
        out += '{' + CharFormat(r.StyleNo) + ' ' + RtfEscape(r.Text) + '}';
    }
    if (!InTable)
      out += "\\par\n";
  }

  // Each \cellx gives the right edge of a cell, measured from the left. With 3 columns the width
  // is 3212, and the edges are 3212, 6424 and 9636.
  void WriteTable(QByteArray& out, const TRichTable& T) {
    if (T.Rows <= 0 || T.Cols <= 0)
      return;
    // Equal columns over the text width of the page (9638 twips between the margins).
    const int width = 9638 / T.Cols;
    for (int r = 0; r < T.Rows; ++r) {
      out += "\\trowd\\trgaph108";
      for (int c = 0; c < T.Cols; ++c)
        out += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx" +
               QByteArray::number(width * (c + 1));
      out += '\n';
      for (int c = 0; c < T.Cols; ++c) {
        // A cell missing from Cells is written as an empty cell.
        const size_t i = size_t(r) * size_t(T.Cols) + size_t(c);
        if (i < T.Cells.size())
          WriteFlow(out, T.Cells[i], false);
        out += "\\cell\n";
      }
      out += "\\row\n";
    }
  }

  // Extras apply only to the top-level flow, and i counts every block there, so a table takes up
  // one index. In a cell, a \par goes before each paragraph after the first.
  void WriteFlow(QByteArray& out, const TRichFlow& Flow, bool Top) {
    bool firstInCell = true;
    for (size_t i = 0; i < Flow.size(); ++i) {
      const TRichBlock& b = Flow[i];
      if (b.Table) {
        WriteTable(out, *b.Table);
        continue;
      }
      const TRtfParagraphExtra extra =
          Top && i < FOptions.Extras.size() ? FOptions.Extras[i] : TRtfParagraphExtra();
      if (!Top && !firstInCell)
        out += "\\par\n";
      WriteParagraph(out, b.Paragraph, extra, !Top);
      firstInCell = false;
    }
  }

  const TRichContent& FContent;
  const TRtfOptions& FOptions;
  QStringList FFonts;
  std::vector<TColor> FColors;
};

} // namespace

QByteArray RtfEscape(const QString& Text) {
  QByteArray out;
  out.reserve(Text.size() + 16);
  for (QChar qc : Text) {
    const char16_t c = qc.unicode();
    if (c == u'\\' || c == u'{' || c == u'}') {
      out += '\\';
      out += char(c);
    } else if (c == u'\t') {
      out += "\\tab ";
    } else if (c == u'\n' || c == 0x2028) {
      out += "\\line ";
    } else if (c < 0x20) {
      continue;
    } else if (c < 0x80) {
      out += char(c);
    } else if (const unsigned char b = Cp1252Byte(c)) {
      static const char digits[] = "0123456789abcdef";
      out += "\\'";
      out += digits[b >> 4];
      out += digits[b & 15];
    } else {
      // \u takes a signed 16-bit number; a character beyond the Basic Multilingual Plane goes as
      // its two surrogate halves.
      out += "\\u" + QByteArray::number(int(static_cast<int16_t>(c))) + "\\'3f";
    }
  }
  return out;
}

// A new builder is made for each call, so the font and colour tables start empty every time.
QByteArray WriteRtf(const TRichContent& Content, const TRtfOptions& Options) {
  return TRtfBuilder(Content, Options).Build();
}
