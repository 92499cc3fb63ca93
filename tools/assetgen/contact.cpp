// The contact sheet: every picture on a checkerboard, its name above it,
// its frame grid drawn over it and each frame's number in the frame's corner.
// For review only; the game never reads it.
#include <algorithm>
#include <cmath>

#include "sheets.h"

namespace assetgen {
namespace {

constexpr int kSheetWidth = 2048;
constexpr int kGap = 24;
// Height of the title strip reserved above each picture.
constexpr int kLabel = 28;

std::string Title(const NamedSheet& s) {
  return s.name + "  (" + std::to_string(s.frameW) + " x " + std::to_string(s.frameH) + ", " + std::to_string(s.frames) +
         " frames)";
}

// Renders the text only to measure it, with the same settings as Label, so the space reserved
// matches what is drawn.
int LabelWidth(const Ttf& ttf, const std::string& text, float cap) {
  int baseline;
  float s = ttf.ScaleForCap(cap);
  return ttf.Word(text, s, s, 1, 0.0f, &baseline).w;
}

void Label(Canvas& c, const Ttf& ttf, const std::string& text, int x, int y, float cap, Col colour) {
  int baseline;
  float s = ttf.ScaleForCap(cap);
  Mask m = ttf.Word(text, s, s, 1, 0.0f, &baseline);
  for (int j = 0; j < m.h; ++j)
    for (int i = 0; i < m.w; ++i) {
      float a = m.At(i, j);
      // Mask row "baseline" lands on row y + cap, so y is where capitals of that height begin.
      if (a > 0) c.Blend(x + i, y + j - baseline + static_cast<int>(cap), colour, a);
    }
}

// Box-filtered reduction by an integer factor.
Canvas Reduce(const Canvas& src, int factor) {
  // Division drops the remainder: at factor 4, a picture 1025 wide gives 256 columns and its last
  // column is not sampled.
  Canvas out(src.W() / factor, src.H() / factor);
  float inv = 1.0f / (factor * factor);
  for (int y = 0; y < out.H(); ++y)
    for (int x = 0; x < out.W(); ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) {
          const float* p = src.At(x * factor + i, y * factor + j);
          for (int k = 0; k < 4; ++k) acc[k] += p[k];
        }
      float a = acc[3] * inv;
      // The sums are premultiplied but Set expects straight colour, so they are divided by the
      // mean alpha. Half opaque red and half transparent gives red 1 at alpha 0.5, not a darkened
      // red.
      if (a > 0) out.Set(x, y, Col{acc[0] * inv / a, acc[1] * inv / a, acc[2] * inv / a, a});
    }
  return out;
}

// The pointer refers into the caller's sheet list, so it is good only while that list stays
// unchanged. At least one of the two zooms is 1.
struct Placed {
  const NamedSheet* sheet;
  int x, y;       // top-left of the picture on the contact sheet
  int zoomUp;     // nearest-neighbour enlargement
  int zoomDown;   // box-filter reduction
  int w, h;       // displayed size
};

}  // namespace

// Places everything first and paints second, because the canvas height is known only once the last
// row is laid out.
Canvas BuildContactSheet(const Ttf& ttf, const std::vector<NamedSheet>& sheets) {
  std::vector<Placed> placed;
  int x = kGap, y = kGap, rowH = 0;
  for (const NamedSheet& s : sheets) {
    int w = s.picture->W(), h = s.picture->H();
    // Judged by the longer side: 252 pixels are shown at 504, 800 at 400, and 1152 at 288.
    int up = std::max(w, h) <= 260 ? 2 : 1;
    int down = std::max(w, h) > 1100 ? 4 : (std::max(w, h) > 600 ? 2 : 1);
    int dw = w * up / down, dh = h * up / down;
    // A slot is as wide as the picture or its title, whichever is wider, so long titles over small
    // pictures do not run into the next one.
    if (x + std::max(dw, LabelWidth(ttf, Title(s), 13)) + kGap > kSheetWidth) {
      x = kGap;
      y += rowH + kGap + kLabel;
      rowH = 0;
    }
    // y is the top of the row including its title strip, so the picture starts kLabel lower.
    placed.push_back({&s, x, y + kLabel, up, down, dw, dh});
    x += std::max(dw, LabelWidth(ttf, Title(s), 13)) + kGap;
    rowH = std::max(rowH, dh);
  }
  Canvas c(kSheetWidth, y + rowH + kLabel + 2 * kGap);
  c.Clear(Rgb(30, 28, 40));
  for (const Placed& p : placed) {
    const NamedSheet& s = *p.sheet;
    for (int j = 0; j < p.h; ++j)  // checkerboard shows transparency
      for (int i = 0; i < p.w; ++i)
        c.Set(p.x + i, p.y + j, ((i / 12 + j / 12) % 2) ? Rgb(92, 92, 104) : Rgb(70, 70, 82));
    Canvas shown = p.zoomDown > 1 ? Reduce(*s.picture, p.zoomDown) : *s.picture;
    if (p.zoomUp > 1)
      c.DrawScaled(shown, p.x, p.y, p.zoomUp);
    else
      c.Draw(shown, p.x, p.y);
    Label(c, ttf, Title(s), p.x, p.y - kLabel + 4, 13, Rgb(240, 236, 220));
    if (s.frames > 200) continue;  // the logo's 1,024 tiles: no numbers
    float scale = static_cast<float>(p.zoomUp) / p.zoomDown;
    for (int f = 0; f < s.frames; ++f) {
      // Frame numbers run along rows. For 36-pixel frames in 7 columns at double size, frame 9 is
      // column 2, row 1, so it starts 144 right and 72 down.
      int fx = p.x + static_cast<int>((f % s.columns) * s.frameW * scale);
      int fy = p.y + static_cast<int>((f / s.columns) * s.frameH * scale);
      int fw = static_cast<int>(s.frameW * scale), fh = static_cast<int>(s.frameH * scale);
      for (int i = 0; i < fw; ++i) {
        // Light top and left edges against dark bottom and right ones keep the grid visible on
        // both dark and bright art, and the low coverage lets the picture show through.
        c.Blend(fx + i, fy, Rgb(255, 255, 255), 0.25f);
        c.Blend(fx + i, fy + fh - 1, Rgb(0, 0, 0), 0.25f);
      }
      for (int j = 0; j < fh; ++j) {
        c.Blend(fx, fy + j, Rgb(255, 255, 255), 0.25f);
        c.Blend(fx + fw - 1, fy + j, Rgb(0, 0, 0), 0.25f);
      }
      std::string num = std::to_string(f);
      // A dark plate behind the number, 7 pixels per digit plus 4, so "12" gets 18 by 13. It has
      // to be painted before the digits.
      for (int j = 0; j < 13; ++j)
        for (int i = 0; i < 7 * static_cast<int>(num.size()) + 4; ++i) c.Blend(fx + 1 + i, fy + 1 + j, Rgb(0, 0, 0), 0.6f);
      Label(c, ttf, num, fx + 2, fy + 2, 8, Rgb(255, 230, 120));
    }
  }
  return c;
}

}  // namespace assetgen
