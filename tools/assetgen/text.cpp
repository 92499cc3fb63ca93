/*
 * Turns font outlines into coverage masks and masks into signed distance fields. A Ttf has to be
 * loaded before its other methods are used, since they read the font state that Load fills. Glyph
 * sizes its bitmap with GlyphBox, and Word sets Glyph masks along a pen line and merges them into
 * one mask. Field then splits a mask at half coverage, measures the distance to each side, and
 * joins both results into one signed grid that At samples.
 */
#include "text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace assetgen {

struct Ttf::Impl {
  // stb_truetype keeps a pointer into these bytes instead of a copy, so they must stay unchanged
  // while info is in use.
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  bool ok = false;
};

Ttf::Ttf() : impl_(new Impl) {}
Ttf::~Ttf() { delete impl_; }

bool Ttf::Load(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // The bytes move into place before stbtt_InitFont runs, because info will point at them. A file
  // that can't be opened has already returned above, leaving an earlier font as it was.
  impl_->data = std::move(bytes);
  impl_->ok = !impl_->data.empty() &&
              stbtt_InitFont(&impl_->info, impl_->data.data(), stbtt_GetFontOffsetForIndex(impl_->data.data(), 0));
  return impl_->ok;
}

float Ttf::ScaleForCap(float capPx) const {
  int x0, y0, x1, y1;
  stbtt_GetCodepointBox(&impl_->info, 'H', &x0, &y0, &x1, &y1);
  // The top of 'H' is in font units: a top of 1400 with capPx 28 gives 0.02. A top of zero or less
  // divides by 1.
  return capPx / static_cast<float>(y1 > 0 ? y1 : 1);
}

void Ttf::GlyphBox(int cp, float sx, float sy, int* x0, int* y0, int* w, int* h) const {
  int ix0, iy0, ix1, iy1;
  stbtt_GetCodepointBitmapBox(&impl_->info, cp, sx, sy, &ix0, &iy0, &ix1, &iy1);
  *x0 = ix0;
  *y0 = iy0;
  *w = ix1 - ix0;
  *h = iy1 - iy0;
}

Mask Ttf::Glyph(int cp, float sx, float sy, int* x0, int* y0) const {
  int w, h;
  GlyphBox(cp, sx, sy, x0, y0, &w, &h);
  Mask m;
  // A glyph without ink, such as a space, gives an empty mask, but *x0 and *y0 are already set.
  if (w <= 0 || h <= 0) return m;
  m.w = w;
  m.h = h;
  std::vector<unsigned char> bytes(static_cast<size_t>(w) * h);
  stbtt_MakeCodepointBitmap(&impl_->info, bytes.data(), w, h, w, sx, sy, cp);
  m.v.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) m.v[i] = bytes[i] / 255.0f;
  return m;
}

Mask Ttf::Word(const std::string& text, float sx, float sy, int pad, float tracking, int* baseline) const {
  int ascent, descent, gap;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  float pen = 0.0f;
  struct Placed {
    Mask m;
    int x, y;
  };
  std::vector<Placed> glyphs;
  // Starting both at 0 keeps the pen's origin inside the span even when the first ink begins to
  // its right.
  int minX = 0, maxX = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    int cp = static_cast<unsigned char>(text[i]);
    int adv, lsb;
    stbtt_GetCodepointHMetrics(&impl_->info, cp, &adv, &lsb);
    int gx, gy;
    Mask g = Glyph(cp, sx, sy, &gx, &gy);
    int px = static_cast<int>(std::lround(pen)) + gx;
    if (g.w > 0) {
      minX = std::min(minX, px);
      maxX = std::max(maxX, px + g.w);
    }
    glyphs.push_back({std::move(g), px, gy});
    pen += adv * sx + tracking;
    if (i + 1 < text.size())
      pen += stbtt_GetCodepointKernAdvance(&impl_->info, cp, static_cast<unsigned char>(text[i + 1])) * sx;
  }
  // The height comes from the font's ascent and descent, not from the ink, so words at the same sy
  // and pad share one height and baseline. stb_truetype reports descent as negative, hence the
  // sign.
  int top = static_cast<int>(std::ceil(ascent * sy)), bottom = static_cast<int>(std::ceil(-descent * sy));
  Mask out;
  out.w = maxX - minX + 2 * pad;
  out.h = top + bottom + 2 * pad;
  out.v.assign(static_cast<size_t>(out.w) * out.h, 0.0f);
  *baseline = pad + top;
  for (const Placed& p : glyphs) {
    for (int y = 0; y < p.m.h; ++y)
      for (int x = 0; x < p.m.w; ++x) {
        int tx = p.x - minX + pad + x, ty = *baseline + p.y + y;
        if (tx < 0 || ty < 0 || tx >= out.w || ty >= out.h) continue;
        float& d = out.v[static_cast<size_t>(ty) * out.w + tx];
        // Overlapping glyphs take the larger coverage; a sum could pass 1.
        d = std::max(d, p.m.At(x, y));
      }
  }
  return out;
}

namespace {
// One-dimensional squared distance transform (Felzenszwalb and Huttenlocher).
void Edt1(const double* f, double* d, int n, std::vector<int>& v, std::vector<double>& z) {
  const double kInf = 1e30;
  v.assign(n, 0);
  z.assign(n + 1, 0.0);
  int k = 0;
  z[0] = -kInf;
  z[1] = kInf;
  // Where the parabolas rooted at q and p meet: p's is the lower one to the left, q's to the
  // right.
  auto cross = [&](int q, int p) {
    return ((f[q] + static_cast<double>(q) * q) - (f[p] + static_cast<double>(p) * p)) / (2.0 * (q - p));
  };
  for (int q = 1; q < n; ++q) {
    double s = cross(q, v[k]);
    // A parabola whose stretch starts at or after the new crossing is nowhere the lowest, so it is
    // dropped. z[0] lies below every crossing, which stops k at 0.
    while (s <= z[k]) {
      --k;
      s = cross(q, v[k]);
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = kInf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    double dq = q - v[k];
    // For f = {0, 1e12, 1e12, 0} the two outer parabolas survive and cross at 1.5, giving d = {0,
    // 1, 1, 0}.
    d[q] = dq * dq + f[v[k]];
  }
}

// Distance (pixels) from every pixel to the nearest pixel where seed is true.
std::vector<float> Edt(const std::vector<uint8_t>& seed, int w, int h) {
  // Finite on purpose: two infinite values would subtract to NaN in cross.
  const double kFar = 1e12;  // squared distance of "no seed yet"
  std::vector<double> g(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < g.size(); ++i) g[i] = seed[i] ? 0.0 : kFar;
  std::vector<int> v;
  std::vector<double> z, col(std::max(w, h)), out(std::max(w, h));
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) col[y] = g[static_cast<size_t>(y) * w + x];
    Edt1(col.data(), out.data(), h, v, z);
    for (int y = 0; y < h; ++y) g[static_cast<size_t>(y) * w + x] = out[y];
  }
  std::vector<float> dist(g.size());
  for (int y = 0; y < h; ++y) {
    // The row pass runs on the column results, which makes the squared distance two-dimensional;
    // the root is taken only here, at the end.
    Edt1(&g[static_cast<size_t>(y) * w], out.data(), w, v, z);
    for (int x = 0; x < w; ++x) dist[static_cast<size_t>(y) * w + x] = static_cast<float>(std::sqrt(out[x]));
  }
  return dist;
}
}  // namespace

Field::Field(const Mask& m) : w_(m.w), h_(m.h), d_(static_cast<size_t>(m.w) * m.h, 0.0f) {
  if (w_ == 0 || h_ == 0) return;
  std::vector<uint8_t> in(d_.size()), out(d_.size());
  for (size_t i = 0; i < d_.size(); ++i) {
    in[i] = m.v[i] >= 0.5f;
    out[i] = !in[i];
  }
  // Edt measures from centre to centre, so half a pixel comes off below to reach the edge between
  // them: a full pixel beside an empty one gets -(1 - 0.5) = -0.5.
  std::vector<float> toIn = Edt(in, w_, h_), toOut = Edt(out, w_, h_);
  for (size_t i = 0; i < d_.size(); ++i) {
    float c = m.v[i];
    if (c > 0.0f && c < 1.0f)
      d_[i] = 0.5f - c;  // an edge pixel: its coverage says where the edge runs
    else
      d_[i] = in[i] ? -(toOut[i] - 0.5f) : (toIn[i] - 0.5f);
  }
}

float Field::At(float x, float y) const {
  if (w_ == 0) return 1e6f;
  float fx = x - 0.5f, fy = y - 0.5f;
  float cx = std::min(std::max(fx, 0.0f), static_cast<float>(w_ - 1));
  float cy = std::min(std::max(fy, 0.0f), static_cast<float>(h_ - 1));
  // Outside the grid the nearest border sample is used and the way to it added: x = -2.5 gives fx
  // = -3, cx = 0 and extra = 3.
  float extra = std::hypot(fx - cx, fy - cy);
  int x0 = static_cast<int>(cx), y0 = static_cast<int>(cy);
  int x1 = std::min(x0 + 1, w_ - 1), y1 = std::min(y0 + 1, h_ - 1);
  float tx = cx - x0, ty = cy - y0;
  auto at = [this](int x, int y) { return d_[static_cast<size_t>(y) * w_ + x]; };
  float a = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
  float b = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
  return a + (b - a) * ty + extra;
}

Mask Downsample(const Mask& m, int factor) {
  Mask out;
  // Integer division drops leftover columns and rows: width 10 at factor 4 gives 2, and columns 8
  // and 9 are not read.
  out.w = m.w / factor;
  out.h = m.h / factor;
  out.v.assign(static_cast<size_t>(out.w) * out.h, 0.0f);
  float inv = 1.0f / (factor * factor);
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      float s = 0.0f;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) s += m.At(x * factor + i, y * factor + j);
      out.v[static_cast<size_t>(y) * out.w + x] = s * inv;
    }
  return out;
}

}  // namespace assetgen
