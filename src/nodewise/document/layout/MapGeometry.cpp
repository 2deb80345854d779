#include "MapGeometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace MapGeometry {

namespace {

constexpr long double Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr long double Int32Max = std::numeric_limits<std::int32_t>::max();

std::int32_t Saturate(long double v) {
  if (std::isnan(v))
    return 0;
  if (v <= Int32Min)
    return std::numeric_limits<std::int32_t>::min();
  if (v >= Int32Max)
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

// Integer quotient truncating toward zero, computed wide so that products of pixel distances
// cannot overflow.
std::int32_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t q = a * b / c;
  return Saturate(static_cast<long double>(q));
}

} // namespace

long double ZoomStep(int k) {
  long double z = ZoomOne;
  for (int i = 0; i < k; ++i)
    z = z * ZoomStepFactor;
  for (int i = 0; i > k; --i)
    z = z / ZoomStepFactor;
  return z;
}

long double SnapZoom(long double x, long double minZoom, long double maxZoom) {
  long double a = ZoomOne;
  long double b = ZoomOne;
  if (x < ZoomOne) {
    while (x < b && b > minZoom) {
      a = b;
      b = b / ZoomStepFactor;
    }
  } else if (x > ZoomOne) {
    while (x > a && a < maxZoom) {
      b = a;
      a = a * ZoomStepFactor;
    }
  }
  return (a - x <= x - b) ? a : b;
}

std::int32_t RoundExt(long double value) {
  // rint follows the current rounding mode, which is to-nearest-even unless someone changed it;
  // do not rely on std::round (halves away from zero). It gives the value nearbyint gives and
  // differs only in raising the inexact flag, which nobody reads; but it compiles to one frndint,
  // while nearbyint is a library call that saves and restores the whole floating-point
  // environment, which made it the largest single cost of refreshing display boxes.
  return Saturate(std::rint(value));
}

std::int32_t TruncExt(long double value) {
  return Saturate(std::trunc(value));
}

bool SolveEquation(long double a, long double b, long double c, long double& x1, long double& x2) {
  if (a == 0)
    return false;
  const long double d = b * b - 4 * a * c;
  if (d < 0)
    return false;
  const long double root = std::sqrt(d);
  x1 = (-b - root) / (2 * a);
  x2 = (root - b) / (2 * a);
  return true;
}

bool GetLineOnCirclePoints(int x1, int y1, int x2, int y2, int cx, int cy, int r, int& ax, int& ay,
                           int& bx, int& by) {
  if (x2 == x1)
    return false;
  const long double k = static_cast<long double>(y2 - y1) / (x2 - x1);
  const long double f = k * (cx - x1) - (cy - y1);
  long double u1 = 0;
  long double u2 = 0;
  if (!SolveEquation(k * k + 1, 2 * k * f, f * f - static_cast<long double>(r) * r, u1, u2))
    return false;
  ax = cx + RoundExt(u1);
  ay = cy + RoundExt(f + k * u1);
  bx = cx + RoundExt(u2);
  by = cy + RoundExt(f + k * u2);
  return true;
}

bool GetLineOnRectPoint(int px, int py, int cx, int cy, int lx, int ly, int r, int& rx, int& ry) {
  const bool right = px >= cx;
  const int sx = right ? cx + lx : cx - lx;
  if (py == cy) {
    rx = sx;
    ry = cy;
    return true;
  }
  const int sy = py < cy ? cy - ly : cy + ly;
  if (px == cx) {
    rx = cx;
    ry = sy;
    return true;
  }
  const std::int64_t dx = std::llabs(std::int64_t(px) - cx);
  const std::int64_t dy = std::llabs(std::int64_t(py) - cy);
  const int s = right ? 1 : -1;
  const int t = py < cy ? -1 : 1;

  const int xh = cx + MulDiv(std::int64_t(ly) * s, dx, dy);
  const bool onHorizontal = right ? xh <= cx + lx : xh >= cx - lx;
  if (onHorizontal) {
    rx = xh;
    ry = sy;
  } else {
    rx = sx;
    ry = cy + MulDiv(std::int64_t(lx) * t, dy, dx);
  }

  if (r > 0) {
    const bool inCorner = onHorizontal ? std::abs(rx - cx) > lx - r : std::abs(ry - cy) > ly - r;
    if (inCorner) {
      int ax = 0, ay = 0, bx = 0, by = 0;
      if (!GetLineOnCirclePoints(cx, cy, px, py, cx + s * (lx - r), cy + t * (ly - r), r, ax, ay,
                                 bx, by))
        return false;
      // The roots come in order of x: the second has the larger x.
      if (right) {
        rx = bx;
        ry = by;
      } else {
        rx = ax;
        ry = ay;
      }
    }
  }
  return true;
}

bool GetLineOnEllipsePoint(int px, int py, int cx, int cy, int lx, int ly, int& rx, int& ry) {
  if (py == cy) {
    rx = px < cx ? cx - lx : cx + lx;
    ry = cy;
    return true;
  }
  if (px == cx) {
    rx = cx;
    ry = py < cy ? cy - ly : cy + ly;
    return true;
  }
  const long double k = static_cast<long double>(py - cy) / (px - cx);
  const long double lx2 = static_cast<long double>(lx) * lx;
  const long double ly2 = static_cast<long double>(ly) * ly;
  const long double d = ly2 + lx2 * k * k;
  if (d == 0)
    return false;
  const long double x = std::sqrt(lx2 * ly2 / d);
  if (px < cx) {
    rx = cx - RoundExt(x);
    ry = cy - RoundExt(k * x);
  } else {
    rx = cx + RoundExt(x);
    ry = cy + RoundExt(k * x);
  }
  return true;
}

void PointTowards(int px, int py, int qx, int qy, int d, int& rx, int& ry) {
  const long double vx = static_cast<long double>(qx) - px;
  const long double vy = static_cast<long double>(qy) - py;
  const long double len = std::sqrt(vx * vx + vy * vy);
  if (len == 0) {
    rx = px;
    ry = py;
    return;
  }
  rx = px + TruncExt(d * vx / len);
  ry = py + TruncExt(d * vy / len);
}

} // namespace MapGeometry
