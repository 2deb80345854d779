#pragma once

// Helpers of the rich-text tests: a writer of hand-made streams and a few views of a document.

#include "TRichEdit.h"

#include <QByteArray>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QtEndian>

#include <vector>

namespace richtest {

// Writes stream bytes field by field, so that tests can make streams the component never would.
class TBytes {
public:
  TBytes& Magic() {
    FBytes.append("\x8ENWRT\r\n\x1A", 8);
    return *this;
  }
  TBytes& Version(quint16 major = 1, quint16 minor = 0) { return U16(major).U16(minor); }
  TBytes& U8(quint8 v) {
    FBytes.append(char(v));
    return *this;
  }
  TBytes& U16(quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    FBytes.append(b, 2);
    return *this;
  }
  TBytes& U32(quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    FBytes.append(b, 4);
    return *this;
  }
  TBytes& Str(const QString& s) {
    U32(quint32(s.size()));
    for (QChar c : s)
      U16(c.unicode());
    return *this;
  }
  TBytes& Raw(const QByteArray& b) {
    FBytes.append(b);
    return *this;
  }
  // A style of the given font size and no flags.
  TBytes& Style(quint32 size = 12) {
    return Str(QStringLiteral("arial")).U32(size).U8(0).U32(0).U32(0x1FFFFFFF).U32(0x1FFFFFFF);
  }
  // The header of a stream with `styles` default styles.
  TBytes& Header(quint32 styles = 1) {
    Magic().Version().U32(styles);
    for (quint32 i = 0; i < styles; ++i)
      Style();
    return *this;
  }
  TBytes& ParagraphStart(quint32 runs, quint8 alignment = 0, quint32 style = 0) {
    return U8(1).U8(alignment).U32(style).U32(runs);
  }
  TBytes& EmptyParagraph() { return ParagraphStart(0); }
  TBytes& TextRun(const QString& text, quint32 style = 0) { return U8(1).U32(style).Str(text); }
  TBytes& TableStart(quint32 rows, quint32 cols) { return U8(2).U32(rows).U32(cols); }
  // A flow of one paragraph with one text run.
  TBytes& TextFlow(const QString& text) { return U32(1).ParagraphStart(1).TextRun(text); }

  const QByteArray& Bytes() const { return FBytes; }
  operator QByteArray() const { return FBytes; }

private:
  QByteArray FBytes;
};

// The alignment of every paragraph of the document, table cells included, in document order.
inline std::vector<TRichAlignment> Alignments(const TRichEdit& edit) {
  std::vector<TRichAlignment> result;
  for (QTextBlock b = edit.Document()->begin(); b.isValid(); b = b.next()) {
    const Qt::Alignment a = b.blockFormat().alignment();
    result.push_back(a & Qt::AlignJustify   ? raJustify
                     : a & Qt::AlignHCenter ? raCenter
                     : a & Qt::AlignRight   ? raRight
                                            : raLeft);
  }
  return result;
}

// True when the component is as a failed load must leave it.
inline bool IsEmpty(const TRichEdit& edit) {
  return edit.Items().empty() && edit.PlainText().isEmpty() && edit.Styles().size() == 1 &&
         edit.Styles()[0] == TRichTextStyle{} && edit.Document()->isEmpty();
}

} // namespace richtest
