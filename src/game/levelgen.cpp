// levelgen.cpp - the level generator: a rolling ground at the bottom of the
// grid and short platforms ("strips") zig-zagging up to the top, with
// pickups, creatures and markers on them.
//
// Everything is drawn from the shared generator (game/random.h) after
// reseeding it from the difficulty and the level number, so one difficulty
// always gives the same grid, bit for bit. Heights inside the generator are
// counted in sevenths of a row ("e"): row = e / 7, sub-height = e - 7 * row.
// The generator's running values live in the player record (world.h:
// PLR_STRIPDIR, PLR_STRIPCOUNT, PLR_TURNMARKER, PLR_LANDSTYLE, PLR_LANDTIMER).
// Cells already set are never changed: the first strip to claim a cell keeps
// it, and an item is never planted over another. Main thread only.
#include <cmath>

#include "game/mygame.h"
#include "game/random.h"
#include "game/world.h"
#include "host/bbmath.h"
#include "toolkit/sound.h"

namespace {

enum : int {
  GROUND_E = 34972,        // sevenths: the ground's starting height (row 4,996)
  GROUND_STEP_DEG10 = 1125,  // hundredths of a degree between ground columns (11.25)
  STRIP_MIN_N = 4,         // shortest strip length parameter
  RUN_MIN = 5, RUN_MAX = 12,       // strips between two turns
  TURN_MIN = 4, TURN_MAX = 8,      // extra climb at a turn, sevenths
  GAP_MIN = 3, GAP_MAX = 5,        // x step beyond the strip length
  CLIMB_MIN = 7, CLIMB_MAX = 16,   // climb between strips, sevenths
  TOP_E = 27,              // the generator stops at or above this height
  STYLE_MAX = 3, STYLE_TIMER_MIN = 3, STYLE_TIMER_MAX = 6, STYLE_TIMER_LOW = -5,
  CREATURE_AFTER_4 = 8, CREATURE_AFTER_5 = 20,  // strips before creatures on draws 4 and 5
  PLANT_LIFT = WORLD_SEVENTHS,  // items sit one row above the surface
};
constexpr float kDegToRad = 0.0174532924f;

int Sign(int v) { return (v > 0) - (v < 0); }

// Zeroes the terrain of rows 0 .. rows - 1 of every column. Only cells that
// are set are written, which keeps a rebuild on a cleared grid read-only.
void ClearTerrain(int rows) {
  float* cell = bb_kivo_grid;
  const int cells = rows * WORLD_COLS;
  for (int i = 0; i < cells; ++i, cell += WORLD_CELL) {
    if (cell[CELL_TERRAIN] != 0.0f) cell[CELL_TERRAIN] = 0.0f;
  }
}

}  // namespace

int c_MyGame::p_Ground(int column, int e, int slope) {
  const int c = bb_world_WrapColumn(column);
  const int r = e / WORLD_SEVENTHS;
  const float sub = static_cast<float>(e - WORLD_SEVENTHS * r);
  const float style = bb_kivo_plr[PLR_LANDSTYLE];
  // Fill under the surface first, then the surface itself.
  const int rows[2] = {r + 1, r};
  const int types[2] = {TERRAIN_FILL, slope + TERRAIN_FLAT};
  for (int i = 0; i < 2; ++i) {
    if (rows[i] < 0 || rows[i] >= WORLD_GRID_ROWS) continue;
    float* cell = bb_world_Cell(c, rows[i]);
    if (cell[CELL_TERRAIN] != 0.0f) continue;
    cell[CELL_TERRAIN] = static_cast<float>(types[i]);
    cell[CELL_SUB] = sub;
    cell[CELL_STYLE] = style;
  }
  return 0;
}

int c_MyGame::p_Plant(int column, int e, int item) {
  const int c = bb_world_WrapColumn(column);
  const int r = e / WORLD_SEVENTHS;
  if (r < 0 || r >= bb_world_LevelRows()) return 0;
  float* cell = bb_world_Cell(c, r);
  if (cell[CELL_ITEM] != 0.0f) return 0;
  cell[CELL_ITEM] = static_cast<float>(item);
  cell[CELL_FACING] = bb_kivo_plr[PLR_STRIPDIR];
  return 0;
}

int c_MyGame::p_Strip(int x, int e, int n) {
  const int t = bb_kivo_KIVO_GameType;
  const WorldDifficulty& diff = bb_world_Difficulty(t);
  const int last = x + n;
  const float strips = bb_kivo_plr[PLR_STRIPCOUNT];
  const float turn = bb_kivo_plr[PLR_TURNMARKER];
  int c = bb_kivo_Rand(-2, 2);
  for (int i = x; i <= last; ++i) {
    // Two chances in three the slope wanders to a new value for the next column.
    const int f = (3ull * bb_random_Step() < 2ull * 16777216ull) ? bb_kivo_Rand(-4, 4) : c;
    const int slope = Sign(c);
    int h = bb_kivo_Rand(0, 10);
    if (diff.itemDraw != 10) h = bb_kivo_Rand(0, static_cast<float>(diff.itemDraw));
    const int above = e - PLANT_LIFT;
    if (h >= diff.pickupLow && h <= 1) p_Plant(i, above, ITEM_PICKUP);
    bool creature = false;
    if (((h == 4 && strips > CREATURE_AFTER_4) || (h == 5 && strips > CREATURE_AFTER_5)) &&
        i != x && i != x + 1 && i != last - 1 && i != last) {
      p_Plant(i, above, bb_kivo_Rand(ITEM_CREATURE_A, ITEM_CREATURE_B));
      creature = true;
    }
    if (!creature && i == last - 1 && turn == 0.0f) p_Plant(i, above, ITEM_MARKER_LEFT);
    if (i == x + 1 && turn == 1.0f) p_Plant(i, above, ITEM_MARKER_RIGHT);
    p_Ground(i, e, slope);
    e += slope;
    c = f;
  }
  bb_kivo_plr[PLR_TURNMARKER] = -1.0f;
  return 0;
}

int c_MyGame::p_GetLev() {
  const int t = bb_kivo_KIVO_GameType;
  const int levelNumber = static_cast<int>(bb_kivo_plr[PLR_LEVELNUM]);
  bb_kivo_SeedRnd(t * WORLD_SEED_FACTOR + levelNumber);

  float* plr = bb_kivo_plr;
  plr[PLR_LEVELSTYLE] = static_cast<float>(levelNumber % 4);
  plr[PLR_FRACX] = 0.0f;
  plr[PLR_FRACY] = 0.0f;
  plr[PLR_LEVELH] = static_cast<float>(WORLD_ROWS);
  plr[PLR_LEVELW] = static_cast<float>(WORLD_COLS);
  plr[PLR_CELLX] = static_cast<float>(WORLD_START_COLUMN);
  plr[PLR_CELLY] = static_cast<float>(WORLD_START_ROW);
  plr[PLR_HAZARD] = static_cast<float>(WORLD_HAZARD_START);
  const int rows = WORLD_ROWS;

  // Camera centred on the player.
  bb_kivo_aimx = bb_kivo_scrx = static_cast<float>(WORLD_START_COLUMN * WORLD_CELL_PX - bb_kivo_jscrw / 2);
  bb_kivo_aimy = bb_kivo_scry =
      static_cast<float>(WORLD_START_ROW * WORLD_CELL_PX) - static_cast<float>(bb_kivo_jscrh) * 0.5f;

  // Ground: two gentle hills. Each column is emptied before its ground is
  // laid; no column's ground touches another column, so emptying them all
  // first is the same.
  ClearTerrain(rows);
  const int lowest = (rows - 2) * WORLD_SEVENTHS;
  const int highest = (rows - 6) * WORLD_SEVENTHS;
  int e = GROUND_E;
  for (int i = 0; i < WORLD_COLS; ++i) {
    const float angle = static_cast<float>(i * GROUND_STEP_DEG10) / 100.0f;
    const float s = bbSinF(angle * kDegToRad);
    const int slope = Sign(static_cast<int>(2.0f * s));
    p_Ground(i, e, slope);
    e += slope;
    if (e < highest) e = highest;
    if (e > lowest) e = lowest;
  }

  // Strips.
  const int w = bb_world_Difficulty(t).widestStrip;
  e = highest;
  int x = bb_kivo_Rand(0, WORLD_COLS);
  int n = bb_kivo_Rand(STRIP_MIN_N, w);
  int count = bb_kivo_Rand(RUN_MIN, RUN_MAX);
  plr[PLR_STRIPCOUNT] = 0.0f;
  int d = bb_kivo_Rand(0, 1);
  plr[PLR_TURNMARKER] = static_cast<float>(d);
  for (;;) {
    plr[PLR_STRIPDIR] = static_cast<float>(d);
    --count;
    plr[PLR_STRIPCOUNT] += 1.0f;
    if (count == 0) {
      plr[PLR_TURNMARKER] = static_cast<float>(1 - d);
    } else if (count < 0) {
      d = 1 - d;
      count = bb_kivo_Rand(RUN_MIN, RUN_MAX);
      e -= bb_kivo_Rand(TURN_MIN, TURN_MAX);
    }
    plr[PLR_LANDTIMER] -= 1.0f;
    if (plr[PLR_LANDTIMER] < static_cast<float>(STYLE_TIMER_LOW)) {
      plr[PLR_LANDSTYLE] = static_cast<float>(bb_kivo_Rand(0, STYLE_MAX));
      plr[PLR_LANDTIMER] = static_cast<float>(bb_kivo_Rand(STYLE_TIMER_MIN, STYLE_TIMER_MAX));
    }
    if (d == 1) {
      x += bb_kivo_Rand(static_cast<float>(n + GAP_MIN), static_cast<float>(n + GAP_MAX));
      n = bb_kivo_Rand(STRIP_MIN_N, w);
    } else {
      n = bb_kivo_Rand(STRIP_MIN_N, w);
      x -= bb_kivo_Rand(static_cast<float>(n + GAP_MIN), static_cast<float>(n + GAP_MAX));
    }
    if (count == 0) e -= bb_kivo_Rand(TURN_MIN, TURN_MAX);
    p_Strip(x, e, n);
    e -= bb_kivo_Rand(CLIMB_MIN, CLIMB_MAX);
    if (e <= TOP_E) break;
  }

  bb_kivo_PlayTune(bbStr(WORLD_LEVEL_TUNE), 1);
  return 0;
}
