/*
 * Converts between the map's TTextParams and the component's TRichTextStyle, and uses the shared
 * TRichEdit to build and restyle title streams. MakeRichText maps the alignment and builds a
 * stream from plain text. The two restyling functions load Stream into the component and change
 * every style. They write the result back into Stream only after the load has succeeded and
 * something has changed.
 */
#include "RichTextBridge.h"

TRichTextStyle TextParamsToRichStyle(const TTextParams& Params) {
  TRichTextStyle s;
  s.FontName = Params.FontName;
  s.Size = Params.Size;
  // Each flag is a bit test on Style; any nonzero result becomes true.
  s.Bold = Params.Style & fsBold;
  s.Italic = Params.Style & fsItalic;
  s.Underline = Params.Style & fsUnderline;
  s.StrikeOut = Params.Style & fsStrikeOut;
  s.AllCaps = Params.UpperCase;
  s.Color = Params.Foreground;
  s.BackColor = Params.Background;
  return s;
}

TTextParams RichStyleToTextParams(const TRichTextStyle& Style, TRichAlignment Alignment) {
  TTextParams p;
  p.FontName = Style.FontName;
  p.Size = Style.Size;
  // The flags are joined back into one bit set and narrowed to the byte Style holds.
  p.Style = std::uint8_t((Style.Bold ? fsBold : 0) | (Style.Italic ? fsItalic : 0) |
                         (Style.Underline ? fsUnderline : 0) | (Style.StrikeOut ? fsStrikeOut : 0));
  p.UpperCase = Style.AllCaps;
  // Justified paragraphs are laid out as left-aligned ones.
  switch (Alignment) {
  case raRight:
    p.Alignment = taRightJustify;
    break;
  case raCenter:
    p.Alignment = taCenter;
    break;
  default:
    p.Alignment = taLeftJustify;
    break;
  }
  p.Foreground = Style.Color;
  p.Background = Style.BackColor;
  return p;
}

QByteArray MakeRichText(TRichEdit* RichEdit, const QString& Text, const TTextParams& Params) {
  if (!RichEdit)
    return {};
  // Alignments other than right and center become raLeft.
  TRichAlignment alignment = raLeft;
  if (Params.Alignment == taRightJustify)
    alignment = raRight;
  else if (Params.Alignment == taCenter)
    alignment = raCenter;
  return RichEdit->MakeFromPlainText(Text, TextParamsToRichStyle(Params), alignment);
}

bool StepRichTextFontSize(TRichEdit* RichEdit, QByteArray& Stream, bool Bigger) {
  if (!RichEdit || !RichEdit->LoadStream(Stream))
    return false;
  // The component sets one size for every style; the step is taken from the style of the first
  // text run, which is the only style of a title built from plain text.
  int size = 0;
  bool found = false;
  const auto& styles = RichEdit->Styles();
  // The first text item whose style index lies inside the style table decides the size.
  for (const TRichItem& item : RichEdit->Items())
    if (item.Kind == TRichItem::ikText && item.StyleNo >= 0 && item.StyleNo < int(styles.size())) {
      size = styles[item.StyleNo].Size;
      found = true;
      break;
    }
  // With no such item, the first style is used; with no styles at all, the function fails and
  // Stream is left as it was.
  if (!found) {
    if (styles.empty())
      return false;
    size = styles.front().Size;
  }
  const int newSize = Bigger ? BiggerFontSize(size) : SmallerFontSize(size);
  // When the size cannot step any further, Stream is left untouched but the call still succeeds.
  if (newSize == size)
    return true;
  RichEdit->SetAllFontSizes(newSize);
  Stream = RichEdit->SaveStream();
  return true;
}

bool ToggleRichTextCase(TRichEdit* RichEdit, QByteArray& Stream) {
  if (!RichEdit || !RichEdit->LoadStream(Stream))
    return false;
  RichEdit->ToggleAllCaps();
  Stream = RichEdit->SaveStream();
  return true;
}
