// The generated pictures and fonts: files, frame grids, and the geometry the
// game's code relies on (terrain under the feet, sprites on the ground,
// glyphs inside their advances, seamless tiles). Reads the data folder the
// build wrote beside the binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "assetgen.h"
#include "game/mygame.h"
#include "game/world.h"

namespace {

std::string DataFile(const std::string& rel) { return std::string(TAMVEX_BINARY_DIR) + "/data/" + rel; }

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // RGBA, straight alpha
  int Alpha(int x, int y) const { return px[(static_cast<size_t>(y) * w + x) * 4 + 3]; }
  const uint8_t* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
};

Picture Load(const std::string& rel) {
  Picture p;
  int n = 0;
  unsigned char* d = stbi_load(DataFile(rel).c_str(), &p.w, &p.h, &n, 4);
  if (!d) return p;
  p.px.assign(d, d + static_cast<size_t>(p.w) * p.h * 4);
  stbi_image_free(d);
  return p;
}

// Top-left corner of frame i in a grid cut left to right, top to bottom.
void FrameOrigin(const assetgen::SheetSpec& s, int i, int* x, int* y) {
  *x = (i % s.columns) * s.frameW;
  *y = (i / s.columns) * s.frameH;
}

const assetgen::SheetSpec& SheetOf(const std::string& path) {
  for (const auto& s : assetgen::GameSheets())
    if (s.path == path) return s;
  ADD_FAILURE() << "no sheet " << path;
  return assetgen::GameSheets().front();
}

// Lowest opaque row of a frame, plus one (0 for an empty frame).
int Bottom(const Picture& p, const assetgen::SheetSpec& s, int frame) {
  int fx, fy;
  FrameOrigin(s, frame, &fx, &fy);
  for (int y = s.frameH - 1; y >= 0; --y)
    for (int x = 0; x < s.frameW; ++x)
      if (p.Alpha(fx + x, fy + y) > 127) return y + 1;
  return 0;
}

}  // namespace

// Every image the game loads is there, as wide as its grid, with every frame
// inside the picture when cut the way the graphics module cuts it.
TEST(AssetPictures, everyImageHasItsFrameGrid) {
  for (const auto& s : assetgen::GameSheets()) {
    SCOPED_TRACE(s.path);
    Picture p = Load(s.path);
    ASSERT_GT(p.w, 0) << "missing or undecodable";
    EXPECT_EQ(p.w, s.columns * s.frameW);
    // The grid cut: a frame that would stick out on the right starts a new row.
    int cx = 0, cy = 0;
    for (int i = 0; i < s.frames; ++i) {
      if (cx + s.frameW > p.w) {
        cy += s.frameH;
        cx = 0;
      }
      ASSERT_LE(cy + s.frameH, p.h) << "frame " << i << " outside the picture";
      cx += s.frameW;
    }
  }
}

TEST(AssetPictures, defaultFontIsAStripWithClearBorders) {
  const auto& s = SheetOf("rilo_font.png");
  Picture p = Load(s.path);
  ASSERT_EQ(p.w, s.frames * s.frameW);  // 96 frames side by side
  int inked = 0;
  for (int f = 0; f < s.frames; ++f)
    for (int y = 0; y < p.h; ++y) {
      EXPECT_EQ(p.Alpha(f * s.frameW, y), 0) << "left border of frame " << f;
      EXPECT_EQ(p.Alpha(f * s.frameW + s.frameW - 1, y), 0) << "right border of frame " << f;
      for (int x = 1; x < s.frameW - 1; ++x) inked += p.Alpha(f * s.frameW + x, y) > 127;
    }
  EXPECT_GT(inked, 1000);  // the letters are drawn
}

// Each glyph of the game font stays inside its advance (so letters never
// overlap their neighbours), is big enough to read at half size, and carries
// a dark outline.
TEST(AssetPictures, fontGlyphsFitTheirAdvances) {
  bb_kivo_ResetGlobals();
  const auto& s = SheetOf("common/bandwidth.png");
  Picture p = Load(s.path);
  ASSERT_GT(p.w, 0);
  for (int c = 33; c <= 126; ++c) {
    SCOPED_TRACE(std::string("character ") + static_cast<char>(c));
    int advance = bb_kivo_KIVO_FontKern[c - 32];
    int fx, fy;
    FrameOrigin(s, c - 32, &fx, &fy);
    int top = s.frameH, bottom = -1, dark = 0, ink = 0;
    for (int y = 0; y < s.frameH; ++y)
      for (int x = 0; x < s.frameW; ++x) {
        if (p.Alpha(fx + x, fy + y) == 0) continue;
        EXPECT_GE(x, assetgen::kGlyphInkLeft);
        EXPECT_LT(x, assetgen::kGlyphInkLeft + advance);
        const uint8_t* px = p.At(fx + x, fy + y);
        ++ink;
        dark += px[3] > 200 && px[0] + px[1] + px[2] < 200;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    ASSERT_GT(ink, 0);
    EXPECT_GT(dark, ink / 6) << "no dark outline";
    EXPECT_GE(top, 1);
    EXPECT_LE(bottom, s.frameH - 2);
  }
  // Capitals are about 24 pixels tall: 12 on screen at size 0.5.
  int fx, fy, top = 64, bottom = 0;
  FrameOrigin(s, 'H' - 32, &fx, &fy);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (p.Alpha(fx + x, fy + y) > 127) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_GE(bottom - top, 24);
  // Capitals are centred on the row the name-entry boxes expect.
  EXPECT_NEAR((top + bottom) / 2.0, assetgen::kGlyphCapCentre, 2.0);
}

// The walkable line of every terrain frame lies where the floor query stands
// the player's feet: the player's point is half a row above the surface, the
// frame is drawn twice as large centred on the cell.
TEST(AssetPictures, terrainSurfaceMatchesTheFloorQuery) {
  bb_kivo_ResetGlobals();
  bb_kivo_plr[PLR_LEVELW] = WORLD_COLS;
  bb_kivo_plr[PLR_LEVELH] = WORLD_ROWS;
  c_MyGame game;
  const int column = 10, row = 100;
  for (int style = 0; style < 4; ++style) {
    const auto& s = SheetOf(std::string("517/land") + std::to_string(style) + ".png");
    Picture p = Load(s.path);
    ASSERT_GT(p.w, 0);
    for (int terrain = TERRAIN_STEEP_RISE; terrain <= TERRAIN_STEEP_FALL; ++terrain)
      for (int sub = 0; sub < 7; ++sub) {
        float* cell = bb_world_Cell(column, row);
        cell[CELL_TERRAIN] = static_cast<float>(terrain);
        cell[CELL_SUB] = static_cast<float>(sub);
        int frame = (terrain - 1) * 7 + sub, fx, fy;
        FrameOrigin(s, frame, &fx, &fy);
        for (int x = 0; x < 36; ++x) {
          SCOPED_TRACE(s.path + " terrain " + std::to_string(terrain) + " sub " + std::to_string(sub) +
                       " column " + std::to_string(x));
          float fraction = ((x + 0.5f) * 2.0f - 36.0f) / WORLD_CELL_PX;
          int floorY = game.p_FloorAt(column, row, fraction);
          float feet = floorY + WORLD_CELL_PX / 2.0f;
          float expected = (feet - (row * WORLD_CELL_PX - 36.0f)) / 2.0f;  // frame pixels
          if (expected >= 35.0f) continue;  // the surface leaves the frame at the bottom
          int top = -1;
          for (int y = 0; y < 36 && top < 0; ++y)
            if (p.Alpha(fx + x, fy + y) > 127) top = y;
          ASSERT_GE(top, 0) << "no ground in this column";
          EXPECT_NEAR(top, std::max(expected, 0.0f), 1.0);
          for (int y = top; y < 36; ++y) ASSERT_GT(p.Alpha(fx + x, fy + y), 127) << "hole below the surface";
        }
        cell[CELL_TERRAIN] = 0;
      }
    // Fill frames are solid; a low surface above owns the fill's top rows.
    for (int sub = 0; sub < 7; ++sub) {
      int fx, fy;
      FrameOrigin(s, 5 * 7 + sub, &fx, &fy);
      int firstSolid = sub >= assetgen::kFillOpenFromSub ? assetgen::kFillOpenRows : 0;
      for (int y = firstSolid; y < 36; ++y)
        for (int x = 0; x < 36; ++x) ASSERT_EQ(p.Alpha(fx + x, fy + y), 255) << "fill " << sub << " at " << x << "," << y;
    }
  }
  bb_kivo_ResetGlobals();
}

// The hero, the creatures and the markers stand on the surface line: the
// hero and markers are drawn at twice their size centred half a row above
// it, the creatures at four times their size 16 pixels higher still.
TEST(AssetPictures, spritesStandOnTheGround) {
  const auto& s = SheetOf("517/gfx.png");
  Picture p = Load(s.path);
  ASSERT_GT(p.w, 0);
  for (int f : {0, 1, 2, 3, 7, 8, 9, 17, 18}) EXPECT_EQ(Bottom(p, s, f), assetgen::kHeroFeetRow) << "frame " << f;
  for (int f : {21, 22, 23, 24, 28, 29, 30, 31}) EXPECT_EQ(Bottom(p, s, f), assetgen::kCreatureFeetRow) << "frame " << f;
  // In the air the feet leave the ground line; glow and pickup are drawn.
  EXPECT_GT(Bottom(p, s, 4), 0);
  EXPECT_GT(Bottom(p, s, 15), 0);
  EXPECT_GT(Bottom(p, s, 16), 0);
  // The hero's head stays clear of the shot bar drawn 32 pixels above its centre.
  int fx, fy, top = 36;
  FrameOrigin(s, 0, &fx, &fy);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 36; ++x)
      if (p.Alpha(fx + x, fy + y) > 127) top = std::min(top, y);
  EXPECT_GE(top, 3);
}

// Marker 17 points left (the path turns left), 18 right: the board's tip is
// on that side.
TEST(AssetPictures, turnMarkersPointTheWay) {
  const auto& s = SheetOf("517/gfx.png");
  Picture p = Load(s.path);
  auto extent = [&](int frame, int* left, int* right) {
    int fx, fy;
    FrameOrigin(s, frame, &fx, &fy);
    *left = 36, *right = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 36; ++x)
        if (p.Alpha(fx + x, fy + y) > 127) *left = std::min(*left, x), *right = std::max(*right, x);
  };
  int l17, r17, l18, r18;
  extent(17, &l17, &r17);
  extent(18, &l18, &r18);
  EXPECT_GT(18 - l17, r17 - 17);  // reaches further left than right
  EXPECT_GT(r18 - 17, 18 - l18);
}

// The sky tiles seamlessly (it repeats as the in-game backdrop) and is
// opaque; the hazard band repeats left to right; the title's layers are
// partly clear so that they stack.
TEST(AssetPictures, menuLayersTileAndStack) {
  const auto& s = SheetOf("517/menu.png");
  Picture p = Load(s.path);
  ASSERT_GT(p.w, 0);
  auto edgeJump = [&](int frame, bool horizontal) {
    int fx, fy;
    FrameOrigin(s, frame, &fx, &fy);
    double sum = 0;
    for (int i = 0; i < 1024; ++i) {
      const uint8_t* a = horizontal ? p.At(fx, fy + i) : p.At(fx + i, fy);
      const uint8_t* b = horizontal ? p.At(fx + 1023, fy + i) : p.At(fx + i, fy + 1023);
      for (int k = 0; k < 4; ++k) sum += std::abs(a[k] - b[k]);
    }
    return sum / 1024;
  };
  EXPECT_LT(edgeJump(0, true), 12.0);
  EXPECT_LT(edgeJump(0, false), 12.0);
  EXPECT_LT(edgeJump(3, true), 12.0);
  auto coverage = [&](int frame) {
    int fx, fy;
    FrameOrigin(s, frame, &fx, &fy);
    size_t opaque = 0;
    for (int y = 0; y < 1024; y += 4)
      for (int x = 0; x < 1024; x += 4) opaque += p.Alpha(fx + x, fy + y) > 127;
    return opaque / (256.0 * 256.0);
  };
  EXPECT_GT(coverage(0), 0.999);
  EXPECT_GT(coverage(1), 0.1);
  EXPECT_LT(coverage(1), 0.6);
  EXPECT_GT(coverage(2), 0.1);
  EXPECT_LT(coverage(2), 0.6);
  // The hazard's crest is near the frame's top: that is where it catches the player.
  int fx, fy;
  FrameOrigin(s, 3, &fx, &fy);
  for (int x = 0; x < 1024; x += 64) {
    int solid = -1;
    for (int y = 0; y < 1024 && solid < 0; ++y)
      if (p.Alpha(fx + x, fy + y) == 255) solid = y;
    EXPECT_GE(solid, 0);
    EXPECT_LT(solid, 160) << "column " << x;
  }
}

// Two runs give the same bytes: the files the build wrote equal a fresh
// build in this process. The whole folder stays within 20 MB.
TEST(AssetPictures, generationIsRepeatableAndSmall) {
  bb_kivo_ResetGlobals();
  std::string error;
  std::vector<assetgen::OutFile> files = assetgen::BuildAll(bb_kivo_KIVO_FontKern, KIVO_FONTKERN_LEN, &error);
  ASSERT_FALSE(files.empty()) << error;
  size_t total = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    FILE* fp = std::fopen(DataFile(f.path).c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::vector<uint8_t> disk;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) disk.insert(disk.end(), buf, buf + n);
    std::fclose(fp);
    EXPECT_TRUE(disk == f.bytes);
    total += disk.size();
  }
  EXPECT_LE(total, 20u * 1024 * 1024);
}
