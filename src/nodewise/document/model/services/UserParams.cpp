/*
 * Builds the built-in preferences: MakeDefaultUserParams fills each group of TUserParams, taking
 * every text style from TextStyle, and DefaultUserParams holds one copy made at static
 * initialization.
 */
#include "UserParams.h"

namespace {

// Every text style shares one face, black text, no style flags and no forced capitals; only size,
// alignment and background vary.
TTextParams TextStyle(int size, std::uint8_t alignment, TColor background) {
  TTextParams p;
  p.FontName = QStringLiteral("arial");
  p.Size = size;
  p.Style = 0;
  p.UpperCase = false;
  p.Alignment = alignment;
  p.Foreground = clBlack;
  p.Background = background;
  return p;
}

} // namespace

TUserParams MakeDefaultUserParams() {
  TUserParams u;

  u.MapObj.ObjType = otRoundRect;
  u.MapObj.TextLayout = tlInside;
  u.MapObj.BrushColor = clWhite;
  u.MapObj.PenColor = 0xB415B4;
  u.MapObj.PenWidth = 2;
  u.MapObj.ImageFile.clear();
  u.MapObj.Transparent = false;
  u.MapObj.FrameImage = false;
  u.MapObj.CustomImg = false;

  u.Arrow.ArrowType = atTipAtSecond;
  u.Arrow.PenColor = 0x14D2A0;
  u.Arrow.PenWidth = 2;
  u.Arrow.DrawOver = true;

  u.TextTitle = TextStyle(18, taCenter, clNone);
  u.TextDeep = TextStyle(12, taLeftJustify, clNone);
  u.TextArrow = TextStyle(16, taCenter, clWhite);

  u.Publish = TPublishParams{};

  // Point sizes of publishing styles 1 to 8, in order.
  static constexpr std::int32_t pubSizes[PubStyleCount] = {18, 16, 16, 14, 12, 12, 10, 14};
  for (int i = 0; i < PubStyleCount; ++i)
    u.PubStyles[i] = TextStyle(pubSizes[i], taLeftJustify, clNone);
  // Afterwards styles 1 and 2 turn bold, style 4 italic, and style 1 takes its own colour.
  u.PubStyles[0].Style = fsBold;
  u.PubStyles[1].Style = fsBold;
  u.PubStyles[3].Style = fsItalic;
  u.PubStyles[0].Foreground = 0x800080;

  u.SpellCheck = TSpellCheckParams{};
  u.InetSearch = TInetSearchParams{};
  u.Misc = TMiscParams{};

  u.ObjWidth = 12000;
  u.ObjHeight = 8000;
  u.ChildDist = 6000;
  u.LastFiles.clear();
  return u;
}

const TUserParams DefaultUserParams = MakeDefaultUserParams();
