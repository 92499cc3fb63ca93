// Particles, score pop-ups, the starfield and the world resets.
#include <gtest/gtest.h>

#include <vector>

#include "game/random.h"
#include "game/world.h"
#include "harness/harness.h"
#include "toolkit/kivo.h"

namespace {

// Resets the toolkit globals on both sides of a test, so particles, scores and draw records do not
// leak into the next one. The 16s in KIVO_ImgD are planted by hand; no picture is loaded.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    for (int slot : {70, 71, 72, 74}) bb_kivo_KIVO_ImgD[slot] = 16;
  }
  void TearDown() override { bb_kivo_ResetGlobals(); }
  static float* Record(int n) { return &bb_kivo_part[n * PART_RECORD]; }
  // Image records of the draw list so far.
  static std::vector<tv::DrawRecord> Images() {
    std::vector<tv::DrawRecord> out;
    // Reading leaves the list as it is, so a test that wants the records of one update sets
    // bb_kivo_Sprtup to 0 before it.
    for (int i = 0; i < bb_kivo_Sprtup; ++i) {
      const tv::DrawRecord r = tv::UnpackRecord(bb_kivo_KIVO_Draw, i);
      if (r.kind == KIVO_KIND_IMAGE) out.push_back(r);
    }
    return out;
  }
};

}  // namespace

TEST_F(Particles, ThrowFillsTheNextRecordOfTheRing) {
  bb_kivo_ThrowParticle(10, 20, 3, 4, 90, 2);
  // The counter steps before the record is written, so the first throw after a reset lands in
  // record 1, not 0.
  EXPECT_EQ(bb_kivo_KIVO_Partto, 1);
  const float* p = Record(1);
  EXPECT_EQ(p[PART_KIND], 3);
  EXPECT_EQ(p[PART_X], 10);
  EXPECT_EQ(p[PART_Y], 20);
  // Velocity is speed times (sin, -cos) of the angle, with y growing downward: speed 2 at 90 gives
  // (2, 0), speed 3 at 0 gives (0, -3).
  EXPECT_NEAR(p[PART_VX], 2.0f, 1e-5f);  // angle 90: to the right
  EXPECT_NEAR(p[PART_VY], 0.0f, 1e-5f);
  EXPECT_GE(p[PART_ROT], 0);
  EXPECT_LT(p[PART_ROT], 360);
  EXPECT_GE(p[PART_ROTSPEED], -3);
  EXPECT_LT(p[PART_ROTSPEED], 3);
  EXPECT_EQ(p[PART_LIFE], 1);
  EXPECT_GE(p[PART_EXTRA], 20 - 16);  // kind 3: the bounce floor near y
  EXPECT_LT(p[PART_EXTRA], 20 + 16);
  EXPECT_EQ(p[PART_COLOUR], 4);
  bb_kivo_ThrowParticle(0, 0, 1, 1, 0, 3);
  EXPECT_NEAR(Record(2)[PART_VY], -3.0f, 1e-5f);  // angle 0: straight up
  // Three draws per throw (rotation, spin, spare value), a fourth for kind 3.
  bb_kivo_SeedRnd(5);
  bb_kivo_ThrowParticle(0, 0, 3, 1, 0, 1);
  const uint32_t after_bounce = bb_random_Seed;
  bb_kivo_SeedRnd(5);
  // Replaying from the same seed counts the draws: after three steps the states must still differ,
  // after the fourth they must match.
  for (int i = 0; i < 3; ++i) bb_random_Step();
  EXPECT_NE(bb_random_Seed, after_bounce);
  bb_random_Step();
  EXPECT_EQ(bb_random_Seed, after_bounce);
}

TEST_F(Particles, AFullRingOverwritesTheOldest) {
  // Each x holds the throw's number from 0, so it tells which throw wrote a record. Throw 249
  // wraps to record 0, and throw 250 goes to record 1, over throw 0.
  for (int i = 0; i < PART_RING + 1; ++i) bb_kivo_ThrowParticle(static_cast<float>(i), 0, 4, 1, 0, 0);
  EXPECT_EQ(bb_kivo_KIVO_Partto, 1);
  EXPECT_EQ(Record(1)[PART_X], 250.0f);  // the 251st replaced the first
  EXPECT_EQ(Record(0)[PART_X], 249.0f);
  EXPECT_EQ(Record(250)[PART_KIND], 0.0f);
}

TEST_F(Particles, GimmeAwardsPointsAndShowsThemWithoutRandomDraws) {
  const uint32_t seed = bb_random_Seed;
  bb_kivo_Gimme(50, GIMME_NO_POPUP, 0, 1);
  EXPECT_EQ(bb_kivo_plr[PLR_SCORE], 50);
  EXPECT_EQ(bb_kivo_plr[PLR_SCORECOUNT], 1);
  EXPECT_EQ(bb_kivo_KIVO_Partto, 0);
  for (int n = 0; n < PART_VISIT; ++n) EXPECT_EQ(Record(n)[PART_KIND], 0);

  bb_kivo_Gimme(25, 300, 200, 1);
  EXPECT_EQ(bb_kivo_plr[PLR_SCORE], 75);
  EXPECT_EQ(bb_kivo_plr[PLR_SCORECOUNT], 2);
  const float* p = Record(1);
  EXPECT_EQ(p[PART_KIND], 10);
  EXPECT_EQ(p[PART_X], 300);
  EXPECT_EQ(p[PART_VY], 0);
  // For kind 10 the spare field carries the number to show, where kind 3 keeps its bounce floor.
  EXPECT_EQ(p[PART_EXTRA], 25);
  EXPECT_EQ(p[PART_COLOUR], 3);
  EXPECT_EQ(bb_random_Seed, seed);

  // Players 2..7 have their own records; others score nothing.
  bb_kivo_Gimme(5, GIMME_NO_POPUP, 0, 7);
  // Player numbers start at 1 and records at 0, so player 7 owns record 6. Record 7, checked
  // below, is where player 8 would land.
  EXPECT_EQ(bb_kivo_plr[6 * PLR_RECORD + PLR_SCORE], 5);
  for (int player : {0, 8, -1}) bb_kivo_Gimme(5, GIMME_NO_POPUP, 0, player);
  EXPECT_EQ(bb_kivo_plr[PLR_SCORE], 75);
  EXPECT_EQ(bb_kivo_plr[7 * PLR_RECORD + PLR_SCORE], 0);
}

TEST_F(Particles, UpdateMovesDrawsFadesAndFrees) {
  bb_kivo_scrx = 100;
  bb_kivo_scry = 50;
  bb_kivo_ThrowParticle(200, 150, 4, 2, 90, 3);
  bb_kivo_DoParticles();
  std::vector<tv::DrawRecord> images = Images();
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].slot, 71);
  EXPECT_NEAR(images[0].p[0], 200 + 3 - 100, 1e-4f);  // drawn where the step put it
  EXPECT_NEAR(images[0].p[1], 150 - 50, 1e-4f);
  EXPECT_EQ(images[0].p[2], 1);  // frame: the record's index
  EXPECT_EQ(images[0].sizeX, 0.3f);
  // Drawn before the fade: the image still has alpha 1 although the life reads 0.985 after the
  // same update.
  EXPECT_EQ(images[0].alpha, 1);
  EXPECT_EQ(images[0].r, 255);  // palette 2, orange
  EXPECT_NEAR(images[0].g, 127.5f, 0.01f);
  EXPECT_NEAR(Record(1)[PART_LIFE], 0.985f, 1e-6f);
  // Kind 4 fades by 0.015 an update: gone on its 67th.
  for (int i = 1; i < 66; ++i) bb_kivo_DoParticles();
  // After 66 updates 1 - 66 * 0.015 leaves 0.01, still alive. The next step would give -0.005, so
  // the record is freed and its life set to exactly 0.
  EXPECT_EQ(Record(1)[PART_KIND], 4);
  bb_kivo_DoParticles();
  EXPECT_EQ(Record(1)[PART_KIND], 0);
  EXPECT_EQ(Record(1)[PART_LIFE], 0);
}

TEST_F(Particles, OffScreenParticleIsRemovedAtOnce) {
  // Speed 0 keeps both where they were thrown: one 200 units off the left edge, the other only 100
  // past the right.
  bb_kivo_ThrowParticle(-200, 0, 4, 1, 0, 0);
  bb_kivo_ThrowParticle(bb_kivo_jscrw + 100.0f, 0, 4, 1, 0, 0);
  bb_kivo_DoParticles();
  EXPECT_EQ(Record(1)[PART_KIND], 0);
  EXPECT_EQ(Record(2)[PART_KIND], 4);  // within the 128-unit margin
}

TEST_F(Particles, KindsMoveAsDescribed) {
  // Pop-up: rises ever faster, but no faster than 0.35.
  bb_kivo_Gimme(7, 400, 300, 1);
  for (int i = 0; i < 30; ++i) bb_kivo_DoParticles();
  EXPECT_FLOAT_EQ(Record(1)[PART_VY], -0.35f);
  // Bouncing spark: below its floor it is thrown back up.
  bb_kivo_ThrowParticle(400, 300, 3, 1, 180, 5);
  float* p = Record(2);
  // Replaces the random floor, which could be anywhere from 284 up to 316 and so might lie below
  // the spark at 305.
  p[PART_EXTRA] = 303;
  bb_kivo_DoParticles();  // y 305 > 303
  EXPECT_LE(p[PART_VY], -2.5f);
  EXPECT_GT(p[PART_VY], -4.0f);
  // Smoke grows as it fades: size 5 - 4 * life.
  bb_kivo_ThrowParticle(400, 300, 1, 1, 0, 0);
  Record(3)[PART_LIFE] = 0.5f;
  // Drops the records of the earlier updates. The next one draws the smoke at life 0.5, so its
  // size is 5 - 4 * 0.5 = 3.
  bb_kivo_Sprtup = 0;
  bb_kivo_DoParticles();
  bool found = false;
  for (const tv::DrawRecord& r : Images()) {
    if (r.slot == 72) {
      EXPECT_EQ(r.sizeX, 3.0f);
      EXPECT_EQ(r.alpha, 0.5f);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(Particles, PopUpShowsTheTruncatedNumber) {
  bb_kivo_KIVO_Font = 80;
  bb_kivo_KIVO_ImgD[80] = 128;
  bb_kivo_Gimme(0, 400, 300, 1);
  // Planted by hand because an award of whole points has no fraction. Truncated it reads 12;
  // rounded it would read 13 and show no '2'.
  Record(1)[PART_EXTRA] = 12.7f;
  bb_kivo_DoParticles();
  std::vector<int> frames;
  for (const tv::DrawRecord& r : Images()) {
    if (r.slot == 80) frames.push_back(static_cast<int>(r.p[2]));
  }
  EXPECT_NE(std::find(frames.begin(), frames.end(), '1' - 32), frames.end());
  EXPECT_NE(std::find(frames.begin(), frames.end(), '2' - 32), frames.end());
  EXPECT_EQ(std::find(frames.begin(), frames.end(), '7' - 32), frames.end());
  EXPECT_EQ(std::find(frames.begin(), frames.end(), '.' - 32), frames.end());
}

TEST_F(Particles, StarLeavingTheLeftComesBackOnTheRight) {
  bb_kivo_ResetStars();
  float* s = bb_kivo_astar;
  // Scroll -10 at depth 0.5 moves the star by -5, from -125 to -130, so it re-enters at the right
  // with a new height and depth.
  s[STAR_X] = -125;
  s[STAR_Y] = 100;
  s[STAR_DEPTH] = 0.5f;
  bb_kivo_DoStars(-10, 0, 0, 1);
  EXPECT_EQ(s[STAR_X], bb_kivo_jscrw + 128.0f);
  EXPECT_GE(s[STAR_Y], 0);
  EXPECT_LE(s[STAR_Y], bb_kivo_jscrh);
  EXPECT_GE(s[STAR_DEPTH], 0.25f);
  EXPECT_LT(s[STAR_DEPTH], 0.9f);
  // With the camera the last render's scroll is added, times the depth.
  s[STAR_X] = 400;
  s[STAR_DEPTH] = 0.5f;
  bb_kivo_KIVO_ScrollX = 8;
  bb_kivo_DoStars(-10, 0, 1, 1);
  // The two scrolls add up before the depth applies: (-10 + 8) * 0.5 = -1, from 400.
  EXPECT_EQ(s[STAR_X], 399);
  EXPECT_EQ(Images().size(), 2u * STAR_COUNT);
}

TEST(Stars, ScatterSeedsFromTheClock) {
  tv::Harness h;
  bb_kivo_ResetStars();
  EXPECT_EQ(bb_kivo_KIVO_Seed, h.Millisecs());
  const std::vector<float> first(bb_kivo_astar, bb_kivo_astar + STAR_COUNT * STAR_RECORD);
  for (int n = 0; n < STAR_COUNT; ++n) {
    const float* s = &bb_kivo_astar[n * STAR_RECORD];
    ASSERT_GE(s[STAR_X], -128);
    ASSERT_LT(s[STAR_X], bb_kivo_jscrw + 128);
    ASSERT_GE(s[STAR_FRAME], 0);
    ASSERT_LE(s[STAR_FRAME], 15);
  }
  h.AdvanceClock(250);
  bb_kivo_ResetStars();
  EXPECT_EQ(bb_kivo_KIVO_Seed, h.Millisecs());
  EXPECT_NE(std::vector<float>(bb_kivo_astar, bb_kivo_astar + STAR_COUNT * STAR_RECORD), first);
}

TEST(WorldReset, ClearsExactlyTheWorldTables) {
  bb_kivo_ResetGlobals();
  // Markers sit in the last cell a table's clear should reach and in the first cell past it, so a
  // short or an overlong clear shows.
  bb_kivo_grid[WORLD_GRID_FLOATS - 1] = 1;
  bb_kivo_grid[WORLD_GRID_FLOATS] = 2;
  bb_kivo_plr[KIVO_PLR_LEN - 1] = 3;
  bb_kivo_obj[WORLD_OBJ_FLOATS - 1] = 4;
  bb_kivo_obj[WORLD_OBJ_FLOATS] = 5;
  bb_kivo_part[PART_RING * PART_RECORD] = 6;
  bb_kivo_KIVO_EndofGame = 3;
  bb_kivo_KIVO_EndReason = 2;

  // With only the second flag set, players, particles and the end-of-game state go to 0 while grid
  // and objects keep their values.
  bb_kivo_FlushGame(0, 1, 0);
  EXPECT_EQ(bb_kivo_grid[WORLD_GRID_FLOATS - 1], 1);
  EXPECT_EQ(bb_kivo_plr[KIVO_PLR_LEN - 1], 0);
  EXPECT_EQ(bb_kivo_obj[WORLD_OBJ_FLOATS - 1], 4);
  // This cell lies just past the ring, so the particle clear has to reach further than PART_RING
  // records.
  EXPECT_EQ(bb_kivo_part[PART_RING * PART_RECORD], 0);
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 0);

  bb_kivo_FlushGame(1, 0, 1);
  EXPECT_EQ(bb_kivo_grid[WORLD_GRID_FLOATS - 1], 0);
  EXPECT_EQ(bb_kivo_grid[WORLD_GRID_FLOATS], 2);
  EXPECT_EQ(bb_kivo_obj[WORLD_OBJ_FLOATS - 1], 0);
  EXPECT_EQ(bb_kivo_obj[WORLD_OBJ_FLOATS], 5);
  bb_kivo_ResetGlobals();
}
