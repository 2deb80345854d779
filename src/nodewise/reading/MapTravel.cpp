/*
 * Stateless arithmetic on map units for the view's travel. The reader calls TargetZoom once per
 * element, then on each tick asks ElementInView and ZoomReached whether it has arrived, and
 * otherwise asks CalcMovement for the next step. All three compare against the extent returned by
 * Shrunk.
 */
#include "MapTravel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace MapTravel {

namespace {

// The factor that counts as zoom one; TargetZoom never returns more than this.
constexpr long double ZoomOne = 0.01L;

TArea Shrunk(const TArea& Extent) {
  return TArea{Extent.x1 + ExtentMargin, Extent.y1 + ExtentMargin, Extent.x2 - ExtentMargin,
               Extent.y2 - ExtentMargin};
}

// Signed distance of v outside [lo, hi]: 0 inside, negative below, positive above.
std::int64_t Outside(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (v < lo)
    return v - lo;
  if (v > hi)
    return v - hi;
  return 0;
}

std::int32_t Step(std::int64_t Distance) {
  // For example, Distance 1200 gives 240, which is raised to 500; Distance -3 gives 0, which
  // becomes -500. Only a Distance of exactly 0 gives no step.
  std::int64_t s = Distance / Divisor;
  if (Distance != 0 && std::llabs(s) < MinStep)
    s = Distance < 0 ? -MinStep : MinStep;
  return std::int32_t(s);
}

} // namespace

long double TargetZoom(const TArea& ExtentAtZoomOne, std::int32_t LX, std::int32_t LY) {
  if (LX <= 0 || LY <= 0)
    return ZoomOne;
  const TArea s = Shrunk(ExtentAtZoomOne);
  const long double w = static_cast<long double>(s.x2) - s.x1;
  const long double h = static_cast<long double>(s.y2) - s.y1;
  // For example, a shrunk extent of 110000 x 60000 and an element of 200000 x 100000 give
  // min(50000/100000/100, 100000/200000/100) = 0.005.
  const long double z = std::min((h - 10000) / LY / 100, (w - 10000) / LX / 100);
  // A view too small for the margins gives no sensible factor: stay at zoom one.
  if (!(z > 0))
    return ZoomOne;
  return std::min(z, ZoomOne);
}

bool ElementInView(const TArea& Extent, std::int32_t X, std::int32_t Y, std::int32_t LX,
                   std::int32_t LY) {
  const TArea s = Shrunk(Extent);
  // Computed in 64 bits, so adding LX or LY to a coordinate near the int32 limits cannot overflow.
  const std::int64_t x1 = std::int64_t(X) - LX / 2, y1 = std::int64_t(Y) - LY / 2;
  const std::int64_t x2 = x1 + LX, y2 = y1 + LY;
  return x1 >= s.x1 && x2 <= s.x2 && y1 >= s.y1 && y2 <= s.y2;
}

bool ZoomReached(long double Zoom, long double Target) {
  return std::fabs(Zoom - Target) <= ZoomTolerance;
}

TMovement CalcMovement(const TArea& Extent, std::int32_t X, std::int32_t Y, std::int32_t LX,
                       std::int32_t LY, long double Zoom, long double Target) {
  TMovement m;
  if (!ElementInView(Extent, X, Y, LX, LY)) {
    const TArea s = Shrunk(Extent);
    const std::int64_t x1 = std::int64_t(X) - LX / 2, y1 = std::int64_t(Y) - LY / 2;
    const std::int64_t corners[4][2] = {{x1, y1}, {x1 + LX, y1}, {x1 + LX, y1 + LY}, {x1, y1 + LY}};
    std::int64_t bestX = 0, bestY = 0;
    // Starting at -1 lets the first corner win even when every corner lies inside on its axis; on
    // equal lengths the earlier corner is kept.
    long long bestLength = -1;
    for (const auto& c : corners) {
      const std::int64_t dx = Outside(c[0], s.x1, s.x2);
      const std::int64_t dy = Outside(c[1], s.y1, s.y2);
      const long long length = std::llround(std::sqrt(double(dx) * double(dx) + double(dy) * dy));
      if (length > bestLength) {
        bestLength = length;
        bestX = dx;
        bestY = dy;
      }
    }
    m.MoveStepX = Step(bestX);
    m.MoveStepY = Step(bestY);
  }
  if (!ZoomReached(Zoom, Target))
    m.MoveStepZoom = (Target - Zoom) / Divisor;
  return m;
}

} // namespace MapTravel
