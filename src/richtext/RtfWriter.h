#pragma once

// RTF output of rich content (publishing): styles, paragraphs with their alignment, pictures,
// tabs and tables, in RTF 1.x as word processors and converters read it.
//
// Text is escaped completely: backslash and braces are escaped, tabs become \tab, characters of
// Windows-1252 above ASCII are written as \'hh, every other character (beyond the code page,
// surrogate halves included) as \uN followed by the fallback "?", and control characters are
// dropped; a text that looks like RTF control words stays text. The fallback is written \'3f
// rather than a bare "?", which some readers take with the blank after it. Pictures are embedded as
// PNG (JPEG bytes stay JPEG), at their shown size.

#include "RichContent.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What a paragraph of the body has besides its content.
struct TRtfParagraphExtra {
  bool RuleBelow = false; // a horizontal line under the paragraph
  int OutlineLevel = -1;  // a heading of this level (0 the top), -1 for body text
};

struct TRtfOptions {
  QString Title; // the document's title in its information group; empty for none
  // Indexed by the paragraphs of the body (tables count as one); missing entries are body text.
  std::vector<TRtfParagraphExtra> Extras;
};

QByteArray WriteRtf(const TRichContent& Content, const TRtfOptions& Options = {});

// A text as RTF: the escaping described above.
QByteArray RtfEscape(const QString& Text);
