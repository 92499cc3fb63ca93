// play.cpp - the game update while a game is on (mode 10): c_MyGame::p_Game.
//
// One update, in this order:
//   1. background: gradient, starfield, the backdrop wall scrolling at half speed
//   2. the player's motion: steering, camera target, gravity, jump and landing
//   3. terrain and items of the visible rows: creatures (touch and shot),
//      pickups, markers
//   4. the player, its shot-readiness bar and its shield
//   5. firing a shot
//   6. the rising hazard, and the end of the game when it catches the player
//   7. the score display
// Everything is recorded into the toolkit's draw list; positions of the
// player are cells plus fractions (game/world.h), speeds pixels per update.
// Main thread only.
#include <algorithm>
#include <cmath>

#include "game/mygame.h"
#include "game/random.h"
#include "game/world.h"
#include "host/app.h"
#include "host/bbmath.h"
#include "scores/tables.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/particles.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"

namespace {

enum : int {
  // Image slots and frames.
  IMG_PLAYER = 1,          // player, items and creatures sheet
  IMG_LAND = 5,            // terrain sheets 5..8, one per land style
  IMG_BACKDROP = KIVO_IMG_MENU,       // frame 0 the wall tile, frame 3 the hazard band
  FRAME_WALL = 0,
  FRAME_HAZARD = 3,
  FRAME_JUMP = 4,
  FRAME_SHOT = 7,          // 7..9 while the shot animation runs
  FRAME_SHIELD = 15,       // also the pickup's outer ring
  FRAME_PICKUP = 16,
  FRAME_MARKER = 13,       // + item: 17, 18
  FRAME_CREATURE = 21,     // + (item - 2) * 7 + walk step
  LAND_FRAMES = 7,         // frames per terrain type in a land sheet
  // Sound effects.
  SFX_CAUGHT = 1,
  SFX_PICKUP = 2,          // 2 or 3
  SFX_JUMP = 4,
  SFX_SHOT = 5,
  SFX_POP = 6,
  SFX_HURT = 7,
  // Control slots and key latches.
  CTL_JUMP = 10,
  CTL_SHOT = 11,
  LATCH_JUMP = 1,
  LATCH_SHOT_ANIM = 11,    // counts the shot animation down
  LATCH_SHOT = 12,
  // Timings, updates.
  GROUND_GRACE = 4,
  HURT_TIME = 120,
  SHOT_COOLDOWN = 60,
  SHOT_LIFE = 4,
  SHOT_ANIM = 6,
  // Particle kinds.
  PART_SPARK = 2,
  PART_BOUNCE = 3,
  PART_GLOW = 5,
  // Distances, pixels.
  TILE = 1024,             // backdrop tile
  TILE_WRAP = 3072,        // the 3 x 3 wall repeats every this many pixels
  VIEW_ROWS = 10,          // rows drawn above and below the player
  VIEW_SPAN = 21,
  SHOT_REACH = 120,
  SHOT_HALF_W = 110,
  SHOT_HALF_H = 48,
  TOUCH_HALF_W = 36,
  TOUCH_HALF_H = 48,
  PICKUP_REACH = 64,
  HAZARD_CLIMB = 10,       // rows the player must climb before the hazard moves
  HAZARD_TRAIL = 16,       // rows behind the player beyond which it hurries
  HAZARD_BANDS = 8,        // height bands of 200 rows that speed it up
  HAZARD_BAND_ROWS = 200,
  CAUGHT_PX = 512,         // 8 rows
  // Points.
  POINTS_PICKUP = 25,
  POINTS_CHAIN = 50,
  BURST_HIT = 65,          // particles when hurt and when caught
};
constexpr float kSpeedMax = 10.0f;       // pixel/update, both ways
constexpr float kSteer = 2.0f;           // speed gained per update at full deflection
constexpr float kFriction = 4.0f;
constexpr float kDeadZone = 0.25f;
constexpr float kGravityHeld = 0.7f;     // while the jump control is held
constexpr float kGravityExtra = 0.3f;    // added when it is not
constexpr float kJumpSpeed = -20.0f;
constexpr float kLandWindow = 0.45f;     // rows
constexpr float kOverhang = 0.2f;        // cells
constexpr float kItemSubPx = 9.45f;      // item lift per seventh of the surface below
constexpr float kPickupBob = 3.45f;
constexpr float kHazardBase = 0.001f;    // rows per pass once the chase is on
constexpr float kHazardHurry = 0.5f;
constexpr float kHazardDrift = 0.03125f; // pixels per millisecond
constexpr float kHazardParallax = 1.1f;
constexpr float kDegToRad = 0.0174532924f;

float* Plr() { return bb_kivo_plr; }

// A fraction pushed out of -0.5..0.5 moves its cell by one.
void WrapAxis(float& cell, float& fraction) {
  if (fraction < -0.5f) {
    fraction += 1.0f;
    cell -= 1.0f;
  }
  if (fraction > 0.5f) {
    fraction -= 1.0f;
    cell += 1.0f;
  }
}

// Remainder of v / period moved into (low .. low + period], as the backdrop and
// the hazard band wrap: negatives (or below low) come up one period, beyond
// high go down one.
float WrapScroll(float v, float period, float low, float high) {
  float x = std::fmod(v, period);
  if (x < low) x += period;
  if (x > high) x -= period;
  return x;
}

void Background(int m) {
  const float a = static_cast<float>(m / 64);
  const auto channel = [a](float offset) {
    return static_cast<int>(40.0f + 40.0f * bbSinF((a + offset) * kDegToRad));
  };
  if (Plr()[PLR_LEVELSTYLE] == 1.0f) bb_kivo_CLSGradient(channel(0.0f), channel(120.0f), channel(240.0f));
  bb_kivo_DoStars(0.0f, 0.0f, 1, 0.3f);
  bb_kivo_ResetDraw();
  bb_kivo_Alpha(0.25f);
  for (int ty = 0; ty <= 2 * TILE; ty += TILE) {
    for (int tx = 0; tx <= 2 * TILE; tx += TILE) {
      const float x = WrapScroll(static_cast<float>(tx) - bb_kivo_scrx * 0.5f, TILE_WRAP, 0.0f, 2.0f * TILE);
      const float y = WrapScroll(static_cast<float>(ty) - bb_kivo_scry * 0.5f, TILE_WRAP, 0.0f, 2.0f * TILE);
      bb_kivo_DrawImg(IMG_BACKDROP, x, y, FRAME_WALL);
    }
  }
  bb_kivo_ResetDraw();
}

// Lands the player on the height t (world pixels) when falling within reach.
void Land(int t) {
  float* p = Plr();
  if (t == WORLD_NO_FLOOR) return;
  const float T = static_cast<float>(t) / static_cast<float>(WORLD_CELL_PX);
  if (std::fabs(p[PLR_CELLY] + p[PLR_FRACY] - T) < kLandWindow && p[PLR_SPEEDY] > 0.0f) {
    p[PLR_CELLY] = std::floor(T);
    p[PLR_FRACY] = T - std::floor(T);
    p[PLR_GROUND] = GROUND_GRACE;
    p[PLR_SPEEDY] = 0.0f;
  }
}

void Move(c_MyGame& game) {
  float* p = Plr();
  const bool dead = p[PLR_LIVES] < 0.0f;
  const bool frozen = p[PLR_FROZEN] == 1.0f;

  // Horizontal.
  const float u = bb_kivo_mdAll > 0 ? bb_kivo_mPadx : bb_kivo_PlayKey(KIVO_CTL_AX, KIVO_PAD_PLAYER);
  float& vx = p[PLR_SPEEDX];
  vx += kSteer * u;
  if (std::fabs(u) < kDeadZone) {
    if (vx > 0.0f) vx = std::max(vx - kFriction, 0.0f);
    if (vx < 0.0f) vx = std::min(vx + kFriction, 0.0f);
  }
  vx = std::clamp(vx, -kSpeedMax, kSpeedMax);
  if (dead) vx = 0.0f;
  const float dx = vx / static_cast<float>(WORLD_CELL_PX);
  bb_kivo_aimx = (p[PLR_CELLX] + p[PLR_FRACX]) * WORLD_CELL_PX - static_cast<float>(bb_kivo_jscrw / 2);
  bb_kivo_aimy = (p[PLR_CELLY] + p[PLR_FRACY]) * WORLD_CELL_PX - static_cast<float>(bb_kivo_jscrh) * 0.5f;
  if (!frozen) p[PLR_FRACX] += dx;
  WrapAxis(p[PLR_CELLX], p[PLR_FRACX]);
  p[PLR_WALK] = std::fmod(p[PLR_WALK] + std::fabs(dx), 4.0f);

  // Vertical.
  const bool jump = bb_kivo_PlayKey(CTL_JUMP) != 0.0f;
  float& vy = p[PLR_SPEEDY];
  vy += kGravityHeld;
  if (!jump) vy += kGravityExtra;
  if (!frozen) p[PLR_FRACY] += vy / static_cast<float>(WORLD_CELL_PX);
  WrapAxis(p[PLR_CELLY], p[PLR_FRACY]);
  vy = std::min(vy, kSpeedMax);

  // Jump: possible for a few updates after leaving the ground; the control
  // must be released between two jumps.
  if (p[PLR_GROUND] > 0.0f) p[PLR_GROUND] -= 1.0f;
  if (!jump) bb_kivo_kdis[LATCH_JUMP] = 0;
  if (jump && p[PLR_GROUND] > 0.0f && bb_kivo_kdis[LATCH_JUMP] == 0) {
    p[PLR_GROUND] = 0.0f;
    vy = kJumpSpeed;
    bb_kivo_kdis[LATCH_JUMP] = 1;
    bb_kivo_PlaySFX(SFX_JUMP);
  }

  // Landing: only while falling, only a living player.
  if (p[PLR_LIVES] > -1.0f) {
    const int column = static_cast<int>(p[PLR_CELLX]), row = static_cast<int>(p[PLR_CELLY]);
    int t = game.p_FloorAt(column, row, p[PLR_FRACX]);
    if (t == WORLD_NO_FLOOR) {
      if (p[PLR_FRACX] < -kOverhang) t = game.p_FloorAt(column - 1, row, 0.5f);
      else if (p[PLR_FRACX] > kOverhang) t = game.p_FloorAt(column + 1, row, -0.5f);
    }
    Land(t);
  }
}

// Particles thrown at the player's last drawn position: hurt sparks.
void HurtPlayer() {
  float* p = Plr();
  p[PLR_LIVES] -= 1.0f;
  bb_kivo_PlaySFX(SFX_HURT);
  p[PLR_HURT] = HURT_TIME;
  const float x = p[PLR_SCREENX] + bb_kivo_scrx, y = p[PLR_SCREENY] + bb_kivo_scry;
  for (int i = 0; i < BURST_HIT; ++i) {
    const int kind = bb_kivo_Rand(PART_SPARK, 4);
    const int colour = bb_kivo_Rand(1, 3);
    const float angle = bb_random_Rnd() * 360.0f;
    const float speed = bb_random_Rnd() * 2.0f + 3.0f;
    bb_kivo_ThrowParticle(x, y, kind, colour, angle, speed);
  }
  if (p[PLR_LIVES] < 0.0f) p[PLR_SPEEDY] = kJumpSpeed;
}

// A creature caught in the blast: gone, a burst of glow, chain points.
void DestroyCreature(float* cell, float x, float y) {
  float* p = Plr();
  cell[CELL_ITEM] = ITEM_NONE;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float speed = bb_random_Rnd() * 2.0f + static_cast<float>(j + 1);
      bb_kivo_ThrowParticle(x, y, PART_GLOW, i, static_cast<float>(120 * i + 40 * j), speed);
    }
  }
  p[PLR_CHAIN] += 1.0f;
  bb_kivo_Gimme(static_cast<int>(p[PLR_CHAIN] * POINTS_CHAIN), x, y, 1);
  bb_kivo_PlaySFX(SFX_POP);
}

void CollectPickup(float* cell, float x, float y) {
  bb_kivo_Gimme(POINTS_PICKUP, x, y, 1);
  const int a = bb_kivo_Rand(0, 360);
  for (int i = 1; i <= 5; ++i) {
    const float angle = static_cast<float>(a + 72 * i);
    bb_kivo_ThrowParticle(x, y, PART_GLOW, i, angle, 2.0f);
    bb_kivo_ThrowParticle(x, y, PART_GLOW, i, angle + 36.0f, 2.5f);
    bb_kivo_ThrowParticle(x, y, PART_GLOW, i, angle, bb_random_Rnd() * 0.5f + 3.0f);
  }
  bb_kivo_PlaySFX(bb_kivo_Rand(SFX_PICKUP, SFX_PICKUP + 1));
  cell[CELL_ITEM] = ITEM_NONE;
}

// Terrain and items of the rows around the player.
void Terrain(int m) {
  float* p = Plr();
  const int levelH = static_cast<int>(p[PLR_LEVELH]);
  int top = static_cast<int>(p[PLR_CELLY]) - VIEW_ROWS;
  int bottom = static_cast<int>(p[PLR_CELLY]) + VIEW_ROWS;
  if (top < 0) {
    top = 0;
    bottom = VIEW_SPAN;
  }
  if (bottom > levelH) {
    bottom = levelH;
    top = bottom - VIEW_SPAN;
  }
  // Never outside the grid table (no level built, or a player far outside it).
  top = std::max(top, 0);
  bottom = std::min(bottom, static_cast<int>(WORLD_GRID_ROWS) - 2);

  bb_kivo_SetSize(2.0f, 2.0f);
  const float screenX = p[PLR_SCREENX], screenY = p[PLR_SCREENY];
  const int creatureStep = (m / 150) % 4;
  for (int c = 0; c < WORLD_COLS; ++c) {
    const float sx =
        WrapScroll(static_cast<float>(c * WORLD_CELL_PX) - bb_kivo_scrx, WORLD_WRAP_PX, -512.0f, 2048.0f);
    for (int r = top; r <= bottom; ++r) {
      const float sy = static_cast<float>(r * WORLD_CELL_PX) - bb_kivo_scry;
      float* cell = bb_world_Cell(c, r);
      const float terrain = cell[CELL_TERRAIN];
      if (terrain > 0.0f) {
        const int frame = (static_cast<int>(terrain) - 1) * LAND_FRAMES + static_cast<int>(cell[CELL_SUB]);
        bb_kivo_DrawImg(static_cast<int>(cell[CELL_STYLE] + IMG_LAND), sx, sy, frame);
      }
      const int item = static_cast<int>(cell[CELL_ITEM]);
      if (item == ITEM_NONE) continue;
      const float lift = bb_world_Cell(c, r + 1)[CELL_SUB] * kItemSubPx;
      if (item == ITEM_MARKER_LEFT || item == ITEM_MARKER_RIGHT) {
        bb_kivo_DrawImg(IMG_PLAYER, sx, sy + lift, item + FRAME_MARKER);
      } else if (item == ITEM_CREATURE_A || item == ITEM_CREATURE_B) {
        bb_kivo_SetSize(cell[CELL_FACING] == 1.0f ? -4.0f : 4.0f, 4.0f);
        const float cy = sy + lift - 16.0f;
        bb_kivo_DrawImg(IMG_PLAYER, sx, cy, (item - ITEM_CREATURE_A) * 7 + FRAME_CREATURE + creatureStep);
        bb_kivo_SetSize(2.0f, 2.0f);
        if (std::fabs(sx - screenX) < TOUCH_HALF_W && std::fabs(cy - screenY) < TOUCH_HALF_H && p[PLR_HURT] == 0.0f) {
          HurtPlayer();
        }
        if (p[PLR_SHOTTIMER] > 0.0f && std::fabs(sx - p[PLR_SHOTX]) < SHOT_HALF_W &&
            std::fabs(cy - p[PLR_SHOTY]) < SHOT_HALF_H) {
          DestroyCreature(cell, sx + bb_kivo_scrx, cy + bb_kivo_scry);
        }
      } else if (item == ITEM_PICKUP) {
        const float py = sy + static_cast<float>((3 * r + 5 * c) % 6) * kPickupBob;
        bb_kivo_SetSize(1.0f, 1.0f);
        bb_kivo_SetRot(static_cast<float>(m / 4 + 15 * (r + c)));
        bb_kivo_DrawImg(IMG_PLAYER, sx, py, FRAME_SHIELD);
        bb_kivo_SetRot(0.0f);
        bb_kivo_DrawImg(IMG_PLAYER, sx, py, FRAME_PICKUP);
        bb_kivo_SetSize(2.0f, 2.0f);
        if (std::fabs(sx - screenX) < PICKUP_REACH && std::fabs(py - screenY) < PICKUP_REACH) {
          CollectPickup(cell, sx + bb_kivo_scrx, py + bb_kivo_scry);
        }
      }
    }
  }
  bb_kivo_ResetDraw();
}

// Draws the player and counts its timers down; returns its screen position.
void DrawPlayer(int m, float& px, float& py) {
  float* p = Plr();
  px = (p[PLR_CELLX] + p[PLR_FRACX]) * WORLD_CELL_PX - bb_kivo_scrx;
  py = (p[PLR_CELLY] + p[PLR_FRACY]) * WORLD_CELL_PX - bb_kivo_scry;
  if (p[PLR_SPEEDX] < 0.0f) p[PLR_FACING] = -1.0f;
  if (p[PLR_SPEEDX] > 0.0f) p[PLR_FACING] = 1.0f;
  if (p[PLR_FACING] == 0.0f) p[PLR_FACING] = 1.0f;
  if (std::fabs(p[PLR_SPEEDX]) < kDeadZone) p[PLR_WALK] = 0.0f;

  int frame = std::clamp(static_cast<int>(p[PLR_WALK]), 0, 3);
  if (p[PLR_GROUND] == 0.0f) frame = FRAME_JUMP;
  if (bb_kivo_kdis[LATCH_SHOT_ANIM] > 0) {
    bb_kivo_kdis[LATCH_SHOT_ANIM] -= 1;
    frame = FRAME_SHOT + bb_kivo_kdis[LATCH_SHOT_ANIM] / 2;
  }
  p[PLR_SCREENX] = px;
  p[PLR_SCREENY] = py;
  p[PLR_HURT] = std::max(p[PLR_HURT] - 1.0f, 0.0f);

  // Shot-readiness bar above the head.
  const float cooldown = p[PLR_COOLDOWN];
  bb_kivo_Alpha(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_ALPHA]);
  bb_kivo_SetCol(0.0f, 0.0f, 0.0f);
  bb_kivo_Rect(px - 15.0f, py - 32.0f, 30.0f, 6.0f);
  if (cooldown > 0.0f) bb_kivo_SetCol(180.0f, 80.0f, 80.0f);
  else bb_kivo_SetCol(80.0f, 255.0f, 80.0f);
  bb_kivo_Rect(px - 14.0f, py - 31.0f, (SHOT_COOLDOWN - cooldown) * 28.0f / SHOT_COOLDOWN, 4.0f);

  bb_kivo_SetCol(255.0f, 255.0f, 255.0f);
  bb_kivo_SetSize(2.0f * p[PLR_FACING], 2.0f);
  bb_kivo_DrawImg(IMG_PLAYER, px, py, frame);
  if (p[PLR_HURT] > 0.0f) {
    bb_kivo_Alpha(0.3f);
    bb_kivo_SetSize(3.0f, 3.0f);
    bb_kivo_SetRot(static_cast<float>(m / 6));
    bb_kivo_DrawImg(IMG_PLAYER, px, py, FRAME_SHIELD);
    bb_kivo_Alpha(0.15f);
    bb_kivo_SetSize(4.0f, 4.0f);
    bb_kivo_SetRot(static_cast<float>(-(m / 7)));
    bb_kivo_DrawImg(IMG_PLAYER, px, py, FRAME_SHIELD);
  }

  if (p[PLR_SHOTTIMER] > 0.0f) {
    p[PLR_SHOTTIMER] -= 1.0f;
    if (p[PLR_SHOTTIMER] < 1.0f) p[PLR_SHOTTIMER] = 0.0f;
  }
  p[PLR_COOLDOWN] = cooldown - 1.0f >= 1.0f ? cooldown - 1.0f : 0.0f;
  bb_kivo_ResetDraw();
}

void Shoot(float px, float py) {
  float* p = Plr();
  const bool shot = bb_kivo_PlayKey(CTL_SHOT) != 0.0f;
  if (!shot) bb_kivo_kdis[LATCH_SHOT] = 0;
  if (!shot || bb_kivo_kdis[LATCH_SHOT_ANIM] != 0 || bb_kivo_kdis[LATCH_SHOT] != 0 || p[PLR_LIVES] <= -1.0f ||
      bb_kivo_KIVO_EndofGame != 0 || p[PLR_COOLDOWN] != 0.0f) {
    return;
  }
  bb_kivo_kdis[LATCH_SHOT_ANIM] = SHOT_ANIM;
  bb_kivo_kdis[LATCH_SHOT] = 1;
  const float facing = p[PLR_FACING];
  for (int i = 0; i < 4; ++i) {
    const int colour = bb_kivo_Rand(6, 9);
    const float x = px + static_cast<float>(i) * (bb_random_Rnd() * 10.0f + 35.0f) * facing + bb_kivo_scrx;
    const float angle = facing * 90.0f + bb_random_Rnd() * 4.0f - 2.0f;
    const float speed = bb_random_Rnd() * 5.0f + 7.0f;
    bb_kivo_ThrowParticle(x, py + bb_kivo_scry, PART_GLOW, colour, angle, speed);
  }
  bb_kivo_PlaySFX(SFX_SHOT);
  p[PLR_COOLDOWN] = SHOT_COOLDOWN;
  p[PLR_CHAIN] = 0.0f;
  p[PLR_SHOTTIMER] = SHOT_LIFE;
  p[PLR_SHOTX] = px + facing * SHOT_REACH;
  p[PLR_SHOTY] = py;
}

// The hazard's rise of one pass: nothing until the player has climbed
// HAZARD_CLIMB rows, faster with every band of height reached, and a hurry
// while it trails far behind.
void RaiseHazard(float step) {
  float* p = Plr();
  const float levelH = p[PLR_LEVELH], cellY = p[PLR_CELLY];
  if (!(cellY < levelH - HAZARD_CLIMB)) return;
  p[PLR_HAZARD] -= kHazardBase;
  for (int band = 0; band < HAZARD_BANDS; ++band) {
    if (cellY < levelH - static_cast<float>(band * HAZARD_BAND_ROWS)) p[PLR_HAZARD] -= step;
  }
  if (cellY + HAZARD_TRAIL < p[PLR_HAZARD]) p[PLR_HAZARD] -= kHazardHurry;
}

void Hazard(int m) {
  float* p = Plr();
  const float step = bb_world_Difficulty(bb_kivo_KIVO_GameType).hazardStep;
  bb_kivo_ResetDraw();
  for (int k = 0; k <= 2 * TILE; k += TILE) {
    const float x = WrapScroll(static_cast<float>(k) - bb_kivo_scrx * kHazardParallax - static_cast<float>(m) * kHazardDrift,
                               TILE_WRAP, static_cast<float>(-bb_kivo_jscrw), 2.0f * TILE);
    const float y = std::max(static_cast<float>(bb_kivo_jscrh / 2), p[PLR_HAZARD] * WORLD_CELL_PX - bb_kivo_scry);
    RaiseHazard(step);
    bb_kivo_DrawImg(IMG_BACKDROP, x, y, FRAME_HAZARD);
  }
}

// The hazard has caught the player when it is less than 8 rows below.
void Caught() {
  float* p = Plr();
  const float row = p[PLR_CELLY] * WORLD_CELL_PX, hazard = p[PLR_HAZARD] * WORLD_CELL_PX;
  if (!(row > hazard - CAUGHT_PX)) return;
  if (row >= hazard + WORLD_CELL_PX - CAUGHT_PX) p[PLR_FROZEN] = 1.0f;
  if (bb_kivo_KIVO_EndofGame != 0) return;
  bb_kivo_PlaySFX(SFX_CAUGHT);
  // The tune counts as stopped from here (pausing no longer touches it); the
  // end sequence silences the device a second later.
  bb_kivo_KIVO_MusicPlaying = 0;
  for (int i = 0; i < BURST_HIT; ++i) {
    const float x = p[PLR_SCREENX] + bb_kivo_scrx + static_cast<float>(bb_kivo_Rand(-16, 16));
    const int colour = bb_kivo_Rand(1, 3);
    const float angle = bb_random_Rnd() * 32.0f - 16.0f;
    const float speed = bb_random_Rnd() * 6.0f + 2.0f;
    bb_kivo_ThrowParticle(x, p[PLR_SCREENY] + bb_kivo_scry, PART_BOUNCE, colour, angle, speed);
  }
  bb_kivo_KIVO_EndofGame = 1;
  bb_kivo_KIVO_EndReason = 0;
}

}  // namespace

int c_MyGame::p_Game() {
  const int m = bb_app_Millisecs();
  Background(m);
  Move(*this);
  Terrain(m);
  float px = 0.0f, py = 0.0f;
  DrawPlayer(m, px, py);
  Shoot(px, py);
  Hazard(m);
  Caught();
  bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
  return 0;
}
