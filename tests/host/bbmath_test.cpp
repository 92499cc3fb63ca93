// Our own sine and cosine: accurate to the last bits of a double, and their
// float forms equal to the correctly rounded value, which is what the levels
// and the recorded games were made with.
#include "host/bbmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kDegToRad = 0.0174532924f;

// Error in units of the double's last place at the reference value.
double Ulps(double got, long double want) {
  const double w = static_cast<double>(want);
  const double ulp = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - want)) / (w == 0 ? 4.9e-324 : ulp);
}

TEST(BbMath, DoublesAreWithinTwoUnitsInTheLastPlaceAcrossTheRangeInUse) {
  double worst = 0;
  // Quarter turns, their neighbourhoods and everything between, up to
  // thousands of radians (the game's angles in degrees, times pi / 180).
  for (int i = -200000; i <= 200000; ++i) {
    const double x = i * 0.0123456789;
    worst = std::max(worst, Ulps(bbSin(x), std::sin(static_cast<long double>(x))));
    worst = std::max(worst, Ulps(bbCos(x), std::cos(static_cast<long double>(x))));
  }
  EXPECT_LE(worst, 2.0);
}

TEST(BbMath, FloatsAreTheCorrectlyRoundedValueForEveryAngleTheGameUses) {
  // Whole and tenth degrees over ten turns, as the game forms them: a float
  // angle times the float degree-to-radian factor.
  int differ = 0;
  for (int tenth = -36000; tenth <= 36000; ++tenth) {
    const float x = static_cast<float>(tenth) / 10.0f * kDegToRad;
    const long double r = x;
    if (bbSinF(x) != static_cast<float>(std::sin(r))) ++differ;
    if (bbCosF(x) != static_cast<float>(std::cos(r))) ++differ;
  }
  EXPECT_EQ(differ, 0);
}

TEST(BbMath, SignsSymmetryAndSpecialValues) {
  struct Case {
    double x, sin, cos;
  };
  const Case cases[] = {
      {0.0, 0.0, 1.0},
      {-0.0, -0.0, 1.0},
      {M_PI / 2, 1.0, 6.123233995736766e-17},
      {M_PI, 1.2246467991473532e-16, -1.0},
      {-M_PI / 2, -1.0, 6.123233995736766e-17},
      {3 * M_PI / 2, -1.0, -1.8369701987210297e-16},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(bbSin(c.x), c.sin) << c.x;
    EXPECT_DOUBLE_EQ(bbCos(c.x), c.cos) << c.x;
  }
  EXPECT_TRUE(std::signbit(bbSin(-0.0)));
  for (double x : {0.1, 1.0, 2.5, 100.0, 12345.678}) {
    EXPECT_EQ(bbSin(-x), -bbSin(x)) << x;
    EXPECT_EQ(bbCos(-x), bbCos(x)) << x;
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(bbSin(inf)));
  EXPECT_TRUE(std::isnan(bbCos(-inf)));
  EXPECT_TRUE(std::isnan(bbSin(std::nan(""))));
}

}  // namespace
