// options.h - the options screen, the full-screen switch and the tiled
// backdrop the toolkit's full screens share.
//
// What it does: bb_kivo_Options runs one update of a vertical, scrollable
// list of bars (icon, small label, control) while bb_kivo_KIVO_OptCred is 1.
// Each bar writes straight into one settings slot of bb_kivo_KIVO_Set:
//
//   index  label                     control            slot  icon (image 81)
//   0      "Back"                    button: close      99    0
//   1      "Overscan" (console only) slider 0..10       21    3
//   o      "Fullscreen [F11]"        button: switch     99    3
//   o+1    "SFX"                     slider 0..10       1     1
//   o+2    "Music"                   slider 0..10       0     2
//   o+3    "Invert Y - Left Stick"   switch (style 2)   11    4
//   o+4    "Invert Y - Right Stick"  switch (style 2)   12    5
//   o+5    "Screenshot Mode [F2]"    switch (style 0)   23    3
//   o+6    "Framerate [F1]"          switch (style 0)   22    47
//
// with o = 1 normally and 2 in console mode (bb_kivo_isOuya = 1). Slot 99 is
// a scratch value for the buttons. Closing the screen ("Back", the back
// control or slot 12) sets bb_kivo_KIVO_OptCred to 0 and saves the record
// (bb_kivo_Save); nothing else saves.
//
// Screen state (bb_kivo_KIVO_MenuPos entries KIVO_OPT_*) is listed with the
// other screens' entries in toolkit/modes.h, the latches (bb_kivo_kdis
// entries KIVO_OPTLATCH_*) below. The screen has no
// state of its own outside the toolkit's arrays, so bb_kivo_ResetGlobals
// resets it.
//
// Threads: main thread only. Everything is drawn through the draw list.
#pragma once

#include "host/bbstd.h"
#include "toolkit/modes.h"
#include "toolkit/screens.h"

// bb_kivo_kdis entries of the options screen.
enum : int {
  KIVO_OPTLATCH_CONFIRM = 30,  // confirm (slots 10, 11)
  KIVO_OPTLATCH_SIDE = 31,     // left / right
  KIVO_OPTLATCH_UPDOWN = 32,   // up / down
  KIVO_OPTLATCH_SWITCH = 33,   // pointer on a switch
  KIVO_OPTLATCH_POINTER = 34,  // pointer state, KIVO_OPTPTR_*
  KIVO_OPTLATCH_BACK = 38,     // back control (slots 12, 20)
  KIVO_OPTLATCH_DRAGGED = 47,  // 1: the list was dragged, the selection does not pull it
};

// Values of the pointer-state latch.
enum : int {
  KIVO_OPTPTR_FREE = 0,
  KIVO_OPTPTR_PICKED = 1,     // an entry was just picked
  KIVO_OPTPTR_DRAGGING = -1,  // the list is being dragged
  KIVO_OPTPTR_SLIDER = -2,    // the pointer is on a slider
};

enum : int {
  KIVO_OPT_SPACING = 116,      // units between two entries
  KIVO_OPT_SCRATCH = 99,       // settings slot the buttons use as a scratch value
  KIVO_OPT_TARGET_MAX = 128,   // the scroll target never starts an update below this
  KIVO_OPT_VELOCITY_MAX = 8,
  KIVO_OPT_ICONS = 81,         // image slot of the icons and the backdrop tile
  KIVO_OPT_STYLE_ONOFF = 0,    // switch texts "Off   " / "    On"
  KIVO_OPT_STYLE_INVERT = 2,   // switch texts "   Standard" / "Inverted   "
  KIVO_FULLSCREEN_FLAGS = 1,   // SetDeviceWindow flags: full screen
  KIVO_WINDOWED_FLAGS = 6,     // resizable, decorated
  KIVO_WINDOWED_W = 640,
  KIVO_WINDOWED_H = 480,
};

// Draws and runs one entry at vertical position y: a bar, the icon, the
// label and its control. Buttons have min = max = 0, sliders 0..10, switches
// 0..1; bb_kivo_KIVO_Set[slot] is the value (slots outside 0..255 read and
// write nothing: the entry then acts on a scratch value). style selects the
// switch texts (KIVO_OPT_STYLE_*). Returns 1 when the entry is activated
// (confirm on it, or a pointer press on the selected "Back" bar), else 0.
int bb_kivo_Option(int y, int slot, int index, int icon, const bbString& label, int min, int max, int style);

// Index of the last entry of the list (7 normally, 8 in console mode).
int bb_kivo_OptionsLast();

// The shared backdrop of the options, credits and name-entry screens: the
// background colour wheel turned by t (degrees) and the drifting pattern of
// image 81 frame 48, white at alpha 0.2; then bb_kivo_ResetDraw. The screens
// pass t = milliseconds / 64.
int bb_kivo_TileBackdrop(float t);
