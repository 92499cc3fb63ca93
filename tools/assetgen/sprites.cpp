// "gfx": the game's sprite sheet, 7 x 7 frames of 36 x 36 pixel art.
//   0-3 hero walking, 4 hero in the air, 5 standing, 6 hurt, 7-9 shooting
//   (9 the shot's flash, 8 the recoil, 7 the smoke), 15 glow (shield and
//   pickup halo), 16 pickup, 17-18 turn markers (left, right), 21-24
//   creature A (slime), 28-31 creature B (snapping plant).
// The hero faces right and creatures face left (the game mirrors them).
// Feet rows: the hero's lowest ink row is kHeroFeetRow - 1, the creatures'
// kCreatureFeetRow - 1, the markers' kHeroFeetRow - 1, so that each stands
// on the surface line of the terrain frames.
#include <algorithm>
#include <cmath>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

// Two-tone shading lit from the upper left: light above-left of the
// diagonal through (cx, cy) offset by k, base elsewhere, dark far below-right.
Paint Lit(Col light, Col base, Col dark, float cx, float cy, float k) {
  return [=](float x, float y) {
    float t = (x - cx) + (y - cy);
    if (t < -k) return light;
    if (t > k * 1.6f) return dark;
    return base;
  };
}

void Hard(Canvas& f, const Sdf& d, const Paint& p) { f.Fill(d, p, false); }
void Hard(Canvas& f, const Sdf& d, Col c) { f.Fill(d, c, false); }

struct HeroPose {
  float bob = 0;             // body offset, pixels (negative up)
  float lean = 0;            // body offset right
  float nearFootX = 21, nearFootY = 32;  // boot bottoms (near leg drawn in front)
  float farFootX = 14, farFootY = 32;
  float armAim = 0;          // 0 gun held forward low, 1 raised and extended
  float flash = 0;           // muzzle flash radius
  bool smoke = false;
  float scarf = 0;           // scarf flutter phase
  bool hurt = false;
};

void DrawLeg(Canvas& f, float hipX, float hipY, float footX, float footY, Col pants, Col boot) {
  Hard(f, [=](float x, float y) { return SdSegment(x, y, hipX, hipY, footX, footY - 2.5f, 1.6f); }, pants);
  Hard(f, [=](float x, float y) { return SdBox(x, y, footX + 0.8f, footY - 1.0f, 2.6f, 1.6f, 0.6f); }, boot);
}

Canvas Hero(const HeroPose& p) {
  Canvas f(36, 36);
  float bx = 17.0f + p.lean, by = p.bob;
  // Scarf trailing behind (left).
  float sw = std::sin(p.scarf) * 1.5f;
  Hard(f, [=](float x, float y) {
    return SdSegment(x, y, bx - 1, 17.5f + by, bx - 8, 16.5f + by + sw, 1.6f);
  }, Lit(Rgb(255, 120, 120), pal::kRed, Rgb(160, 40, 60), bx - 4, 16.5f + by, 1.0f));
  // Far leg and arm (darker, behind).
  DrawLeg(f, bx - 1.5f, 25.5f + by, p.farFootX, p.farFootY, pal::kTealDark, Rgb(70, 50, 60));
  Hard(f, [=](float x, float y) { return SdSegment(x, y, bx - 2, 19 + by, bx - 4, 23 + by, 1.5f); },
       pal::kOrangeDark);
  // Torso: orange jacket with a belt.
  Hard(f, [=](float x, float y) { return SdBox(x, y, bx, 20.5f + by, 5.0f, 4.5f, 2.0f); },
       Lit(pal::kOrangeLight, pal::kOrange, pal::kOrangeDark, bx, 20.5f + by, 2.0f));
  Hard(f, [=](float x, float y) { return SdBox(x, y, bx, 24.0f + by, 5.0f, 0.8f, 0.0f); }, Rgb(90, 56, 48));
  // Near leg in front.
  DrawLeg(f, bx + 1.5f, 25.5f + by, p.nearFootX, p.nearFootY, pal::kTeal, Rgb(96, 66, 70));
  // Head: face, then the helmet with its goggles.
  float hx = bx + 1.0f, hy = 11.5f + by;
  Hard(f, [=](float x, float y) { return SdCircle(x, y, hx, hy, 6.6f); },
       Lit(Rgb(255, 222, 186), pal::kSkin, Rgb(214, 150, 120), hx, hy, 3.0f));
  Hard(f, [=](float x, float y) {
    return std::max(SdCircle(x, y, hx - 0.5f, hy - 0.6f, 7.0f), y - (hy - 0.5f));
  }, Lit(pal::kTealLight, pal::kTeal, pal::kTealDark, hx - 1, hy - 3, 2.5f));
  Hard(f, [=](float x, float y) { return SdBox(x, y, hx - 0.5f, hy - 0.5f, 7.4f, 1.0f, 0.5f); }, pal::kTealDark);
  // Goggles on the forehead, eye below.
  Hard(f, [=](float x, float y) { return SdCircle(x, y, hx + 3.5f, hy - 2.0f, 1.9f); }, pal::kYellow);
  f.Set(static_cast<int>(hx + 3), static_cast<int>(hy - 3), pal::kYellowLight);
  if (p.hurt) {
    for (int i = -1; i <= 1; ++i) {
      f.Set(static_cast<int>(hx + 3 + i), static_cast<int>(hy + 2 + i), pal::kOutline);
      f.Set(static_cast<int>(hx + 3 + i), static_cast<int>(hy + 2 - i), pal::kOutline);
    }
  } else {
    for (int k = 0; k < 2; ++k) {  // the eye: two dark pixels with a glint
      f.Set(static_cast<int>(hx + 2), static_cast<int>(hy + 1 + k), pal::kOutline);
      f.Set(static_cast<int>(hx + 3), static_cast<int>(hy + 1 + k), k == 0 ? pal::kWhite : pal::kOutline);
    }
    f.Set(static_cast<int>(hx), static_cast<int>(hy + 4), Rgb(236, 130, 130));  // cheek
  }
  // Near arm and the blaster.
  float shoulderX = bx + 1, shoulderY = 19 + by;
  float handX = bx + 5 + p.armAim * 2, handY = 22 + by - p.armAim * 3;
  Hard(f, [=](float x, float y) { return SdSegment(x, y, shoulderX, shoulderY, handX, handY, 1.6f); },
       pal::kOrange);
  float gx0 = handX - 1, gy = handY - 0.5f, gx1 = handX + 6;
  Hard(f, [=](float x, float y) { return SdBox(x, y, (gx0 + gx1) / 2, gy, (gx1 - gx0) / 2, 1.6f, 0.5f); },
       Lit(Rgb(200, 210, 230), pal::kSteel, pal::kSteelDark, (gx0 + gx1) / 2, gy, 1.0f));
  Hard(f, [=](float x, float y) { return SdBox(x, y, gx1 - 0.5f, gy, 1.2f, 1.2f, 0.3f); }, pal::kTealLight);
  f.Outline(pal::kOutline, false);
  // Muzzle flash and smoke go over the outline, bright.
  if (p.flash > 0) {
    float fx = gx1 + p.flash * 0.8f + 1, fy = gy;
    for (int k = 0; k < 2; ++k) {
      float r = k == 0 ? p.flash : p.flash * 0.5f;
      Col c = k == 0 ? pal::kYellow : pal::kWhite;
      Hard(f, [=](float x, float y) {
        float a = std::atan2(y - fy, x - fx);
        float star = r * (0.55f + 0.45f * std::fabs(std::cos(a * 2.0f)));
        return std::hypot(x - fx, y - fy) - star;
      }, c);
    }
  }
  if (p.smoke) {
    Hard(f, [=](float x, float y) { return SdCircle(x, y, gx1 + 3, gy - 2, 1.6f); }, Rgb(220, 216, 230));
    Hard(f, [=](float x, float y) { return SdCircle(x, y, gx1 + 5, gy - 4, 1.1f); }, Rgb(190, 186, 206));
  }
  return f;
}

Canvas Glow() {
  Canvas f(36, 36);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 36; ++x) {
      float dx = x + 0.5f - 18, dy = y + 0.5f - 18;
      float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      float rays = std::pow(std::fabs(std::cos(a * 4.0f)), 6.0f) * Clamp01(1.0f - r / 17.5f);
      float halo = Clamp01(1.0f - r / 12.0f);
      float ring = Clamp01(1.0f - std::fabs(r - 13.0f) / 1.6f) * 0.8f;
      float alpha = Clamp01(halo * halo * 0.9f + rays * 0.8f + ring);
      if (alpha <= 0.0f) continue;
      f.Set(x, y, Col{1.0f, 0.95f + 0.05f * halo, 0.7f + 0.3f * halo, alpha});
    }
  return f;
}

Canvas Pickup() {
  Canvas f(36, 36);
  // Stem, then the florets of a broccoli, lit from the upper left.
  Hard(f, [](float x, float y) {
    return SdPolygon(x, y, {14.5f, 19, 21.5f, 19, 20.5f, 29, 15.5f, 29});
  }, Lit(Rgb(226, 250, 170), Rgb(180, 226, 120), Rgb(120, 170, 80), 18, 24, 2.0f));
  const float florets[][3] = {{12, 17, 4.5f}, {24, 17, 4.5f}, {14.5f, 11.5f, 5.0f}, {21.5f, 11.5f, 5.0f},
                              {18, 15, 5.5f}, {18, 8, 4.0f}};
  for (const auto& fl : florets) {
    float cx = fl[0], cy = fl[1], r = fl[2];
    Hard(f, [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
         Lit(pal::kGreenLight, pal::kGreen, pal::kGreenDark, cx, cy, r * 0.5f));
  }
  f.Set(13, 9, pal::kWhite);
  f.Set(14, 9, pal::kWhite);
  f.Set(13, 10, pal::kWhite);
  f.Outline(pal::kOutline, false);
  return f;
}

Canvas Marker(bool right) {
  Canvas f(36, 36);
  Hard(f, [](float x, float y) { return SdBox(x, y, 18, 23.5f, 1.6f, 9.5f, 0.0f); },
       Lit(Rgb(200, 140, 90), Rgb(150, 96, 62), Rgb(104, 64, 50), 18, 23, 0.8f));
  float dir = right ? 1.0f : -1.0f;
  auto board = [dir](float x, float y) {
    float lx = 18 + (x - 18) * dir;  // drawn pointing right, mirrored for left
    return SdPolygon(lx, y, {8, 7, 25, 7, 32, 12, 25, 17, 8, 17});
  };
  Hard(f, board, Lit(pal::kYellowLight, pal::kYellow, Rgb(220, 150, 40), 18, 12, 2.0f));
  // The arrow on the board.
  Hard(f, [dir](float x, float y) {
    float lx = 18 + (x - 18) * dir;
    return std::min(SdBox(lx, y, 18, 12, 5, 1.2f, 0), SdPolygon(lx, y, {22, 8.5f, 27, 12, 22, 15.5f}));
  }, pal::kOrangeDark);
  f.Outline(pal::kOutline, false);
  return f;
}

// Creature A: a red slime with one big eye, squashing and stretching.
Canvas Slime(int phase) {
  Canvas f(36, 36);
  const float rx[4] = {5.8f, 5.2f, 4.8f, 6.4f}, ry[4] = {4.2f, 4.8f, 5.4f, 3.8f};
  float bottom = kCreatureFeetRow - 1.0f;  // body ends one row above the outline
  float cx = 18, cy = bottom - ry[phase];
  Hard(f, [=](float x, float y) {
    float d = SdEllipse(x, y, cx, cy, rx[phase], ry[phase]);
    return std::max(d, y - bottom);
  }, Lit(Rgb(255, 130, 130), pal::kRed, Rgb(160, 36, 64), cx, cy, 2.0f));
  // Eye looking left, and a grin.
  float ex = cx - 2.0f, ey = cy - 1.0f;
  Hard(f, [=](float x, float y) { return SdCircle(x, y, ex, ey, 2.2f); }, pal::kWhite);
  Hard(f, [=](float x, float y) { return SdCircle(x, y, ex - 0.8f, ey + 0.3f, 1.0f); }, pal::kOutline);
  for (int i = 0; i < 3; ++i) f.Set(static_cast<int>(cx - 4 + i), static_cast<int>(cy + 2.2f), pal::kOutline);
  f.Set(static_cast<int>(cx - 3), static_cast<int>(cy + 3.2f), pal::kWhite);
  f.Set(static_cast<int>(cx + 2), static_cast<int>(cy - ry[phase] + 2), Rgb(255, 200, 200));
  f.Outline(pal::kOutline, false);
  return f;
}

// Creature B: a snapping plant, jaws opening and closing, facing left.
Canvas Snapper(int phase) {
  Canvas f(36, 36);
  const float open[4] = {0.4f, 1.4f, 2.4f, 1.4f};
  float bottom = kCreatureFeetRow - 1.0f;
  // Two pointed leaves at the foot, and the stem.
  Hard(f, [=](float x, float y) {
    float left = SdPolygon(x, y, {18.5f, bottom, 13, bottom - 1.2f, 10.5f, bottom - 4.5f, 15, bottom - 3.2f});
    float right = SdPolygon(x, y, {18.5f, bottom, 24, bottom - 1.2f, 26.5f, bottom - 4.5f, 22, bottom - 3.2f});
    return std::min(left, right);
  }, Lit(pal::kGreenLight, pal::kGreen, pal::kGreenDark, 18, bottom - 3, 1.0f));
  Hard(f, [=](float x, float y) {
    return std::max(y - bottom, std::min(SdSegment(x, y, 18.5f, bottom, 18.5f, 23, 1.2f), SdSegment(x, y, 18.5f, 23, 16.5f, 20, 1.2f)));
  }, pal::kGreenDark);
  // Head: upper and lower jaw round a dark mouth that opens to the left.
  float hx = 15.5f, hy = 18.0f, o = open[phase];
  Hard(f, [=](float x, float y) { return SdEllipse(x, y, hx, hy - o * 0.5f, 5.2f, 3.4f); },
       Lit(pal::kPurpleLight, pal::kPurple, pal::kPurpleDark, hx, hy - 2, 1.5f));
  Hard(f, [=](float x, float y) { return SdEllipse(x, y, hx + 0.5f, hy + 2.0f + o * 0.5f, 4.4f, 2.0f); },
       Lit(pal::kPurpleLight, pal::kPurple, pal::kPurpleDark, hx, hy + 2, 1.0f));
  if (o > 1.0f) {
    Hard(f, [=](float x, float y) {
      return std::max(SdEllipse(x, y, hx - 2, hy + 0.8f, 3.6f, o * 0.5f + 0.3f), x - (hx + 2));
    }, Rgb(120, 20, 50));
    for (int i = 0; i < 2; ++i) {  // teeth
      f.Set(static_cast<int>(hx - 4 + i * 2), static_cast<int>(hy + 0.5f - o * 0.4f), pal::kWhite);
      f.Set(static_cast<int>(hx - 3 + i * 2), static_cast<int>(hy + 1.2f + o * 0.4f), pal::kWhite);
    }
  }
  // Spots and an eye.
  f.Set(static_cast<int>(hx + 2), static_cast<int>(hy - 3 - o * 0.5f), pal::kYellow);
  f.Set(static_cast<int>(hx + 4), static_cast<int>(hy - 2 - o * 0.5f), pal::kYellow);
  Hard(f, [=](float x, float y) { return SdCircle(x, y, hx - 1.5f, hy - 2.6f - o * 0.5f, 1.4f); }, pal::kWhite);
  f.Set(static_cast<int>(hx - 2.5f), static_cast<int>(hy - 2.8f - o * 0.5f), pal::kOutline);
  f.Outline(pal::kOutline, false);
  return f;
}

}  // namespace

Canvas BuildGfx() {
  Canvas sheet(7 * 36, 7 * 36);
  auto put = [&sheet](int i, const Canvas& c) { PlaceFrame(sheet, c, i, 7); };
  // Walking: near foot forward, passing, near foot back, passing.
  const float nearX[4] = {23, 19, 12.5f, 17}, farX[4] = {12.5f, 17, 23, 19};
  const float nearY[4] = {32, 30.5f, 32, 32}, farY[4] = {32, 32, 32, 30.5f};
  const float bob[4] = {0, -1, 0, -1};
  for (int i = 0; i < 4; ++i) {
    HeroPose p;
    p.nearFootX = nearX[i];
    p.farFootX = farX[i];
    p.nearFootY = nearY[i];
    p.farFootY = farY[i];
    p.bob = bob[i];
    p.scarf = i * kPi * 0.5f;
    put(i, Hero(p));
  }
  HeroPose air;
  air.nearFootX = 22, air.nearFootY = 30, air.farFootX = 13, air.farFootY = 31.5f;
  air.bob = -1, air.scarf = kPi, air.armAim = 0.5f;
  put(4, Hero(air));
  HeroPose stand;
  stand.nearFootX = 20, stand.farFootX = 15;
  put(5, Hero(stand));
  HeroPose hurt = stand;
  hurt.lean = -1, hurt.hurt = true, hurt.armAim = 0.8f;
  put(6, Hero(hurt));
  for (int i = 0; i < 3; ++i) {  // 7 smoke, 8 recoil, 9 flash
    HeroPose s = stand;
    s.nearFootX = 21, s.farFootX = 14;
    s.armAim = 1.0f;
    s.lean = i == 1 ? -1.0f : 0.0f;
    s.flash = i == 2 ? 5.5f : (i == 1 ? 3.0f : 0.0f);
    s.smoke = i == 0;
    put(7 + i, Hero(s));
  }
  put(15, Glow());
  put(16, Pickup());
  put(17, Marker(false));
  put(18, Marker(true));
  for (int i = 0; i < 4; ++i) {
    put(21 + i, Slime(i));
    put(28 + i, Snapper(i));
  }
  return sheet;
}

}  // namespace assetgen
