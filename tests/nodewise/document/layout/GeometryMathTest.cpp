// The numeric core of the view: zoom steps and the points where relations meet node borders.

#include "MapGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MapGeometry;

namespace {

// MinZ and MaxZ are the outermost steps, ten each way from zoom one, and every snap below is
// clamped to them.
const long double MinZ = ZoomStep(-ZoomStepsEachWay);
const long double MaxZ = ZoomStep(ZoomStepsEachWay);

// The expected limits equal 0.01 divided and multiplied by 1.25 to the tenth power (about 9.3132),
// so the steps grow by a factor of 1.25 each way from zoom one.
TEST(ZoomSteps, LimitsAreTheTenthStepsEachWay) {
  EXPECT_NEAR(static_cast<double>(MinZ), 0.001073741824, 1e-15);
  EXPECT_NEAR(static_cast<double>(MaxZ), 0.0931322574615478515625, 1e-12);
}

TEST(ZoomSteps, SnapPicksTheNearestStepWithTiesUp) {
  const long double one = ZoomOne;
  const long double up = one * 1.25L;
  const long double down = one / 1.25L;
  struct Case {
    const char* name;
    long double x;
    long double expected;
  };
  // Trace of the two off-step cases: zoom one and the step above meet at (0.01 + 0.0125) / 2 =
  // 0.01125, so 0.0112 falls below that midpoint and snaps down while 0.0120 lies above it and
  // snaps up.
  const Case cases[] = {
      {"zoom one stays", one, one},
      {"step above stays", up, up},
      {"step below stays", down, down},
      {"0.0112 is nearer zoom one", 0.0112L, one},
      {"0.0120 is nearer the step above", 0.0120L, up},
      {"exact midpoint goes to the larger step", (one + up) / 2, up},
      {"far below clamps to the smallest step", 1e-9L, MinZ},
      {"far above clamps to the largest step", 5.0L, MaxZ},
      {"largest step stays", MaxZ, MaxZ},
      {"smallest step stays", MinZ, MinZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact comparison on purpose: the steps must come out bit-identical.
    EXPECT_TRUE(SnapZoom(c.x, MinZ, MaxZ) == c.expected)
        << static_cast<double>(SnapZoom(c.x, MinZ, MaxZ));
  }
}

// x grows by 7 percent at a time from 1e-5 to 1, sweeping past both limits; each result must equal
// one of the 21 steps exactly, not just nearly.
TEST(ZoomSteps, EverySnapResultIsAStepWithinTheLimits) {
  for (long double x = 1e-5L; x < 1.0L; x *= 1.07L) {
    const long double z = SnapZoom(x, MinZ, MaxZ);
    bool isStep = false;
    for (int k = -ZoomStepsEachWay; k <= ZoomStepsEachWay; ++k)
      isStep = isStep || z == ZoomStep(k);
    ASSERT_TRUE(isStep) << static_cast<double>(x);
  }
}

// RoundExt rounds halves to the even neighbour for both signs, and a value past the 32-bit range
// comes back as INT32_MAX; TruncExt drops the fraction toward zero.
TEST(Rounding, HalvesGoToEvenAndLargeValuesSaturate) {
  EXPECT_EQ(RoundExt(2.5L), 2);
  EXPECT_EQ(RoundExt(3.5L), 4);
  EXPECT_EQ(RoundExt(-2.5L), -2);
  EXPECT_EQ(RoundExt(1e20L), 2147483647);
  EXPECT_EQ(TruncExt(-2.9L), -2);
}

// Fields of one border query: the outer point, the centre, half the width and half the height, the
// corner radius, then the expected crossing.
struct BorderCase {
  const char* name;
  int px, py, cx, cy, lx, ly, r;
  int ex, ey;
};

// Steep case traced: from centre (100, 100) toward (110, 0) the line must rise 20 to reach the top
// at y 80, a fifth of its rise of 100, so x moves 10 / 5 = 2 to 102. The flat cases work the same
// way on the sides.
TEST(BorderPoints, RectangleSidesAndRoundedCorners) {
  const BorderCase cases[] = {
      {"same y, right side", 500, 100, 100, 100, 40, 20, 0, 140, 100},
      {"same y, target left", -500, 100, 100, 100, 40, 20, 0, 60, 100},
      {"same x, target below", 100, 900, 100, 100, 40, 20, 0, 100, 120},
      {"same x, target above", 100, -900, 100, 100, 40, 20, 0, 100, 80},
      {"steep line meets the top", 110, 0, 100, 100, 40, 20, 0, 102, 80},
      {"flat line meets the right side", 300, 110, 100, 100, 40, 20, 0, 140, 102},
      {"flat line meets the left side", -100, 90, 100, 100, 40, 20, 0, 60, 98},
      // Through the corner of a 40x40 square with corners of radius 20: the corner circle
      // around (20, 20) is crossed on the diagonal at 20 + 20/sqrt(2).
      {"diagonal through a rounded corner", 100, 100, 0, 0, 40, 40, 20, 34, 34},
      {"diagonal through a sharp corner", 100, 100, 0, 0, 40, 40, 0, 40, 40},
      {"rounded corner to the upper left", -100, -100, 0, 0, 40, 40, 20, -34, -34},
      {"straight part of a rounded side is unchanged", 100, 10, 0, 0, 40, 40, 20, 40, 4},
  };
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.name);
    int rx = 0, ry = 0;
    ASSERT_TRUE(GetLineOnRectPoint(c.px, c.py, c.cx, c.cy, c.lx, c.ly, c.r, rx, ry));
    EXPECT_EQ(rx, c.ex);
    EXPECT_EQ(ry, c.ey);
  }
}

// Choosing the side compares 50000 * 2000000000 with 50000 * 1000000, both far beyond 32 bits; the
// slope 1000000 / 2000000000 then puts y at 50000 * 0.0005 = 25.
TEST(BorderPoints, RectangleProductsDoNotOverflow) {
  // Far apart nodes at a high zoom: LY * dx exceeds 32 bits.
  int rx = 0, ry = 0;
  ASSERT_TRUE(GetLineOnRectPoint(2000000000, 1000000, 0, 0, 50000, 50000, 0, rx, ry));
  EXPECT_EQ(rx, 50000);
  EXPECT_EQ(ry, 25);
}

// Here lx and ly are the ellipse's half axes; results are truncated, so 35.36 becomes 35.
TEST(BorderPoints, Ellipse) {
  const BorderCase cases[] = {
      {"same y, right", 500, 0, 0, 0, 40, 20, 0, 40, 0},
      {"same y, left", -500, 0, 0, 0, 40, 20, 0, -40, 0},
      {"same x, below", 0, 500, 0, 0, 40, 20, 0, 0, 20},
      {"same x, above", 0, -500, 0, 0, 40, 20, 0, 0, -20},
      // Circle of radius 50 along the diagonal: 50/sqrt(2) = 35.36.
      {"diagonal of a circle", 100, 100, 0, 0, 50, 50, 0, 35, 35},
      {"diagonal to the upper left", -100, -100, 0, 0, 50, 50, 0, -35, -35},
      {"offset centre", 110, 20, 10, 20, 30, 10, 0, 40, 20},
  };
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.name);
    int rx = 0, ry = 0;
    ASSERT_TRUE(GetLineOnEllipsePoint(c.px, c.py, c.cx, c.cy, c.lx, c.ly, rx, ry));
    EXPECT_EQ(rx, c.ex);
    EXPECT_EQ(ry, c.ey);
  }
}

// Zero half axes leave no border to cross, so the call reports failure.
TEST(BorderPoints, DegenerateEllipseFails) {
  int rx = 0, ry = 0;
  EXPECT_FALSE(GetLineOnEllipsePoint(10, 10, 0, 0, 0, 0, rx, ry));
}

// The call takes two points on the line, the centre and the radius, and returns both crossings
// through four out parameters; at (5, 5) with radius 10 they lie at x 5 - 10 and 5 + 10.
TEST(BorderPoints, CircleCrossings) {
  int ax = 0, ay = 0, bx = 0, by = 0;
  // Horizontal line through the centre of a circle of radius 10 at (5, 5).
  ASSERT_TRUE(GetLineOnCirclePoints(0, 5, 100, 5, 5, 5, 10, ax, ay, bx, by));
  EXPECT_EQ(ax, -5);
  EXPECT_EQ(ay, 5);
  EXPECT_EQ(bx, 15);
  EXPECT_EQ(by, 5);
  // A line passing far from the circle has no crossing; a vertical line is refused.
  EXPECT_FALSE(GetLineOnCirclePoints(0, 100, 10, 100, 0, 0, 10, ax, ay, bx, by));
  EXPECT_FALSE(GetLineOnCirclePoints(0, 0, 0, 10, 0, 0, 10, ax, ay, bx, by));
}

// PointTowards steps a given distance from the first point toward the second; with both points
// equal there is no direction, and the first point comes back.
TEST(BorderPoints, PointTowards) {
  int rx = 0, ry = 0;
  PointTowards(10, 10, 10, 10, 7, rx, ry);
  EXPECT_EQ(rx, 10);
  EXPECT_EQ(ry, 10);
  PointTowards(0, 0, 30, 40, 7, rx, ry); // 7 * (0.6, 0.8) = (4.2, 5.6), truncated
  EXPECT_EQ(rx, 4);
  EXPECT_EQ(ry, 5);
  // Truncation goes toward zero, so -4.2 and -5.6 give -4 and -5.
  PointTowards(0, 0, -30, -40, 7, rx, ry);
  EXPECT_EQ(rx, -4);
  EXPECT_EQ(ry, -5);
}

} // namespace
