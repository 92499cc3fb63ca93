// text.h - glyph masks from a TrueType font and distance fields from masks.
//
// What it does: Ttf wraps stb_truetype over one font file kept in memory;
// it renders single glyphs or whole words into coverage masks (0..1 per
// pixel) with separate horizontal and vertical scales. Field turns a mask
// into a signed distance field (pixels, negative inside) with an exact
// Euclidean distance transform, so text can be outlined, shadowed and shaded
// like any other shape of canvas.h. Single-threaded per object.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

namespace assetgen {

struct Mask {
  int w = 0, h = 0;
  std::vector<float> v;  // coverage 0..1, rows top first
  float At(int x, int y) const {
    return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : v[static_cast<size_t>(y) * w + x];
  }
};

class Ttf {
 public:
  Ttf();
  ~Ttf();
  Ttf(const Ttf&) = delete;
  Ttf& operator=(const Ttf&) = delete;

  bool Load(const std::string& path);  // false when the file is missing or not a font
  // Font-unit scale that makes the capital height capPx pixels.
  float ScaleForCap(float capPx) const;
  // Ink box of a glyph at the given scales: left, top (relative to the pen
  // on the baseline, y down), width and height in pixels.
  void GlyphBox(int codepoint, float sx, float sy, int* x0, int* y0, int* w, int* h) const;
  // Glyph coverage at the given scales; *x0, *y0 as in GlyphBox.
  Mask Glyph(int codepoint, float sx, float sy, int* x0, int* y0) const;
  // A line of text (ASCII), pad pixels of empty border all round; *baseline
  // receives the baseline's row in the mask. tracking adds pixels between
  // letters.
  Mask Word(const std::string& text, float sx, float sy, int pad, float tracking, int* baseline) const;

 private:
  struct Impl;
  Impl* impl_;
};

// Signed distance field of a mask (coverage 0.5 is the edge).
class Field {
 public:
  explicit Field(const Mask& m);
  // Distance at a point of the mask's pixel space (pixel centres at +0.5),
  // bilinear between pixels; outside the mask the distance keeps growing.
  float At(float x, float y) const;
  int W() const { return w_; }
  int H() const { return h_; }

 private:
  int w_, h_;
  std::vector<float> d_;
};

// Mask scaled by an integer factor down (box filter), for supersampled art.
Mask Downsample(const Mask& m, int factor);

}  // namespace assetgen
