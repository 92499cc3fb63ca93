// Scripted play through the headless harness, on the real level of each
// difficulty: walking, jumping onto a strip, a pickup, a shot through two
// creatures, being hurt and shielded, dying and falling, and the hazard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/mygame.h"
#include "game/world.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

float* Plr() { return bb_kivo_plr; }

// One update and one render, as the frame loop runs them.
void Play(tv::Harness& h, int updates = 1) {
  for (int i = 0; i < updates; ++i) {
    h.Run(1);
    h.Render();
  }
}

// One update with the key pressed, one with nothing held.
void Press(tv::Harness& h, int key) {
  h.Tap(key);
  h.Run(2);
}

// From the title through "Start Game" and the difficulty list (the cursor
// starts on Normal) into a game of difficulty t.
void StartGame(tv::Harness& h, int t) {
  h.SkipLoading();
  h.Run(1);
  Press(h, KEY_SPACE);
  if (t == 1) Press(h, KEY_UP);
  if (t == 3) Press(h, KEY_DOWN);
  h.Tap(KEY_Z);
  h.Run(1);
  ASSERT_EQ(bb_kivo_KIVO_GameMode, 11);
  ASSERT_EQ(bb_kivo_KIVO_GameType, t);
  h.Run(1);
  ASSERT_EQ(bb_kivo_KIVO_GameMode, 10);
  ASSERT_EQ(bb_kivo_KIVO_Seed, t * 37171 + 1);
}

bool Standing() { return Plr()[PLR_GROUND] > 0.0f && Plr()[PLR_SPEEDY] == 0.0f; }

// Puts the player at (column, row) at rest and the camera on it.
void Teleport(int column, int row) {
  float* p = Plr();
  p[PLR_CELLX] = static_cast<float>(column);
  p[PLR_CELLY] = static_cast<float>(row);
  p[PLR_FRACX] = p[PLR_FRACY] = 0.0f;
  p[PLR_SPEEDX] = p[PLR_SPEEDY] = 0.0f;
  bb_kivo_scrx = bb_kivo_aimx = static_cast<float>(column * WORLD_CELL_PX - bb_kivo_jscrw / 2);
  bb_kivo_scry = bb_kivo_aimy = static_cast<float>(row * WORLD_CELL_PX) - bb_kivo_jscrh * 0.5f;
}

float* CellNearPlayer(int dc, int dr = 0) {
  return bb_world_Cell(bb_world_WrapColumn(static_cast<int>(Plr()[PLR_CELLX]) + dc),
                       static_cast<int>(Plr()[PLR_CELLY]) + dr);
}

// Row of the topmost surface of the ground in a column (at the bottom of the level).
int GroundRow(int column) {
  for (int row = WORLD_ROWS - 2; row > WORLD_ROWS - 10; --row) {
    const float t = bb_world_Cell(column, row)[CELL_TERRAIN];
    if (t != TERRAIN_EMPTY && t != TERRAIN_FILL) return row;
  }
  return -1;
}

class ScriptedPlay : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ScriptedPlay, WalkJumpCollectShootHurtDieAndFall) {
  tv::Harness h;
  StartGame(h, GetParam());
  float* p = Plr();

  // The player drops onto the ground; standing still, the hazard waits.
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  Play(h, 120);
  EXPECT_EQ(p[PLR_HAZARD], 5012.0f);
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);

  // Walk right, then stop: the speed ramps to 10 and friction brings it to 0.
  const float x0 = p[PLR_CELLX] + p[PLR_FRACX];
  h.Hold(KEY_RIGHT);
  Play(h, 30);
  EXPECT_EQ(p[PLR_SPEEDX], 10.0f);
  EXPECT_EQ(p[PLR_FACING], 1.0f);
  h.Release(KEY_RIGHT);
  Play(h, 12);
  EXPECT_EQ(p[PLR_SPEEDX], 0.0f);
  EXPECT_GT(p[PLR_CELLX] + p[PLR_FRACX] - x0, 3.0f);

  // Jump onto the first strip above the ground: find a column with a strip
  // surface 2 or 3 rows above its ground, stand under it and jump.
  int column = -1, strip = -1, ground = -1;
  for (int c = 0; c < WORLD_COLS && column < 0; ++c) {
    ground = GroundRow(c);
    for (int row = ground - 3; row <= ground - 2; ++row) {
      const float t = bb_world_Cell(c, row)[CELL_TERRAIN];
      if (t >= TERRAIN_RISE && t <= TERRAIN_FALL &&
          bb_world_Cell(c, row - 1)[CELL_TERRAIN] == TERRAIN_EMPTY) {
        column = c;
        strip = row;
        break;
      }
    }
  }
  ASSERT_GE(column, 0) << "no strip just above the ground";
  for (int r = strip - 4; r < ground; ++r) bb_world_Cell(column, r)[CELL_ITEM] = ITEM_NONE;
  // Standing heights (rows) over the two surfaces.
  const float onGround = h.Game()->p_FloorAt(column, ground, 0.0f) / 64.0f;
  const float onStrip = h.Game()->p_FloorAt(column, strip, 0.0f) / 64.0f;
  Teleport(column, ground - 1);
  ASSERT_TRUE(h.RunUntil(Standing, 30));
  EXPECT_NEAR(p[PLR_CELLY] + p[PLR_FRACY], onGround, 0.02f);
  h.Hold(KEY_Z);
  Play(h, 25);  // near the top of the jump, above the strip
  EXPECT_LT(p[PLR_SPEEDY], 0.0f);
  EXPECT_LT(p[PLR_CELLY] + p[PLR_FRACY], onStrip - 0.5f);
  h.Release(KEY_Z);
  ASSERT_TRUE(h.RunUntil(Standing, 120));
  EXPECT_NEAR(p[PLR_CELLY] + p[PLR_FRACY], onStrip, 0.02f);  // on the strip, not the ground

  // On the flat ground at the left end of the level, items cleared around:
  // a pickup in the player's cell.
  Teleport(1, 4995);
  ASSERT_TRUE(h.RunUntil(Standing, 30));
  ASSERT_EQ(p[PLR_CELLY] + p[PLR_FRACY], 4995.0f);
  for (int dc = -4; dc <= 6; ++dc) {
    for (int dr = -3; dr <= 3; ++dr) CellNearPlayer(dc, dr)[CELL_ITEM] = ITEM_NONE;
  }
  CellNearPlayer(0)[CELL_ITEM] = ITEM_PICKUP;
  float score = p[PLR_SCORE], count = p[PLR_SCORECOUNT];
  Play(h, 1);
  EXPECT_EQ(p[PLR_SCORE] - score, 25.0f);
  EXPECT_EQ(p[PLR_SCORECOUNT] - count, 1.0f);
  EXPECT_EQ(CellNearPlayer(0)[CELL_ITEM], ITEM_NONE);

  // One shot through two creatures in front: 50 then 100.
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  p[PLR_FACING] = 1.0f;
  CellNearPlayer(2)[CELL_ITEM] = ITEM_CREATURE_A;
  CellNearPlayer(3)[CELL_ITEM] = ITEM_CREATURE_B;
  score = p[PLR_SCORE];
  count = p[PLR_SCORECOUNT];
  h.Tap(KEY_X);
  Play(h, 1);
  EXPECT_EQ(p[PLR_COOLDOWN], 60.0f);
  EXPECT_EQ(p[PLR_SHOTX], p[PLR_SCREENX] + 120.0f);
  Play(h, 1);
  EXPECT_EQ(p[PLR_SCORE] - score, 150.0f);
  EXPECT_EQ(p[PLR_SCORECOUNT] - count, 2.0f);
  EXPECT_EQ(p[PLR_CHAIN], 2.0f);
  EXPECT_EQ(CellNearPlayer(2)[CELL_ITEM], ITEM_NONE);
  EXPECT_EQ(CellNearPlayer(3)[CELL_ITEM], ITEM_NONE);
  // The next shot, a second later, starts the chain again at 50; holding the
  // control fires once only.
  Play(h, 60);
  EXPECT_EQ(p[PLR_COOLDOWN], 0.0f);
  CellNearPlayer(2)[CELL_ITEM] = ITEM_CREATURE_A;
  score = p[PLR_SCORE];
  h.Hold(KEY_X);
  Play(h, 2);
  EXPECT_EQ(p[PLR_SCORE] - score, 50.0f);
  Play(h, 4);  // the blast lasts four updates
  CellNearPlayer(2)[CELL_ITEM] = ITEM_CREATURE_A;
  Play(h, 80);
  EXPECT_EQ(CellNearPlayer(2)[CELL_ITEM], ITEM_CREATURE_A);
  h.Release(KEY_X);
  Play(h, 1);
  h.Tap(KEY_X);
  Play(h, 2);
  EXPECT_EQ(CellNearPlayer(2)[CELL_ITEM], ITEM_NONE);
  EXPECT_EQ(p[PLR_SCORE] - score, 100.0f);
  const float earned = p[PLR_SCORE];

  // A creature in the player's cell: hurt, shielded for 120 updates, hurt
  // again; the fourth hit kills.
  CellNearPlayer(0)[CELL_ITEM] = ITEM_CREATURE_A;
  Play(h, 1);
  EXPECT_EQ(p[PLR_LIVES], 2.0f);
  EXPECT_EQ(p[PLR_HURT], 119.0f);
  int shields = 0;
  for (const tv::DrawRecord& r : h.Committed()) {
    shields += r.kind == 1 && r.slot == 1 && r.p[2] == 15.0f && r.sizeX == 3.0f && std::fabs(r.alpha - 0.3f) < 1e-6f;
  }
  EXPECT_EQ(shields, 1);
  Play(h, 119);
  EXPECT_EQ(p[PLR_LIVES], 2.0f);
  Play(h, 1);
  EXPECT_EQ(p[PLR_LIVES], 1.0f);
  Play(h, 120);
  EXPECT_EQ(p[PLR_LIVES], 0.0f);
  EXPECT_EQ(p[PLR_SPEEDY], 0.0f);
  Play(h, 120);
  EXPECT_EQ(p[PLR_LIVES], -1.0f);
  EXPECT_LT(p[PLR_SPEEDY], 0.0f);  // the dying leap
  EXPECT_EQ(p[PLR_SCORE], earned);

  // Dead: no steering, no shot, no landing; the player falls through the
  // ground until the hazard takes it.
  h.Hold(KEY_RIGHT);
  h.Hold(KEY_X);
  const float column_dead = p[PLR_CELLX] + p[PLR_FRACX];
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_EndofGame > 0; }, 600));
  EXPECT_EQ(p[PLR_CELLX] + p[PLR_FRACX], column_dead);
  EXPECT_GT(p[PLR_CELLY], WORLD_ROWS);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 0);
  EXPECT_EQ(bb_kivo_KIVO_MusicPlaying, 0);
  EXPECT_EQ(p[PLR_SCORE], earned);
  EXPECT_EQ(p[PLR_HAZARD], 5012.0f);
  Play(h, 5);
  EXPECT_EQ(p[PLR_FROZEN], 1.0f);
  const float frozenY = p[PLR_CELLY] + p[PLR_FRACY];
  Play(h, 20);
  EXPECT_EQ(p[PLR_CELLY] + p[PLR_FRACY], frozenY);
  h.ReleaseAll();
}

// Standing high on a floor of its own, the player is overtaken by the
// hazard: it hurries while over 16 rows behind, then rises at the
// difficulty's pace, and the game ends with reason 0.
TEST_P(ScriptedPlay, HazardCatchesAStandingPlayer) {
  const int t = GetParam();
  tv::Harness h;
  StartGame(h, t);
  float* p = Plr();
  const int row = 1000, column = 32;
  for (int c = column - 3; c <= column + 3; ++c) {
    for (int r = row - 12; r <= row + 12; ++r) {
      float* cell = bb_world_Cell(c, r);
      for (int s = 0; s < WORLD_CELL; ++s) cell[s] = 0.0f;
    }
    bb_world_Cell(c, row + 1)[CELL_TERRAIN] = TERRAIN_FLAT;
  }
  Teleport(column, row);
  ASSERT_TRUE(h.RunUntil(Standing, 30));
  ASSERT_EQ(p[PLR_CELLY], row);

  // High up, all eight height bands count: each of the three passes of an
  // update takes 0.001 plus eight times the difficulty's step.
  const float step = t == 1 ? 0.001f : t == 2 ? 0.0012f : 0.0015f;
  const float pace = 3 * (0.001f + 8 * step);
  // More than 16 rows behind, it hurries by half a row each pass.
  p[PLR_HAZARD] = row + 30.0f;
  Play(h, 1);
  EXPECT_NEAR(row + 30.0f - p[PLR_HAZARD], 1.5f + pace, 0.01f);
  ASSERT_TRUE(h.RunUntil([&] { return p[PLR_HAZARD] <= row + 16; }, 20));
  const float before = p[PLR_HAZARD];
  Play(h, 100);
  EXPECT_NEAR(before - p[PLR_HAZARD], 100 * pace, 100 * pace * 0.05f);
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);

  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_EndofGame > 0; }, 1000));
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 0);
  EXPECT_LT(p[PLR_HAZARD], row + 8.0f);
  EXPECT_GE(p[PLR_HAZARD], row + 7.9f);
  EXPECT_EQ(p[PLR_FROZEN], 0.0f);  // caught, but the band is not yet past the player's row

  // The end sequence hands over to the menu with the game filed.
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_GameMode == 0; }, 120));
}

INSTANTIATE_TEST_SUITE_P(Difficulty, ScriptedPlay, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Easy" : info.param == 2 ? "Normal" : "Hard");
                         });

TEST(PlayEnd, CatchDuringAQuitKeepsTheQuitReason) {
  tv::Harness h;
  StartGame(h, 2);
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  bb_kivo_KIVO_EndofGame = 1;
  bb_kivo_KIVO_EndReason = 2;
  Plr()[PLR_HAZARD] = Plr()[PLR_CELLY] + 2.0f;
  Play(h, 1);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 2);
  EXPECT_EQ(Plr()[PLR_FROZEN], 1.0f);
}

TEST(PlayMove, JumpOnlyWithinThreeUpdatesOfLeavingTheGroundAndOncePerPress) {
  tv::Harness h;
  StartGame(h, 1);
  float* p = Plr();
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  // Holding the jump control jumps once.
  h.Hold(KEY_Z);
  Play(h, 1);
  EXPECT_EQ(p[PLR_SPEEDY], -20.0f);
  Play(h, 1);
  EXPECT_FLOAT_EQ(p[PLR_SPEEDY], -19.3f);
  ASSERT_TRUE(h.RunUntil(Standing, 200));
  Play(h, 10);
  EXPECT_TRUE(Standing());
  h.Release(KEY_Z);
  Play(h, 1);
  // Walked off an edge: the grace period is the ground timer.
  for (int grace : {1, 3, 4}) {
    ASSERT_TRUE(h.RunUntil(Standing, 200));
    p[PLR_GROUND] = static_cast<float>(grace);
    h.Hold(KEY_Z);
    Play(h, 1);
    EXPECT_EQ(p[PLR_SPEEDY] == -20.0f, grace > 1) << "ground timer " << grace;
    h.Release(KEY_Z);
    Play(h, 1);
  }
}

TEST(PlayMove, CameraTargetUsesThePositionBeforeTheMove) {
  tv::Harness h;
  StartGame(h, 3);
  float* p = Plr();
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  p[PLR_SPEEDX] = 10.0f;
  const float x = (p[PLR_CELLX] + p[PLR_FRACX]) * 64.0f;
  h.Hold(KEY_RIGHT);
  Play(h, 1);
  EXPECT_EQ(bb_kivo_aimx, x - 400.0f);
  EXPECT_NE((p[PLR_CELLX] + p[PLR_FRACX]) * 64.0f, x);
  h.ReleaseAll();
}

// The frame the player was drawn with in the last committed list.
int PlayerFrame(const tv::Harness& h) {
  for (const tv::DrawRecord& r : h.Committed()) {
    if (r.kind == 1 && r.slot == 1 && std::fabs(r.sizeX) == 2.0f && r.sizeY == 2.0f &&
        r.p[0] == Plr()[PLR_SCREENX] && r.p[1] == Plr()[PLR_SCREENY]) {
      return static_cast<int>(r.p[2]);
    }
  }
  return -1;
}

TEST(PlayMove, ShotAnimationShowsFramesNineToSeven) {
  tv::Harness h;
  StartGame(h, 1);
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  Play(h, 1);
  EXPECT_EQ(PlayerFrame(h), 0);  // standing
  h.Tap(KEY_X);
  Play(h, 1);
  std::vector<int> frames;
  for (int i = 0; i < 7; ++i) {
    Play(h, 1);
    frames.push_back(PlayerFrame(h));
  }
  EXPECT_EQ(frames, (std::vector<int>{9, 9, 8, 8, 7, 7, 0}));
}

TEST(PlayEnd, DeadPlayerIsHitAgainAndStillCollects) {
  tv::Harness h;
  StartGame(h, 2);
  float* p = Plr();
  ASSERT_TRUE(h.RunUntil(Standing, 60));
  Teleport(1, 2000);  // in the air, high up
  for (int dc = -3; dc <= 3; ++dc) {
    for (int dr = -12; dr <= 12; ++dr) {
      float* cell = CellNearPlayer(dc, dr);
      cell[CELL_TERRAIN] = cell[CELL_ITEM] = 0;
    }
  }
  p[PLR_LIVES] = -1;
  p[PLR_HURT] = 0;
  p[PLR_HAZARD] = 2100;
  Play(h, 1);
  // Falling, it passes a creature: hit again, with the leap.
  CellNearPlayer(0)[CELL_ITEM] = ITEM_CREATURE_B;
  Play(h, 1);
  EXPECT_EQ(p[PLR_LIVES], -2.0f);
  EXPECT_EQ(p[PLR_SPEEDY], -20.0f);
  // And a pickup on its way is still collected.
  const float score = p[PLR_SCORE];
  CellNearPlayer(0, 1)[CELL_ITEM] = ITEM_PICKUP;
  ASSERT_TRUE(h.RunUntil([&] { return p[PLR_SCORE] > score; }, 120));
  EXPECT_EQ(p[PLR_SCORE] - score, 25.0f);
}
