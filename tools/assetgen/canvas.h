// canvas.h - the drawing surface every generated picture is painted on.
//
// What it does: a float RGBA picture with premultiplied alpha, shapes given
// as signed distance functions (negative inside, in pixels), painted either
// smoothly (coverage from the distance, for the large pictures) or hard
// (pixel art, for the 36-pixel sprite sheets), an outline pass for pixel
// art, blits between canvases, and PNG encoding through stb_image_write.
//
// Art direction shared by every sheet (see palette below): light falls from
// the upper left, every figure carries a dark plum outline, colours come from
// one warm palette. Everything is deterministic: no clocks, no threads, and
// random numbers only from Rng seeded with constants.
//
// Limits: no clipping cost beyond the bounding boxes given; painting outside
// the canvas is ignored. Not thread-safe per canvas; separate canvases may be
// painted on separate threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Col {
  float r, g, b, a;  // straight (not premultiplied) colour, 0..1 each
};

constexpr Col Rgb(int r, int g, int b, float a = 1.0f) {
  return Col{r / 255.0f, g / 255.0f, b / 255.0f, a};
}
Col Mix(Col a, Col b, float t);  // t = 0 gives a, 1 gives b
Col Scale(Col c, float k);       // colour times k (alpha kept)

// The shared palette.
namespace pal {
constexpr Col kOutline = Rgb(34, 22, 46);     // every outline
constexpr Col kShadow = Rgb(64, 40, 78);
constexpr Col kWhite = Rgb(255, 250, 240);
constexpr Col kCream = Rgb(255, 226, 178);
constexpr Col kSkin = Rgb(246, 196, 150);
constexpr Col kOrange = Rgb(242, 124, 46);
constexpr Col kOrangeLight = Rgb(255, 178, 84);
constexpr Col kOrangeDark = Rgb(176, 70, 40);
constexpr Col kTeal = Rgb(44, 186, 178);
constexpr Col kTealLight = Rgb(124, 236, 210);
constexpr Col kTealDark = Rgb(28, 110, 120);
constexpr Col kGreen = Rgb(104, 190, 70);
constexpr Col kGreenLight = Rgb(176, 232, 96);
constexpr Col kGreenDark = Rgb(46, 118, 64);
constexpr Col kPurple = Rgb(150, 78, 190);
constexpr Col kPurpleLight = Rgb(206, 138, 236);
constexpr Col kPurpleDark = Rgb(88, 40, 128);
constexpr Col kRed = Rgb(230, 62, 70);
constexpr Col kYellow = Rgb(255, 214, 72);
constexpr Col kYellowLight = Rgb(255, 246, 168);
constexpr Col kSkyTop = Rgb(40, 36, 92);
constexpr Col kSkyMid = Rgb(62, 96, 156);
constexpr Col kSkyLow = Rgb(120, 176, 196);
constexpr Col kSteel = Rgb(120, 130, 156);
constexpr Col kSteelDark = Rgb(70, 76, 104);
}  // namespace pal

// Deterministic generator (a 32-bit LCG with the high bits taken).
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed) {}
  uint32_t Next();
  float Unit();                     // [0, 1)
  float Range(float lo, float hi);  // [lo, hi)
  int Int(int lo, int hi);          // lo..hi inclusive

 private:
  uint32_t s_;
};

// Signed distance of a point (pixel units, y down), negative inside.
using Sdf = std::function<float(float x, float y)>;
// Colour of a point (used to shade a shape).
using Paint = std::function<Col(float x, float y)>;

struct Box {
  int x0, y0, x1, y1;  // pixel bounds, x1/y1 exclusive
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h);
  int W() const { return w_; }
  int H() const { return h_; }

  // Premultiplied pixel access; At() outside the canvas reads transparent.
  const float* At(int x, int y) const;
  float Alpha(int x, int y) const;
  void Blend(int x, int y, Col c, float coverage);  // source-over
  void Set(int x, int y, Col c);                    // replace

  void Clear(Col c);
  // Paints the shape: smooth uses coverage 0.5 - d (one pixel of antialias),
  // hard fills pixels whose centre lies inside. box limits the work (empty =
  // whole canvas).
  void Fill(const Sdf& d, const Paint& p, bool smooth, Box box = {0, 0, 0, 0});
  void Fill(const Sdf& d, Col c, bool smooth, Box box = {0, 0, 0, 0});
  // Pixel-art outline: every transparent pixel touching an opaque one
  // (4-neighbours, or 8 with diagonals) becomes the outline colour.
  void Outline(Col c, bool diagonals, Box box = {0, 0, 0, 0});
  // Copies src onto this canvas at (dx, dy), source-over, with a global
  // alpha.
  void Draw(const Canvas& src, int dx, int dy, float alpha = 1.0f);
  // The same, scaled by an integer factor (nearest neighbour).
  void DrawScaled(const Canvas& src, int dx, int dy, int factor);
  // Cuts out a w x h region.
  Canvas Crop(int x, int y, int w, int h) const;

  // Straight-alpha 8-bit RGBA bytes, rounded; fully transparent pixels are
  // written as 0,0,0,0 so that equal pictures give equal bytes.
  std::vector<uint8_t> Rgba8() const;

 private:
  Box Clip(Box b) const;
  int w_ = 0, h_ = 0;
  std::vector<float> px_;  // premultiplied r, g, b, a
};

// PNG file bytes of a canvas (stb_image_write, fixed settings).
std::vector<uint8_t> EncodePng(const Canvas& c);

// Shape helpers (all distances in pixels).
float SdCircle(float x, float y, float cx, float cy, float r);
float SdEllipse(float x, float y, float cx, float cy, float rx, float ry);  // approximate
float SdBox(float x, float y, float cx, float cy, float hw, float hh, float radius);
float SdSegment(float x, float y, float ax, float ay, float bx, float by, float r);
// Polygon given as x0, y0, x1, y1, ... (any winding, even-odd inside).
float SdPolygon(float x, float y, const std::vector<float>& pts);
float Smoothstep(float e0, float e1, float x);
float Clamp01(float v);

// Tileable value noise with the given integer periods (in lattice cells;
// periodY 0 = the same as period), result 0..1. Deterministic for a seed.
float Noise2(float x, float y, int period, uint32_t seed, int periodY = 0);
float Fbm(float x, float y, int period, int octaves, uint32_t seed, int periodY = 0);

}  // namespace assetgen
