// A few primitives and a line of text rendered through the real renderer
// (under Xvfb), written to a PNG and checked pixel by pixel.
#include <gtest/gtest.h>

// A private copy of the decoder, to read the written file back.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/tempdir.h"
#include "toolkit/kivo.h"

namespace {

// Makes `dir` a data folder holding common/testfont.png: 128 frames of 64 x
// 64; the glyph "A" is a 16 x 16 white square in the middle of its frame, the
// rest clear. Its path, or "" when it could not be made.
std::string MakeFontFolder(const tv::TempDir& dir) {
  if (!dir.Made()) return "";
  const std::string root = dir.path();
  const std::string game = root + "/common";
  if (mkdir(game.c_str(), 0755) != 0) return "";
  const int w = 64 * 16, h = 64 * 8;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
  const int frame = 'A' - 32;
  const int fx = (frame % 16) * 64, fy = (frame / 16) * 64;
  for (int y = 24; y < 40; ++y)
    for (int x = 24; x < 40; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(fy + y) * w + fx + x) * 4];
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  if (!stbi_write_png((game + "/testfont.png").c_str(), w, h, 4, px.data(), w * 4)) return "";
  return root;
}

struct Rgb {
  int r, g, b;
};

Rgb At(const std::vector<unsigned int>& argb, int width, int x, int y) {
  const unsigned int p = argb[static_cast<size_t>(y) * width + x];
  return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

}  // namespace

TEST(RenderPng, PrimitivesAndTextMatchByPixel) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
  const tv::TempDir dir("tv_render_");
  const std::string data = MakeFontFolder(dir);
  ASSERT_FALSE(data.empty());

  tv::Harness::Options o;
  o.realGL = true;
  o.dataDir = data;
  tv::Harness h(o);
  bb_kivo_LoadFont(99, u"testfont");
  ASSERT_NE(bb_kivo_KIVO_Img[99], nullptr);

  float* style = bb_kivo_KIVO_DrawStyle;
  style[KIVO_STYLE_BG] = 0;
  style[KIVO_STYLE_BG + 1] = 0;
  style[KIVO_STYLE_BG + 2] = 64;
  style[KIVO_STYLE_BGALPHA] = 1;
  bb_kivo_Sprtup = 0;
  bb_kivo_ResetDraw();
  bb_kivo_Alpha(0);
  for (int i = 0; i < 12; ++i) bb_kivo_Rect(700, 500, 10, 10);  // invisible filler
  bb_kivo_SetCol(255, 0, 0, 1);
  bb_kivo_Rect(100, 100, 200, 100);
  bb_kivo_SetCol(0, 255, 0);
  bb_kivo_Triangle(400, 100, 600, 100, 400, 300);
  bb_kivo_SetCol(0, 0, 255, 0.5f);
  bb_kivo_Rect(150, 350, 100, 100, 1, 1);
  bb_kivo_SetCol(255, 255, 0, 1);
  bb_kivo_Line(650, 50, 650, 250);
  bb_kivo_Text(100, 500, u"A A", 0, 1, 0, 0);  // glyphs centred at x 124 and 170
  bb_kivo_Buffer();
  ASSERT_GT(bb_kivo_Bufferup, 15);

  // The picture stays in the build folder for a look.
  const std::string png = std::string(TAMVEX_BINARY_DIR) + "/render_png_test.png";
  ASSERT_TRUE(h.SavePng(png));
  const std::vector<unsigned int> px = h.ReadWindow();
  ASSERT_EQ(px.size(), 800u * 600u);

  struct Probe {
    int x, y;
    Rgb want;
    int tolerance;
    const char* what;
  } probes[] = {
      {20, 20, {0, 0, 64}, 0, "background"},
      {200, 150, {255, 0, 0}, 0, "rectangle"},
      {99, 150, {0, 0, 64}, 0, "left of the rectangle"},
      {420, 120, {0, 255, 0}, 0, "triangle"},
      {590, 290, {0, 0, 64}, 0, "outside the triangle's slant"},
      {150, 350, {0, 0, 160}, 2, "half-transparent blue over the background"},
      {124, 500, {255, 255, 0}, 0, "first glyph"},
      {140, 500, {0, 0, 64}, 0, "between the glyphs"},
      {170, 500, {255, 255, 0}, 0, "second glyph"},
      {124, 520, {0, 0, 64}, 0, "below the glyph"},
  };
  for (const Probe& p : probes) {
    const Rgb got = At(px, 800, p.x, p.y);
    EXPECT_NEAR(got.r, p.want.r, p.tolerance) << p.what;
    EXPECT_NEAR(got.g, p.want.g, p.tolerance) << p.what;
    EXPECT_NEAR(got.b, p.want.b, p.tolerance) << p.what;
  }

  // A one-pixel vertical line lands on column 649 or 650.
  const Rgb l0 = At(px, 800, 649, 150), l1 = At(px, 800, 650, 150);
  EXPECT_TRUE((l0.r == 255 && l0.g == 255 && l0.b == 0) || (l1.r == 255 && l1.g == 255 && l1.b == 0)) << "line";

  // The file holds the same picture.
  int w = 0, hgt = 0, n = 0;
  unsigned char* file = stbi_load(png.c_str(), &w, &hgt, &n, 3);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(hgt, 600);
  const unsigned char* red = file + (150 * 800 + 200) * 3;
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  stbi_image_free(file);
}
