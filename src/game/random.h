// random.h - the program's one random-number generator.
//
// A 32-bit linear congruential generator (state x -> x * 1664525 + 1013904223
// mod 2^32) serves level generation, particles, the starfield, sound pitch and
// player identities. Its state is bb_random_Seed (kivo_globals.h). Every draw
// below makes exactly one step and uses the top 24 bits of the new state,
// k = state >> 8, so every result is reproducible bit for bit from a seed.
//
// Main thread only (the state is a plain global).
#pragma once

#include <cstdint>

// Generator constants.
enum : uint32_t {
  RANDOM_MUL = 1664525u,
  RANDOM_ADD = 1013904223u,
};
enum : int {
  RANDOM_SEED_STEPS = 21,          // steps made after seeding
  RANDOM_CLOCK_SEED = -37171650,   // bb_kivo_SeedRnd: seed from the millisecond clock
};
// The single-precision 0.99f as a multiple of 2^-24 (0.9900000095...).
constexpr int64_t RANDOM_RAND_TOP = 16609444;

// One generator step; returns k = new state >> 8 (0 .. 2^24 - 1).
uint32_t bb_random_Step();

// Uniform float in [0, 1): k * 2^-24 (exact in single precision).
float bb_random_Rnd();
// Uniform float in [low, high): low + k * 2^-24 * (high - low), single precision.
float bb_random_Rnd2(float low, float high);
// Uniform float in [0, range): k * 2^-24 * range, single precision.
float bb_random_Rnd3(float range);

// Seeds the generator: remembers its argument in bb_kivo_KIVO_Seed (the clock
// value instead when given RANDOM_CLOCK_SEED), takes it as the state and makes
// RANDOM_SEED_STEPS steps.
int bb_kivo_SeedRnd(int seed);

// Integer from low to high inclusive: floor(low + k * 2^-24 * ((high + 0.99f) - low)).
// Every value can come out; high is a little less likely than the others.
int bb_kivo_Rand(float low, float high);
