// The view of a map: conversions between map units and screen pixels, zoom, scrolling extent and
// hit tests.

#include "TMap.h"

#include "MapGeometry.h"
#include "TArrow.h"
#include "TMapObj.h"

#include <QRect>

#include <algorithm>
#include <climits>

using MapGeometry::RoundExt;
using MapGeometry::Sat;

namespace {

// Half of a view dimension in map units, as the offset and the clip extent take it.
std::int32_t HalfSpan(std::int32_t pixels, long double zoom) {
  // For example, 800 pixels at zoom 0.01 give 800 / 0.01 / 2 = 40000 map units.
  return RoundExt(static_cast<long double>(pixels) / zoom / 2);
}

void Widen(TArea& a, std::int32_t x, std::int32_t y) {
  a.x1 = std::min(a.x1, x);
  a.y1 = std::min(a.y1, y);
  a.x2 = std::max(a.x2, x);
  a.y2 = std::max(a.y2, y);
}

} // namespace

// ---- Conversions ----

std::int32_t TMap::Scale(std::int32_t Value) const {
  // For example, Scale(250) at ZoomFactor 0.01 gives 2.5, which rounds to even, giving 2.
  return RoundExt(Value * ZoomFactor);
}

std::int32_t TMap::GetScreenX(std::int32_t MapX) const {
  // screen = (map - Offset) * zoom - FrameOrigin, and GetMapX inverts this. For example, with
  // Offset 1000, zoom 0.01 and origin 0, map 1500 gives 5 pixels, and 5 / 0.01 + 1000 gives 1500
  // back.
  return Sat(std::int64_t(RoundExt((static_cast<long double>(MapX) - OffsetX) * ZoomFactor)) -
             FrameOriginX);
}

std::int32_t TMap::GetScreenY(std::int32_t MapY) const {
  return Sat(std::int64_t(RoundExt((static_cast<long double>(MapY) - OffsetY) * ZoomFactor)) -
             FrameOriginY);
}

std::int32_t TMap::GetMapX(std::int32_t ScreenX) const {
  return Sat(std::int64_t(RoundExt((std::int64_t(ScreenX) + FrameOriginX) / ZoomFactor)) + OffsetX);
}

std::int32_t TMap::GetMapY(std::int32_t ScreenY) const {
  return Sat(std::int64_t(RoundExt((std::int64_t(ScreenY) + FrameOriginY) / ZoomFactor)) + OffsetY);
}

void TMap::UpdateOffset(const QRect& DestRect, std::int32_t Extra) {
  // Offset is the map point at the view's left and top: half the view (plus Extra pixels) before
  // the centre. Zoom and centre setters do not call this, so conversions use the old offset until
  // it runs.
  OffsetX = Sat(std::int64_t(CenterX) - HalfSpan(DestRect.width() + Extra, ZoomFactor));
  OffsetY = Sat(std::int64_t(CenterY) - HalfSpan(DestRect.height() + Extra, ZoomFactor));
}

namespace {

TArea ClipExtent(std::int32_t cx, std::int32_t cy, const QRect& r, long double zoom) {
  TArea a;
  a.x1 = Sat(std::int64_t(cx) - HalfSpan(r.width() + 1, zoom));
  a.y1 = Sat(std::int64_t(cy) - HalfSpan(r.height() + 1, zoom));
  // The far edge is x1 plus the whole width, not the centre plus half, so the width is rounded
  // only once.
  a.x2 = Sat(std::int64_t(a.x1) + RoundExt((r.width() + 1) / zoom));
  a.y2 = Sat(std::int64_t(a.y1) + RoundExt((r.height() + 1) / zoom));
  return a;
}

} // namespace

TArea TMap::GetClipExtent(const QRect& DestRect) const {
  return ClipExtent(CenterX, CenterY, DestRect, ZoomFactor);
}

TArea TMap::GetClipExtentAtZoomOne(const QRect& DestRect) const {
  return ClipExtent(CenterX, CenterY, DestRect, MapGeometry::ZoomOne);
}

void TMap::UpdateDisplayInfo() {
  // Every node once, then the relation ends from the fresh boxes.
  for (const auto& obj : Situation->Objects)
    obj->UpdateDisplayInfo();
  for (const auto& arrow : Situation->Arrows)
    arrow->UpdateEndPoints();
}

TArea TMap::ScreenSelection() const {
  // min and max order the corners, so the result is normalised whichever way Selection's corners
  // lie.
  const std::int32_t x1 = GetScreenX(Selection.x1), x2 = GetScreenX(Selection.x2);
  const std::int32_t y1 = GetScreenY(Selection.y1), y2 = GetScreenY(Selection.y2);
  return TArea{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// ---- Centre and pointer ----

void TMap::SetZoomCenter(std::int32_t aCenterX, std::int32_t aCenterY) {
  CenterX = aCenterX;
  CenterY = aCenterY;
}

void TMap::SetViewPosition(std::int32_t NewCenterX, std::int32_t NewCenterY) {
  // KeepViewPosition leaves that axis unchanged.
  if (NewCenterX != KeepViewPosition)
    CenterX = NewCenterX;
  if (NewCenterY != KeepViewPosition)
    CenterY = NewCenterY;
}

void TMap::MoveViewPosition(std::int32_t deltaX, std::int32_t deltaY) {
  // No saturation, and the offset is not updated here.
  CenterX += deltaX;
  CenterY += deltaY;
}

void TMap::SetPointer(std::int32_t X, std::int32_t Y) {
  PointerX = X;
  PointerY = Y;
  Pointing = true;
}

void TMap::MovePointer(std::int32_t dX, std::int32_t dY) {
  PointerX += dX;
  PointerY += dY;
}

void TMap::SetLinkImage(const QImage& Value) {
  // The image is copied, and its size is kept in ImgSx and ImgSy for LinkContainsPoint.
  FLinkImage = Value.copy();
  ImgSx = FLinkImage.width();
  ImgSy = FLinkImage.height();
}

// ---- Extent and scrolling ----

void TMap::GetMaxExtent(TArea& MaxExtent) const {
  if (Situation->Objects.empty()) {
    // An empty map gives a default TArea and skips the arrows.
    MaxExtent = TArea{};
    return;
  }
  // The extent starts inverted so that the first node sets every edge.
  TArea e{INT32_MAX, INT32_MAX, -INT32_MAX, -INT32_MAX};
  for (const auto& obj : Situation->Objects) {
    Widen(e, obj->AreaInfo.Area.x1, obj->AreaInfo.Area.y1);
    Widen(e, obj->AreaInfo.Area.x2, obj->AreaInfo.Area.y2);
  }
  // Relations widen the extent by their ends and by their title boxes.
  for (const auto& arrow : Situation->Arrows)
    arrow->UpdateSelection(e);
  MaxExtent = e;
}

std::int32_t TMap::GetMapSizeX() const {
  TArea e;
  GetMaxExtent(e);
  return Sat(MapGeometry::Span(e.x1, e.x2));
}

std::int32_t TMap::GetMapSizeY() const {
  TArea e;
  GetMaxExtent(e);
  return Sat(MapGeometry::Span(e.y1, e.y2));
}

void TMap::GetMapScrollLimits(TArea& VirtualArea, std::int32_t& PosX, std::int32_t& PosY) const {
  GetMaxExtent(VirtualArea);
  // ScrollMargin map units are added on every side, saturated.
  VirtualArea.x1 = Sat(std::int64_t(VirtualArea.x1) - ScrollMargin);
  VirtualArea.y1 = Sat(std::int64_t(VirtualArea.y1) - ScrollMargin);
  VirtualArea.x2 = Sat(std::int64_t(VirtualArea.x2) + ScrollMargin);
  VirtualArea.y2 = Sat(std::int64_t(VirtualArea.y2) + ScrollMargin);
  PosX = CenterX;
  PosY = CenterY;
}

bool TMap::RectIntersect(const TArea& A, const TArea& B) {
  // Boxes that only touch count as intersecting.
  return std::min(A.x2, B.x2) >= std::max(A.x1, B.x1) &&
         std::min(A.y2, B.y2) >= std::max(A.y1, B.y1);
}

// ---- Zoom ----

void TMap::SetZoomFactor(long double aZoomFactor) {
  ZoomFactor = aZoomFactor;
}

bool TMap::SetZoomOne() {
  ZoomFactor = MapGeometry::ZoomOne;
  return true;
}

long double TMap::SnapZoom(long double x) const {
  return MapGeometry::SnapZoom(x, MinZoom, MaxZoom);
}

bool TMap::ZoomIn() {
  // One step from the current factor, then snapped to the step grid so errors do not add up. Past
  // MaxZoom the factor stays unchanged and false is returned.
  const long double z = SnapZoom(ZoomFactor * MapGeometry::ZoomStepFactor);
  if (z <= MaxZoom)
    ZoomFactor = z;
  return z <= MaxZoom;
}

bool TMap::ZoomOut() {
  // Below MinZoom the factor stays unchanged and false is returned.
  const long double z = SnapZoom(ZoomFactor / MapGeometry::ZoomStepFactor);
  if (z >= MinZoom)
    ZoomFactor = z;
  return z >= MinZoom;
}

bool TMap::SetBestZoom(const QRect& ClipRect, bool Max1to1) {
  if (Situation->Objects.empty()) {
    ZoomFactor = MapGeometry::ZoomOne;
    PointerX = PointerY = 0;
    CenterX = CenterY = 0;
    return true;
  }
  TArea e;
  GetMaxExtent(e);
  const long double ew = static_cast<long double>(e.x2) - e.x1;
  const long double eh = static_cast<long double>(e.y2) - e.y1;
  // A map of zero width or height (a single empty node) puts no limit in that direction instead
  // of dividing by zero; the clamp below then caps the factor.
  long double f = MaxZoom;
  if (ew > 0)
    f = std::min(f, (ClipRect.width() - 140) / ew);
  if (eh > 0)
    f = std::min(f, (ClipRect.height() - 140) / eh);
  if (Max1to1 && f > MapGeometry::ZoomOne)
    f = MapGeometry::ZoomOne;
  // The factor is clamped but not snapped to a zoom step.
  ZoomFactor = std::clamp(f, MinZoom, MaxZoom);
  CenterX = MapGeometry::Mid(e.x1, e.x2);
  CenterY = MapGeometry::Mid(e.y1, e.y2);
  return true;
}

// ---- Hit tests ----

TMapObj* TMap::ObjectSearch(std::int32_t X, std::int32_t Y) const {
  // The first node in Objects order wins; X and Y are map units.
  for (const auto& obj : Situation->Objects)
    if (obj->ContainsPoint(X, Y))
      return obj.get();
  return nullptr;
}

TArrow* TMap::ArrowSearch(std::int32_t X, std::int32_t Y) const {
  // X and Y are compared with the drawn ends, so they are screen pixels; the first match in Arrows
  // order wins.
  for (const auto& arrow : Situation->Arrows)
    if (arrow->ContainsPoint(X, Y))
      return arrow.get();
  return nullptr;
}
