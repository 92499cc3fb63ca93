// The four terrain sets "land0" .. "land3": 7 x 7 frames of 36 x 36, frame
// (terrain - 1) * 7 + sub-height. Surface frames (terrain 1..5) are opaque
// from the walkable line down; fill frames (terrain 6) are solid soil.
//
// Textures repeat every 32 frame pixels (one 64-pixel cell at the drawing
// scale of 2) counted from the cell's edge, so neighbouring cells, whose
// 36-pixel frames overlap by 2 pixels on each side, meet without seams.
#include <cmath>

#include "assetgen.h"
#include "game/world.h"
#include "sheets.h"

namespace assetgen {

float TerrainSurfaceY(int terrain, int sub, float frameX) {
  // World offset from the cell's centre, as a fraction of the cell (the
  // frame is drawn twice as large, centred on the cell).
  float fraction = (frameX * 2.0f - 36.0f) / WORLD_CELL_PX;
  float across = fraction + 0.5f;
  float slope = 0.0f;
  switch (terrain) {
    case TERRAIN_STEEP_RISE: slope = -across * WORLD_STEEP_PX; break;
    case TERRAIN_RISE: slope = -across * WORLD_SEVENTH_PX; break;
    case TERRAIN_FALL: slope = across * WORLD_SEVENTH_PX; break;
    case TERRAIN_STEEP_FALL: slope = across * WORLD_STEEP_PX; break;
    default: break;
  }
  // The floor query stands the player's centre at (row - 1) * 64 + sub * 9.14
  // + slope; the feet are half a cell lower; the frame's top is 36 world
  // pixels above the cell's centre.
  float feet = -WORLD_CELL_PX + sub * WORLD_SEVENTH_PX + slope + WORLD_CELL_PX / 2.0f;
  return (feet + 36.0f) / 2.0f;
}

namespace {

struct LandStyle {
  Col edge;       // the light line along the surface
  Col top;        // surface layer (grass, snow, leaves, moss)
  Col topDark;    // its lower part
  Col dot;        // flowers, glints or crystals in the surface layer
  Col soil;       // body
  Col soilDark;   // lower body and underside
  Col stone;      // pebbles
  Col stoneLight; // their lit side
};

const LandStyle kStyles[4] = {
    // meadow
    {Rgb(196, 240, 120), Rgb(110, 194, 72), Rgb(58, 138, 66), Rgb(255, 236, 120), Rgb(156, 100, 62),
     Rgb(110, 66, 50), Rgb(120, 82, 62), Rgb(198, 156, 112)},
    // frost
    {Rgb(255, 255, 255), Rgb(226, 240, 252), Rgb(160, 204, 238), Rgb(140, 220, 255), Rgb(112, 128, 170),
     Rgb(74, 82, 122), Rgb(150, 170, 210), Rgb(206, 220, 246)},
    // autumn
    {Rgb(255, 222, 120), Rgb(246, 150, 56), Rgb(204, 92, 48), Rgb(255, 240, 180), Rgb(198, 114, 74),
     Rgb(138, 68, 58), Rgb(226, 156, 100), Rgb(246, 200, 140)},
    // crystal
    {Rgb(255, 190, 250), Rgb(210, 112, 226), Rgb(146, 70, 188), Rgb(130, 255, 236), Rgb(82, 64, 120),
     Rgb(50, 38, 82), Rgb(110, 96, 160), Rgb(170, 150, 216)},
};

uint32_t Hash(int a, int b, int seed) {
  uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u ^
               static_cast<uint32_t>(seed) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

int Wrap32(int v) { return ((v % 32) + 32) % 32; }

// Thickness of the surface layer at cell column u (3 to 5 pixels).
int TopDepth(int u, int style) { return 3 + static_cast<int>(Hash(u / 2, 7, style) % 3); }

// Colour of the ground at depth (frame pixels below the surface) and
// cell-relative texture position (u, v), or transparent.
Col GroundColour(const LandStyle& s, int style, float depth, int u, int v) {
  if (depth < 1.0f) return pal::kOutline;
  if (depth < 2.0f) return s.edge;
  int top = TopDepth(u, style);
  if (depth < top + 1.0f) {
    if (Hash(u, v, style + 11) % 23 == 0 && depth > 2.0f) return s.dot;
    return depth < top - 0.5f ? s.top : s.topDark;
  }
  if (depth < top + 2.0f) return s.topDark;
  // Pebbles: one candidate per 8 x 8 block of the cell texture.
  int bx = u / 8, by = v / 8;
  uint32_t h = Hash(bx, by, style + 3);
  if (h % 3 != 0) {
    float cx = bx * 8 + 2 + (h >> 4) % 4, cy = by * 8 + 2 + (h >> 8) % 4;
    float r = 1.5f + (h >> 12) % 2;
    float dx = u + 0.5f - cx, dy = v + 0.5f - cy;
    float d2 = dx * dx / (r * r * 1.6f) + dy * dy / (r * r);
    if (d2 < 1.0f) return (dx + dy < -0.5f) ? s.stoneLight : s.stone;
    if (d2 < 1.6f && dy > 0.0f) return s.soilDark;
  }
  if (style == 2 && v % 11 == 5) return s.stoneLight;  // strata of the autumn clay
  if (style == 3 && Hash(u, v, 99) % 61 == 0) return s.dot;  // glints in the crystal rock
  return depth > 30.0f ? s.soilDark : s.soil;
}

Canvas LandFrame(int style, int terrain, int sub) {
  const LandStyle& s = kStyles[style];
  Canvas f(36, 36);
  bool fill = terrain == TERRAIN_FILL;
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 36; ++x) {
      int u = Wrap32(x - 2);
      float depth;
      int v;
      if (fill) {
        // The fill lies one row (32 frame pixels) below a surface of the
        // same sub-height; its top rows belong to that surface's frame when
        // the surface runs low in its cell.
        if (sub >= kFillOpenFromSub && y < kFillOpenRows) continue;
        depth = y + 32 + 0.5f - TerrainSurfaceY(TERRAIN_FLAT, sub, x + 0.5f);
        v = Wrap32(y + 30);
        if (y >= 33) {
          f.Set(x, y, y == 35 ? pal::kOutline : s.soilDark);
          continue;
        }
        depth = std::max(depth, 8.0f);
      } else {
        depth = y + 0.5f - TerrainSurfaceY(terrain, sub, x + 0.5f);
        if (depth < 0.0f) continue;
        v = Wrap32(y - 2);
      }
      f.Set(x, y, GroundColour(s, style, depth, u, v));
    }
  }
  return f;
}

}  // namespace

Canvas BuildLand(int style) {
  Canvas sheet(7 * 36, 7 * 36);
  for (int terrain = 1; terrain <= 6; ++terrain)
    for (int sub = 0; sub < 7; ++sub)
      PlaceFrame(sheet, LandFrame(style, terrain, sub), (terrain - 1) * 7 + sub, 7);
  return sheet;
}

}  // namespace assetgen
