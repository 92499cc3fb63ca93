// draw.h - the toolkit's draw list, drawing style, primitives and image slots.
//
// Nothing draws during an update. Every drawing call appends a draw record
// (KIVO_REC_FLOATS floats: the style's alpha, colour, size, rotation and
// skew, then the kind and the shape) to bb_kivo_KIVO_Draw. bb_kivo_Buffer
// commits the list to bb_kivo_KIVO_Buffer at the end of the update, and
// bb_kivo_RenderWorld, the whole render, replays that buffer through the
// graphics module. A render can run any number of times between two updates
// and always shows the last committed frame.
//
// Limits: a recorder appends only while bb_kivo_Sprtup <= KIVO_REC_APPEND_MAX
// (so at most 5,001 records a frame); further records of that update are
// dropped silently. The replay draws at most the first KIVO_REC_REPLAY_MAX.
// A commit of KIVO_REC_COMMIT_MIN records or fewer keeps the previous frame.
//
// Units: positions and sizes in virtual units (bb_kivo_jscrw x bb_kivo_jscrh),
// colours 0..255 per channel, alpha 0..1, angles in degrees.
// Threads: main thread only. No call reports an error: an empty image slot, a
// missing font or a full list make the call do nothing.
//
// Index
//   record layout . . . . KIVO_REC_*, KIVO_KIND_*, KIVO_STYLE_*
//   frame . . . . . . . . bb_kivo_ResetDraw, bb_kivo_UpdateWorld, bb_kivo_Buffer, bb_kivo_RenderWorld,
//                         bb_kivo_RenderBookkeeping
//   virtual screen  . . . bb_kivo_UpdateScreen
//   appending . . . . . . bb_kivo_AddRecord
//   style . . . . . . . . bb_kivo_SetCol ... bb_kivo_InkRot
//   background  . . . . . bb_kivo_SetCLSCol, bb_kivo_BGRot, bb_kivo_CLSGradient
//   primitives  . . . . . bb_kivo_Rect, bb_kivo_Line, bb_kivo_Triangle, bb_kivo_DrawImg
//   image slots . . . . . bb_kivo_LoadImg
#pragma once

#include "host/bbstd.h"
#include "toolkit/kivo_globals.h"

// Record layout (offsets within one record of KIVO_REC_FLOATS floats).
enum : int {
  KIVO_REC_FLOATS = 20,        // floats per record
  KIVO_REC_APPEND_MAX = 5000,  // append while bb_kivo_Sprtup <= this
  KIVO_REC_REPLAY_MAX = 4999,  // records a render replays at most
  KIVO_REC_COMMIT_MIN = 15,    // a commit needs more records than this
  KIVO_REC_STYLE = 9,          // slots 0..8 copy the style block
  KIVO_REC_KIND = 9,           // slot of the kind
  KIVO_REC_SLOT = 10,          // image slot (kind 1)
  KIVO_REC_SHAPE = 11,         // first shape parameter (11..16)
};

// Record kinds.
enum : int {
  KIVO_KIND_IMAGE = 1,     // 10 slot, 11 x, 12 y, 13 frame
  KIVO_KIND_RECT = 2,      // 11 x, 12 y, 13 width, 14 height
  KIVO_KIND_TRIANGLE = 4,  // 11..16 x1, y1, x2, y2, x3, y3
  KIVO_KIND_LINE = 5,      // 11 x1, 12 y1, 13 x2, 14 y2
  KIVO_KIND_SKEW = 101,    // skew from slots 7 and 8
};

// Style block slots (bb_kivo_KIVO_DrawStyle).
enum : int {
  KIVO_STYLE_ALPHA = 0,     // 0..1
  KIVO_STYLE_RED = 1,       // 1, 2, 3: red, green, blue 0..255
  KIVO_STYLE_SIZEX = 4,     // image and text scale x
  KIVO_STYLE_SIZEY = 5,     // image and text scale y
  KIVO_STYLE_ROT = 6,       // degrees
  KIVO_STYLE_SKEWX = 7,
  KIVO_STYLE_SKEWY = 8,
  KIVO_STYLE_BG = 11,       // 11, 12, 13: background colour shown
  KIVO_STYLE_BGALPHA = 14,  // background alpha
  KIVO_STYLE_BGAIM = 15,    // 15, 16, 17: background colour aimed at
};

// Sentinels.
constexpr float KIVO_KEEP_ALPHA = -100.0f;  // bb_kivo_SetCol: leave the alpha as it is
constexpr float KIVO_SAME_SIZE = -37171.0f; // bb_kivo_SetSize: y = x
constexpr float KIVO_DEG2RAD = 0.0174532924f;

// --- Frame -----------------------------------------------------------------

// Restores style slots 0..8 (alpha 1, white, size 1, no rotation, no skew).
// When records exist and the style was skewed, first appends a kind-101
// record with zero skew so the replay returns to the plain matrix.
int bb_kivo_ResetDraw();
// The toolkit's per-update work: statistics, pause reset outside a game,
// F1/F2/F11/F4, background easing, pointer and controls, volumes. Call once
// per update right after bb_kivo_Sprtup = 0 and bb_kivo_ResetDraw().
int bb_kivo_UpdateWorld();
// End-of-update commit: particles, the statistics overlay (debug mode), then
// copies the list to the replay buffer when it holds more than 15 records.
int bb_kivo_Buffer();
// The whole render: virtual screen, background, matrix, replay of the
// committed buffer, style reset, statistics, camera easing. Needs a graphics
// device between its begin and end (the delegate brackets the render).
int bb_kivo_RenderWorld();
// A render that draws nothing: what bb_kivo_RenderWorld changes in the
// toolkit's state (virtual screen size, statistics, the camera's easing
// step), and nothing else. Replays stand it in for the renders of a recorded run.
void bb_kivo_RenderBookkeeping();

// Recomputes the device size, bb_kivo_KIVO_Scale, bb_kivo_jscrw/jscrh from
// a device of w x h pixels (the render calls it with the device size).
void bb_kivo_UpdateScreen(int w, int h);

// --- Appending -------------------------------------------------------------

// Appends one record of the given kind with the current style and `count`
// shape floats (written from slot 10 on: the image slot, then 11..16).
// Returns false (and writes nothing) when the list is full.
bool bb_kivo_AddRecord(int kind, const float* shape, int count);

// --- Style (change the style block only) -----------------------------------

// r, g, b clamped to 0..255; a clamped to 0..1 unless a == KIVO_KEEP_ALPHA.
int bb_kivo_SetCol(float r, float g, float b, float a = KIVO_KEEP_ALPHA);
int bb_kivo_Alpha(float a);                      // alpha clamped to 0..1
int bb_kivo_SetSize(float x, float y = KIVO_SAME_SIZE);  // no clamping
int bb_kivo_SetRot(float r);                     // degrees
// Sets the skew and appends a kind-101 record carrying the whole style.
int bb_kivo_SetSkew(float x, float y);
// Palette colour n (1 red ... 9 white, other values grey), scaled by level.
int bb_kivo_Ink(int n, float level = 1.0f);
// Colour wheel: hue in degrees, amount 0..1 saturation, level 1 plain.
int bb_kivo_InkRot(float hue, float amount, float level);
// Palette factors of bb_kivo_Ink (also used by the particles): fills rgb[3]
// with the channel values at the given level.
void bb_kivo_InkColour(int n, float level, float* rgb);
// Colour wheel values of bb_kivo_InkRot / bb_kivo_BGRot into rgb[3].
void bb_kivo_WheelColour(float hue, float amount, float level, float* rgb);

// --- Background (aimed colour; the shown one eases 1/16 per update) ---------

int bb_kivo_SetCLSCol(int r, int g, int b, float a);
int bb_kivo_BGRot(float hue, float amount, float level);
// Sets the aimed colour (alpha 1) and records the gradient bands.
int bb_kivo_CLSGradient(int r, int g, int b);

// --- Primitives (one record each when the list has room) -------------------

// Rectangle w x h placed by the handle: hx = hy = 0 top-left at (x, y), 1 centred, 2 bottom-right.
int bb_kivo_Rect(float x, float y, float w, float h, float hx = 0.0f, float hy = 0.0f);
int bb_kivo_Line(float x1, float y1, float x2, float y2);
int bb_kivo_Triangle(float x1, float y1, float x2, float y2, float x3, float y3);
// Frame of image slot (1..99; other slots record nothing) at (x, y), frame
// reduced modulo the slot's frame count into 0..count-1.
int bb_kivo_DrawImg(int slot, float x, float y, int frame = 0);

// --- Image slots -------------------------------------------------------------

// Loads "common/<name>.png" (slots 70..149) or "<GameNum>/<name>.png"
// (slots 0..69) as `frames` frames of w x h, handles centred. A failed load
// leaves the slot empty. Slots outside 0..149 are ignored.
int bb_kivo_LoadImg(int slot, const bbString& name, int w, int h, int frames);
// The data path of an asset name for a slot ("517/gfx.png", "common/font.png").
bbString bb_kivo_ImgPath(int slot, const bbString& name);
