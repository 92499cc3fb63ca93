// The level generator: figures of the three levels, determinism and the
// invariants of the finished grid.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/mygame.h"
#include "game/random.h"
#include "game/world.h"
#include "toolkit/particles.h"

namespace {

// Builds whole levels into the global grid and checks them against fixed figures, against each
// other and cell by cell. Build clears the world, sets the difficulty and lets p_GetLev fill
// bb_kivo_grid, which the tests read through bb_world_Cell or copy with Snapshot. Grid, player
// values and random state are globals shared by the tests, so the fixture resets them around each
// one. The last test calls p_Ground and p_Plant directly instead of building a level.
constexpr int kLevelFloats = WORLD_ROWS * WORLD_COLS * WORLD_CELL;

// Clears the world as a game start does, then builds difficulty t.
void Build(c_MyGame& game, int t) {
  // The flush has to come first: run later, it could wipe the level number and lives that p_GetLev
  // is to start from.
  bb_kivo_FlushGame(1, 1, 1);
  bb_kivo_plr[PLR_LEVELNUM] = 1;
  bb_kivo_plr[PLR_LIVES] = PLR_START_LIVES;
  bb_kivo_KIVO_GameType = t;
  game.p_GetLev();
}

// Returns a copy, because the next Build writes into the same bb_kivo_grid and a pointer would
// compare the grid with itself.
std::vector<float> Snapshot() { return std::vector<float>(bb_kivo_grid, bb_kivo_grid + kLevelFloats); }

class LevelGen : public ::testing::Test {
 protected:
  void SetUp() override { bb_kivo_ResetGlobals(); }
  void TearDown() override { bb_kivo_ResetGlobals(); }
  c_MyGame game;
};

}  // namespace

TEST_F(LevelGen, FirstDrawsOfEachDifficulty) {
  struct Case {
    int t, widest;
    uint32_t state;
    int x, n, count, d;
  };
  const Case cases[] = {
      {1, 16, 2620968695u, 0, 7, 11, 1},
      {2, 12, 19506238u, 60, 8, 7, 1},
      {3, 8, 1713011077u, 54, 7, 11, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bb_world_Difficulty(c.t).widestStrip, c.widest);
    // Each draw moves the random state on, so the state is checked before the first draw and the
    // four draws must keep this order. For difficulty 2 the second draw is limited to 4 to 12 and
    // gives 8.
    bb_kivo_SeedRnd(c.t * WORLD_SEED_FACTOR + 1);
    EXPECT_EQ(bb_random_Seed, c.state);
    EXPECT_EQ(bb_kivo_Rand(0, 64), c.x) << c.t;
    EXPECT_EQ(bb_kivo_Rand(4, static_cast<float>(c.widest)), c.n) << c.t;
    EXPECT_EQ(bb_kivo_Rand(5, 12), c.count) << c.t;
    EXPECT_EQ(bb_kivo_Rand(0, 1), c.d) << c.t;
  }
}

TEST_F(LevelGen, PlacesThePlayerAndTheCamera) {
  Build(game, 1);
  EXPECT_EQ(bb_kivo_KIVO_Seed, 37172);
  EXPECT_EQ(bb_kivo_plr[PLR_CELLX], 32);
  EXPECT_EQ(bb_kivo_plr[PLR_CELLY], 4992);
  EXPECT_EQ(bb_kivo_plr[PLR_FRACX], 0);
  EXPECT_EQ(bb_kivo_plr[PLR_LEVELW], 64);
  EXPECT_EQ(bb_kivo_plr[PLR_LEVELH], 5000);
  EXPECT_EQ(bb_kivo_plr[PLR_HAZARD], 5012);
  EXPECT_EQ(bb_kivo_plr[PLR_LEVELSTYLE], 1);
  EXPECT_EQ(bb_kivo_plr[PLR_TURNMARKER], -1);
  // A cell is 64 pixels wide and high: column 32 gives 2,048 and row 4,992 gives 319,488. The
  // camera's corner lies 400 pixels left of and 300 above that point, at 1,648 and 319,188.
  EXPECT_EQ(bb_kivo_aimx, 2048 - 400);
  EXPECT_EQ(bb_kivo_scrx, 2048 - 400);
  EXPECT_EQ(bb_kivo_aimy, 319488 - 300);
  EXPECT_EQ(bb_kivo_KIVO_LastTune, u"Broccoli");
}

TEST_F(LevelGen, GroundIsTwoGentleHills) {
  Build(game, 2);
  // Slope pattern of the 64 ground columns: 3 x 0, 11 x 1, 5 x 0, 11 x -1,
  // 5 x 0, 11 x 1, 5 x 0, 11 x -1, 2 x 0; the ground starts at row 4,996.
  const int runs[][2] = {{0, 3}, {1, 11}, {0, 5}, {-1, 11}, {0, 5}, {1, 11}, {0, 5}, {-1, 11}, {0, 2}};
  // Heights are counted in sevenths of a row and grow downwards, so 34,972 is row 4,996 with
  // sub-height 0. After three flat columns the slope of 1 lowers the ground: column 14 has 34,983,
  // which is row 4,997 with sub-height 4. The slopes add up to 0, so the height after column 63
  // equals the one at column 0 and the ground joins up where columns wrap.
  int e = 34972, column = 0;
  for (const auto& run : runs) {
    for (int i = 0; i < run[1]; ++i, ++column) {
      const int row = e / 7;
      const float* cell = bb_world_Cell(column, row);
      ASSERT_EQ(cell[CELL_TERRAIN], run[0] + TERRAIN_FLAT) << "column " << column;
      ASSERT_EQ(cell[CELL_SUB], e - 7 * row) << "column " << column;
      ASSERT_EQ(bb_world_Cell(column, row + 1)[CELL_TERRAIN], TERRAIN_FILL) << "column " << column;
      // Added after the checks, because a cell stores the height at which its column begins,
      // before its own slope counts.
      e += run[0];
    }
  }
  EXPECT_EQ(column, 64);
  EXPECT_EQ(e, 34972);
}

TEST_F(LevelGen, FirstEasyStripLiesAtColumnsTenToSixteen) {
  Build(game, 1);
  // e = 34,958: row 4,994, sub-height 0 at its first column.
  const float* first = bb_world_Cell(10, 4994);
  EXPECT_GE(first[CELL_TERRAIN], TERRAIN_RISE);
  EXPECT_LE(first[CELL_TERRAIN], TERRAIN_FALL);
  EXPECT_EQ(first[CELL_SUB], 0);
  for (int column = 10; column <= 16; ++column) {
    // Exactly one surface per column means that the strip has neither a gap nor a second layer.
    // Columns 10 to 16 are seven, as many as the n of 7 drawn for difficulty 1.
    int surfaces = 0;
    for (int row = 4990; row <= 4995; ++row) {
      const int t = static_cast<int>(bb_world_Cell(column, row)[CELL_TERRAIN]);
      surfaces += t >= TERRAIN_RISE && t <= TERRAIN_FALL;
    }
    EXPECT_EQ(surfaces, 1) << "column " << column;
  }
  // The next strip keeps 2 to 4 empty columns away.
  for (int row = 4992; row <= 4995; ++row) EXPECT_EQ(bb_world_Cell(17, row)[CELL_TERRAIN], 0) << row;
}

TEST_F(LevelGen, SameGridEveryTimeWhateverRanBefore) {
  for (int t = 1; t <= 3; ++t) {
    Build(game, t);
    const std::vector<float> first = Snapshot();
    // Use the generator for other things (and another level) in between.
    Build(game, t % 3 + 1);
    // These draws leave the random state far from where the first build began, so the grids match
    // only if p_GetLev seeds it again.
    for (int i = 0; i < 1000; ++i) bb_random_Rnd();
    bb_kivo_ThrowParticle(0, 0, 3, 1, 45, 2);
    Build(game, t);
    // Compares the bytes of all cells, so a difference in any single field fails, not just one in
    // terrain or items.
    EXPECT_EQ(std::memcmp(first.data(), bb_kivo_grid, sizeof(float) * kLevelFloats), 0) << "difficulty " << t;
  }
}

TEST_F(LevelGen, DifficultiesDiffer) {
  Build(game, 1);
  const std::vector<float> easy = Snapshot();
  Build(game, 3);
  EXPECT_NE(std::memcmp(easy.data(), bb_kivo_grid, sizeof(float) * kLevelFloats), 0);
}

TEST_F(LevelGen, GridInvariants) {
  for (int t = 1; t <= 3; ++t) {
    Build(game, t);
    // strips_top starts below the last row, so a grid without terrain fails the check for the top
    // rows instead of passing it.
    int items[6] = {0}, strips_top = WORLD_ROWS;
    for (int row = 0; row < WORLD_ROWS; ++row) {
      for (int column = 0; column < WORLD_COLS; ++column) {
        const float* cell = bb_world_Cell(column, row);
        const int terrain = static_cast<int>(cell[CELL_TERRAIN]);
        const int item = static_cast<int>(cell[CELL_ITEM]);
        ASSERT_TRUE(terrain == 0 || terrain == TERRAIN_RISE || terrain == TERRAIN_FLAT || terrain == TERRAIN_FALL ||
                    terrain == TERRAIN_FILL)
            << row << "," << column;
        ASSERT_GE(cell[CELL_SUB], 0);
        // A row has seven height steps, so a remainder above 6 would belong to the next row.
        ASSERT_LE(cell[CELL_SUB], 6);
        ASSERT_GE(cell[CELL_STYLE], 0);
        ASSERT_LE(cell[CELL_STYLE], 3);
        ASSERT_GE(item, 0);
        ASSERT_LE(item, ITEM_MARKER_RIGHT);
        if (terrain != 0) strips_top = std::min(strips_top, row);
        if (item == 0) continue;
        // The item's range was asserted above, before it is used as an index here.
        ++items[item];
        ASSERT_TRUE(cell[CELL_FACING] == 0 || cell[CELL_FACING] == 1);
        // An item sits one row above the surface it was planted on.
        if (row + 1 < WORLD_ROWS) {
          const int below = static_cast<int>(bb_world_Cell(column, row + 1)[CELL_TERRAIN]);
          EXPECT_NE(below, TERRAIN_EMPTY) << "item " << item << " at " << row << "," << column << " difficulty " << t;
        }
      }
    }
    EXPECT_LE(strips_top, 6) << t;  // the strips reach the top rows
    // These are loose lower limits that hold for all three difficulties, not exact counts.
    EXPECT_GT(items[ITEM_PICKUP], 100) << t;
    EXPECT_GT(items[ITEM_CREATURE_A] + items[ITEM_CREATURE_B], 50) << t;
    EXPECT_GT(items[ITEM_MARKER_LEFT], 10) << t;
    EXPECT_GT(items[ITEM_MARKER_RIGHT], 10) << t;
  }
}

TEST_F(LevelGen, SetCellsAndItemsAreNeverChanged) {
  // No level is built here, so the level size and land style are set by hand before p_Ground is
  // called.
  bb_kivo_plr[PLR_LEVELW] = WORLD_COLS;
  bb_kivo_plr[PLR_LEVELH] = WORLD_ROWS;
  bb_kivo_plr[PLR_LANDSTYLE] = 2;
  game.p_Ground(-1, 100 * 7 + 3, 1);  // wraps to column 63
  const float* surface = bb_world_Cell(63, 100);
  EXPECT_EQ(surface[CELL_TERRAIN], TERRAIN_FALL);
  EXPECT_EQ(surface[CELL_SUB], 3);
  EXPECT_EQ(surface[CELL_STYLE], 2);
  EXPECT_EQ(bb_world_Cell(63, 101)[CELL_TERRAIN], TERRAIN_FILL);
  EXPECT_EQ(bb_world_Cell(63, 101)[CELL_SUB], 3);
  // A second strip over the same cells keeps the first one's.
  bb_kivo_plr[PLR_LANDSTYLE] = 1;
  // Height 705 is row 100 again, but with sub-height 5, another slope and another style, so
  // overwriting any of the three fields would show.
  game.p_Ground(63, 100 * 7 + 5, -1);
  EXPECT_EQ(surface[CELL_TERRAIN], TERRAIN_FALL);
  EXPECT_EQ(surface[CELL_SUB], 3);
  EXPECT_EQ(surface[CELL_STYLE], 2);
  // One row up: the new surface lands above, its fill is refused.
  game.p_Ground(63, 99 * 7, 0);
  EXPECT_EQ(bb_world_Cell(63, 99)[CELL_TERRAIN], TERRAIN_FLAT);
  // The fill for the surface in row 99 would belong in row 100, where the first strip's surface
  // already stands.
  EXPECT_EQ(surface[CELL_TERRAIN], TERRAIN_FALL);

  bb_kivo_plr[PLR_STRIPDIR] = 1;
  // Column 69 wraps to 5, and height 286 divided by 7 gives row 40; the remainder of 6 does not
  // move the item to another row.
  game.p_Plant(64 + 5, 40 * 7 + 6, ITEM_PICKUP);
  EXPECT_EQ(bb_world_Cell(5, 40)[CELL_ITEM], ITEM_PICKUP);
  EXPECT_EQ(bb_world_Cell(5, 40)[CELL_FACING], 1);
  // Turning the direction round lets the second plant betray itself through the facing as well as
  // the item.
  bb_kivo_plr[PLR_STRIPDIR] = 0;
  game.p_Plant(5, 40 * 7, ITEM_CREATURE_B);
  EXPECT_EQ(bb_world_Cell(5, 40)[CELL_ITEM], ITEM_PICKUP);
  EXPECT_EQ(bb_world_Cell(5, 40)[CELL_FACING], 1);
  // Outside the level's rows nothing is planted.
  game.p_Plant(5, WORLD_ROWS * 7, ITEM_PICKUP);
  game.p_Plant(5, -7, ITEM_PICKUP);
  EXPECT_EQ(bb_world_Cell(5, WORLD_ROWS)[CELL_ITEM], 0);
}
