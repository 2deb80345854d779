// Where a relation meets its nodes on the screen, its title box, and its hit tests.

#include "TArrow.h"

#include "MapGeometry.h"
#include "TMap.h"
#include "TMapObj.h"

#include <algorithm>
#include <climits>

namespace {

// Goes through the 64-bit Span so that extreme coordinates cannot overflow. For example, from
// INT32_MIN to INT32_MAX the span is 4294967295, whose half (truncated toward zero) still fits in
// 32 bits.
std::int32_t HalfSpan(std::int32_t from, std::int32_t to) {
  return std::int32_t(MapGeometry::Span(from, to) / 2);
}

// The point of a node that relations aim at: the middle of a text-only node, else the middle of
// its image part.
QPoint AimPoint(const TMapObj& o) {
  // Display.Area is the node's box in screen pixels, so the aim point is in pixels too.
  const TArea& d = o.Display.Area;
  const std::int32_t x = MapGeometry::Mid(d.x1, d.x2);
  if (o.ObjType() == otTextOnly)
    return QPoint(x, MapGeometry::Mid(d.y1, d.y2));
  // For a node with an image, the aim point lies half the image height below the top of the box.
  return QPoint(x, MapGeometry::Sat(std::int64_t(d.y1) + o.Display.ImageHeight / 2));
}

// The point where the line from the node toward P leaves the node's border (screen pixels).
bool BorderPoint(const TMapObj& o, QPoint p, int& rx, int& ry) {
  const TArea& d = o.Display.Area;
  const std::int32_t layout = o.TextLayout();
  // With the title below or above, the whole box (image plus title) counts as a sharp-cornered
  // rectangle around the box's middle, not around AimPoint.
  if (layout == tlBelow || layout == tlAbove)
    return TArrow::GetLineOnRectPoint(p.x(), p.y(), MapGeometry::Mid(d.x1, d.x2),
                                      MapGeometry::Mid(d.y1, d.y2), HalfSpan(d.x1, d.x2),
                                      HalfSpan(d.y1, d.y2), 0, rx, ry);
  const QPoint c = AimPoint(o);
  std::int32_t lx, ly;
  if (o.ObjType() == otTextOnly) {
    lx = HalfSpan(d.x1, d.x2);
    ly = HalfSpan(d.y1, d.y2);
  } else {
    lx = o.Display.ImageWidth / 2;
    ly = o.Display.ImageHeight / 2;
  }
  if (o.ObjType() == otEllipse)
    return TArrow::GetLineOnEllipsePoint(p.x(), p.y(), c.x(), c.y(), lx, ly, rx, ry);
  // A rounded node's corner radius is half its smaller half size. For example, a 40 x 20 image
  // gives lx 20, ly 10 and r 5.
  const std::int32_t r = o.ObjType() == otRoundRect ? std::min(lx, ly) / 2 : 0;
  return TArrow::GetLineOnRectPoint(p.x(), p.y(), c.x(), c.y(), lx, ly, r, rx, ry);
}

bool InRange(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  return v >= lo && v <= hi;
}

} // namespace

void TArrow::UpdateDisplayInfo() {
  // A relation that lacks either node is marked invalid and left untouched.
  if (!Obj[0] || !Obj[1]) {
    Valid = false;
    return;
  }
  // Both nodes are refreshed first because UpdateEndPoints reads their screen boxes.
  Obj[0]->UpdateDisplayInfo();
  Obj[1]->UpdateDisplayInfo();
  UpdateEndPoints();
}

void TArrow::EndsAsDrawn(QPoint& P1, QPoint& P2) const {
  P1 = QPoint(Point[0], Point[1]);
  P2 = QPoint(Point[2], Point[3]);
  // Only while the map drags an end of this very relation, which must also be selected, is that
  // end replaced. ArrGrabbing 1 is the first end and 2 the second.
  if (!Map || !Selected || Map->ArrGrabbing < 1 || Map->ArrGrabbing > 2 ||
      Map->GetSelectedArrow() != this)
    return;
  const QPoint grab(Map->GetScreenX(Map->ArrGrabX), Map->GetScreenY(Map->ArrGrabY));
  (Map->ArrGrabbing == 1 ? P1 : P2) = grab;
}

void TArrow::UpdateEndPoints() {
  if (!Obj[0] || !Obj[1]) {
    Valid = false;
    return;
  }
  Valid = true;
  for (int i = 0; i < 2; ++i) {
    int rx = 0, ry = 0;
    // End i is where node i's border meets the line toward the other node's aim point. Point holds
    // x and y of end 0, then x and y of end 1, in screen pixels.
    if (BorderPoint(*Obj[i], AimPoint(*Obj[1 - i]), rx, ry)) {
      Point[2 * i] = rx;
      Point[2 * i + 1] = ry;
    } else {
      Valid = false; // the old end stays; an invalid relation is neither drawn nor hit
    }
  }
}

QPoint TArrow::GetCenter() const {
  // Point is in screen pixels, so with a map the midpoint is converted to map units. Without one,
  // the pixel midpoint is returned as it is.
  const std::int32_t sx = MapGeometry::Mid(Point[0], Point[2]);
  const std::int32_t sy = MapGeometry::Mid(Point[1], Point[3]);
  if (!Map)
    return QPoint(sx, sy);
  return QPoint(Map->GetMapX(sx), Map->GetMapY(sy));
}

void TArrow::UpdateTextArea() {
  TextDesc->RichEdit = RichEdit();
  // The title stream is loaded again only when it changed since the last load.
  if (!TextDesc->IsLoadedFrom(TitleText))
    TextDesc->LoadStream(TitleText);
  // An INT32_MAX width means no wrapping, so each paragraph stays on one line.
  TextDesc->Format(INT32_MAX);
  // Adds a margin of 3 % to the width and 7 % to the height, truncated. For example, text of 100 x
  // 20 gives 103 x 21 (21.4 truncated).
  TWidth = MapGeometry::TruncExt(TextDesc->TextW * 1.03L);
  THeight = MapGeometry::TruncExt(TextDesc->TextH * 1.07L);
}

bool TArrow::ContainsPoint(std::int32_t X, std::int32_t Y) const {
  if (!Valid)
    return false;
  // Widened to 64 bits so that the tolerance and the products below cannot overflow.
  const std::int64_t x1 = Point[0], y1 = Point[1], x2 = Point[2], y2 = Point[3];
  const std::int64_t minX = std::min(x1, x2), maxX = std::max(x1, x2);
  const std::int64_t minY = std::min(y1, y2), maxY = std::max(y1, y2);
  constexpr std::int64_t tol = 5;
  if (InRange(X, minX - tol, maxX + tol) && InRange(Y, minY - tol, maxY + tol)) {
    // The first test takes the line's y at X's column (clamped to the segment) and the second its
    // x at Y's row. Each catches lines too steep or too flat for the other. For example, on
    // (0,0)-(100,10) the point (50,7) gives y 5, and 0 < 7 < 10 is a hit.
    if (x1 != x2) {
      const std::int64_t x = std::clamp<std::int64_t>(X, minX, maxX);
      const std::int64_t y = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
      if (y - tol < Y && Y < y + tol)
        return true;
    }
    if (y1 != y2) {
      const std::int64_t y = std::clamp<std::int64_t>(Y, minY, maxY);
      const std::int64_t x = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
      if (x - tol < X && X < x + tol)
        return true;
    }
  }
  // The title box is centred on the segment's midpoint, with its map-unit size scaled to pixels.
  if (HasTitle && !Title.isEmpty() && Map) {
    const std::int64_t w = Map->Scale(TWidth);
    const std::int64_t h = Map->Scale(THeight);
    const std::int64_t left = (x1 + x2) / 2 - w / 2;
    const std::int64_t top = (y1 + y2) / 2 - h / 2;
    if (InRange(X, left, left + w) && InRange(Y, top, top + h))
      return true;
  }
  return false;
}

bool TArrow::IsInsideSelection(const TArea& Selection) const {
  if (!Obj[0] || !Obj[1])
    return false;
  // The test uses the midpoint between the two node centres in map units, not the drawn ends.
  const QPoint a = Obj[0]->GetCenter();
  const QPoint b = Obj[1]->GetCenter();
  const std::int32_t x = MapGeometry::Mid(a.x(), b.x());
  const std::int32_t y = MapGeometry::Mid(a.y(), b.y());
  return InRange(x, Selection.x1, Selection.x2) && InRange(y, Selection.y1, Selection.y2);
}

void TArrow::UpdateSelection(TArea& Selection) const {
  if (!Map)
    return;
  auto widen = [&Selection](std::int32_t x, std::int32_t y) {
    Selection.x1 = std::min(Selection.x1, x);
    Selection.y1 = std::min(Selection.y1, y);
    Selection.x2 = std::max(Selection.x2, x);
    Selection.y2 = std::max(Selection.y2, y);
  };
  // The ends are converted back to map units before they widen Selection.
  widen(Map->GetMapX(Point[0]), Map->GetMapY(Point[1]));
  widen(Map->GetMapX(Point[2]), Map->GetMapY(Point[3]));
  if (HasTitle) {
    const QPoint c = GetCenter();
    // The title box is taken around GetCenter in map units with the unscaled TWidth and THeight,
    // saturated at the int32 range.
    const std::int32_t left = MapGeometry::Sat(std::int64_t(c.x()) - TWidth / 2);
    const std::int32_t top = MapGeometry::Sat(std::int64_t(c.y()) - THeight / 2);
    widen(left, top);
    widen(MapGeometry::Sat(std::int64_t(left) + TWidth),
          MapGeometry::Sat(std::int64_t(top) + THeight));
  }
}

// The static geometry helpers below only forward to MapGeometry.
bool TArrow::GetLineOnRectPoint(int PX, int PY, int CX, int CY, int LX, int LY, int R, int& RX,
                                int& RY) {
  return MapGeometry::GetLineOnRectPoint(PX, PY, CX, CY, LX, LY, R, RX, RY);
}

bool TArrow::GetLineOnEllipsePoint(int PX, int PY, int CX, int CY, int LX, int LY, int& RX,
                                   int& RY) {
  return MapGeometry::GetLineOnEllipsePoint(PX, PY, CX, CY, LX, LY, RX, RY);
}

bool TArrow::GetLineOnCirclePoints(int x1, int y1, int x2, int y2, int CX, int CY, int R, int& AX,
                                   int& AY, int& BX, int& BY) {
  return MapGeometry::GetLineOnCirclePoints(x1, y1, x2, y2, CX, CY, R, AX, AY, BX, BY);
}

bool TArrow::SolveEquation(long double A, long double B, long double C, long double& x1,
                           long double& x2) {
  return MapGeometry::SolveEquation(A, B, C, x1, x2);
}

QPoint TArrow::PointTowards(QPoint P, QPoint Q, int d) {
  int rx = 0, ry = 0;
  MapGeometry::PointTowards(P.x(), P.y(), Q.x(), Q.y(), d, rx, ry);
  return QPoint(rx, ry);
}
