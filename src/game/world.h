// world.h - layout of the level grid and the player table, and the floor query.
//
// The level lives in the toolkit's flat float tables (toolkit/kivo_globals.h):
//   bb_kivo_grid: cells of WORLD_CELL floats, WORLD_COLS cells a row; the cell
//     at (column c, row r) starts at entry (r * WORLD_COLS + c) * WORLD_CELL.
//     Rows 0 .. WORLD_ROWS - 1 hold the level; row 0 is the top.
//   bb_kivo_plr: player records of PLR_RECORD floats; player 1 (the only one
//     the game uses) at entry 0 also carries the level-wide values below.
// A cell is WORLD_CELL_PX world pixels square; the level is a vertical
// cylinder, so every lookup wraps the column (bb_world_WrapColumn).
//
// This header is the one source of truth for those slot numbers and the
// level's constants; the generator, the play update, the particles and the
// level tool all use it. Main thread only.
#pragma once

#include "game/gameinfo.h"
#include "toolkit/kivo_globals.h"

// Level geometry.
enum : int {
  WORLD_COLS = 64,            // cells a row (the level's width)
  WORLD_ROWS = 5000,          // rows of the level
  WORLD_CELL = 10,            // floats a cell
  WORLD_CELL_PX = 64,         // world pixels a cell
  WORLD_WRAP_PX = WORLD_COLS * WORLD_CELL_PX,  // 4,096: horizontal wrap of drawing
  WORLD_GRID_FLOATS = 5000000,  // grid floats cleared between games (more than the level uses)
  WORLD_GRID_ROWS = KIVO_GRID_LEN / (WORLD_COLS * WORLD_CELL),  // rows the grid table can hold (8,593)
  WORLD_SEVENTHS = 7,         // sub-height steps a row
  WORLD_NO_FLOOR = -37171,    // p_FloorAt: nothing to stand on
  PLR_RECORD = 100,           // floats a player record
  WORLD_OBJ_FLOATS = 5100,    // object-table floats cleared between games
};

// One seventh of a row in world pixels (64 / 7), as the floor query uses it,
// and twice that for the steep slopes.
constexpr float WORLD_SEVENTH_PX = 9.14f;
constexpr float WORLD_STEEP_PX = 18.28f;

// Cell slots.
enum : int {
  CELL_TERRAIN = 0,  // TERRAIN_*
  CELL_SUB = 1,      // 0..6: surface depth below the row's top at the left edge, sevenths
  CELL_ITEM = 3,     // ITEM_*
  CELL_FACING = 4,   // 0 or 1: strip direction when the item was placed
  CELL_STYLE = 7,    // 0..3: terrain image set (image slot 5 + style)
};

// Terrain types (slot CELL_TERRAIN). 1..5 can be stood on.
enum : int {
  TERRAIN_EMPTY = 0,
  TERRAIN_STEEP_RISE = 1,  // 2/7 of a row higher towards larger X
  TERRAIN_RISE = 2,        // 1/7
  TERRAIN_FLAT = 3,
  TERRAIN_FALL = 4,        // 1/7 lower towards larger X
  TERRAIN_STEEP_FALL = 5,  // 2/7
  TERRAIN_FILL = 6,        // solid under a surface
};

// Items (slot CELL_ITEM).
enum : int {
  ITEM_NONE = 0,
  ITEM_PICKUP = 1,
  ITEM_CREATURE_A = 2,
  ITEM_CREATURE_B = 3,
  ITEM_MARKER_LEFT = 4,   // the path turns left after this strip
  ITEM_MARKER_RIGHT = 5,  // the path goes right (first strip, and after a turn)
};

// Player record slots (player 1; entries of bb_kivo_plr).
enum : int {
  PLR_CELLX = 1,          // cell: column (not wrapped)
  PLR_CELLY = 2,          // cell: row
  PLR_FRACX = 3,          // cell: -0.5..0.5 offset in the cell
  PLR_FRACY = 4,          // cell
  PLR_FACING = 5,         // -1 left, 1 right
  PLR_GROUND = 7,         // updates: 4 on landing, jumping possible while > 0
  PLR_SCREENX = 8,        // pixel: screen X when last drawn
  PLR_SCREENY = 9,        // pixel: screen Y when last drawn
  PLR_SPEEDX = 13,        // pixel/update: -10..10
  PLR_SPEEDY = 14,        // pixel/update: at most 10 down; a jump sets -20
  PLR_WALK = 17,          // walking-frame phase 0..<4
  PLR_SCORE = 50,         // points
  PLR_LIVES = 51,         // 3 at start; below 0 dead
  PLR_SCORECOUNT = 52,    // scoring events
  PLR_HURT = 55,          // updates: no hit while > 0
  PLR_COOLDOWN = 56,      // updates: until the next shot
  PLR_CHAIN = 57,         // creatures destroyed by the current shot
  PLR_LEVELW = 61,        // cells: 64
  PLR_LEVELH = 62,        // rows: 5,000
  PLR_LEVELNUM = 65,      // 1
  PLR_LEVELSTYLE = 66,    // level number mod 4
  PLR_HAZARD = 72,        // row of the rising hazard
  PLR_STRIPDIR = 77,      // generator: direction of the strip being laid (0 left, 1 right)
  PLR_STRIPCOUNT = 78,    // generator: strips laid so far
  PLR_SHOTTIMER = 80,     // updates: the shot hits while > 0
  PLR_SHOTX = 81,         // pixel: screen X of the shot's centre
  PLR_SHOTY = 82,         // pixel: screen Y
  PLR_TURNMARKER = 98,    // generator: -1, or the direction after the next turn
  PLR_FROZEN = 99,        // 1 once the hazard has caught the player
  PLR_LANDSTYLE = 200,    // generator: land style of new terrain (beyond record 1)
  PLR_LANDTIMER = 201,    // generator: strips until the next style change
};

// The player's starting place and the hazard's starting row.
enum : int {
  WORLD_START_COLUMN = 32,
  WORLD_START_ROW = 4992,
  WORLD_HAZARD_START = 5012,
  PLR_START_LIVES = 3,
};

// The level's music (a tune of the game's sfx folder, looped).
constexpr const char* WORLD_LEVEL_TUNE = GAME_LEVEL_TUNE;

// Per-difficulty values (index bb_kivo_KIVO_GameType, 1 Easy .. 3 Hard).
struct WorldDifficulty {
  int widestStrip;   // cells: largest strip length parameter n
  int itemDraw;      // the item draw per column is Rand(0, itemDraw)
  int pickupLow;     // a pickup when the draw is pickupLow .. 1
  float hazardStep;  // rows: extra rise of the hazard per height band
};
enum : int { WORLD_DIFFICULTIES = 3, WORLD_SEED_FACTOR = 37171 };
// Values of difficulty t (t outside 1..3 is taken as the nearest of them).
const WorldDifficulty& bb_world_Difficulty(int t);

// Cell (column, row) of the grid; no wrapping or bounds check.
inline float* bb_world_Cell(int column, int row) {
  return &bb_kivo_grid[(row * WORLD_COLS + column) * WORLD_CELL];
}
// Column taken round the level: the remainder of column / levelWidth, plus
// levelWidth when negative (-1 -> 63, 64 -> 0). A level width of 0 (no level
// built) counts as WORLD_COLS.
int bb_world_WrapColumn(int column);
// Rows of the level in the player record (PLR_LEVELH), limited to what the
// grid table can hold.
int bb_world_LevelRows();
