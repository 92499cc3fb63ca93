/*
 * Turns distance functions and colours into pixels, then into PNG bytes. Fill samples a shape at
 * pixel centres and hands its coverage to Blend, which composites into the float buffer that the
 * blits also read and write. That buffer stays premultiplied throughout: colours enter straight
 * through Blend and Set, and become straight again in Rgba8 just before encoding. Outline works
 * from the alpha already painted, so it has to follow the figure it surrounds. The shape and noise
 * helpers keep no state and depend on their arguments alone.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
// Both macros must come before the include. The first makes the header emit its function bodies
// here, so a second source file defining it would clash at link time; this one compiles the
// library's asserts away.
#define STBIW_ASSERT(x) ((void)0)
#include <stb_image_write.h>

namespace assetgen {

Col Mix(Col a, Col b, float t) {
  return Col{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
             a.a + (b.a - a.a) * t};
}

Col Scale(Col c, float k) { return Col{c.r * k, c.g * k, c.b * k, c.a}; }

// The state wraps modulo 2^32. Dropping the low 8 bits, the weakest of such a generator, leaves a
// value from 0 to 2^24 - 1.
uint32_t Rng::Next() {
  s_ = s_ * 1664525u + 1013904223u;
  return s_ >> 8;
}

// A 24-bit integer fits a float exactly, so the largest result is 16777215/16777216 and 1 is never
// reached.
float Rng::Unit() { return static_cast<float>(Next()) * (1.0f / 16777216.0f); }

float Rng::Range(float lo, float hi) { return lo + Unit() * (hi - lo); }

// Needs hi >= lo. The span includes both ends: lo 2 and hi 5 take the remainder by 4 and give 2 to
// 5.
int Rng::Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h * 4, 0.0f) {}

const float* Canvas::At(int x, int y) const {
  // Reads off the canvas get shared zeros, so neighbour tests at the edge and oversized crops need
  // no bounds checks of their own.
  static const float kNone[4] = {0, 0, 0, 0};
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return kNone;
  return &px_[(static_cast<size_t>(y) * w_ + x) * 4];
}

float Canvas::Alpha(int x, int y) const { return At(x, y)[3]; }

void Canvas::Blend(int x, int y, Col c, float coverage) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0.0f) return;
  float a = Clamp01(c.a * std::min(coverage, 1.0f));
  float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  // The old pixel is already premultiplied, so it is only weighted by what the new colour leaves
  // uncovered. White at coverage 0.25 over opaque black gives 0.25 per channel and alpha 1.
  float k = 1.0f - a;
  p[0] = c.r * a + p[0] * k;
  p[1] = c.g * a + p[1] * k;
  p[2] = c.b * a + p[2] * k;
  p[3] = a + p[3] * k;
}

void Canvas::Set(int x, int y, Col c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
  p[0] = c.r * c.a;
  p[1] = c.g * c.a;
  p[2] = c.b * c.a;
  p[3] = c.a;
}

void Canvas::Clear(Col c) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) Set(x, y, c);
}

Box Canvas::Clip(Box b) const {
  // An empty box selects the whole canvas. A box lying wholly outside comes out with its end
  // before its start, so the callers' loops do nothing.
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return Box{0, 0, w_, h_};
  return Box{std::max(0, b.x0), std::max(0, b.y0), std::min(w_, b.x1), std::min(h_, b.y1)};
}

void Canvas::Fill(const Sdf& d, const Paint& p, bool smooth, Box box) {
  Box b = Clip(box);
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      float fx = x + 0.5f, fy = y + 0.5f;
      float dist = d(fx, fy);
      // With smooth, a centre exactly on the edge gets half coverage, and full coverage starts
      // half a pixel inside.
      float cov = smooth ? Clamp01(0.5f - dist) : (dist < 0.0f ? 1.0f : 0.0f);
      if (cov > 0.0f) Blend(x, y, p(fx, fy), cov);
    }
  }
}

void Canvas::Fill(const Sdf& d, Col c, bool smooth, Box box) {
  Fill(d, [c](float, float) { return c; }, smooth, box);
}

void Canvas::Outline(Col c, bool diagonals, Box box) {
  Box b = Clip(box);
  // Marks are collected first and painted afterwards. Painting at once would make each new outline
  // pixel count as opaque for the next one, and the line would spread across the canvas.
  std::vector<uint8_t> mark(static_cast<size_t>(w_) * h_, 0);
  for (int y = b.y0; y < b.y1; ++y) {
    for (int x = b.x0; x < b.x1; ++x) {
      if (Alpha(x, y) > 0.0f) continue;
      bool near = Alpha(x - 1, y) > 0.5f || Alpha(x + 1, y) > 0.5f || Alpha(x, y - 1) > 0.5f ||
                  Alpha(x, y + 1) > 0.5f;
      if (diagonals && !near)
        near = Alpha(x - 1, y - 1) > 0.5f || Alpha(x + 1, y - 1) > 0.5f ||
               Alpha(x - 1, y + 1) > 0.5f || Alpha(x + 1, y + 1) > 0.5f;
      if (near) mark[static_cast<size_t>(y) * w_ + x] = 1;
    }
  }
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x)
      if (mark[static_cast<size_t>(y) * w_ + x]) Set(x, y, c);
}

void Canvas::Draw(const Canvas& src, int dx, int dy, float alpha) {
  for (int y = 0; y < src.h_; ++y) {
    for (int x = 0; x < src.w_; ++x) {
      const float* s = src.At(x, y);
      if (s[3] <= 0.0f) continue;
      int tx = dx + x, ty = dy + y;
      if (tx < 0 || ty < 0 || tx >= w_ || ty >= h_) continue;
      float* p = &px_[(static_cast<size_t>(ty) * w_ + tx) * 4];
      // The source is premultiplied, so the global alpha must scale its colour and its alpha
      // alike. It is not clamped, so callers keep it within 0..1.
      float a = s[3] * alpha, k = 1.0f - a;
      for (int i = 0; i < 3; ++i) p[i] = s[i] * alpha + p[i] * k;
      p[3] = a + p[3] * k;
    }
  }
}

void Canvas::DrawScaled(const Canvas& src, int dx, int dy, int factor) {
  Canvas big(src.w_ * factor, src.h_ * factor);
  for (int y = 0; y < big.h_; ++y)
    for (int x = 0; x < big.w_; ++x) {
      // Integer division repeats source pixels: at factor 3, columns 3 to 5 all read source column
      // 1.
      const float* s = src.At(x / factor, y / factor);
      float* p = &big.px_[(static_cast<size_t>(y) * big.w_ + x) * 4];
      std::copy(s, s + 4, p);
    }
  Draw(big, dx, dy);
}

Canvas Canvas::Crop(int x0, int y0, int w, int h) const {
  Canvas out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float* s = At(x0 + x, y0 + y);
      std::copy(s, s + 4, &out.px_[(static_cast<size_t>(y) * w + x) * 4]);
    }
  return out;
}

std::vector<uint8_t> Canvas::Rgba8() const {
  std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4, 0);
  for (size_t i = 0; i < static_cast<size_t>(w_) * h_; ++i) {
    const float* p = &px_[i * 4];
    int a = static_cast<int>(std::lround(Clamp01(p[3]) * 255.0f));
    // Skipping alphas that round to 0 also keeps the division below away from zero.
    if (a == 0) continue;
    float inv = 1.0f / p[3];
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = static_cast<uint8_t>(std::lround(Clamp01(p[c] * inv) * 255.0f));
    out[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  return out;
}

namespace {
// Write callback for stb_image_write: ctx is the vector given to the encoder, and each chunk is
// appended in order.
void AppendBytes(void* ctx, void* data, int size) {
  auto* v = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  v->insert(v->end(), b, b + size);
}
}  // namespace

std::vector<uint8_t> EncodePng(const Canvas& c) {
  std::vector<uint8_t> rgba = c.Rgba8();
  std::vector<uint8_t> png;
  stbi_write_png_compression_level = 8;
  stbi_write_force_png_filter = -1;
  stbi_write_png_to_func(AppendBytes, &png, c.W(), c.H(), 4, rgba.data(), c.W() * 4);
  return png;
}

float SdCircle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

// Measures in a space where the ellipse is a unit circle, then scales by the smaller radius. The
// edge is exact but distances are not: with radii 10 and 5, a point 20 along the long axis gives
// 5, not 10. Both radii must be nonzero.
float SdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  float dx = (x - cx) / rx, dy = (y - cy) / ry;
  float k = std::sqrt(dx * dx + dy * dy);
  return (k - 1.0f) * std::min(rx, ry);
}

// Shrinks the box by the radius, measures to that, and subtracts the radius again, so hw and hh
// stay the outer half sizes. With half sizes 10 and radius 2, a point 13 right of the centre gives
// 5 - 2 = 3.
float SdBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
  float qx = std::fabs(x - cx) - (hw - radius), qy = std::fabs(y - cy) - (hh - radius);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdSegment(float x, float y, float ax, float ay, float bx, float by, float r) {
  float px = x - ax, py = y - ay, ux = bx - ax, uy = by - ay;
  float len2 = ux * ux + uy * uy;
  // Clamping the projection rounds the ends; a segment of zero length becomes a circle.
  float t = len2 > 0.0f ? Clamp01((px * ux + py * uy) / len2) : 0.0f;
  return std::hypot(px - ux * t, py - uy * t) - r;
}

float SdPolygon(float x, float y, const std::vector<float>& pts) {
  size_t n = pts.size() / 2;
  float best = 1e30f;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is included.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float ax = pts[j * 2], ay = pts[j * 2 + 1], bx = pts[i * 2], by = pts[i * 2 + 1];
    best = std::min(best, SdSegment(x, y, ax, ay, bx, by, 0.0f));
    // Counts edges crossed to the right of the point. The strict comparison on both ends counts a
    // shared vertex once and skips level edges, which would divide by zero.
    if ((by > y) != (ay > y) && x < (ax - bx) * (y - by) / (ay - by) + bx) inside = !inside;
  }
  return inside ? -best : best;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

float Smoothstep(float e0, float e1, float x) {
  float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}

namespace {
float Lattice(int x, int y, int periodX, int periodY, uint32_t seed) {
  // The remainder of a negative number is negative, hence the second step: with period 8, -1
  // becomes 7 and 8 becomes 0, which makes the noise tile.
  x = ((x % periodX) + periodX) % periodX;
  y = ((y % periodY) + periodY) % periodY;
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}
}  // namespace

float Noise2(float x, float y, int period, uint32_t seed, int periodY) {
  if (periodY <= 0) periodY = period;
  // Floor, not a plain cast, keeps the fraction within 0..1 for negative coordinates; a cast would
  // take -0.25 to cell 0.
  int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - ix, fy = y - iy;
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = Lattice(ix, iy, period, periodY, seed), b = Lattice(ix + 1, iy, period, periodY, seed);
  float c = Lattice(ix, iy + 1, period, periodY, seed), d = Lattice(ix + 1, iy + 1, period, periodY, seed);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

float Fbm(float x, float y, int period, int octaves, uint32_t seed, int periodY) {
  if (periodY <= 0) periodY = period;
  float sum = 0.0f, amp = 0.5f, norm = 0.0f;
  for (int i = 0; i < octaves; ++i) {
    sum += Noise2(x, y, period, seed + i * 17, periodY) * amp;
    norm += amp;
    x *= 2.0f;
    y *= 2.0f;
    // The periods double with the coordinates, so every octave repeats over the same distance as
    // the first.
    period *= 2;
    periodY *= 2;
    amp *= 0.5f;
  }
  // Dividing by the summed weights keeps the result in 0..1; three octaves sum to 0.875. Needs at
  // least one octave.
  return sum / norm;
}

}  // namespace assetgen
