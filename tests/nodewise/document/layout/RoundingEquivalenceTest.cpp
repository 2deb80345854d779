// RoundExt is on the hot path of every paint and must give exactly what rounding through
// nearbyint gave, for every value that zoom arithmetic can produce: view offsets, display boxes
// and hit tests are compared against stored positions, so one pixel of difference is a fault.

#include "MapGeometry.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using MapGeometry::RoundExt;
using MapGeometry::ZoomStep;

namespace {

// The rounding RoundExt has always been defined by: nearest integer in the current rounding
// mode, without touching the floating-point flags, then saturated to int32 (NaN gives 0).
std::int32_t ReferenceRound(long double value) {
  const long double r = std::nearbyint(value);
  if (std::isnan(r))
    return 0;
  if (r <= static_cast<long double>(INT32_MIN))
    return INT32_MIN;
  if (r >= static_cast<long double>(INT32_MAX))
    return INT32_MAX;
  return static_cast<std::int32_t>(r);
}

// Checks a value and its neighbours one unit in the last place away on each side, where a
// rounding shortcut would go wrong first.
::testing::AssertionResult SameAround(long double v) {
  const long double around[] = {std::nextafter(v, -std::numeric_limits<long double>::infinity()), v,
                                std::nextafter(v, std::numeric_limits<long double>::infinity())};
  for (long double x : around) {
    if (RoundExt(x) != ReferenceRound(x))
      return ::testing::AssertionFailure()
             << "value " << static_cast<double>(x) << " (long double bits differ from the "
             << "double shown): " << RoundExt(x) << " instead of " << ReferenceRound(x);
  }
  return ::testing::AssertionSuccess();
}

class RoundingModes : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    saved_ = std::fegetround();
    ASSERT_EQ(std::fesetround(GetParam()), 0);
  }
  void TearDown() override { std::fesetround(saved_); }

private:
  int saved_ = FE_TONEAREST;
};

TEST_P(RoundingModes, EveryHalfAndIntegerOfTheViewRangeRoundsAsBefore) {
  // Every integer and every half between -2^18 and 2^18 (beyond any screen coordinate) and the
  // values a quarter away: halves decide ties, quarters the plain cases.
  for (std::int32_t k = -(1 << 18); k <= (1 << 18); ++k) {
    for (long double frac : {0.0L, 0.25L, 0.5L, 0.75L}) {
      const long double v = k + frac;
      ASSERT_EQ(RoundExt(v), ReferenceRound(v)) << "k " << k << " frac " << double(frac);
    }
  }
}

TEST_P(RoundingModes, HalvesNearTheEdgesOfInt32) {
  for (std::int64_t k : {std::int64_t(INT32_MIN) - 3, std::int64_t(INT32_MIN),
                         std::int64_t(INT32_MAX) - 3, std::int64_t(INT32_MAX)}) {
    for (int i = 0; i < 8; ++i) {
      for (long double frac : {0.0L, 0.5L}) {
        const long double v = static_cast<long double>(k + i) + frac;
        EXPECT_TRUE(SameAround(v)) << "near " << k + i;
      }
    }
  }
}

TEST_P(RoundingModes, SpecialValuesSaturateOrGiveZero) {
  const long double inf = std::numeric_limits<long double>::infinity();
  for (long double v :
       {0.0L, -0.0L, std::numeric_limits<long double>::denorm_min(),
        -std::numeric_limits<long double>::denorm_min(), std::numeric_limits<long double>::min(),
        1e30L, -1e30L, std::numeric_limits<long double>::max(),
        std::numeric_limits<long double>::lowest(), inf, -inf}) {
    EXPECT_EQ(RoundExt(v), ReferenceRound(v)) << double(v);
  }
  EXPECT_EQ(RoundExt(std::numeric_limits<long double>::quiet_NaN()), 0);
}

TEST_P(RoundingModes, RandomValuesOfEveryMagnitude) {
  std::mt19937_64 rng(20240611 + GetParam());
  std::uniform_int_distribution<int> exponent(-70, 40);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<std::uint64_t> low(0, (1u << 11) - 1);
  for (int i = 0; i < 500000; ++i) {
    // Full 64-bit mantissas: the low bits a double cannot hold are filled in at random.
    long double v = std::ldexp(static_cast<long double>(mantissa(rng)), exponent(rng));
    v += std::ldexp(static_cast<long double>(low(rng)), std::ilogb(v) - 63);
    if (rng() & 1)
      v = -v;
    ASSERT_EQ(RoundExt(v), ReferenceRound(v)) << double(v);
  }
}

TEST_P(RoundingModes, ZoomProductsOfMapCoordinates) {
  // What painting rounds: map coordinates and sizes times every zoom step, and the view spans
  // divided by them, as the conversions compute them.
  std::mt19937 rng(7 + GetParam());
  std::uniform_int_distribution<std::int32_t> coordinate(INT32_MIN, INT32_MAX);
  std::uniform_int_distribution<std::int32_t> nearby(-3000000, 3000000);
  for (int k = -10; k <= 10; ++k) {
    const long double z = ZoomStep(k);
    for (int i = 0; i < 20000; ++i) {
      const std::int32_t a = (i & 1) ? coordinate(rng) : nearby(rng);
      const std::int32_t offset = nearby(rng);
      ASSERT_TRUE(SameAround(a * z)) << "step " << k << " value " << a;
      ASSERT_TRUE(SameAround((static_cast<long double>(a) - offset) * z));
      ASSERT_TRUE(SameAround(a / z / 2));
    }
    for (std::int32_t a = -5000; a <= 5000; ++a)
      ASSERT_TRUE(SameAround(a * z)) << "step " << k << " value " << a;
  }
}

std::string ModeName(const ::testing::TestParamInfo<int>& info) {
  switch (info.param) {
  case FE_TONEAREST:
    return "ToNearest";
  case FE_DOWNWARD:
    return "Downward";
  case FE_UPWARD:
    return "Upward";
  default:
    return "TowardZero";
  }
}

INSTANTIATE_TEST_SUITE_P(RoundExt, RoundingModes,
                         ::testing::Values(FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO),
                         ModeName);

} // namespace
