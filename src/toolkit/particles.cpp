// particles.cpp - particles, score pop-ups, the starfield and the world
// resets (see particles.h).
#include "toolkit/particles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "game/random.h"
#include "game/world.h"
#include "host/app.h"
#include "host/bbmath.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/text.h"

namespace {

enum : int {
  IMG_SPARK = 70,  // image slots of the particle sheets and the stars
  IMG_GLOW = 71,
  IMG_SMOKE = 72,
  IMG_STAR = 74,
  SHEET_FRAMES = 16,
  POPUP_KIND = 10,     // kind of a score pop-up
  POPUP_COLOUR = 3,    // yellow
  PLAYERS_MAX = 7,     // bb_kivo_Gimme scores players 1..7
  PART_CLEAR = PART_RING * PART_RECORD + 1,  // floats ResetParticles zeroes
};
constexpr float kDegToRad = 0.0174532924f;

// Image slot, size and fade of each particle kind (kind 0 row: any other kind).
struct PartKind {
  int image;     // image slot, or 0 for text
  float size;    // fixed size; < 0: 5 - 4 * life (smoke)
  float fade;    // life lost per update
};
PartKind KindOf(int kind) {
  switch (kind) {
    case 1: return {IMG_SMOKE, -1.0f, 0.02f};
    case 2: return {IMG_SPARK, 0.3f, 0.02f};
    case 3: return {IMG_SPARK, 0.3f, 0.02f};
    case 4: return {IMG_GLOW, 0.3f, 0.015f};
    case 5: return {IMG_GLOW, 0.5f, 0.015f};
    case POPUP_KIND: return {0, 0.3f, 0.02f};
    case 11: return {IMG_SMOKE, -1.0f, 0.01f};
    default: return {IMG_SPARK, 1.0f, 0.02f};
  }
}

float R(float low, float high) { return bb_random_Rnd2(low, high); }

// The record the next throw takes (the ring's oldest).
float* NextRecord() {
  int next = (bb_kivo_KIVO_Partto + 1) % PART_RING;
  if (next < 0) next += PART_RING;
  bb_kivo_KIVO_Partto = next;
  return &bb_kivo_part[next * PART_RECORD];
}

// Smoke sways sideways with the clock, each record in its own phase.
float Sway(int n) {
  const int angle = bb_app_Millisecs() / 24 + 35 * n;
  return 0.3f * bbSinF(static_cast<float>(angle) * kDegToRad);
}

// The kind's motion of one update, drawing random numbers in the stated order.
void Move(float* p, int kind, int n) {
  switch (kind) {
    case 1:
    case 11: {
      const bool gentle = kind == 11;
      p[PART_VY] -= gentle ? R(0.0125f, 0.05f) : R(0.025f, 0.1f);
      p[PART_VX] *= R(0.95f, 0.98f);
      p[PART_X] += Sway(n);
      break;
    }
    case 2:
      p[PART_VY] += R(0.1f, 0.25f);
      p[PART_VX] *= R(0.95f, 0.98f);
      break;
    case 3:
      p[PART_VY] += R(0.15f, 0.3f);
      if (p[PART_Y] > p[PART_EXTRA]) p[PART_VY] = -R(2.5f, 4.0f);
      p[PART_VX] *= R(0.985f, 0.999f);
      break;
    case 5:
      p[PART_VX] *= R(0.92f, 0.96f);
      p[PART_VY] *= R(0.92f, 0.96f);
      break;
    case POPUP_KIND:
      p[PART_VY] = std::max(p[PART_VY] - 0.02f, -0.35f);
      break;
    default:
      break;
  }
}

bool OffScreen(float x, float y) {
  return x < -PART_OFFSCREEN || y < -PART_OFFSCREEN || x > static_cast<float>(bb_kivo_jscrw + PART_OFFSCREEN) ||
         y > static_cast<float>(bb_kivo_jscrh + PART_OFFSCREEN);
}

}  // namespace

int bb_kivo_ThrowParticle(float x, float y, int kind, int colour, float angle, float speed) {
  float* p = NextRecord();
  p[PART_KIND] = static_cast<float>(kind);
  p[PART_X] = x;
  p[PART_Y] = y;
  p[PART_VX] = bbSinF(angle * kDegToRad) * speed;
  p[PART_VY] = -bbCosF(angle * kDegToRad) * speed;
  p[PART_ROT] = R(0.0f, 360.0f);
  p[PART_ROTSPEED] = R(-3.0f, 3.0f);
  p[PART_LIFE] = 1.0f;
  p[PART_EXTRA] = static_cast<float>(bb_kivo_Rand(0, 15));
  if (kind == 3) p[PART_EXTRA] = y + R(-16.0f, 16.0f);
  p[PART_COLOUR] = static_cast<float>(colour);
  return 0;
}

int bb_kivo_Gimme(int value, float x, float y, int player) {
  if (x != GIMME_NO_POPUP) {
    float* p = NextRecord();
    std::fill(p, p + PART_RECORD, 0.0f);
    p[PART_KIND] = static_cast<float>(POPUP_KIND);
    p[PART_X] = x;
    p[PART_Y] = y;
    p[PART_LIFE] = 1.0f;
    p[PART_EXTRA] = static_cast<float>(value);
    p[PART_COLOUR] = static_cast<float>(POPUP_COLOUR);
  }
  if (player >= 1 && player <= PLAYERS_MAX) {
    float* record = &bb_kivo_plr[(player - 1) * PLR_RECORD];
    record[PLR_SCORE] += static_cast<float>(value);
    record[PLR_SCORECOUNT] += 1.0f;
  }
  return 0;
}

int bb_kivo_DoParticles() {
  bb_kivo_ResetDraw();
  for (int n = 0; n < PART_VISIT; ++n) {
    float* p = &bb_kivo_part[n * PART_RECORD];
    const int kind = static_cast<int>(p[PART_KIND]);
    if (p[PART_KIND] <= 0.0f) continue;
    p[PART_X] += p[PART_VX];
    p[PART_Y] += p[PART_VY];
    p[PART_ROT] = std::fmod(p[PART_ROT] + p[PART_ROTSPEED], 360.0f);
    const float x = p[PART_X] - bb_kivo_scrx;
    const float y = p[PART_Y] - bb_kivo_scry;
    Move(p, kind, n);

    const PartKind look = KindOf(kind);
    const float life = p[PART_LIFE];
    const float size = look.size < 0.0f ? 5.0f - 4.0f * life : look.size;
    bb_kivo_Ink(static_cast<int>(p[PART_COLOUR]), 1.0f);
    bb_kivo_SetSize(size, size);
    bb_kivo_SetRot(p[PART_ROT]);
    bb_kivo_Alpha(life);
    if (kind == POPUP_KIND) {
      bb_kivo_Text(x, y, bbIntToStr(static_cast<int>(p[PART_EXTRA])), 1.0f, 1.0f, 0.0f, 0.0f);
    } else {
      bb_kivo_DrawImg(look.image, x, y, n % SHEET_FRAMES);
    }

    p[PART_LIFE] -= look.fade;
    if (p[PART_LIFE] <= 0.0f) {
      p[PART_LIFE] = 0.0f;
      p[PART_KIND] = 0.0f;
    }
    if (OffScreen(x, y)) p[PART_KIND] = 0.0f;
  }
  bb_kivo_ResetDraw();
  return 0;
}

int bb_kivo_ResetStars() {
  bb_kivo_SeedRnd(RANDOM_CLOCK_SEED);
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  for (int n = 0; n < STAR_COUNT; ++n) {
    float* s = &bb_kivo_astar[n * STAR_RECORD];
    s[STAR_FRAME] = static_cast<float>(bb_kivo_Rand(0, 15));
    s[STAR_X] = R(-PART_OFFSCREEN, w + PART_OFFSCREEN);
    s[STAR_Y] = R(-PART_OFFSCREEN, h + PART_OFFSCREEN);
    s[STAR_DEPTH] = R(0.25f, 0.9f);
    s[STAR_ROT] = R(0.0f, 360.0f);
    s[STAR_ROTSPEED] = R(-2.0f, 2.0f);
  }
  return 0;
}

int bb_kivo_DoStars(float dx, float dy, int withCamera, float size) {
  if (withCamera == 1) {
    dx += bb_kivo_KIVO_ScrollX;
    dy += bb_kivo_KIVO_ScrollY;
  }
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(size, size);
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  const float edge = static_cast<float>(PART_OFFSCREEN);
  for (int n = 0; n < STAR_COUNT; ++n) {
    float* s = &bb_kivo_astar[n * STAR_RECORD];
    bb_kivo_SetRot(0.0f);
    bb_kivo_Alpha(0.8f * s[STAR_DEPTH]);
    s[STAR_X] += dx * s[STAR_DEPTH];
    s[STAR_Y] += dy * s[STAR_DEPTH];
    s[STAR_ROT] = std::fmod(s[STAR_ROT] + s[STAR_ROTSPEED], 360.0f);
    // A star leaving one edge comes back at the opposite one, somewhere else
    // along it and at a new depth (two draws per wrap, in this order).
    const auto respawn = [s](int axis, float to, float along) {
      s[axis] = to;
      s[axis == STAR_X ? STAR_Y : STAR_X] = R(0.0f, along);
      s[STAR_DEPTH] = R(0.25f, 0.9f);
    };
    if (s[STAR_X] < -edge) respawn(STAR_X, w + edge, h);
    if (s[STAR_Y] < -edge) respawn(STAR_Y, h + edge, w);
    if (s[STAR_X] > w + edge) respawn(STAR_X, -edge, h);
    if (s[STAR_Y] > h + edge) respawn(STAR_Y, -edge, w);
    bb_kivo_SetRot(s[STAR_ROT]);
    bb_kivo_DrawImg(IMG_STAR, s[STAR_X], s[STAR_Y], static_cast<int>(s[STAR_FRAME]));
  }
  bb_kivo_ResetDraw();
  return 0;
}

int bb_kivo_ResetParticles() {
  std::memset(bb_kivo_part, 0, sizeof(float) * PART_CLEAR);
  return 0;
}

namespace {
// Bytes of the grid that the level's rows take, and how many of them
// bb_kivo_WarmGrid has made resident so far.
constexpr size_t kLevelGridBytes = sizeof(float) * WORLD_ROWS * WORLD_COLS * WORLD_CELL;
size_t g_gridWarm = 0;
}  // namespace

int bb_kivo_ResetGrid() {
  // The level's rows are written by every game: zeroed in place. The rest is
  // reached rarely and gives its pages back.
  std::memset(bb_kivo_grid, 0, kLevelGridBytes);
  bb_kivo_ClearTable(reinterpret_cast<unsigned char*>(bb_kivo_grid) + kLevelGridBytes,
                     sizeof(float) * WORLD_GRID_FLOATS - kLevelGridBytes);
  return 0;
}

size_t bb_kivo_WarmGrid(size_t bytes) {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  volatile unsigned char* grid = reinterpret_cast<volatile unsigned char*>(bb_kivo_grid);
  const size_t end = std::min(kLevelGridBytes, g_gridWarm + bytes);
  for (; g_gridWarm < end; g_gridWarm += page) grid[g_gridWarm] = grid[g_gridWarm];
  return g_gridWarm < kLevelGridBytes ? kLevelGridBytes - g_gridWarm : 0;
}

int bb_kivo_ResetPlrs() {
  std::memset(bb_kivo_plr, 0, sizeof(bb_kivo_plr));
  return 0;
}

int bb_kivo_ResetObjs() {
  std::memset(bb_kivo_obj, 0, sizeof(float) * WORLD_OBJ_FLOATS);
  return 0;
}

int bb_kivo_FlushGame(int grid, int players, int objects) {
  if (grid == 1) bb_kivo_ResetGrid();
  if (players == 1) bb_kivo_ResetPlrs();
  if (objects == 1) bb_kivo_ResetObjs();
  bb_kivo_ResetParticles();
  bb_kivo_ResetStars();
  bb_kivo_KIVO_EndofGame = 0;
  bb_kivo_KIVO_EndReason = 0;
  return 0;
}
