// The floor query over hand-built cells.
#include <gtest/gtest.h>

#include "game/mygame.h"
#include "game/world.h"

namespace {

class WorldFloor : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    // Columns wrap at this width, so it is set before any query.
    bb_kivo_plr[PLR_LEVELW] = WORLD_COLS;
    bb_kivo_plr[PLR_LEVELH] = WORLD_ROWS;
  }
  void TearDown() override { bb_kivo_ResetGlobals(); }
  // Writes terrain and height step only; column and row are not wrapped here and must lie inside
  // the grid.
  static void Put(int column, int row, int terrain, int sub) {
    float* cell = bb_world_Cell(column, row);
    cell[CELL_TERRAIN] = static_cast<float>(terrain);
    cell[CELL_SUB] = static_cast<float>(sub);
  }
  c_MyGame game;
};

}  // namespace

TEST_F(WorldFloor, EachSurfaceTypeAcrossTheCell) {
  struct Case {
    int terrain, sub;
    // Place across the cell, from -0.5 at the left edge to 0.5 at the right.
    float fraction;
    // Heights are cut to whole pixels, not rounded: a rise ends at 6336 - 9.14 = 6326.86, giving
    // 6326, and a steep one drops twice as much, to 6317.
    int expected;  // world pixels
  };
  // Row 100, so base = 99 * 64 + sub * 9.14.
  const Case cases[] = {
      {TERRAIN_FLAT, 0, -0.5f, 6336},       {TERRAIN_FLAT, 0, 0.5f, 6336},
      {TERRAIN_FLAT, 3, 0.0f, 6363},        // 6336 + 27.42
      {TERRAIN_RISE, 0, -0.5f, 6336},       {TERRAIN_RISE, 0, 0.5f, 6326},   // - 9.14
      {TERRAIN_FALL, 0, 0.5f, 6345},        {TERRAIN_FALL, 6, 0.0f, 6395},   // 6336 + 54.84 + 4.57
      {TERRAIN_STEEP_RISE, 0, 0.5f, 6317},  {TERRAIN_STEEP_FALL, 0, 0.5f, 6354},
      {TERRAIN_FILL, 0, 0.0f, WORLD_NO_FLOOR}, {TERRAIN_EMPTY, 0, 0.0f, WORLD_NO_FLOOR},
      {7, 0, 0.0f, WORLD_NO_FLOOR},
  };
  for (const Case& c : cases) {
    SetUp();
    Put(5, 100, c.terrain, c.sub);
    EXPECT_EQ(game.p_FloorAt(5, 100, c.fraction), c.expected)
        << "terrain " << c.terrain << " sub " << c.sub << " fraction " << c.fraction;
  }
}

TEST_F(WorldFloor, ProbesTheRowAboveItsOwnAndBelow) {
  // The height follows the cell holding the surface, not the row asked about: (200 - 1) * 64 =
  // 12736 from all three rows.
  Put(7, 200, TERRAIN_FLAT, 0);
  EXPECT_EQ(game.p_FloorAt(7, 199, 0.0f), 199 * 64);  // the row below
  EXPECT_EQ(game.p_FloorAt(7, 200, 0.0f), 199 * 64);  // its own row
  EXPECT_EQ(game.p_FloorAt(7, 201, 0.0f), 199 * 64);  // the row above
  EXPECT_EQ(game.p_FloorAt(7, 202, 0.0f), WORLD_NO_FLOOR);
  EXPECT_EQ(game.p_FloorAt(7, 198, 0.0f), WORLD_NO_FLOOR);
  // Own row and the row below both hold a surface: the row below decides.
  Put(7, 201, TERRAIN_FLAT, 2);
  // 12800 + 18.28 is cut to 12818; the nearer surface in row 200 would give 12736.
  EXPECT_EQ(game.p_FloorAt(7, 200, 0.0f), static_cast<int>(200 * 64 + 2 * 9.14f));
}

TEST_F(WorldFloor, ColumnsWrapRoundTheLevel) {
  Put(63, 50, TERRAIN_FLAT, 0);
  Put(0, 60, TERRAIN_FLAT, 0);
  EXPECT_EQ(game.p_FloorAt(-1, 50, 0.0f), 49 * 64);
  // Column 255 less three widths of 64 is 63. Negative columns need care, since -65 % 64 is -1 in
  // C++.
  EXPECT_EQ(game.p_FloorAt(63 + 64 * 3, 50, 0.0f), 49 * 64);
  EXPECT_EQ(game.p_FloorAt(-65, 50, 0.0f), 49 * 64);
  EXPECT_EQ(game.p_FloorAt(64, 60, 0.0f), 59 * 64);
  EXPECT_EQ(game.p_FloorAt(-64, 60, 0.0f), 59 * 64);
}

TEST_F(WorldFloor, EdgesOfTheLevel) {
  // Row 0: the row above is outside the grid and counts as empty.
  Put(3, 0, TERRAIN_FLAT, 0);
  // A negative height is a real floor here, so callers must compare with WORLD_NO_FLOOR and not
  // test the sign.
  EXPECT_EQ(game.p_FloorAt(3, 0, 0.0f), -64);
  EXPECT_EQ(game.p_FloorAt(4, 0, 0.0f), WORLD_NO_FLOOR);
  // Outside the level's rows the answer is 0, not "no floor".
  EXPECT_EQ(game.p_FloorAt(3, -1, 0.0f), 0);
  EXPECT_EQ(game.p_FloorAt(3, WORLD_ROWS + 1, 0.0f), 0);
  // One past the last row is still accepted, and finds nothing.
  EXPECT_EQ(game.p_FloorAt(3, WORLD_ROWS, 0.0f), WORLD_NO_FLOOR);
  // This row times 64 is 2^36, too big for a 32-bit int, so it has to be refused before its height
  // is worked out.
  EXPECT_EQ(game.p_FloorAt(3, 1 << 30, 0.0f), 0);
}

TEST(World, WrapColumnWithoutALevelUsesTheGridWidth) {
  bb_kivo_ResetGlobals();
  EXPECT_EQ(bb_world_WrapColumn(-1), 63);
  EXPECT_EQ(bb_world_WrapColumn(64), 0);
  bb_kivo_plr[PLR_LEVELW] = 64;
  // Over two widths to the left: -129 + 3 * 64 = 63.
  EXPECT_EQ(bb_world_WrapColumn(-129), 63);
}
