// options.cpp - the options screen, the full-screen switch and the shared
// tiled backdrop (see options.h).
#include "toolkit/options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/app.h"
#include "scores/record.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

enum : int {
  kTileFrame = 48,      // backdrop tile of image 81
  kTile = 64,           // tile size, units
  kTilesAcross = 14,    // tile columns -1..14 and rows 0..14
  kBarWidth = 420,
  kBarHalf = 210,
  kBarHeight = 68,
  kIconBox = 66,
  kSwitchX = 72,        // switch text, units right of the centre
  kSwitchW = 220,
  kSwitchH = 62,
  kSliderStep = 22,     // units between two slider marks
  kSliderLeft = 88,     // first mark, units left of the centre
  kSliderHitW = 22,
  kSliderHitH = 46,
  kFollowEdge = 63,     // a selected entry this close to an edge pulls the list
  kFollowStep = 16,
  kCullMargin = 96,
  kPointerInset = 64,   // the pointer row of "Back" spans the screen less this on each side
  kMarkLong = 64,       // overscan corner markers
  kMarkShort = 24,
  kCursorSfx = KIVO_SFX_CURSOR,
  kChoiceSfx = KIVO_SFX_CHOICE,
  kSliderMax = 10,
};

enum class Action { None, Back, Overscan, Fullscreen };

struct Entry {
  const char* label;
  int slot, icon, min, max, style;
  Action action;
  bool consoleOnly;
};

// The list in display order; the console-only entry is skipped in normal mode.
const Entry kEntries[] = {
    {"Back", KIVO_OPT_SCRATCH, 0, 0, 0, 0, Action::Back, false},
    {"Overscan", KIVO_SET_OVERSCAN, 3, 0, kSliderMax, 0, Action::Overscan, true},
    {"Fullscreen [F11]", KIVO_OPT_SCRATCH, 3, 0, 0, 0, Action::Fullscreen, false},
    {"SFX", KIVO_SET_SFX, 1, 0, kSliderMax, 0, Action::None, false},
    {"Music", KIVO_SET_MUSIC, 2, 0, kSliderMax, 0, Action::None, false},
    {"Invert Y - Left Stick", KIVO_SET_INVERT_L, 4, 0, 1, KIVO_OPT_STYLE_INVERT, Action::None, false},
    {"Invert Y - Right Stick", KIVO_SET_INVERT_R, 5, 0, 1, KIVO_OPT_STYLE_INVERT, Action::None, false},
    {"Screenshot Mode [F2]", KIVO_SET_SCREENSHOT, 3, 0, 1, KIVO_OPT_STYLE_ONOFF, Action::None, false},
    {"Framerate [F1]", KIVO_SET_DEBUG, 47, 0, 1, KIVO_OPT_STYLE_ONOFF, Action::None, false},
};

int* Latch() { return bb_kivo_kdis; }
int* Menu() { return bb_kivo_KIVO_MenuPos; }

bool Held(int slot) { return bb_kivo_PlayKey(slot, KIVO_PAD_ALL) != 0.0f; }
bool PointerDown() { return bb_kivo_mdAll != 0; }

// The value an entry edits: its settings slot, or a scratch value for slots
// the settings array does not have.
int& Value(int slot) {
  static int scratch = 0;
  if (slot < 0 || slot >= KIVO_SET_LEN) return scratch;
  return bb_kivo_KIVO_Set[slot];
}

bool Selected(int index) { return Menu()[KIVO_OPT_SELECT] == index; }

bbString SwitchText(int value, int style) {
  if (style == KIVO_OPT_STYLE_INVERT) return bbStr(value == 1 ? "Inverted   " : "   Standard");
  return bbStr(value == 0 ? "Off   " : "    On");
}

// Closes the screen and stores the settings; both close paths share this.
void Close() {
  bb_kivo_LockKeys();
  bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
  bb_kivo_PlaySFX(kChoiceSfx);
}

// White L-shaped markers in the four corners of the virtual screen.
void OverscanMarkers() {
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  const float l = kMarkLong, s = kMarkShort;
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 1.0f);
  const float rects[8][4] = {
      {0, 0, l, s},         {0, 0, s, l},                 // top left
      {w - l, 0, l, s},     {w - s, 0, s, l},             // top right
      {0, h - s, l, s},     {0, h - l, s, l},             // bottom left
      {w - l, h - s, l, s}, {w - s, h - l, s, l},         // bottom right
  };
  for (const auto& r : rects) bb_kivo_Rect(r[0], r[1], r[2], r[3]);
  bb_kivo_ResetDraw();
}

}  // namespace

int bb_kivo_TileBackdrop(float t) {
  bb_kivo_BGRot(t, 1.0f, 0.4f);
  float c = std::fmod(t, static_cast<float>(kTile));
  if (c < 0.0f) c += kTile;
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 0.2f);
  for (int i = -1; i <= kTilesAcross; ++i)
    for (int j = 0; j <= kTilesAcross; ++j)
      bb_kivo_DrawImg(KIVO_OPT_ICONS, static_cast<float>(kTile * i) + c, static_cast<float>(kTile * j) - c,
                      kTileFrame);
  bb_kivo_ResetDraw();
  return 0;
}

int bb_kivo_OptionsLast() { return (bb_kivo_isOuya == 1 ? 2 : 1) + 6; }

int bb_kivo_FullscreenFlip() {
  if (bb_kivo_KIVO_Fullscreen == 0) {
    // Without a known desktop size there is nothing to switch to: stay windowed.
    const c_DisplayMode* desktop = bb_app_DesktopMode();
    if (!desktop) return 0;
    bb_kivo_KIVO_Fullscreen = 1;
    bb_app_SetDeviceWindow(desktop->p_Width(), desktop->p_Height(), KIVO_FULLSCREEN_FLAGS);
  } else {
    bb_kivo_KIVO_Fullscreen = 0;
    bb_app_SetDeviceWindow(KIVO_WINDOWED_W, KIVO_WINDOWED_H, KIVO_WINDOWED_FLAGS);
  }
  bb_app_ValidateDeviceWindow(false);
  return 0;
}

int bb_kivo_Option(int y, int slot, int index, int icon, const bbString& label, int min, int max, int style) {
  int* latch = Latch();
  int* menu = Menu();
  const int w = bb_kivo_jscrw, h = bb_kivo_jscrh;
  const float fy = static_cast<float>(y);
  const float x0 = static_cast<float>(w / 2 - kBarHalf);
  const float mid = static_cast<float>(w / 2);

  // The list follows the selection unless it was dragged.
  if (Selected(index) && latch[KIVO_OPTLATCH_DRAGGED] == 0) {
    if (y <= kFollowEdge) menu[KIVO_OPT_TARGET] += kFollowStep;
    if (y >= h - kFollowEdge) menu[KIVO_OPT_TARGET] -= kFollowStep;
  }
  if (y < -kCullMargin || y > h + kCullMargin) return 0;

  // Bar; a press on it picks the entry.
  bb_kivo_Ink(index % 9 + 1, Selected(index) ? 1.25f : 0.6f);
  bb_kivo_Alpha(Selected(index) ? 0.75f : 0.5f);
  bb_kivo_Rect(x0, fy - kBarHeight / 2, kBarWidth, kBarHeight);
  if (bb_kivo_MouseIn(x0, fy - kBarHeight / 2, kBarWidth, kBarHeight) == 1 &&
      latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_FREE) {
    latch[KIVO_OPTLATCH_DRAGGED] = 0;
    if (!Selected(index)) {
      menu[KIVO_OPT_SELECT] = index;
      latch[KIVO_OPTLATCH_POINTER] = KIVO_OPTPTR_PICKED;
      latch[KIVO_OPTLATCH_SWITCH] = 1;
      bb_kivo_PlaySFX(kCursorSfx);
    }
  }

  // Icon and label.
  bb_kivo_SetCol(0.0f, 0.0f, 0.0f, 0.5f);
  bb_kivo_Rect(x0 + 1.0f, fy - 33.0f, kIconBox, kIconBox);
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 1.0f);
  bb_kivo_DrawImg(KIVO_OPT_ICONS, x0 + 33.0f, fy, icon);
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(x0 + 4.0f, fy - 44.0f, label, 0.0f, 1.0f);
  bb_kivo_SetSize(1.0f);

  int& value = Value(slot);
  if (min == 0 && max == 1) {
    // Switch: its state text; a press on it flips it.
    bb_kivo_Text(mid + kSwitchX, fy - 8.0f, SwitchText(value, style), 1.0f, 1.0f);
    if (Selected(index) && bb_kivo_MouseIn_Centered(mid + kSwitchX, fy, kSwitchW, kSwitchH) == 1 &&
        latch[KIVO_OPTLATCH_SWITCH] == 0 &&
        (latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_FREE || latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_SLIDER)) {
      value = 1 - value;
      latch[KIVO_OPTLATCH_POINTER] = 1;
      latch[KIVO_OPTLATCH_SWITCH] = 1;
      bb_kivo_PlaySFX(kCursorSfx);
    }
  }
  if (min == 0 && max == kSliderMax) {
    // Slider: eleven marks rising to the right, "#" at the value.
    for (int i = 0; i <= kSliderMax; ++i) {
      const float x = mid + static_cast<float>(kSliderStep * i - kSliderLeft);
      if (i == value)
        bb_kivo_Text(x, fy + 2.0f, bbStr("#"), 1.0f, 1.0f);
      else
        bb_kivo_Text(x, fy + 2.0f - 2.0f * static_cast<float>(i), bbStr("."), 1.0f, 1.0f);
      if (Selected(index) && bb_kivo_MouseIn_Centered(x - 6.0f, fy, kSliderHitW, kSliderHitH) == 1) {
        latch[KIVO_OPTLATCH_POINTER] = KIVO_OPTPTR_SLIDER;
        if (value != i) bb_kivo_PlaySFX(kCursorSfx);
        value = i;
      }
    }
  }

  if (Selected(index)) {
    if (Held(KIVO_CTL_LEFT) && latch[KIVO_OPTLATCH_SIDE] == 0) {
      value -= 1;
      latch[KIVO_OPTLATCH_SIDE] = 1;
      bb_kivo_PlaySFX(kCursorSfx);
    }
    if (Held(KIVO_CTL_RIGHT) && latch[KIVO_OPTLATCH_SIDE] == 0) {
      value += 1;
      latch[KIVO_OPTLATCH_SIDE] = 1;
      bb_kivo_PlaySFX(kCursorSfx);
    }
    if (value < min) value = min;
    if (value > max) value = max;
    if ((Held(KIVO_CTL_ACTION) || Held(KIVO_CTL_ACTION + 1)) && latch[KIVO_OPTLATCH_CONFIRM] == 0) {
      value = value == min ? max : min;
      bb_kivo_PlaySFX(kChoiceSfx);
      bb_kivo_LockKeys();
      return 1;
    }
  }

  // With the pointer only the selected "Back" bar acts; other entries are only picked.
  if (index == 0 && Selected(index) && latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_FREE &&
      bb_kivo_MouseIn(kPointerInset, fy - kBarHeight / 2, static_cast<float>(w - 2 * kPointerInset), kBarHeight) ==
          1)
    return 1;
  return 0;
}

int bb_kivo_Options() {
  int* latch = Latch();
  int* menu = Menu();
  const int ms = bb_app_Millisecs();

  bb_kivo_TileBackdrop(static_cast<float>(ms) / 64.0f);

  // Scrolling: the shown position eases toward the target, which the velocity moves.
  int& shown = menu[KIVO_OPT_SHOWN];
  int& target = menu[KIVO_OPT_TARGET];
  int& velocity = menu[KIVO_OPT_VELOCITY];
  if (std::abs(shown - target) < 1)
    shown = target;
  else
    shown = static_cast<int>(static_cast<float>(shown) - static_cast<float>(shown - target) / 8.0f);
  target = std::min(target, static_cast<int>(KIVO_OPT_TARGET_MAX)) + velocity;
  if (velocity > KIVO_OPT_VELOCITY_MAX) velocity = KIVO_OPT_VELOCITY_MAX;
  if (velocity < -KIVO_OPT_VELOCITY_MAX) velocity = -KIVO_OPT_VELOCITY_MAX;
  if (velocity > 0) velocity -= 1;
  if (velocity < 0) velocity += 1;

  // Entries.
  const bool console = bb_kivo_isOuya == 1;
  int index = 0;
  int y = shown;
  for (const Entry& e : kEntries) {
    if (e.consoleOnly && !console) continue;
    y = shown + KIVO_OPT_SPACING * index;
    const int hit = bb_kivo_Option(y, e.slot, index, e.icon, bbStr(e.label), e.min, e.max, e.style);
    if (e.action == Action::Back && hit == 1) {
      Close();
      menu[KIVO_OPT_SELECT] = 0;
      bb_kivo_Save();
    }
    if (e.action == Action::Overscan && Selected(index)) OverscanMarkers();
    if (e.action == Action::Fullscreen && hit == 1) bb_kivo_FullscreenFlip();
    ++index;
  }
  bb_kivo_KIVO_ScreenshotMode = bb_kivo_KIVO_Set[KIVO_SET_SCREENSHOT];
  bb_kivo_KIVO_DebugMode = bb_kivo_KIVO_Set[KIVO_SET_DEBUG];

  // A list scrolled too far up drifts back down.
  if (y + KIVO_OPT_SPACING < bb_kivo_jscrh / 2) target += 8;

  // Dragging the list.
  if (PointerDown() &&
      (latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_FREE || latch[KIVO_OPTLATCH_POINTER] == KIVO_OPTPTR_DRAGGING)) {
    latch[KIVO_OPTLATCH_POINTER] = KIVO_OPTPTR_DRAGGING;
    velocity = velocity + 2 * bb_kivo_msy;
    if (std::abs(velocity) > 3) latch[KIVO_OPTLATCH_DRAGGED] = 1;
  }

  // Latches free once their controls are released.
  if (!Held(KIVO_CTL_ACTION) && !Held(KIVO_CTL_ACTION + 1)) latch[KIVO_OPTLATCH_CONFIRM] = 0;
  if (!Held(KIVO_CTL_LEFT) && !Held(KIVO_CTL_RIGHT)) latch[KIVO_OPTLATCH_SIDE] = 0;
  if (!PointerDown()) {
    latch[KIVO_OPTLATCH_SWITCH] = 0;
    latch[KIVO_OPTLATCH_POINTER] = KIVO_OPTPTR_FREE;
  }

  // Up and down move the selection.
  const bool up = Held(KIVO_CTL_UP), down = Held(KIVO_CTL_DOWN);
  if (!up && !down) latch[KIVO_OPTLATCH_UPDOWN] = 0;
  int move = 0;
  if (up && latch[KIVO_OPTLATCH_UPDOWN] == 0 && menu[KIVO_OPT_SELECT] > 0) move = -1;
  else if (down && latch[KIVO_OPTLATCH_UPDOWN] == 0 && menu[KIVO_OPT_SELECT] < bb_kivo_OptionsLast()) move = 1;
  if (move != 0) {
    menu[KIVO_OPT_SELECT] += move;
    latch[KIVO_OPTLATCH_UPDOWN] = 1;
    latch[KIVO_OPTLATCH_DRAGGED] = 0;
    bb_kivo_PlaySFX(kCursorSfx);
  }

  // The back control closes the screen and keeps the selection.
  const bool back = Held(KIVO_CTL_ACTION + 2) || Held(KIVO_CTL_BACK);
  if (!back) latch[KIVO_OPTLATCH_BACK] = 0;
  if (back && latch[KIVO_OPTLATCH_BACK] == 0) {
    Close();
    latch[KIVO_OPTLATCH_DRAGGED] = 0;
    bb_kivo_Save();
  }
  return 0;
}
