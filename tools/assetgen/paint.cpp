// Shared painting helpers of the sheets.
#include <algorithm>
#include <cmath>
#include <memory>

#include "sheets.h"

namespace assetgen {

// The cell size is taken from the frame itself, so all frames of one sheet must have equal size.
// With 7 columns of 36 x 36, frame 10 lands in column 3, row 1, at pixel (108, 36).
void PlaceFrame(Canvas& sheet, const Canvas& frame, int i, int columns) {
  sheet.Draw(frame, (i % columns) * frame.W(), (i / columns) * frame.H());
}

// Distances are negative inside the shape, so subtracting outline grows it: a point 1.5 outside
// with outline 2 gives -0.5 and is painted. The body goes second to cover the middle of the dark
// shape. The box has to leave room for the outline.
void FillOutlined(Canvas& c, const Sdf& d, const Paint& p, float outline, Box box) {
  c.Fill([&d, outline](float x, float y) { return d(x, y) - outline; }, pal::kOutline, true, box);
  c.Fill(d, p, true, box);
}

Sdf LetterSdf(const Ttf& ttf, char letter, float capPx, float cx, float cy) {
  float s = ttf.ScaleForCap(capPx);
  int x0, y0;
  Mask m = ttf.Glyph(static_cast<unsigned char>(letter), s, s, &x0, &y0);
  // pad so that the field reaches beyond the ink
  Mask padded;
  // An outline drawn from this field has about 6 pixels of room around the ink.
  const int pad = 6;
  padded.w = m.w + 2 * pad;
  padded.h = m.h + 2 * pad;
  padded.v.assign(static_cast<size_t>(padded.w) * padded.h, 0.0f);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) padded.v[static_cast<size_t>(y + pad) * padded.w + x + pad] = m.At(x, y);
  // The returned function outlives this call, so it shares ownership of the field.
  auto field = std::make_shared<Field>(padded);
  // Centres the ink box, not the baseline: a 10-wide letter pads to 22, so cx 32 gives ox 21.
  float ox = cx - padded.w * 0.5f, oy = cy - padded.h * 0.5f;
  return [field, ox, oy](float x, float y) { return field->At(x - ox, y - oy); };
}

void DrawTitleText(Canvas& c, const Ttf& ttf, const std::string& text, float cx, float cy, float capPx,
                   float outline, Col top, Col bottom, float maxWidth) {
  int baseline = 0;
  // Leaves room for outline and shadow; an outline of 3 gives 10 pixels on each side.
  int pad = static_cast<int>(outline * 2 + 4);
  Mask m;
  for (int tries = 0; tries < 4; ++tries) {  // shrink until the words fit
    float s = ttf.ScaleForCap(capPx);
    m = ttf.Word(text, s, s, pad, capPx * 0.04f, &baseline);
    // A maxWidth of zero or less means no limit. The padding is not counted as text width.
    if (maxWidth <= 0 || m.w - 2 * pad <= maxWidth) break;
    capPx *= maxWidth / (m.w - 2 * pad) * 0.99f;
  }
  Field f(m);
  // cy is the middle of the capitals: with baseline row 40 and capPx 24, mask row 28 falls on cy.
  float ox = cx - m.w * 0.5f, oy = cy - (baseline - capPx * 0.5f);
  float shadow = std::max(1.0f, outline * 0.6f);
  Sdf d = [&f, ox, oy](float x, float y) { return f.At(x - ox, y - oy); };
  Box box{static_cast<int>(ox) - 2, static_cast<int>(oy) - 2, static_cast<int>(ox) + m.w + 4,
          static_cast<int>(oy) + m.h + static_cast<int>(shadow) + 4};
  // Drop shadow, outline, then the letters lit from above with a bright rim.
  c.Fill([&d, outline, shadow](float x, float y) { return d(x - shadow * 0.5f, y - shadow) - outline; },
         Col{pal::kOutline.r, pal::kOutline.g, pal::kOutline.b, 0.55f}, true, box);
  c.Fill([&d, outline](float x, float y) { return d(x, y) - outline; }, pal::kOutline, true, box);
  float top0 = oy + baseline - capPx, h = capPx;
  c.Fill(d,
         [&d, top, bottom, top0, h](float x, float y) {
           // The gradient spans the capital height; parts below the baseline keep the bottom
           // colour.
           Col col = Mix(top, bottom, Clamp01((y - top0) / h));
           // a lighter rim along the edges that face the light (upper left)
           if (d(x - 1.2f, y - 1.2f) > -0.2f) col = Mix(col, pal::kWhite, 0.45f);
           return col;
         },
         true, box);
}

}  // namespace assetgen
