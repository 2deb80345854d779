// The box of a node around its image and its title, moving it, its screen box, and its hit tests.

#include "TMapObj.h"

#include "MapGeometry.h"
#include "TCairoImage.h"
#include "TMap.h"
#include "TPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>

using MapGeometry::Mid;
using MapGeometry::RoundExt;
using MapGeometry::Sat;
using MapGeometry::Span;

namespace {

// Title width when no limit applies: every paragraph on one line.
constexpr std::int32_t NoWidthLimit = INT32_MAX;

// Growing a half size by 10 % rounds back to itself below 5 map units; always gain at least one
// unit so that fitting a title ends.
std::int64_t GrowHalfSize(std::int64_t v) {
  // The cap keeps 2 * l and the later sqrt(2) * l inside int32. For example, v = 4 gives
  // RoundExt(4.4) = 4, so the result is raised to 5; v = 10 gives 11.
  constexpr std::int64_t cap = INT32_MAX / 4;
  if (v >= cap)
    return v;
  return std::min(cap, std::max<std::int64_t>(v + 1, RoundExt(v * 1.1L)));
}

} // namespace

// Words are measured again only when the title stream changed since they were last measured (or
// there was no rich-text component to measure with then); line breaking alone is cheap and runs
// on every layout that asks for another width.
void TMapObj::LayoutTitle() {
  // The rich-text component is handed over on every call; the stream is loaded only when it
  // changed.
  TextDesc->RichEdit = RichEdit();
  if (!TextDesc->IsLoadedFrom(TitleText))
    TextDesc->LoadStream(TitleText);
}

bool TMapObj::SetTextLayout(std::int32_t Value) {
  // A text-only node cannot hide its title: it returns false and changes nothing.
  if (Params.ObjType == otTextOnly && Value == tlHidden)
    return false;
  Params.TextLayout = Value;
  TArea& a = AreaInfo.Area;
  const std::int32_t cx = Mid(a.x1, a.x2);
  // A text-only node's box becomes exactly the text size around the old centre, and its image size
  // mirrors the text.
  if (Params.ObjType == otTextOnly) {
    const std::int32_t cy = Mid(a.y1, a.y2);
    a.x1 = Sat(std::int64_t(cx) - AreaInfo.TextWidth / 2);
    a.x2 = Sat(std::int64_t(a.x1) + AreaInfo.TextWidth);
    a.y1 = Sat(std::int64_t(cy) - AreaInfo.TextHeight / 2);
    a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.TextHeight);
    AreaInfo.ImageWidth = AreaInfo.TextWidth;
    AreaInfo.ImageHeight = AreaInfo.TextHeight;
  } else {
    // Other nodes are re-centred on the image width, keep their top edge and take the image
    // height. The title is added back by UpdateTextArea.
    a.x1 = Sat(std::int64_t(cx) - AreaInfo.ImageWidth / 2);
    a.x2 = Sat(std::int64_t(a.x1) + AreaInfo.ImageWidth);
    a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.ImageHeight);
  }
  if (HasTitle)
    UpdateTextArea(true);
  return true;
}

void TMapObj::UpdateTextArea(bool FitText) {
  TArea& a = AreaInfo.Area;
  const std::int32_t cx = Mid(a.x1, a.x2);
  const std::int32_t cy = Mid(a.y1, a.y2);

  auto formatTitle = [&](std::int64_t limit) {
    // Sat clamps the 64-bit width limit into int32 before formatting.
    TextDesc->Format(Sat(limit));
    AreaInfo.TextWidth = TextDesc->TextW;
    AreaInfo.TextHeight = TextDesc->TextH;
  };
  // The box (cx - w, cy - h) to (cx + w, cy + h).
  auto setAround = [&](std::int64_t w, std::int64_t h) {
    a.x1 = Sat(cx - w);
    a.x2 = Sat(cx + w);
    a.y1 = Sat(cy - h);
    a.y2 = Sat(cy + h);
  };

  // Without a visible title the box shrinks to the image around the centre, keeping its top. Odd
  // widths lose a unit: width 11 gives cx - 5 to cx + 5.
  if (!HasTitle || Params.TextLayout == tlHidden) {
    a.x1 = Sat(std::int64_t(cx) - AreaInfo.ImageWidth / 2);
    a.x2 = Sat(std::int64_t(cx) + AreaInfo.ImageWidth / 2);
    a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.ImageHeight);
    AreaInfo.TextWidth = 0;
    AreaInfo.TextHeight = 0;
    return;
  }
  LayoutTitle();

  if (Params.ObjType == otTextOnly) {
    formatTitle(NoWidthLimit);
    AreaInfo.ImageWidth = AreaInfo.TextWidth;
    AreaInfo.ImageHeight = AreaInfo.TextHeight;
    setAround(AreaInfo.TextWidth / 2, AreaInfo.TextHeight / 2);
    return;
  }

  if (Params.TextLayout == tlBelow || Params.TextLayout == tlAbove) {
    // The title wraps at the current box width. The box then takes the wider of image and text,
    // centred, and its height becomes image plus text from the unchanged top.
    formatTitle(Span(a.x1, a.x2));
    const std::int32_t g =
        AreaInfo.TextWidth < AreaInfo.ImageWidth ? AreaInfo.ImageWidth / 2 : AreaInfo.TextWidth / 2;
    a.x1 = Sat(std::int64_t(cx) - g);
    a.x2 = Sat(std::int64_t(cx) + g);
    a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.ImageHeight + AreaInfo.TextHeight);
    return;
  }

  // The title inside the shape: it must fit the shape less a margin, or for an ellipse the
  // rectangle inscribed in it.
  const bool ellipse = Params.ObjType == otEllipse;
  // These are half sizes of the box. For an ellipse they are divided by sqrt(2) to get the
  // inscribed rectangle, for example 100 becomes 71.
  std::int64_t l = Span(a.x1, a.x2) / 2;
  std::int64_t h = Span(a.y1, a.y2) / 2;
  std::int64_t m = 0;
  if (ellipse) {
    l = RoundExt(l / std::sqrt(2.0L));
    h = RoundExt(h / std::sqrt(2.0L));
  } else {
    // The rectangle margin is 1/16 of the smaller side. For example, 160 x 80 gives m 5, l 75 and
    // h 35.
    m = std::min(Span(a.x1, a.x2), Span(a.y1, a.y2)) / 16;
    l -= m;
    h -= m;
  }
  formatTitle(2 * l);
  auto fits = [&] { return 2 * l >= AreaInfo.TextWidth && 2 * h >= AreaInfo.TextHeight; };
  if (fits())
    return;
  // Without FitText the title keeps the shape's width even if it overflows, and the box is rebuilt
  // from the unchanged sizes.
  if (FitText) {
    // A collapsed box cannot grow by a factor; give it a unit to start from.
    l = std::max<std::int64_t>(l, 1);
    h = std::max<std::int64_t>(h, 1);
    // Only the dimensions still too small grow. The title is formatted again each round because a
    // wider limit can lower its height.
    while (!fits()) {
      const std::int64_t oldL = l, oldH = h;
      if (2 * l < AreaInfo.TextWidth)
        l = GrowHalfSize(l);
      if (2 * h < AreaInfo.TextHeight)
        h = GrowHalfSize(h);
      if (l == oldL && h == oldH)
        break; // at the cap: a title this large cannot be fitted any further
      formatTitle(2 * l);
    }
  }
  // The inner sizes are turned back into shape sizes: times sqrt(2) for an ellipse, plus the same
  // margin m for a rectangle.
  if (ellipse) {
    l = RoundExt(std::sqrt(2.0L) * l);
    h = RoundExt(std::sqrt(2.0L) * h);
  } else {
    l += m;
    h += m;
  }
  setAround(l, h);
  // The image size becomes the whole box.
  AreaInfo.ImageWidth = Sat(2 * l);
  AreaInfo.ImageHeight = Sat(2 * h);
}

void TMapObj::Resize(const TArea& Start, const TArea& Dest) {
  const std::int64_t sw = Span(Start.x1, Start.x2);
  const std::int64_t sh = Span(Start.y1, Start.y2);
  // A start box of zero width or height gives a factor of 1 instead of a division by zero.
  const long double fx = sw == 0 ? 1.0L : static_cast<long double>(Span(Dest.x1, Dest.x2)) / sw;
  const long double fy = sh == 0 ? 1.0L : static_cast<long double>(Span(Dest.y1, Dest.y2)) / sh;
  TArea& a = AreaInfo.Area;
  const TArea old = a;
  // Each edge keeps its relative place from Start, mapped into Dest. For example, with Start x
  // 0..100, Dest x 0..200 and old x1 30, the new x1 is 60.
  a.x1 = Sat(Dest.x1 + std::int64_t(RoundExt(fx * Span(Start.x1, old.x1))));
  a.x2 = Sat(Dest.x1 + std::int64_t(RoundExt(fx * Span(Start.x1, old.x2))));
  a.y1 = Sat(Dest.y1 + std::int64_t(RoundExt(fy * Span(Start.y1, old.y1))));
  a.y2 = Sat(Dest.y1 + std::int64_t(RoundExt(fy * Span(Start.y1, old.y2))));

  if (!HasTitle || Params.TextLayout == tlHidden) {
    AreaInfo.ImageWidth = Sat(Span(a.x1, a.x2));
    AreaInfo.ImageHeight = Sat(Span(a.y1, a.y2));
  } else if (Params.ObjType == otTextOnly) {
    UpdateTextArea(true);
  } else {
    // The image is scaled by the same factors. The box is then re-centred on it and keeps its top
    // edge.
    AreaInfo.ImageWidth = RoundExt(AreaInfo.ImageWidth * fx);
    AreaInfo.ImageHeight = RoundExt(AreaInfo.ImageHeight * fy);
    const std::int32_t cx = Mid(a.x1, a.x2);
    a.x1 = Sat(std::int64_t(cx) - AreaInfo.ImageWidth / 2);
    a.x2 = Sat(std::int64_t(a.x1) + AreaInfo.ImageWidth);
    a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.ImageHeight);
  }
  // Re-applies the current layout, which also fits the title again.
  SetTextLayout(Params.TextLayout);
}

void TMapObj::RefitImageArea() {
  int iw = 0, ih = 0;
  // An image from FCairoImage takes precedence over FVCLImage. Without a positive size nothing
  // changes.
  if (FCairoImage && FCairoImage->HasImage()) {
    iw = FCairoImage->Width();
    ih = FCairoImage->Height();
  } else if (FVCLImage) {
    iw = FVCLImage->Width();
    ih = FVCLImage->Height();
  }
  if (iw <= 0 || ih <= 0)
    return;

  TArea& a = AreaInfo.Area;
  const std::int32_t cx = Mid(a.x1, a.x2);
  std::int64_t cy = Mid(a.y1, a.y2);
  // cy becomes the image's centre: a title below moves it up by half the text height, a title
  // above moves it down.
  if (Params.TextLayout == tlBelow)
    cy -= AreaInfo.TextHeight / 2;
  else if (Params.TextLayout == tlAbove)
    cy += AreaInfo.TextHeight / 2;
  a.x1 = Sat(std::int64_t(cx) - AreaInfo.ImageWidth / 2);
  a.x2 = Sat(std::int64_t(a.x1) + AreaInfo.ImageWidth);
  a.y1 = Sat(cy - AreaInfo.ImageHeight / 2);
  a.y2 = Sat(std::int64_t(a.y1) + AreaInfo.ImageHeight);
  // The title's height is added back below or above the image.
  if (Params.TextLayout == tlBelow)
    a.y2 = Sat(std::int64_t(a.y2) + AreaInfo.TextHeight);
  else if (Params.TextLayout == tlAbove)
    a.y1 = Sat(std::int64_t(a.y1) - AreaInfo.TextHeight);
  UpdateTextArea(true);
}

QPoint TMapObj::GetCenter() const {
  const TArea& a = AreaInfo.Area;
  return QPoint(Mid(a.x1, a.x2), Mid(a.y1, a.y2));
}

QSize TMapObj::GetSize() const {
  const TArea& a = AreaInfo.Area;
  return QSize(Sat(Span(a.x1, a.x2)), Sat(Span(a.y1, a.y2)));
}

void TMapObj::Move(std::int32_t dX, std::int32_t dY) {
  TArea& a = AreaInfo.Area;
  // Plain int32 addition with no saturation; the screen box is refreshed afterwards.
  a.x1 += dX;
  a.x2 += dX;
  a.y1 += dY;
  a.y2 += dY;
  UpdateDisplayInfo();
}

void TMapObj::MoveTopLeftTo(std::int32_t X, std::int32_t Y) {
  const TArea& a = AreaInfo.Area;
  Move(X - a.x1, Y - a.y1);
}

void TMapObj::UpdateDisplayInfo() {
  if (!Map)
    return;
  const TArea& a = AreaInfo.Area;
  // Display holds everything in screen pixels, so it goes stale until called again after a zoom or
  // offset change.
  Display.Area = TArea{Map->GetScreenX(a.x1), Map->GetScreenY(a.y1), Map->GetScreenX(a.x2),
                       Map->GetScreenY(a.y2)};
  Display.ImageWidth = Map->Scale(AreaInfo.ImageWidth);
  Display.ImageHeight = Map->Scale(AreaInfo.ImageHeight);
  Display.TextWidth = Map->Scale(AreaInfo.TextWidth);
  Display.TextHeight = Map->Scale(AreaInfo.TextHeight);
}

bool TMapObj::ContainsPoint(std::int32_t X, std::int32_t Y) const {
  const TArea& a = AreaInfo.Area;
  // Map units, with the edges counted as inside.
  return X >= a.x1 && X <= a.x2 && Y >= a.y1 && Y <= a.y2;
}

bool TMapObj::LinkContainsPoint(std::int32_t X, std::int32_t Y) const {
  if (!Map)
    return false;
  const TArea& d = Display.Area;
  // X and Y are screen pixels. The link icon zone is the box's top-right corner, ImgSx by ImgSy
  // plus a 2-pixel border.
  return X >= d.x2 - Map->ImgSx - 2 && X <= d.x2 - 1 && Y >= d.y1 + 1 && Y <= d.y1 + Map->ImgSy + 2;
}

bool TMapObj::IsInsideSelection(const TArea& Selection) const {
  // A node counts as selected when its centre lies inside Selection, edges included.
  const QPoint c = GetCenter();
  return c.x() >= Selection.x1 && c.x() <= Selection.x2 && c.y() >= Selection.y1 &&
         c.y() <= Selection.y2;
}

void TMapObj::UpdateSelection(TArea& Selection) const {
  const TArea& a = AreaInfo.Area;
  Selection.x1 = std::min(Selection.x1, a.x1);
  Selection.y1 = std::min(Selection.y1, a.y1);
  Selection.x2 = std::max(Selection.x2, a.x2);
  Selection.y2 = std::max(Selection.y2, a.y2);
}
