// world.cpp - grid helpers and the floor query (see world.h).
#include "game/world.h"

#include <algorithm>
#include <cmath>

#include "game/mygame.h"

namespace {

// Easy, Normal, Hard.
const WorldDifficulty kDifficulty[WORLD_DIFFICULTIES] = {
    {16, 10, 0, 0.001f},
    {12, 8, 0, 0.0012f},
    {8, 5, 1, 0.0015f},
};

}  // namespace

const WorldDifficulty& bb_world_Difficulty(int t) {
  return kDifficulty[std::clamp(t, 1, static_cast<int>(WORLD_DIFFICULTIES)) - 1];
}

int bb_world_WrapColumn(int column) {
  int width = static_cast<int>(bb_kivo_plr[PLR_LEVELW]);
  // Zero would divide by zero below, and a width above WORLD_COLS would let the column spill into
  // the next row's cells.
  if (width <= 0 || width > WORLD_COLS) width = WORLD_COLS;
  int c = column % width;
  if (c < 0) c += width;
  return c;
}

int bb_world_LevelRows() {
  return std::clamp(static_cast<int>(bb_kivo_plr[PLR_LEVELH]), 0, static_cast<int>(WORLD_GRID_ROWS));
}

// Looks for a standable surface in the given row and its two neighbours; the result is a world Y
// in pixels, or 0 for a row outside the level.
int c_MyGame::p_FloorAt(int column, int row, float fraction) {
  if (row < 0 || static_cast<float>(row) > bb_kivo_plr[PLR_LEVELH]) return 0;
  const int c = bb_world_WrapColumn(column);
  // Adding 0.5 measures the offset from the cell's left edge, as CELL_SUB is.
  const float gentle = (fraction + 0.5f) * WORLD_SEVENTH_PX;
  const float steep = (fraction + 0.5f) * WORLD_STEEP_PX;
  float result = static_cast<float>(WORLD_NO_FLOOR);
  // No early exit: a surface in a lower row replaces one found above it.
  for (int k = row - 1; k <= row + 1; ++k) {
    if (k < 0 || k >= WORLD_GRID_ROWS) continue;
    const float* cell = bb_world_Cell(c, k);
    // Row 10 with CELL_SUB 3 gives 9 * 64 + 27.42 = 603.42, returned as 603 when flat.
    const float base = static_cast<float>((k - 1) * WORLD_CELL_PX) + cell[CELL_SUB] * WORLD_SEVENTH_PX;
    switch (static_cast<int>(cell[CELL_TERRAIN])) {
      case TERRAIN_STEEP_RISE: result = base - steep; break;
      case TERRAIN_RISE: result = base - gentle; break;
      case TERRAIN_FLAT: result = base; break;
      case TERRAIN_FALL: result = base + gentle; break;
      case TERRAIN_STEEP_FALL: result = base + steep; break;
      default: break;
    }
  }
  return static_cast<int>(result);
}
