// The generated sound effects and music, decoded by the game's own decoders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assetgen.h"
#include "audio/decode.h"

namespace {

struct Decoded {
  std::vector<int16_t> samples;  // interleaved
  int length = 0, channels = 0, format = 0, hertz = 0;
};

Decoded Decode(const std::string& rel) {
  Decoded d;
  std::string path = std::string(TAMVEX_BINARY_DIR) + "/data/" + rel;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return d;
  unsigned char* block = DecodeAudioFile(f, bbStr(path), &d.length, &d.channels, &d.format, &d.hertz);
  std::fclose(f);
  if (!block) return d;
  if (d.format == 2) {
    d.samples.resize(static_cast<size_t>(d.length) * d.channels);
    std::memcpy(d.samples.data(), block, d.samples.size() * 2);
  }
  std::free(block);
  return d;
}

}  // namespace

// Every effect slot's file decodes as 16-bit mono at the shared rate, lasts
// about as long as its kind of sound, and starts and ends on silence.
TEST(AssetSounds, effectsDecodeWithTheirRatesAndLengths) {
  struct Expect {
    int slot;
    float minSeconds, maxSeconds;
  };
  const Expect kEffects[] = {
      {1, 0.8f, 2.0f},   // caught: a long fall
      {2, 0.1f, 0.5f},   // pickup
      {3, 0.1f, 0.5f},   // pickup
      {4, 0.1f, 0.4f},   // jump
      {5, 0.1f, 0.5f},   // shot
      {6, 0.2f, 0.8f},   // creature destroyed
      {7, 0.2f, 0.8f},   // hurt
      {96, 1.0f, 3.0f},  // jingle
      {98, 0.02f, 0.15f},  // cursor tick
      {99, 0.08f, 0.4f},   // choice
  };
  std::vector<std::vector<int16_t>> all;
  for (const Expect& e : kEffects) {
    std::string path;
    for (const auto& s : assetgen::GameSounds())
      if (s.slot == e.slot) path = s.path;
    SCOPED_TRACE(path);
    ASSERT_FALSE(path.empty());
    Decoded d = Decode(path);
    ASSERT_FALSE(d.samples.empty());
    EXPECT_EQ(d.channels, 1);
    EXPECT_EQ(d.format, 2);
    EXPECT_EQ(d.hertz, assetgen::kSampleRate);
    float seconds = static_cast<float>(d.length) / d.hertz;
    EXPECT_GE(seconds, e.minSeconds);
    EXPECT_LE(seconds, e.maxSeconds);
    EXPECT_LE(std::abs(d.samples.front()), 64) << "click at the start";
    EXPECT_LE(std::abs(d.samples.back()), 64) << "click at the end";
    int peak = 0;
    for (int16_t s : d.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 16000) << "too quiet";
    EXPECT_LT(peak, 32767) << "clipped";
    for (const auto& other : all) EXPECT_FALSE(other == d.samples) << "two slots hold the same sound";
    all.push_back(d.samples);
  }
}

// The music is a stereo Ogg Vorbis loop of exactly 64 seconds whose end runs
// into its start without a jump: the step from the last sample to the first
// is no bigger than the steps inside the tune.
TEST(AssetSounds, musicLoopsWithoutAClick) {
  Decoded d = Decode(assetgen::MusicPath());
  ASSERT_FALSE(d.samples.empty());
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.hertz, assetgen::kSampleRate);
  EXPECT_EQ(d.length, assetgen::kMusicSeconds * assetgen::kSampleRate);
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<int> steps;
    for (int i = 1; i < d.length; ++i)
      steps.push_back(std::abs(d.samples[static_cast<size_t>(i) * 2 + ch] - d.samples[static_cast<size_t>(i - 1) * 2 + ch]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
    int p99 = steps[steps.size() * 99 / 100];
    int join = std::abs(d.samples[ch] - d.samples[static_cast<size_t>(d.length - 1) * 2 + ch]);
    EXPECT_LE(join, std::max(p99, 64)) << "channel " << ch;
  }
  // Not silence, not clipped.
  int peak = 0;
  for (int16_t s : d.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  EXPECT_GT(peak, 16000);
}
