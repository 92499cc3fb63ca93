// random.cpp - the shared linear congruential generator (see random.h).
#include "game/random.h"

#include <cmath>

#include "host/app.h"
#include "toolkit/kivo_globals.h"

namespace {

constexpr float kInv24 = 1.0f / 16777216.0f;  // 2^-24
constexpr long double kInv24Wide = 1.0L / 16777216.0L;

}  // namespace

uint32_t bb_random_Step() {
  bb_random_Seed = bb_random_Seed * RANDOM_MUL + RANDOM_ADD;
  return bb_random_Seed >> 8;
}

float bb_random_Rnd() { return static_cast<float>(bb_random_Step()) * kInv24; }

float bb_random_Rnd2(float low, float high) {
  const float u = bb_random_Rnd();
  return low + u * (high - low);
}

float bb_random_Rnd3(float range) { return bb_random_Rnd() * range; }

int bb_kivo_SeedRnd(int seed) {
  if (seed == RANDOM_CLOCK_SEED) seed = bb_app_Millisecs();
  bb_kivo_KIVO_Seed = seed;
  bb_random_Seed = static_cast<uint32_t>(seed);
  for (int i = 0; i < RANDOM_SEED_STEPS; ++i) bb_random_Step();
  return 0;
}

int bb_kivo_Rand(float low, float high) {
  const uint32_t k = bb_random_Step();
  // Integral bounds (every caller in the game): the exact 64-bit form
  // low + floor(k * M / 2^48), M = (high - low) * 2^24 + 0.99f * 2^24.
  if (low == std::floor(low) && high == std::floor(high) && high >= low &&
      high - low < 1048576.0f && std::fabs(low) < 2147483648.0f) {
    const int64_t span = static_cast<int64_t>(high - low);
    const uint64_t m = static_cast<uint64_t>((span << 24) + RANDOM_RAND_TOP);
    // k < 2^24 and m < 2^45: the product needs 69 bits, so split m at bit 24;
    // floor((a * 2^24 + b) / 2^48) = floor((a + floor(b / 2^24)) / 2^24).
    const uint64_t high_part = static_cast<uint64_t>(k) * (m >> 24);
    const uint64_t low_part = static_cast<uint64_t>(k) * (m & 0xFFFFFFu);
    const uint64_t draw = (high_part + (low_part >> 24)) >> 24;
    return static_cast<int>(static_cast<int64_t>(low) + static_cast<int64_t>(draw));
  }
  const float top = high + static_cast<float>(RANDOM_RAND_TOP) * kInv24;
  const long double v = static_cast<long double>(low) +
                        static_cast<long double>(k) * kInv24Wide * (static_cast<long double>(top) - low);
  return static_cast<int>(std::floor(v));
}
