/*
 * Checks how a game ends and how it is paused. The end words and slide offsets are tested as plain
 * functions of their arguments, while the EndSequence fixture starts the sequence with EndGame and
 * drives it by calling GameOver directly, one step per call, without a harness. The InGame tests
 * go through the harness instead: they start a game, script input, run updates, then read globals
 * or the committed draw records. Since the state is global, the fixture resets it around each test
 * and the InGame tests build new harnesses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/audio.h"
#include "harness/harness.h"
#include "input/input.h"
#include "scores/draw_probe.h"
#include "toolkit/kivo.h"

namespace {

// Runs end-sequence steps directly until step n has been drawn; returns its records.
std::vector<tv::DrawRecord> StepTo(int n) {
  // EndGame leaves the counter at 1, so StepTo(2) runs a single step. Nothing runs if the sequence
  // is over or already at n, and a later call carries on from where the last one stopped.
  std::vector<tv::DrawRecord> recs;
  while (bb_kivo_KIVO_EndofGame != 0 && bb_kivo_KIVO_EndofGame < n) {
    bb_kivo_Sprtup = 0;
    bb_kivo_GameOver();
  }
  return probe::Recorded();
}

class EndSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    probe::UseTestFont();
  }
  void TearDown() override {
    // TimedEventsAndTheEnd puts the address of a local sound in this slot, which must not stay
    // there once the test body has returned.
    bb_kivo_KIVO_SFX[KIVO_END_JINGLE_SFX] = nullptr;
    bb_kivo_ResetGlobals();
  }
};

}  // namespace

TEST(EndWords, EachReasonNamesItsWords) {
  struct Case {
    int reason;
    const char16_t* first;
    const char16_t* second;
  } const cases[] = {{1, u"Level", u"Complete"}, {2, u"Quit", u"Game"}, {3, u"You Got", u"Cuddled"},
                     {4, u"Out Of", u"Time"},    {5, u"!Well", u"Done!"}, {0, u"Game", u"Over"},
                     {9, u"Game", u"Over"},      {-1, u"Game", u"Over"}};
  for (const Case& c : cases) {
    EXPECT_EQ(bb_kivo_EndWord(c.reason, 0), c.first) << c.reason;
    EXPECT_EQ(bb_kivo_EndWord(c.reason, 1), c.second) << c.reason;
  }
}

TEST(EndSlide, OffsetsAtGivenSteps) {
  // The rows fit g = n - 1 up to step 90 and g = 160 - n after it. The banner is 64 * (g - 35) and
  // the words 32 * (g - 40), both capped at 0. Step 35 has g = 34, giving -64 and -192; step 121
  // has g = 39, giving 0 and -32.
  struct Case {
    int n, banner, words;
  } const cases[] = {
      {2, -2176, -1248},  // g = 1: far off screen
      {35, -64, -192},    // banners nearly in
      {36, 0, -160},      // banners in place, words still sliding
      {40, 0, -32},       {41, 0, 0},  // words in place
      {90, 0, 0},         {91, 0, 0},  // g drops to 69 after the hand-over
      {120, 0, 0},        {121, 0, -32},  // sliding out
      {160, -2240, -1280},
  };
  for (const Case& c : cases) {
    // Starting from 1 shows that an expected 0 was really written.
    int a = 1, off = 1;
    bb_kivo_EndSlide(c.n, &a, &off);
    EXPECT_EQ(a, c.banner) << "n = " << c.n;
    EXPECT_EQ(off, c.words) << "n = " << c.n;
  }
}

TEST_F(EndSequence, FirstReasonWinsAndWordsSlideIntoPlace) {
  bb_kivo_EndGame(3);
  bb_kivo_EndGame(1);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 3);

  std::vector<tv::DrawRecord> recs = StepTo(2);
  int triangles = 0;
  for (const tv::DrawRecord& d : recs)
    if (d.kind == KIVO_KIND_TRIANGLE) {
      // The two banners mirror each other: the same offset of 2176 is subtracted from the first
      // one's x and added to the second's.
      EXPECT_FLOAT_EQ(d.p[0], triangles == 0 ? -2176 - 124 : -128 + 2176);
      EXPECT_FLOAT_EQ(d.alpha, 0.75f);
      ++triangles;
    }
  EXPECT_EQ(triangles, 2);

  recs = StepTo(41);
  std::vector<probe::Text> texts = probe::Texts(recs);
  const probe::Text* first = probe::Find(texts, "YouGot");
  const probe::Text* second = probe::Find(texts, "Cuddled");
  ASSERT_TRUE(first && second);
  EXPECT_NEAR(first->y, 300 - 36, 1e-3);
  EXPECT_NEAR(second->y, 300 + 36, 1e-3);
  EXPECT_NEAR(first->Mid(), 280, 40);
  EXPECT_NEAR(second->Mid(), 520, 40);
  EXPECT_FLOAT_EQ(first->size, 2);

  // While sliding the first word comes up from below and the second down from above.
  recs = StepTo(121);
  // Step 121 has a word offset of -32, so the first word is at 296 instead of 264 and the second
  // at 304 instead of 336. The earlier first and second pointers must not be used after this
  // assignment.
  texts = probe::Texts(recs);
  EXPECT_NEAR(probe::Find(texts, "YouGot")->y, 300 + 32 - 36, 1e-3);
  EXPECT_NEAR(probe::Find(texts, "Cuddled")->y, 300 - 32 + 36, 1e-3);
}

TEST_F(EndSequence, TimedEventsAndTheEnd) {
  c_Sound jingle;
  bb_kivo_KIVO_SFX[KIVO_END_JINGLE_SFX] = &jingle;
  bb_kivo_KIVO_MusicPlaying = 1;
  bb_kivo_KIVO_GameMode = 10;
  bb_kivo_EndGame(4);
  int jingleAt = -1;
  for (int n = 2; n <= 161; ++n) {
    const int channel = bb_kivo_KIVO_LChan;
    bb_kivo_Sprtup = 0;
    bb_kivo_GameOver();
    // A changed channel number is how the test notices that a sound was played.
    if (bb_kivo_KIVO_LChan != channel) {
      EXPECT_EQ(jingleAt, -1) << "the jingle plays once";
      jingleAt = n;
    }
    EXPECT_EQ(bb_kivo_KIVO_MusicPlaying, n < 60 ? 1 : 0) << n;
    EXPECT_EQ(bb_kivo_KIVO_GameMode, n < 90 ? 10 : 1) << n;
    // Step 161 ends the sequence and clears both values, so they are compared only up to 160.
    if (n <= 160) {
      EXPECT_EQ(bb_kivo_KIVO_EndofGame, n);
      EXPECT_EQ(bb_kivo_KIVO_EndReason, 4);
    }
  }
  EXPECT_EQ(jingleAt, 70);
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 0);
}

TEST(InGame, HeldEscapePausesOnceUntilPressedAgain) {
  tv::Harness h;
  probe::StartGame(h);
  ASSERT_EQ(bb_kivo_KIVO_GameMode, 10);
  h.Hold(KEY_ESCAPE);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
  h.Run(30);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
  h.Release(KEY_ESCAPE);
  h.Run(3);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
  h.Tap(KEY_ESCAPE);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
}

TEST(InGame, PauseIconIsDrawnUnlessTakingScreenshots) {
  tv::Harness h;
  probe::StartGame(h);
  h.Run(1);
  std::vector<tv::DrawRecord> icon = probe::Images(h.Committed(), 90, 0);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_FLOAT_EQ(icon[0].p[0], 24);
  EXPECT_FLOAT_EQ(icon[0].p[1], 24);
  EXPECT_FLOAT_EQ(icon[0].sizeX, 0.4f);
  EXPECT_FLOAT_EQ(icon[0].alpha, 0.1f);
  bb_kivo_KIVO_ScreenshotMode = 1;
  h.Run(1);
  EXPECT_TRUE(probe::Images(h.Committed(), 90, 0).empty());
}

TEST(InGame, CornerTapPausesWithin48Units) {
  // The reach is a circle around the corner, not a square: (30, 30) is about 42.4 units away and
  // pauses, while (40, 40) is about 56.6 away and does not, though both coordinates are below 48.
  struct Case {
    float x, y;
    bool screenshot;
    int paused;
  } const cases[] = {{30, 30, false, 1}, {40, 40, false, 0}, {0, 47, false, 1}, {30, 30, true, 1}, {60, 5, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    tv::Harness h;
    probe::StartGame(h);
    bb_kivo_KIVO_ScreenshotMode = c.screenshot ? 1 : 0;
    h.Run(1);
    h.PointerDown(c.x, c.y);
    h.Run(1);
    EXPECT_EQ(bb_kivo_KIVO_Paused, c.paused);
    h.Run(5);  // the held pointer neither unpauses nor pauses again
    EXPECT_EQ(bb_kivo_KIVO_Paused, c.paused);
  }
}

TEST(InGame, EndSequenceClosesThePauseScreen) {
  tv::Harness h;
  probe::StartGame(h);
  h.Tap(KEY_ESCAPE);
  h.Run(1);
  ASSERT_EQ(bb_kivo_KIVO_Paused, 1);
  bb_kivo_EndGame(3);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
  // Escape would normally pause again, but it has to be ignored while the end sequence runs.
  h.Tap(KEY_ESCAPE);
  h.Run(2);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
}
