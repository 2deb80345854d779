#pragma once

// How the view travels to the element being read: the zoom at which an element fills the view
// comfortably, and the steps (map units and zoom per tick) by which the view approaches it.
// Everything here is arithmetic on map units; the reader (TMapReader.h) runs the ticks.
//
// An element is "in view" when its rectangle (centred on X, Y, size LX x LY) lies inside the
// visible extent shrunk by ExtentMargin on each side. The view moves towards the corner of the
// element that lies farthest outside, a fifth of that distance per tick but never less than
// MinStep, and the zoom a fifth of the way to the target per tick.

#include "MapTypes.h"

#include <cstdint>

namespace MapTravel {

// The visible extent is shrunk by this on each side before an element is compared with it.
inline constexpr std::int32_t ExtentMargin = 5000;
// A non-zero step of the view is at least this long on its axis (map units per tick).
inline constexpr std::int32_t MinStep = 500;
// Each tick covers this fraction (1 / Divisor) of the remaining way.
inline constexpr std::int32_t Divisor = 5;
// Zoom factors this close count as equal.
inline constexpr long double ZoomTolerance = 0.0001L;
// One tick of the travel, milliseconds.
inline constexpr int TickMs = 20;
// The travel gives up approaching after this many ticks and jumps to the element: an element
// that cannot fit (a view smaller than the margins) must not keep the reading waiting forever.
inline constexpr int MaxTicks = 150;

struct TMovement {
  std::int32_t MoveStepX = 0;
  std::int32_t MoveStepY = 0;
  long double MoveStepZoom = 0;
  bool Moves() const { return MoveStepX != 0 || MoveStepY != 0 || MoveStepZoom != 0; }
};

// The zoom factor at which an element of LX x LY map units fits a view whose extent at zoom one
// is ExtentAtZoomOne: never above zoom one (0.01); zoom one for an element without a size.
long double TargetZoom(const TArea& ExtentAtZoomOne, std::int32_t LX, std::int32_t LY);

// Whether the element's rectangle lies inside Extent shrunk by ExtentMargin.
bool ElementInView(const TArea& Extent, std::int32_t X, std::int32_t Y, std::int32_t LX,
                   std::int32_t LY);

// The steps of one tick from the visible Extent at zoom Zoom towards the element and Target.
TMovement CalcMovement(const TArea& Extent, std::int32_t X, std::int32_t Y, std::int32_t LX,
                       std::int32_t LY, long double Zoom, long double Target);

// The zoom is within ZoomTolerance of the target.
bool ZoomReached(long double Zoom, long double Target);

} // namespace MapTravel
