// appicon.cpp - the desktop icon: the hero of "gfx" standing on a block of
// "land0" grass before the evening sky, in a rounded square, at the sizes of
// the hicolor icon theme (see BuildAppIcons in assetgen.h).
#include <algorithm>
#include <cmath>

#include "assetgen.h"
#include "game/world.h"
#include "sheets.h"

namespace assetgen {

namespace {

constexpr int kMaster = 512;     // the picture every size is reduced from
constexpr float kCorner = 96;    // corner radius of the rounded square
constexpr float kBorder = 10;    // dark outline around it
constexpr int kHeroScale = 9;    // sprite pixels -> master pixels
constexpr int kLandScale = 7;
constexpr int kSprite = 36;      // frame size of "gfx" and "land0"

Canvas Frame(const Canvas& sheet, int i) { return sheet.Crop((i % 7) * kSprite, (i / 7) * kSprite, kSprite, kSprite); }

// The scene on an opaque square: sky, a row of grass blocks, the hero on them.
Canvas Scene() {
  Canvas scene(kMaster, kMaster);
  scene.Fill([](float, float) { return -1.0f; },
             [](float, float y) { return Mix(pal::kSkyTop, pal::kSkyLow, y / kMaster); }, false);
  const Canvas block = Frame(BuildLand(0), (TERRAIN_FLAT - 1) * 7);  // flat ground, sub-height 0
  const int blockW = kSprite * kLandScale;
  const int groundTop = kMaster - blockW + 24;
  for (int x = kMaster / 2 - blockW * 3 / 2; x < kMaster; x += blockW) scene.DrawScaled(block, x, groundTop, kLandScale);
  const float surface = groundTop + TerrainSurfaceY(TERRAIN_FLAT, 0, kSprite / 2.0f) * kLandScale;
  const int heroLeft = kMaster / 2 - kSprite * kHeroScale / 2;
  const int heroTop = static_cast<int>(surface) - kHeroFeetRow * kHeroScale;
  scene.DrawScaled(Frame(BuildGfx(), 0), heroLeft, heroTop, kHeroScale);
  return scene;
}

// Area average of the master down to size x size (premultiplied, so the
// transparent corners do not darken the edge).
Canvas Reduce(const Canvas& master, int size) {
  Canvas out(size, size);
  const float step = static_cast<float>(master.W()) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float sum[4] = {0, 0, 0, 0};
      int n = 0;
      for (int sy = static_cast<int>(y * step); sy < static_cast<int>((y + 1) * step); ++sy) {
        for (int sx = static_cast<int>(x * step); sx < static_cast<int>((x + 1) * step); ++sx, ++n) {
          const float* p = master.At(sx, sy);
          for (int k = 0; k < 4; ++k) sum[k] += p[k];
        }
      }
      const float a = n ? sum[3] / n : 0.0f;
      if (a <= 0.0f) continue;
      out.Set(x, y, Col{sum[0] / n / a, sum[1] / n / a, sum[2] / n / a, a});
    }
  }
  return out;
}

}  // namespace

Canvas BuildAppIcon() {
  const Canvas scene = Scene();
  const float half = kMaster / 2.0f;
  auto square = [half](float x, float y) { return SdBox(x, y, half, half, half - 8, half - 8, kCorner); };
  Canvas icon(kMaster, kMaster);
  icon.Fill(square, [&scene](float x, float y) {
    const float* p = scene.At(static_cast<int>(x), static_cast<int>(y));
    return Col{p[0], p[1], p[2], 1.0f};  // the scene is opaque: premultiplied = straight
  }, true);
  icon.Fill([square](float x, float y) { return std::fabs(square(x, y) + kBorder / 2) - kBorder / 2; },
            pal::kOutline, true);
  return icon;
}

std::vector<OutFile> BuildAppIcons(const std::string& name) {
  const Canvas master = BuildAppIcon();
  std::vector<OutFile> out;
  for (int size : kAppIconSizes) {
    const std::string dim = std::to_string(size) + "x" + std::to_string(size);
    out.push_back({"hicolor/" + dim + "/apps/" + name + ".png", EncodePng(size == kMaster ? master : Reduce(master, size))});
  }
  return out;
}

}  // namespace assetgen
