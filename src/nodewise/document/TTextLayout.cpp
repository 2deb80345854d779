// Word splitting, measuring and line breaking of TTextDesc.

#include "TTextDesc.h"

#include "TRichEdit.h"
#include "TitleFont.h"

#include <algorithm>
#include <limits>

namespace {

std::uint8_t AlignmentOf(TRichAlignment a) {
  switch (a) {
  case raRight:
    return taRightJustify;
  case raCenter:
    return taCenter;
  default: // left and justified titles are both laid out flush left
    return taLeftJustify;
  }
}

TTextParams WordStyle(const TRichTextStyle& s, std::uint8_t alignment) {
  TTextParams p;
  p.FontName = s.FontName;
  p.Size = s.Size;
  // Strike-out is not part of a word's measured style.
  p.Style = (s.Bold ? fsBold : 0) | (s.Italic ? fsItalic : 0) | (s.Underline ? fsUnderline : 0);
  p.UpperCase = s.AllCaps;
  p.Alignment = alignment;
  p.Foreground = s.Color;
  p.Background = s.BackColor;
  return p;
}

// Splits the text of one item at blanks. A blank closes a word that has content and stays at its
// end; blanks met before any content lead the next word; blanks after the last word are dropped.
std::vector<QString> SplitItemWords(const QString& text) {
  std::vector<QString> words;
  QString current;
  bool hasContent = false;
  for (const QChar ch : text) {
    current += ch;
    if (ch == QLatin1Char(' ')) {
      if (hasContent) {
        words.push_back(current);
        current.clear();
        hasContent = false;
      }
    } else {
      hasContent = true;
    }
  }
  if (hasContent)
    words.push_back(current);
  return words;
}

} // namespace

void TTextDesc::LoadStream(const QByteArray& aTextStream) {
  ClearLayout();
  TextStream = aTextStream;
  if (!RichEdit || !RichEdit->LoadStream(TextStream))
    return; // an empty or foreign stream has no words

  Alignment = AlignmentOf(RichEdit->FirstParagraphAlignment());
  const std::vector<TRichTextStyle>& styles = RichEdit->Styles();
  const std::vector<TRichItem> items = RichEdit->Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TRichItem& item = items[i];
    if (item.Kind != TRichItem::ikText)
      continue;
    const TRichTextStyle style = item.StyleNo >= 0 && std::size_t(item.StyleNo) < styles.size()
                                     ? styles[item.StyleNo]
                                     : TRichTextStyle();
    const TTextParams params = WordStyle(style, Alignment);
    bool first = true;
    for (QString word : SplitItemWords(item.Text)) {
      if (params.UpperCase)
        word = word.toUpper();
      const TWordMetrics m = MeasureTitleWord(params, word);
      ItemText.push_back(word);
      ItemStyle.emplace_back(params);
      ItemWidth.push_back(m.Width);
      ItemHeight.push_back(m.Height);
      ItemAscent.push_back(m.Ascent);
      ItemDescent.push_back(m.Descent);
      ItemNL.push_back(first && i > 0 && item.NewLine);
      first = false;
    }
  }
  const std::size_t n = ItemText.size();
  ItemLineNo.assign(n, 0);
  ItemX.assign(n, 0);
  ItemY.assign(n, 0);
}

void TTextDesc::Format(std::int32_t LX) {
  LineW.clear();
  LineH.clear();
  LineA.clear();
  LineD.clear();
  TextW = 0;
  TextH = 0;
  const std::size_t n = ItemText.size();
  ItemLineNo.assign(n, 0);
  ItemX.assign(n, 0);
  ItemY.assign(n, 0);
  if (n == 0)
    return;

  // A word narrower than every limit still gets a line of its own, so no limit below the
  // narrowest word makes sense.
  const std::int32_t narrowest = *std::min_element(ItemWidth.begin(), ItemWidth.end());
  const std::int64_t limit = std::max(LX, narrowest);

  std::int64_t lineW = 0;
  std::int32_t lineH = 0, lineA = 0, lineD = 0;
  std::size_t lineFirst = 0;

  auto endLine = [&](std::size_t end) {
    const std::int32_t w = std::int32_t(std::min<std::int64_t>(lineW, INT32_MAX));
    LineW.push_back(w);
    LineH.push_back(lineH);
    LineA.push_back(lineA);
    LineD.push_back(lineD);
    TextW = std::max(TextW, w);
    // One baseline per line: each word drops by what its ascent lacks of the line's.
    for (std::size_t j = lineFirst; j < end; ++j)
      ItemY[j] += lineA - ItemAscent[j];
    TextH = std::int32_t(std::min<std::int64_t>(std::int64_t(TextH) + lineH, INT32_MAX));
    lineW = 0;
    lineH = lineA = lineD = 0;
    lineFirst = end;
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (ItemNL[i] || lineW + ItemWidth[i] > limit)
      endLine(i);
    ItemX[i] = std::int32_t(std::min<std::int64_t>(lineW, INT32_MAX));
    ItemY[i] = TextH;
    ItemLineNo[i] = std::int32_t(LineW.size());
    lineW += ItemWidth[i];
    lineH = std::max(lineH, ItemHeight[i]);
    lineA = std::max(lineA, ItemAscent[i]);
    lineD = std::max(lineD, ItemDescent[i]);
  }
  if (lineW > 0)
    endLine(n);

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t line = std::size_t(ItemLineNo[i]);
    // A last line of zero width was never ended; it has nothing to shift.
    if (line >= LineW.size())
      continue;
    const std::int32_t spare = TextW - LineW[line];
    if (Alignment == taRightJustify)
      ItemX[i] += spare;
    else if (Alignment == taCenter)
      ItemX[i] += spare / 2;
  }
}
