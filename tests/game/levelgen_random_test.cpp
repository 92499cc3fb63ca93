// The shared generator: seeding, the float draws and bb_kivo_Rand.
#include <gtest/gtest.h>

#include <cmath>

#include "game/random.h"
#include "toolkit/kivo_globals.h"

namespace {

// Multiplicative inverse of the generator's multiplier modulo 2^32 (Newton).
uint32_t InverseMul() {
  uint32_t x = RANDOM_MUL;
  for (int i = 0; i < 5; ++i) x *= 2u - RANDOM_MUL * x;
  return x;
}

// Sets the state so that the next step yields k (the top 24 bits).
void NextK(uint32_t k) {
  static const uint32_t inv = InverseMul();
  bb_random_Seed = ((k << 8) - RANDOM_ADD) * inv;
}

// The defining formula, evaluated independently in long double.
int RandByFormula(float low, float high, uint32_t k) {
  const float top = high + 0.99f;
  return static_cast<int>(std::floor(static_cast<long double>(low) +
                                     static_cast<long double>(k) / 16777216.0L * (static_cast<long double>(top) - low)));
}

}  // namespace

TEST(Random, StepIsTheLinearCongruence) {
  bb_kivo_ResetGlobals();
  bb_random_Seed = 0;
  EXPECT_EQ(bb_random_Step(), 1013904223u >> 8);
  EXPECT_EQ(bb_random_Seed, 1013904223u);
  NextK(0xABCDEF);
  EXPECT_EQ(bb_random_Step(), 0xABCDEFu);
}

TEST(Random, SeedsOfTheThreeDifficulties) {
  struct Case {
    int seed;
    uint32_t state;
  };
  const Case cases[] = {{37172, 2620968695u}, {74343, 19506238u}, {111514, 1713011077u}};
  for (const Case& c : cases) {
    bb_kivo_ResetGlobals();
    bb_kivo_SeedRnd(c.seed);
    EXPECT_EQ(bb_random_Seed, c.state) << c.seed;
    EXPECT_EQ(bb_kivo_KIVO_Seed, c.seed);
  }
}

TEST(Random, ClockSeedStoresTheClockValue) {
  bb_kivo_ResetGlobals();
  bb_kivo_SeedRnd(RANDOM_CLOCK_SEED);
  EXPECT_NE(bb_kivo_KIVO_Seed, RANDOM_CLOCK_SEED);
  const uint32_t state = bb_random_Seed;
  // Re-seeding with the stored value reproduces the state.
  bb_kivo_SeedRnd(bb_kivo_KIVO_Seed);
  EXPECT_EQ(bb_random_Seed, state);
}

TEST(Random, FloatDrawsUseTheTop24Bits) {
  bb_kivo_ResetGlobals();
  NextK(0);
  EXPECT_EQ(bb_random_Rnd(), 0.0f);
  NextK(0xFFFFFF);
  EXPECT_EQ(bb_random_Rnd(), 16777215.0f / 16777216.0f);
  EXPECT_LT(16777215.0f / 16777216.0f, 1.0f);
  NextK(1 << 23);
  EXPECT_EQ(bb_random_Rnd2(0.7f, 1.3f), 0.7f + 0.5f * (1.3f - 0.7f));
  NextK(1 << 22);
  EXPECT_EQ(bb_random_Rnd3(360.0f), 90.0f);
}

TEST(Random, RandMatchesItsFormulaOverItsRange) {
  bb_kivo_ResetGlobals();
  const float bounds[][2] = {{0, 1}, {2, 2}, {-2, 2}, {-4, 4}, {0, 64}, {0, 360}, {4, 16}, {-16, 16}, {7, 16}};
  for (const auto& b : bounds) {
    int seen_low = 0, seen_high = 0;
    for (uint32_t k = 0; k < (1u << 24); k += 4099) {
      NextK(k);
      const int v = bb_kivo_Rand(b[0], b[1]);
      ASSERT_EQ(v, RandByFormula(b[0], b[1], k)) << b[0] << ".." << b[1] << " k=" << k;
      ASSERT_GE(v, b[0]);
      ASSERT_LE(v, b[1]);
      seen_low += v == b[0];
      seen_high += v == b[1];
    }
    // The two ends are reachable, including the top one near k = 2^24.
    NextK(0xFFFFFF);
    EXPECT_EQ(bb_kivo_Rand(b[0], b[1]), b[1]);
    EXPECT_GT(seen_low, 0);
    EXPECT_GT(seen_high, 0);
  }
  // Non-integral bounds follow the same formula.
  for (uint32_t k : {0u, 1u, 8388608u, 16777215u}) {
    NextK(k);
    EXPECT_EQ(bb_kivo_Rand(0.5f, 3.25f), RandByFormula(0.5f, 3.25f, k)) << k;
  }
}

TEST(Random, RandZeroOneGivesOneWithProbabilityPoint99Over1Point99) {
  bb_kivo_ResetGlobals();
  // Every k from 0 to 2^24 - 1 exactly once: count the ones.
  uint64_t ones = 0;
  for (uint32_t k = 0; k < (1u << 24); ++k) {
    NextK(k);
    ones += static_cast<uint64_t>(bb_kivo_Rand(0, 1));
  }
  const double p = static_cast<double>(ones) / 16777216.0;
  EXPECT_NEAR(p, 0.99 / 1.99, 1e-6);
  // Rand(2, 2) is always 2.
  for (uint32_t k : {0u, 123456u, 16777215u}) {
    NextK(k);
    EXPECT_EQ(bb_kivo_Rand(2, 2), 2);
  }
}
