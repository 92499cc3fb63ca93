// draw.cpp - draw list recording, commit and replay; style, primitives, image slots.
//
// Index
//   helpers . . . . . . . Clamp, ToInt, Deg
//   appending . . . . . . bb_kivo_AddRecord
//   frame . . . . . . . . bb_kivo_ResetDraw, bb_kivo_UpdateWorld, bb_kivo_Buffer, bb_kivo_RenderWorld
//   style and background  bb_kivo_SetCol ... bb_kivo_CLSGradient
//   primitives  . . . . . bb_kivo_Rect ... bb_kivo_DrawImg
//   image slots . . . . . bb_kivo_LoadImg
#include "toolkit/draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics.h"
#include "host/app.h"
#include "input/input.h"
#include "toolkit/controls.h"
#include "toolkit/modes.h"
#include "toolkit/particles.h"
#include "toolkit/screens.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

// Frame statistics slots of bb_kivo_KIVO_Data.
enum : int {
  STAT_UPDATES = 1,       // updates counted in the last full second
  STAT_RENDERS = 2,       // renders counted in the last full second
  STAT_SPRITES = 3,       // records replayed by the last render
  STAT_UPDATE_TIME = 6,   // clock when slot 1 was taken
  STAT_RENDER_TIME = 7,   // clock when slot 2 was taken
  STAT_UPDATE_COUNT = 8,  // updates since slot 1 was taken
  STAT_RENDER_COUNT = 9,  // renders since slot 2 was taken
};

// Settings slots this file reads or writes.
enum : int {
  SET_SFX_VOLUME = 1,
  SET_OVERSCAN = 21,
  SET_DEBUG = 22,
  SET_SCREENSHOT = 23,
};

constexpr int kVolumeMax = 10;
constexpr float kBackgroundEase = 0.0625f;   // 1/16 of the way per update
constexpr int kStatPeriodMs = 1000;
constexpr int kDrawableSlots = 100;          // image slots 0..99 can be drawn (1..99 recorded)

float Clamp(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also catches NaN
  return v > hi ? hi : v;
}

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Truncation toward zero that never overflows (NaN gives 0).
int ToInt(float v) {
  if (!(v == v)) return 0;
  // Converting a float outside the int range is undefined, so both ends saturate first. 2147483520
  // is the largest float below 2^31.
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The one style block that every setter edits and every new record copies. It also holds the
// background colours, which bb_kivo_ResetDraw leaves alone.
float* Style() { return bb_kivo_KIVO_DrawStyle; }

// Counts one event into the statistics and takes the sample once a second.
void CountStat(int countSlot, int sampleSlot, int timeSlot) {
  float* d = bb_kivo_KIVO_Data;
  d[countSlot] += 1;
  const int now = bb_app_Millisecs();
  // The absolute difference also takes a sample when the clock jumps backwards. The sample is the
  // raw count since the last one, not scaled to a second: 60 events over 1500 ms still read as 60.
  if (std::fabs(static_cast<float>(now) - d[timeSlot]) >= kStatPeriodMs) {
    d[sampleSlot] = d[countSlot];
    d[countSlot] = 0;
    d[timeSlot] = static_cast<float>(now);
  }
}

// Runs while the list is being committed, so its text is appended to that same list and drawn over
// everything recorded before it. The sprite count is the one left by the previous render.
void StatisticsOverlay() {
  const int a = ToInt(bb_kivo_KIVO_Data[STAT_UPDATES]);
  const int b = ToInt(bb_kivo_KIVO_Data[STAT_RENDERS]);
  const int c = ToInt(bb_kivo_KIVO_Data[STAT_SPRITES]);
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.5f, 0.5f);
  bbString text = bbStr("Update ") + bbIntToStr(a) + bbStr(" - Render ") + bbIntToStr(b) + bbStr(" (") +
                  bbIntToStr(c) + bbStr(" sprites)");
  bb_kivo_Text(16, static_cast<float>(bb_kivo_jscrh - 32), text, 0, 0, 0, 0);
}

// Replays one record (the colour and alpha are already set).
void ReplayRecord(const float* r) {
  switch (static_cast<int>(r[KIVO_REC_KIND])) {
    case KIVO_KIND_IMAGE: {
      const int slot = static_cast<int>(std::floor(r[KIVO_REC_SLOT]));
      if (slot < 0 || slot >= KIVO_IMG_SLOTS) return;
      c_Image* img = bb_kivo_KIVO_Img[slot];
      if (!img) return;  // slot never loaded or the load failed
      const int frame = static_cast<int>(std::floor(r[KIVO_REC_SHAPE + 2]));
      // Checked against the image itself, because bb_kivo_DrawImg wraps the frame by the count
      // recorded for the slot, which can differ from what was loaded.
      if (frame < 0 || frame >= img->p_Frames()) return;
      bb_graphics_DrawImage2(img, r[KIVO_REC_SHAPE], r[KIVO_REC_SHAPE + 1], r[KIVO_STYLE_ROT],
                             r[KIVO_STYLE_SIZEX], r[KIVO_STYLE_SIZEY], frame);
      return;
    }
    case KIVO_KIND_RECT:
      bb_graphics_DrawRect(r[KIVO_REC_SHAPE], r[KIVO_REC_SHAPE + 1], r[KIVO_REC_SHAPE + 2], r[KIVO_REC_SHAPE + 3]);
      return;
    case KIVO_KIND_TRIANGLE:
      bb_graphics_DrawPoly(r + KIVO_REC_SHAPE, 6);
      return;
    case KIVO_KIND_LINE:
      bb_graphics_DrawLine(r[KIVO_REC_SHAPE], r[KIVO_REC_SHAPE + 1], r[KIVO_REC_SHAPE + 2], r[KIVO_REC_SHAPE + 3]);
      return;
    // Draws nothing: it replaces the matrix, which then holds for the following records until
    // another skew record comes.
    case KIVO_KIND_SKEW:
      bb_graphics_SetMatrix(bb_kivo_KIVO_Scale, r[KIVO_STYLE_SKEWY], r[KIVO_STYLE_SKEWX], bb_kivo_KIVO_Scale, 0, 0);
      return;
    default:
      return;
  }
}

}  // namespace

// --- Appending -----------------------------------------------------------------

bool bb_kivo_AddRecord(int kind, const float* shape, int count) {
  // A full list drops the record. The shape functions in this file ignore the result, so shapes
  // past the limit just don't appear.
  if (bb_kivo_Sprtup > KIVO_REC_APPEND_MAX) return false;
  float* r = bb_kivo_KIVO_Draw + bb_kivo_Sprtup * KIVO_REC_FLOATS;
  // The style is copied by value, so later calls to the setters affect only records appended after
  // them.
  std::memcpy(r, bb_kivo_KIVO_DrawStyle, KIVO_REC_STYLE * sizeof(float));
  r[KIVO_REC_KIND] = static_cast<float>(kind);
  // Keeps an overlong shape from running into the next record. With a count of 0 the shape pointer
  // is not read and may be null.
  if (count > KIVO_REC_FLOATS - KIVO_REC_SLOT) count = KIVO_REC_FLOATS - KIVO_REC_SLOT;
  for (int i = 0; i < count; ++i) r[KIVO_REC_SLOT + i] = shape[i];
  ++bb_kivo_Sprtup;
  return true;
}

// --- Frame -----------------------------------------------------------------------

int bb_kivo_ResetDraw() {
  float* s = Style();
  // Skew lives in the replay matrix, so it has to be undone by a record of its own. An empty list
  // needs none, since replay starts by setting a fresh matrix.
  if (bb_kivo_Sprtup > 0 && (s[KIVO_STYLE_SKEWX] != 0 || s[KIVO_STYLE_SKEWY] != 0)) {
    // Zeroed before the append, because the record takes its skew from the style.
    s[KIVO_STYLE_SKEWX] = s[KIVO_STYLE_SKEWY] = 0;
    bb_kivo_AddRecord(KIVO_KIND_SKEW, nullptr, 0);
  }
  s[KIVO_STYLE_ALPHA] = 1;
  s[KIVO_STYLE_RED] = s[KIVO_STYLE_RED + 1] = s[KIVO_STYLE_RED + 2] = 255;
  s[KIVO_STYLE_SIZEX] = s[KIVO_STYLE_SIZEY] = 1;
  s[KIVO_STYLE_ROT] = 0;
  s[KIVO_STYLE_SKEWX] = s[KIVO_STYLE_SKEWY] = 0;
  return 0;
}

int bb_kivo_UpdateWorld() {
  CountStat(STAT_UPDATE_COUNT, STAT_UPDATES, STAT_UPDATE_TIME);

  if (bb_kivo_KIVO_GameMode != KIVO_MODE_PLAYING) {
    bb_kivo_KIVO_Paused = 0;
    bb_kivo_KIVO_MenuPos[KIVO_PAUSE_SELECT] = KIVO_PAUSE_RESUME;  // the pause menu opens on Resume
  }

  if (bb_input_KeyHit(KEY_F1)) {
    // A value of 1 becomes 0 and anything else becomes 1. The result is copied to the settings so
    // the two stay equal.
    bb_kivo_KIVO_DebugMode = 1 - (bb_kivo_KIVO_DebugMode == 1 ? 1 : 0);
    bb_kivo_KIVO_Set[SET_DEBUG] = bb_kivo_KIVO_DebugMode;
  }
  if (bb_input_KeyHit(KEY_F2)) {
    bb_kivo_KIVO_ScreenshotMode = 1 - (bb_kivo_KIVO_ScreenshotMode == 1 ? 1 : 0);
    bb_kivo_KIVO_Set[SET_SCREENSHOT] = bb_kivo_KIVO_ScreenshotMode;
  }
  if (bb_input_KeyHit(KEY_F11)) bb_kivo_FullscreenFlip();
  if (bb_input_KeyHit(KEY_F4)) bb_app_EndApp();

  float* s = Style();
  // Covers a sixteenth of the remaining gap: a gap of 160 moves by 10, then 150 by 9.375. It slows
  // as it nears the aim and does not overshoot.
  for (int c = 0; c < 3; ++c) s[KIVO_STYLE_BG + c] -= (s[KIVO_STYLE_BG + c] - s[KIVO_STYLE_BGAIM + c]) * kBackgroundEase;

  bb_kivo_Refresh();

  bb_kivo_SetMusicVolume();  // clamps setting 0 and applies it to the music channel
  // Clamped on every update, so code that steps the volume past either end is corrected here.
  bb_kivo_KIVO_Set[SET_SFX_VOLUME] = ClampInt(bb_kivo_KIVO_Set[SET_SFX_VOLUME], 0, kVolumeMax);
  return 0;
}

int bb_kivo_Buffer() {
  // Particles are appended just before the commit and so lie over the shapes recorded earlier in
  // the update.
  bb_kivo_DoParticles();
  if (bb_kivo_KIVO_DebugMode == 1) StatisticsOverlay();
  // Recording and replay use separate arrays, so a render sees a complete list even while the next
  // one is being built. A list at or below the minimum is neither copied nor cleared: renders go
  // on replaying the previous commit and new records are added behind the waiting ones.
  if (bb_kivo_Sprtup > KIVO_REC_COMMIT_MIN) {
    std::memcpy(bb_kivo_KIVO_Buffer, bb_kivo_KIVO_Draw,
                static_cast<size_t>(bb_kivo_Sprtup) * KIVO_REC_FLOATS * sizeof(float));
    bb_kivo_Bufferup = bb_kivo_Sprtup;
    bb_kivo_Sprtup = 0;
  }
  return 0;
}

void bb_kivo_UpdateScreen(int w, int h) {
  bb_kivo_RealW = bb_kivo_WRealW = w;
  bb_kivo_RealH = bb_kivo_WRealH = h;
  const int longer = w > h ? w : h;
  if (longer <= 0 || bb_kivo_KIVO_TargetSize <= 0) {
    // No window area (minimised, or no device yet): keep the last virtual size.
    bb_kivo_KIVO_Scale = 0;
    return;
  }
  // The longer side always spans bb_kivo_KIVO_TargetSize virtual units. With a target of 960, a
  // 1920 by 1080 window gives a scale of 2 and a virtual screen of 960 by 540.
  bb_kivo_KIVO_Scale = static_cast<float>(longer) / static_cast<float>(bb_kivo_KIVO_TargetSize);
  bb_kivo_jscrw = ToInt(static_cast<float>(w) / bb_kivo_KIVO_Scale);
  bb_kivo_jscrh = ToInt(static_cast<float>(h) / bb_kivo_KIVO_Scale);
}

namespace {

// Replays the committed list through the graphics module.
void DrawList(int w, int h) {
  const float* s = Style();
  // While paused the backdrop is opaque black in place of the eased background colour.
  if (bb_kivo_KIVO_Paused == 1) {
    bb_graphics_SetColor(0, 0, 0);
    bb_graphics_SetAlpha(1);
  } else {
    bb_graphics_SetColor(s[KIVO_STYLE_BG], s[KIVO_STYLE_BG + 1], s[KIVO_STYLE_BG + 2]);
    bb_graphics_SetAlpha(s[KIVO_STYLE_BGALPHA]);
  }
  // Drawn before the virtual matrix is set, so it is sized from the device and reaches 128 past
  // each edge.
  bb_graphics_DrawRect(-128, -128, static_cast<float>(w + 256), static_cast<float>(h + 256));

  const float o = static_cast<float>(bb_kivo_KIVO_Set[SET_OVERSCAN]);
  // Overscan shrinks the picture: a setting of 0 leaves the scale alone, 5 multiplies it by
  // 91/101, about 0.9.
  const float scale = (1.0f - 2.0f * o / 101.0f) * bb_kivo_KIVO_Scale;
  bb_graphics_SetMatrix(scale, 0, 0, scale, 0, 0);
  // The vertical shift follows the window's shape. With overscan 5 at 1920 by 1080 the picture
  // moves 50 units right and 28.125 down. A width of 0 would otherwise divide by zero.
  const float shiftY = w != 0 ? 10.0f * o * static_cast<float>(h) / static_cast<float>(w) : 0.0f;
  bb_graphics_Transform(1, 0, 0, 1, 10.0f * o, shiftY);
  bb_graphics_SetBlend(0);

  const int n = bb_kivo_Bufferup;
  for (int i = 0; i < n; ++i) {
    const float* r = bb_kivo_KIVO_Buffer + i * KIVO_REC_FLOATS;
    bb_graphics_SetAlpha(r[KIVO_STYLE_ALPHA]);
    bb_graphics_SetColor(r[KIVO_STYLE_RED], r[KIVO_STYLE_RED + 1], r[KIVO_STYLE_RED + 2]);
    ReplayRecord(r);
  }
}

// One render; without draw only what it changes in the toolkit's state.
void Render(bool draw) {
  // Taken before bb_kivo_UpdateScreen runs below, so it reflects the virtual size set earlier, and
  // a resize shows up here one render later.
  bb_kivo_KIVO_Orientation = bb_kivo_jscrh > bb_kivo_jscrw ? 1 : 0;
  for (int i = 0; i < kDrawableSlots; ++i)
    if (bb_kivo_KIVO_ImgD[i] <= 0) bb_kivo_KIVO_ImgD[i] = 1;
  if (bb_kivo_Bufferup > KIVO_REC_REPLAY_MAX) bb_kivo_Bufferup = KIVO_REC_REPLAY_MAX;

  CountStat(STAT_RENDER_COUNT, STAT_RENDERS, STAT_RENDER_TIME);
  const int w = bb_app_DeviceWidth();
  const int h = bb_app_DeviceHeight();
  bb_kivo_UpdateScreen(w, h);
  if (draw) DrawList(w, h);

  // Hands the next update a default style, whatever the last recorded shape left behind.
  bb_kivo_ResetDraw();
  bb_kivo_KIVO_Data[STAT_SPRITES] = static_cast<float>(bb_kivo_Bufferup);

  // Eases the scroll towards its aim once per render, not per update. With a speed of 8 a gap of
  // 80 moves by 10; a speed of 1 arrives at once. The speed is a divisor and must not be 0.
  bb_kivo_KIVO_ScrollX = (bb_kivo_scrx - bb_kivo_aimx) / bb_kivo_KIVO_ScrollSpeedX;
  bb_kivo_scrx -= bb_kivo_KIVO_ScrollX;
  bb_kivo_KIVO_ScrollY = (bb_kivo_scry - bb_kivo_aimy) / bb_kivo_KIVO_ScrollSpeedY;
  bb_kivo_scry -= bb_kivo_KIVO_ScrollY;
}

}  // namespace

int bb_kivo_RenderWorld() {
  Render(true);
  return 0;
}

// Keeps the statistics, screen size, style reset and scroll easing going when the list is not to
// be replayed.
void bb_kivo_RenderBookkeeping() { Render(false); }

// --- Style ------------------------------------------------------------------------

int bb_kivo_SetCol(float r, float g, float b, float a) {
  float* s = Style();
  s[KIVO_STYLE_RED] = Clamp(r, 0, 255);
  s[KIVO_STYLE_RED + 1] = Clamp(g, 0, 255);
  s[KIVO_STYLE_RED + 2] = Clamp(b, 0, 255);
  // The marker is compared before clamping and has to be passed exactly; any other value is
  // clamped to 0..1.
  if (a != KIVO_KEEP_ALPHA) s[KIVO_STYLE_ALPHA] = Clamp(a, 0, 1);
  return 0;
}

int bb_kivo_Alpha(float a) {
  Style()[KIVO_STYLE_ALPHA] = Clamp(a, 0, 1);
  return 0;
}

int bb_kivo_SetSize(float x, float y) {
  Style()[KIVO_STYLE_SIZEX] = x;
  // Sizes are not clamped. Zero and negative values pass through, which the spinning ring of the
  // credits relies on.
  Style()[KIVO_STYLE_SIZEY] = y == KIVO_SAME_SIZE ? x : y;
  return 0;
}

int bb_kivo_SetRot(float r) {
  Style()[KIVO_STYLE_ROT] = r;
  return 0;
}

int bb_kivo_SetSkew(float x, float y) {
  Style()[KIVO_STYLE_SKEWX] = x;
  Style()[KIVO_STYLE_SKEWY] = y;
  // The append snapshots the skew just stored. It takes effect from this point in the list, not on
  // shapes recorded earlier.
  bb_kivo_AddRecord(KIVO_KIND_SKEW, nullptr, 0);
  return 0;
}

void bb_kivo_InkColour(int n, float level, float* rgb) {
  static const float kPalette[10][3] = {
      {0.3f, 0.3f, 0.3f},  // any other: grey
      {1, 0.1f, 0.1f},     // 1 red
      {1, 0.5f, 0.1f},     // 2 orange
      {1, 1, 0.1f},        // 3 yellow
      {0.1f, 1, 0.1f},     // 4 green
      {0.1f, 1, 1},        // 5 cyan
      {0.1f, 0.1f, 1},     // 6 blue
      {0.5f, 0.1f, 1},     // 7 purple
      {1, 0.1f, 0.5f},     // 8 pink
      {1, 1, 1},           // 9 white
  };
  const float* f = kPalette[(n >= 1 && n <= 9) ? n : 0];
  // Levels above 1 lighten the colour, since full channels stop at 255 while weak ones still rise:
  // red at level 2 gives 255, 51, 51.
  for (int c = 0; c < 3; ++c) rgb[c] = Clamp(level * f[c] * 255.0f, 0, 255);
}

void bb_kivo_WheelColour(float hue, float amount, float level, float* rgb) {
  const float a = amount * 0.5f;
  const float l = level - 1.0f;
  for (int c = 0; c < 3; ++c) {
    // The channels follow cosines 120 degrees apart. Hue 0 with amount 1 and level 1 gives 255,
    // 63.75, 63.75. Red peaks at hue 0, blue at 120 and green at 240; an amount of 0 gives grey.
    const float angle = (hue + 120.0f * static_cast<float>(c)) * KIVO_DEG2RAD;
    rgb[c] = Clamp((std::cos(angle) * a + 0.5f + l) * 255.0f, 0, 255);
  }
}

int bb_kivo_Ink(int n, float level) {
  float rgb[3];
  bb_kivo_InkColour(n, level, rgb);
  bb_kivo_SetCol(rgb[0], rgb[1], rgb[2]);
  return 0;
}

int bb_kivo_InkRot(float hue, float amount, float level) {
  float rgb[3];
  bb_kivo_WheelColour(hue, amount, level, rgb);
  bb_kivo_SetCol(rgb[0], rgb[1], rgb[2]);
  return 0;
}

// --- Background ---------------------------------------------------------------------

int bb_kivo_SetCLSCol(int r, int g, int b, float a) {
  float* s = Style();
  // Sets only the aim; bb_kivo_UpdateWorld eases the visible colour towards it. The alpha below
  // takes effect without easing.
  s[KIVO_STYLE_BGAIM] = static_cast<float>(ClampInt(r, 0, 255));
  s[KIVO_STYLE_BGAIM + 1] = static_cast<float>(ClampInt(g, 0, 255));
  s[KIVO_STYLE_BGAIM + 2] = static_cast<float>(ClampInt(b, 0, 255));
  s[KIVO_STYLE_BGALPHA] = Clamp(a, 0, 1);
  return 0;
}

int bb_kivo_BGRot(float hue, float amount, float level) {
  float rgb[3];
  bb_kivo_WheelColour(hue, amount, level, rgb);
  float* s = Style();
  for (int c = 0; c < 3; ++c) s[KIVO_STYLE_BGAIM + c] = rgb[c];
  s[KIVO_STYLE_BGALPHA] = 1;
  return 0;
}

int bb_kivo_CLSGradient(int r, int g, int b) {
  bb_kivo_SetCLSCol(r, g, b, 1);
  if (bb_kivo_jscrh < -256) return 0;
  float* s = Style();
  const int cr = ClampInt(r, 0, 255), cg = ClampInt(g, 0, 255), cb = ClampInt(b, 0, 255);
  for (int y = -128; y <= bb_kivo_jscrh + 128; y += 32) {
    // Brightness runs from half at the top edge to full at the bottom: for a height of 640, y = 0
    // gives 0.5 and y = 640 gives 1. A height of 0 yields infinities or NaN, which ToInt and
    // ClampInt bring back into 0..255.
    const float f = static_cast<float>(y) / static_cast<float>(2 * bb_kivo_jscrh) + 0.5f;
    s[KIVO_STYLE_RED] = static_cast<float>(ClampInt(ToInt(static_cast<float>(cr) * f), 0, 255));
    s[KIVO_STYLE_RED + 1] = static_cast<float>(ClampInt(ToInt(static_cast<float>(cg) * f), 0, 255));
    s[KIVO_STYLE_RED + 2] = static_cast<float>(ClampInt(ToInt(static_cast<float>(cb) * f), 0, 255));
    s[KIVO_STYLE_ALPHA] = Clamp(s[KIVO_STYLE_ALPHA], 0, 1);
    // Strips are 33 tall at steps of 32, so neighbours overlap by one unit and leave no gap. The
    // style keeps the last strip's colour afterwards.
    bb_kivo_Rect(-128, static_cast<float>(y), static_cast<float>(bb_kivo_jscrw + 256), 33);
  }
  return 0;
}

// --- Primitives ---------------------------------------------------------------------

int bb_kivo_Rect(float x, float y, float w, float h, float hx, float hy) {
  // hx and hy count half sizes: 0 puts x at the left edge, 1 at the centre, 2 at the right. With x
  // = 100, w = 40 and hx = 1 the left edge is 80. The leading 0 fills the slot field, which only
  // images use.
  const float shape[5] = {0, x - w * hx / 2, y - h * hy / 2, w, h};
  bb_kivo_AddRecord(KIVO_KIND_RECT, shape, 5);
  return 0;
}

int bb_kivo_Line(float x1, float y1, float x2, float y2) {
  const float shape[5] = {0, x1, y1, x2, y2};
  bb_kivo_AddRecord(KIVO_KIND_LINE, shape, 5);
  return 0;
}

int bb_kivo_Triangle(float x1, float y1, float x2, float y2, float x3, float y3) {
  const float shape[7] = {0, x1, y1, x2, y2, x3, y3};
  bb_kivo_AddRecord(KIVO_KIND_TRIANGLE, shape, 7);
  return 0;
}

int bb_kivo_DrawImg(int slot, float x, float y, int frame) {
  if (slot < 1 || slot >= kDrawableSlots) return 0;
  // bb_kivo_LoadImg stores the frame count as given, so a count of 0 or less is replaced here
  // before it becomes a divisor.
  const int count = bb_kivo_KIVO_ImgD[slot] > 0 ? bb_kivo_KIVO_ImgD[slot] : 1;
  // With 4 frames, frame 9 becomes 1 and -1 becomes 3.
  frame %= count;
  if (frame < 0) frame += count;  // a negative frame wraps into range
  const float shape[4] = {static_cast<float>(slot), x, y, static_cast<float>(frame)};
  bb_kivo_AddRecord(KIVO_KIND_IMAGE, shape, 4);
  return 0;
}

// --- Image slots ----------------------------------------------------------------------

bbString bb_kivo_ImgPath(int slot, const bbString& name) {
  // Slots from 70 up share one folder across games; lower slots load from the folder named by the
  // game number, so with game 3 the name "ship" gives 3/ship.png.
  if (slot > 69) return bbStr("common/") + name + bbStr(".png");
  return bbIntToStr(bb_kivo_KIVO_GameNum) + bbStr("/") + name + bbStr(".png");
}

int bb_kivo_LoadImg(int slot, const bbString& name, int w, int h, int frames) {
  if (slot < 0 || slot >= KIVO_IMG_SLOTS) return 0;
  // Count and size are recorded before the load and remain if it fails, so code that uses the
  // slot's size still works while replay skips the image.
  bb_kivo_KIVO_ImgD[slot] = frames;
  bb_kivo_KIVO_ImgW[slot] = static_cast<float>(w);
  bb_kivo_KIVO_ImgH[slot] = static_cast<float>(h);
  // The slot array owns its images. Records hold slot numbers, not pointers, so a list committed
  // earlier picks up the new image on its next replay.
  delete bb_kivo_KIVO_Img[slot];  // a slot loaded again drops its previous image
  bb_kivo_KIVO_Img[slot] = bb_graphics_LoadImage2(bb_kivo_ImgPath(slot, name), w, h, frames, IMAGE_MIDHANDLE);
  return 0;
}
