// The word-by-word layout of a title: copies that share their lists, word splitting, measuring
// and line breaking.

#include "TTextDesc.h"

#include "TRichEdit.h"
#include "TitleFont.h"

#include <algorithm>
#include <limits>

void TTextDesc::Assign(const TTextDesc& Other) {
  if (&Other == this)
    return;
  TextStream = Other.TextStream;
  FLayout = Other.FLayout;
  FLoaded = Other.FLoaded;
  Alignment = Other.Alignment;
  TextW = Other.TextW;
  TextH = Other.TextH;
}

void TTextDesc::ClearLayout() {
  FLayout.reset();
  FLoaded = false;
  TextW = 0;
  TextH = 0;
}

TTextLayoutData& TTextDesc::EditLayout() {
  if (!FLayout)
    FLayout = std::make_shared<TTextLayoutData>();
  else if (FLayout.use_count() > 1)
    FLayout = std::make_shared<TTextLayoutData>(*FLayout);
  return *FLayout;
}

// ---- Words and lines ----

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
  // No title at all is common (most relations): no need to clear the shared component for it.
  if (TextStream.isEmpty())
    return;
  if (!RichEdit)
    return; // nothing to measure with yet: a later layout tries again
  FLoaded = true;
  if (!RichEdit->LoadStream(TextStream))
    return; // an empty or foreign stream has no words

  Alignment = AlignmentOf(RichEdit->FirstParagraphAlignment());
  const std::vector<TRichTextStyle>& styles = RichEdit->Styles();
  const std::vector<TRichItem> items = RichEdit->Items();
  auto layout = std::make_shared<TTextLayoutData>();
  TTextLayoutData& d = *layout;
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
      d.ItemText.push_back(word);
      d.ItemStyle.emplace_back(params);
      d.ItemWidth.push_back(m.Width);
      d.ItemHeight.push_back(m.Height);
      d.ItemAscent.push_back(m.Ascent);
      d.ItemDescent.push_back(m.Descent);
      d.ItemNL.push_back(first && i > 0 && item.NewLine);
      first = false;
    }
  }
  const std::size_t n = d.ItemText.size();
  if (n == 0)
    return;
  d.ItemLineNo.assign(n, 0);
  d.ItemX.assign(n, 0);
  d.ItemY.assign(n, 0);
  FLayout = std::move(layout);
}

void TTextDesc::Format(std::int32_t LX) {
  TextW = 0;
  TextH = 0;
  if (!FLayout)
    return; // no words, no lines
  if (FLayout->Formatted && FLayout->FormatLimit == LX && FLayout->FormatAlignment == Alignment) {
    // Placed for this limit already (often by the layout this one was copied from).
    TextW = FLayout->TextW;
    TextH = FLayout->TextH;
    return;
  }
  TTextLayoutData& d = EditLayout();
  d.LineW.clear();
  d.LineH.clear();
  d.LineA.clear();
  d.LineD.clear();
  const std::size_t n = d.ItemText.size();
  d.ItemLineNo.assign(n, 0);
  d.ItemX.assign(n, 0);
  d.ItemY.assign(n, 0);

  // A word narrower than every limit still gets a line of its own, so no limit below the
  // narrowest word makes sense.
  const std::int32_t narrowest = *std::min_element(d.ItemWidth.begin(), d.ItemWidth.end());
  const std::int64_t limit = std::max(LX, narrowest);

  std::int64_t lineW = 0;
  std::int32_t lineH = 0, lineA = 0, lineD = 0;
  std::size_t lineFirst = 0;

  auto endLine = [&](std::size_t end) {
    const std::int32_t w = std::int32_t(std::min<std::int64_t>(lineW, INT32_MAX));
    d.LineW.push_back(w);
    d.LineH.push_back(lineH);
    d.LineA.push_back(lineA);
    d.LineD.push_back(lineD);
    TextW = std::max(TextW, w);
    // One baseline per line: each word drops by what its ascent lacks of the line's.
    for (std::size_t j = lineFirst; j < end; ++j)
      d.ItemY[j] += lineA - d.ItemAscent[j];
    TextH = std::int32_t(std::min<std::int64_t>(std::int64_t(TextH) + lineH, INT32_MAX));
    lineW = 0;
    lineH = lineA = lineD = 0;
    lineFirst = end;
  };

  for (std::size_t i = 0; i < n; ++i) {
    if (d.ItemNL[i] || lineW + d.ItemWidth[i] > limit)
      endLine(i);
    d.ItemX[i] = std::int32_t(std::min<std::int64_t>(lineW, INT32_MAX));
    d.ItemY[i] = TextH;
    d.ItemLineNo[i] = std::int32_t(d.LineW.size());
    lineW += d.ItemWidth[i];
    lineH = std::max(lineH, d.ItemHeight[i]);
    lineA = std::max(lineA, d.ItemAscent[i]);
    lineD = std::max(lineD, d.ItemDescent[i]);
  }
  if (lineW > 0)
    endLine(n);

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t line = std::size_t(d.ItemLineNo[i]);
    // A last line of zero width was never ended; it has nothing to shift.
    if (line >= d.LineW.size())
      continue;
    const std::int32_t spare = TextW - d.LineW[line];
    if (Alignment == taRightJustify)
      d.ItemX[i] += spare;
    else if (Alignment == taCenter)
      d.ItemX[i] += spare / 2;
  }
  d.Formatted = true;
  d.FormatLimit = LX;
  d.FormatAlignment = Alignment;
  d.TextW = TextW;
  d.TextH = TextH;
}
