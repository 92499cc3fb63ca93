// The two fonts: "bandwidth" (the game's text, 128 frames of 64 x 64 with
// control icons in frames 96..124) and "rilo_font.png" (the graphics
// module's default strip font).
#include <algorithm>
#include <cmath>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {
namespace {

constexpr int kColumns = 16;       // frames per row of the font picture
constexpr float kCapPx = 24.0f;    // capital height of the game font
constexpr float kBaseline = kGlyphCapCentre + kCapPx / 2;  // baseline row
constexpr float kOutlinePx = 1.8f; // dark outline round every glyph
constexpr int kInkMargin = 2;      // body kept this far inside the advance (the outline)

// Paints a glyph mask (placed at ox, oy) with shadow, outline and a light
// top-to-bottom fill, then clears anything outside columns [left, right).
void PaintGlyph(Canvas& frame, const Mask& m, int ox, int oy, int left, int right) {
  Mask big;
  big.w = frame.W();
  big.h = frame.H();
  big.v.assign(static_cast<size_t>(big.w) * big.h, 0.0f);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      int tx = ox + x, ty = oy + y;
      if (tx >= 0 && ty >= 0 && tx < big.w && ty < big.h) big.v[static_cast<size_t>(ty) * big.w + tx] = m.At(x, y);
    }
  Field f(big);
  Sdf d = [&f](float x, float y) { return f.At(x, y); };
  frame.Fill([&d](float x, float y) { return d(x, y - 2.0f) - kOutlinePx; },
             Col{pal::kOutline.r, pal::kOutline.g, pal::kOutline.b, 0.6f}, true);
  frame.Fill([&d](float x, float y) { return d(x, y) - kOutlinePx; }, pal::kOutline, true);
  float top = kBaseline - kCapPx;
  frame.Fill(d,
             [top](float, float y) {
               return Mix(Rgb(255, 255, 255), Rgb(206, 212, 232), Clamp01((y - top) / (kCapPx + 6.0f)));
             },
             true);
  for (int y = 0; y < frame.H(); ++y)
    for (int x = 0; x < frame.W(); ++x)
      if (x < left || x >= right) frame.Set(x, y, Col{0, 0, 0, 0});
}

// Glyph of character c fitted into its advance.
void DrawGlyph(Canvas& frame, const Ttf& ttf, int c, int advance) {
  int left = kGlyphInkLeft, right = kGlyphInkLeft + advance;
  int room = advance - 2 * kInkMargin;
  if (room <= 0) return;
  float sy = ttf.ScaleForCap(kCapPx);
  float sx = sy;
  int x0, y0, w, h;
  ttf.GlyphBox(c, sx, sy, &x0, &y0, &w, &h);
  for (int tries = 0; w > room && tries < 8; ++tries) {
    sx *= static_cast<float>(room) / static_cast<float>(w) * 0.98f;
    ttf.GlyphBox(c, sx, sy, &x0, &y0, &w, &h);
  }
  Mask m = ttf.Glyph(c, sx, sy, &x0, &y0);
  if (m.w == 0) return;
  int ox = left + kInkMargin + (room - m.w) / 2;
  int oy = static_cast<int>(kBaseline) + y0;
  PaintGlyph(frame, m, ox, oy, left, right);
}

// --- control icons (frames 96..124) ---

const Col kBtnColours[4] = {Rgb(84, 150, 255), Rgb(96, 214, 96), Rgb(240, 84, 84), Rgb(255, 206, 64)};

// Joypad face buttons as a diamond: lit = 0 left, 1 bottom, 2 right, 3 top, -1 none.
void DrawFaceButtons(Canvas& f, int lit) {
  const float pos[4][2] = {{-11, 0}, {0, 11}, {11, 0}, {0, -11}};
  for (int i = 0; i < 4; ++i) {
    float cx = 32 + pos[i][0], cy = 32 + pos[i][1];
    bool on = i == lit;
    float r = on ? 8.0f : 6.0f;
    Col base = on ? kBtnColours[i] : Rgb(96, 92, 118);
    FillOutlined(f, [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
                 [=](float, float y) { return Mix(Mix(base, pal::kWhite, 0.35f), base, Clamp01((y - cy + r) / (2 * r))); },
                 2.0f);
  }
}

// Shoulder buttons (U, O) or triggers (Q, E): side 0 left, 1 right, -1 none lit.
void DrawShoulders(Canvas& f, int lit, bool triggers) {
  for (int side = 0; side < 2; ++side) {
    float cx = side == 0 ? 20.0f : 44.0f;
    bool on = side == lit;
    Col base = on ? pal::kOrange : Rgb(96, 92, 118);
    float hw = 10.0f, hh = triggers ? 12.0f : 6.0f;
    float cy = triggers ? 30.0f : 32.0f;
    FillOutlined(f, [=](float x, float y) { return SdBox(x, y, cx, cy, hw, hh, triggers ? 6.0f : 5.0f); },
                 [=](float, float y) { return Mix(Mix(base, pal::kWhite, 0.3f), base, Clamp01((y - cy + hh) / (2 * hh))); },
                 2.0f);
  }
}

// Direction pad: lit 0 up, 1 down, 2 left, 3 right, -1 none.
void DrawPad(Canvas& f, int lit) {
  Sdf cross = [](float x, float y) {
    return std::min(SdBox(x, y, 32, 32, 6, 18, 2), SdBox(x, y, 32, 32, 18, 6, 2));
  };
  FillOutlined(f, cross, [](float, float) { return Rgb(96, 92, 118); }, 2.0f);
  if (lit < 0) return;
  const float arm[4][2] = {{0, -11}, {0, 11}, {-11, 0}, {11, 0}};
  float cx = 32 + arm[lit][0], cy = 32 + arm[lit][1];
  f.Fill([=](float x, float y) { return SdBox(x, y, cx, cy, 5, 5, 2); }, pal::kYellow, true);
}

// A keyboard key with a letter.
void DrawKeycap(Canvas& f, const Ttf& ttf, char letter) {
  FillOutlined(f, [](float x, float y) { return SdBox(x, y, 32, 33, 17, 17, 5); },
               [](float, float) { return Rgb(180, 176, 200); }, 2.0f);
  f.Fill([](float x, float y) { return SdBox(x, y, 32, 30, 14, 13, 4); },
         [](float, float y) { return Mix(Rgb(250, 248, 255), Rgb(214, 210, 230), Clamp01((y - 17) / 26)); }, true);
  float s = ttf.ScaleForCap(14);
  int x0, y0;
  Mask m = ttf.Glyph(letter, s, s, &x0, &y0);
  int ox = 32 - m.w / 2, oy = 37 + y0;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) f.Blend(ox + x, oy + y, pal::kOutline, m.At(x, y));
}

void DrawIcon(Canvas& f, const Ttf& ttf, int frame) {
  // Joypad forms, then the keyboard forms 16 frames later (J K L I U O Q E F W S A D).
  static const char kKeys[] = "JKLIUOQEFWSAD";
  if (frame >= 112 && frame <= 124) {
    DrawKeycap(f, ttf, kKeys[frame - 112]);
    return;
  }
  switch (frame) {
    case 96: DrawFaceButtons(f, 0); break;   // J
    case 97: DrawFaceButtons(f, 1); break;   // K
    case 98: DrawFaceButtons(f, 2); break;   // L
    case 99: DrawFaceButtons(f, 3); break;   // I
    case 100: DrawShoulders(f, 0, false); break;  // U
    case 101: DrawShoulders(f, 1, false); break;  // O
    case 102: DrawShoulders(f, 0, true); break;   // Q
    case 103: DrawShoulders(f, 1, true); break;   // E
    case 104: DrawPad(f, -1); break;              // F, and the blink of W S A D
    case 105: DrawPad(f, 0); break;
    case 106: DrawPad(f, 1); break;
    case 107: DrawPad(f, 2); break;
    case 108: DrawPad(f, 3); break;
    case 109: DrawFaceButtons(f, -1); break;      // blink of the face buttons
    case 110: DrawShoulders(f, -1, false); break; // blink of the shoulders
    default: break;
  }
}

}  // namespace

Canvas BuildBandwidthFont(const Ttf& ttf, const int* kern, int kernLen) {
  Canvas sheet(kColumns * kFontFrame, (kFontFrames / kColumns) * kFontFrame);
  for (int frame = 1; frame < kFontFrames; ++frame) {
    Canvas f(kFontFrame, kFontFrame);
    int c = frame + 32;
    if (frame >= 96) {
      // Icons advance the pen by 56: centre them in that span.
      Canvas icon(kFontFrame, kFontFrame);
      DrawIcon(icon, ttf, frame);
      f.Draw(icon, 8, kGlyphCapCentre - 32);
    }
    else if (c - 32 < kernLen && c < 127)
      DrawGlyph(f, ttf, c, kern[c - 32]);
    PlaceFrame(sheet, f, frame, kColumns);
  }
  return sheet;
}

Canvas BuildRiloFont(const Ttf& ttf) {
  const int kFrameW = 10, kFrameH = 16, kFrames = 96;  // 8 x 16 drawn, one-pixel border left and right
  Canvas sheet(kFrameW * kFrames, kFrameH);
  float sy = ttf.ScaleForCap(9.0f);
  for (int i = 1; i < kFrames - 1; ++i) {
    int c = 32 + i;
    float sx = sy;
    int x0, y0, w, h;
    ttf.GlyphBox(c, sx, sy, &x0, &y0, &w, &h);
    if (w > 8) sx *= 8.0f / w;
    Mask m = ttf.Glyph(c, sx, sy, &x0, &y0);
    int ox = i * kFrameW + 1 + (8 - m.w) / 2, oy = 12 + y0;
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        int tx = ox + x;
        if (tx <= i * kFrameW || tx >= (i + 1) * kFrameW - 1) continue;  // keep the border clear
        sheet.Blend(tx, oy + y, Rgb(255, 255, 255), m.At(x, y));
      }
  }
  return sheet;
}

}  // namespace assetgen
