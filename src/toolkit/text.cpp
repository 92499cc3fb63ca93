// text.cpp - bitmap-font text and the toolkit's string functions.
#include "toolkit/text.h"

#include <cmath>

#include "graphics/graphics.h"
#include "host/app.h"
#include "host/bbmath.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"

namespace {

constexpr int kFontFrameSize = 64;     // pixels per glyph frame, both ways
constexpr int kFontFrames = 128;
constexpr int kFixedFontSlot = 65;     // the toolkit's fixed-width font
constexpr int kFixedAdvance = 64;      // width-pass advance of every unit in the fixed font
constexpr int kFixedPen = 32;          // pen k of every unit in the fixed font
constexpr char16_t kIconUnit = 172;    // introduces a control icon
constexpr int kIconWidth = 30;         // width-pass advance of an icon
constexpr int kIconPen = 28;           // pen k of an icon
constexpr int kKernFirst = 32;         // first code unit of the advance table
constexpr int kKernLast = 141;         // last code unit the text reads from it
constexpr int kBlinkPeriodMs = 500;
constexpr int kBlinkOnMs = 199;
constexpr int kKeyboardIconShift = 16; // keyboard icons sit 16 frames after the pad ones

float SinDeg(float a) { return bbSinF(a * KIVO_DEG2RAD); }
float CosDeg(float a) { return bbCosF(a * KIVO_DEG2RAD); }

// Float to int with limits: NaN gives 0 and values beyond the int range give its nearest end,
// since a plain cast of those is undefined in C++. 2147483520 is the largest float below 2^31.
int Truncate(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Table advance of a code unit (0 outside the table's range).
int Kern(int c) { return (c >= kKernFirst && c <= kKernLast) ? bb_kivo_KIVO_FontKern[c - kKernFirst] : 0; }

// The width pass over s (the text with its leading space): every unit but the last.
int MeasureWidth(const bbString& s, float sx) {
  const bool fixed = bb_kivo_KIVO_Font == kFixedFontSlot;
  int w = 0;
  // The last unit is left out, which the leading space makes up for in the count: "AB" is measured
  // as " AB", adding the advances of the space and the A.
  const int last = static_cast<int>(s.size()) - 1;
  for (int i = 0; i < last; ++i) {
    const int c = s[i];
    int value;
    if (c == kIconUnit) {
      // Steps over the unit that names the icon, so the pair counts once, as kIconWidth.
      ++i;
      value = kIconWidth;
    } else {
      value = fixed ? kFixedAdvance : Kern(c);
    }
    // The running width is cut to a whole number after every unit, so fractions are lost on the
    // way: two advances of 25 at size 0.5 give 12, then 24, not 25.
    w = Truncate(static_cast<float>(w) + static_cast<float>(value) * sx);
  }
  return w;
}

}  // namespace

// Turns the unit that follows kIconUnit into a font frame. Letters with a blink frame alternate
// between two pictures; a unit not listed is returned as its own number, subject to the keyboard
// shift.
int bb_kivo_IconFrame(int unit) {
  int base = unit;
  int blink = -1;
  switch (unit) {
    case 'J': base = 96; blink = 109; break;
    case 'K': base = 97; blink = 109; break;
    case 'L': base = 98; blink = 109; break;
    case 'I': base = 99; blink = 109; break;
    case 'U': base = 100; blink = 110; break;
    case 'O': base = 101; blink = 110; break;
    case 'Q': base = 102; break;
    case 'E': base = 103; break;
    case 'F': base = 104; break;
    case 'W': base = 105; blink = 104; break;
    case 'S': base = 106; blink = 104; break;
    case 'A': base = 107; blink = 104; break;
    case 'D': base = 108; blink = 104; break;
    default: break;
  }
  // The keyboard set never blinks: 'J' gives 96 + 16 = 112 here. In mode 1 it shows 109 for the
  // first 200 ms of each 500 and 96 for the rest.
  if (bb_kivo_KeyPadMouse == 0) return base + kKeyboardIconShift;
  if (bb_kivo_KeyPadMouse == 1 && blink >= 0 && bb_app_Millisecs() % kBlinkPeriodMs <= kBlinkOnMs) return blink;
  return base;
}

// Replaces the image in the slot and also makes the slot the current font, which later
// bb_kivo_Text and bb_kivo_TextWidth calls use.
int bb_kivo_LoadFont(int slot, const bbString& name) {
  if (slot < 0 || slot >= KIVO_IMG_SLOTS) return 0;
  delete bb_kivo_KIVO_Img[slot];
  bb_kivo_KIVO_Img[slot] = bb_graphics_LoadImage2(bb_kivo_ImgPath(slot, name), kFontFrameSize, kFontFrameSize,
                                                  kFontFrames, IMAGE_MIDHANDLE);
  bb_kivo_KIVO_ImgD[slot] = kFontFrames;
  bb_kivo_KIVO_Font = slot;
  return 0;
}

int bb_kivo_TextWidth(const bbString& text) {
  // Adds the same leading space as bb_kivo_Text, so the result equals the width used there for
  // alignment at the current size.
  return MeasureWidth(bbStr(" ") + text, bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEX]);
}

int bb_kivo_Text(float x, float y, const bbString& text, float alignX, float alignY, float wavePhase,
                 float waveHeight) {
  const int font = bb_kivo_KIVO_Font;
  if (font == 0) return 0;
  bbString s;
  s.reserve(text.size() + 1);
  s.push_back(u' ');
  s += text;
  const float sx = bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEX];
  const float sy = bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEY];
  // Rotation is cut to whole degrees, so text turns in steps of one degree.
  const float r = static_cast<float>(Truncate(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_ROT]));
  const float w = static_cast<float>(MeasureWidth(s, sx));
  const bool fixed = font == kFixedFontSlot;

  // Moves the start back along the rotated baseline by alignX halves of the width, and across it
  // by alignY. Unrotated with w = 200, alignX 0 starts at x, 1 at x - 100 (centred) and 2 at x -
  // 200 (ending at x). alignY 1 keeps y, and 2 raises it by 22 * sy.
  const float x1 = x + SinDeg(-90 - r) * w * alignX / 2 + 44 * sx * SinDeg(-r) * (alignY - 1) / 2;
  const float y1 = y - CosDeg(-90 - r) * w * alignX / 2 - 44 * sy * CosDeg(-r) * (alignY - 1) / 2;
  // Pen steps and line-break steps depend only on the rotation.
  const float stepX = SinDeg(90 - r), stepY = CosDeg(90 - r);
  const float breakX = SinDeg(180 - r), breakY = CosDeg(180 - r);
  const float minX = static_cast<float>(-128 - bb_kivo_overscan);
  const float maxX = static_cast<float>(bb_kivo_jscrw + bb_kivo_overscan + 128);
  const float minY = minX;
  const float maxY = static_cast<float>(bb_kivo_jscrh + bb_kivo_overscan + 128);

  float px = x1, py = y1;
  int lines = 0;
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const int c = s[i];
    // k is the table advance less 28, and the pen step below adds the 28 back: an advance of 30
    // gives k = 2 and a step of 30 * sx. Units outside the table step by 28 * sx.
    int k = (c >= kKernFirst && c <= kKernLast) ? Kern(c) - 28 : 0;
    if (fixed) k = kFixedPen;
    int frame = c - 32;
    if (c == kIconUnit) {
      ++i;
      // An icon unit at the very end has no partner, so 0 is used instead of reading past the
      // text.
      const int d = i < n ? s[i] : 0;
      frame = bb_kivo_IconFrame(d);
      k = kIconPen;
    } else if (c == u'\\' && i + 1 < n && s[i + 1] == u'n') {
      ++lines;
      i += 2;
      const float g = static_cast<float>(lines);
      px = x1 + breakX * static_cast<float>(k + 28) * sy * g + stepX * static_cast<float>(k + 44) * sx;
      py = y1 - breakY * static_cast<float>(k + 44) * sy * g;
      continue;
    }
    ++i;
    // Frame 0, the space, is never drawn. Glyphs outside the margins are skipped too, but the pen
    // still moves, so text that starts off screen appears in the right place.
    if (frame >= 1 && frame <= 127 && px > minX && px < maxX && py > minY && py < maxY) {
      // The wave shifts only the drawn glyph, not the pen, and repeats every 720 units of x
      // because the angle is px / 2 degrees.
      const float yw = waveHeight > 0 ? py + waveHeight * SinDeg(px / 2 + wavePhase) : py;
      bb_kivo_DrawImg(font, px, yw, frame);
    }
    if (c != 0) {
      px += stepX * static_cast<float>(k + 28) * sx;
      py -= stepY * static_cast<float>(k + 21) * sx;
    }
  }
  return Truncate(px);
}

// Puts 24 copies of pad in front and keeps the last n units: "42" with n = 5 and pad "0" gives
// "00042", while "12345" with n = 3 loses its front and gives "345".
bbString bb_kivo_rstr(const bbString& s, int n, const bbString& pad) {
  bbString t;
  for (int i = 0; i < 24; ++i) t += pad;
  t += s;
  return bb_kivo_Right(t, n);
}

bbString bb_kivo_Left(const bbString& s, int n) {
  // A negative n would become a huge count in the cast to size_t.
  if (n <= 0) return bbString();
  return s.substr(0, static_cast<size_t>(n));
}

bbString bb_kivo_Right(const bbString& s, int n) {
  if (n <= 0) return bbString();
  // Keeps the subtraction below from wrapping round when n exceeds the length.
  if (static_cast<size_t>(n) >= s.size()) return s;
  return s.substr(s.size() - static_cast<size_t>(n));
}
