#pragma once

// Numeric helpers of the map view: extended-precision zoom steps and the crossing points of a
// relation's line with the borders of its nodes. They know nothing of maps, so that both the
// model classes and the painting code can share them.

#include <climits>
#include <cstdint>

namespace MapGeometry {

// Zoom factors live on the steps 0.01 * 1.25^k. The steps are always produced by repeated
// multiplication or division of 0.01 by 1.25 in long double (80-bit on x86-64): the same sequence
// of operations yields bit-identical values, which is what makes the step comparisons exact.
inline constexpr long double ZoomOne = 0.01L;
inline constexpr long double ZoomStepFactor = 1.25L;
inline constexpr int ZoomStepsEachWay = 10;

// 0.01 multiplied (k > 0) or divided (k < 0) |k| times by 1.25.
long double ZoomStep(int k);

// Nearest step to x between minZoom and maxZoom; a tie goes to the larger step.
long double SnapZoom(long double x, long double minZoom, long double maxZoom);

// Rounds to the nearest integer, halves to even, saturating at the int32 range.
std::int32_t RoundExt(long double value);
// Truncates toward zero, saturating at the int32 range.
std::int32_t TruncExt(long double value);

// Box arithmetic on coordinates that may come from a damaged file: computed in 64 bits and
// saturated back to 32, so that no sum or difference can overflow.
inline std::int32_t Sat(std::int64_t v) {
  return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : std::int32_t(v));
}
inline std::int32_t Mid(std::int32_t a, std::int32_t b) {
  return std::int32_t((std::int64_t(a) + b) / 2);
}
inline std::int64_t Span(std::int32_t from, std::int32_t to) {
  return std::int64_t(to) - from;
}

// Solves a*x^2 + b*x + c = 0. False when the discriminant is negative (or a is 0); otherwise
// x1 = (-b - sqrt(D)) / 2a and x2 = (sqrt(D) - b) / 2a.
bool SolveEquation(long double a, long double b, long double c, long double& x1, long double& x2);

// Crossings of the line through (x1, y1)-(x2, y2) with the circle of radius r around (cx, cy).
// (ax, ay) belongs to the smaller root along x. False when the line misses the circle or is
// vertical.
bool GetLineOnCirclePoints(int x1, int y1, int x2, int y2, int cx, int cy, int r, int& ax, int& ay,
                           int& bx, int& by);

// Where the line from the centre (cx, cy) toward (px, py) leaves a rectangle of half sizes
// (lx, ly), its corners rounded with radius r (0 for sharp corners). Integer arithmetic, as the
// painted relation ends are pixels.
bool GetLineOnRectPoint(int px, int py, int cx, int cy, int lx, int ly, int r, int& rx, int& ry);

// Where the line from the centre (cx, cy) toward (px, py) leaves the ellipse of half axes (lx, ly).
// False for a degenerate ellipse that the line cannot leave.
bool GetLineOnEllipsePoint(int px, int py, int cx, int cy, int lx, int ly, int& rx, int& ry);

// The point at distance d from (px, py) toward (qx, qy); P itself when P and Q coincide.
void PointTowards(int px, int py, int qx, int qy, int d, int& rx, int& ry);

} // namespace MapGeometry
