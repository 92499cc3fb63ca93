// controls.h - the toolkit's unified controls: control blocks, pointer table,
// virtual pad, hit tests and latches.
//
// What it does: once per update bb_kivo_Refresh() folds the input device's
// keyboard, four joysticks, mouse and ten touches into fixed arrays (all in
// toolkit/kivo_globals.h):
//   bb_kivo_KIVO_Control[500]  five blocks of 100 slots: block 0 the keyboard,
//                              blocks 1..4 joysticks 0..3 (KIVO_CTL_ slots);
//   bb_kivo_KIVO_Touch[128]    ten touch records of 10 floats (down, x, y in
//                              virtual units) and the main pointer at 100..102;
//   bb_kivo_mdAll, _mx, _my    main pointer down flag and position (ints);
//   bb_kivo_mPadx, _mPady      virtual pad deflection -1..1 from dragging.
// The game and the screens read them through bb_kivo_PlayKey and the
// bb_kivo_MouseIn hit tests; the latches bb_kivo_kdis / bb_kivo_mdis keep a
// held control from acting twice (bb_kivo_mdis[0] is cleared here whenever no
// pointer is down).
//
// Reads the input device only through the bb_input_ functions, so with no
// device installed every source reads as idle.
//
// Threads: main thread only. Nothing here reports an error: out-of-range
// slots, pads or image slots give 0.
#pragma once

#include "toolkit/kivo_globals.h"

// Layout of the control blocks and the pointer table.
enum : int {
  KIVO_BLOCKS = 5,        // keyboard, then joysticks 0..3
  KIVO_BLOCK_LEN = 100,   // slots per block
  KIVO_CTL_UP = 0,        // direction flags, 0 or 1 (2 in a mixed block)
  KIVO_CTL_LEFT = 3,
  KIVO_CTL_RIGHT = 5,
  KIVO_CTL_DOWN = 8,
  KIVO_CTL_ACTION = 10,   // six action buttons, slots 10..15
  KIVO_CTL_ACTIONS = 6,
  KIVO_CTL_BACK = 20,     // back / pause
  KIVO_CTL_AX = 21,       // movement x, -1..1 (carries over between updates)
  KIVO_CTL_AY = 22,       // movement y, -1..1 (carries over between updates)
  KIVO_CTL_RX = 31,       // second stick x, -1..1, 0 inside the dead zone
  KIVO_CTL_RY = 32,       // second stick y
  KIVO_CTL_BACK_ALIAS = 99,  // bb_kivo_PlayKey reads slot 99 as slot 20

  // bb_kivo_PlayKey pads besides joysticks 0..3.
  KIVO_PAD_PLAYER = -1,    // keyboard, or the mixed block 1 when mixing is on
  KIVO_PAD_ALL = -2,       // sum over all five blocks
  KIVO_PAD_KEYBOARD = -3,  // keyboard block even when mixing is on

  KIVO_TOUCHES = 10,       // touch records in bb_kivo_KIVO_Touch
  KIVO_TOUCH_REC = 10,     // floats per touch record: down, x, y, unused
  KIVO_TOUCH_MAIN = 100,   // main pointer: 100 down, 101 x, 102 y
  KIVO_POINTER_NONE = -100,  // bb_kivo_mwx / bb_kivo_mPadcx: no pointer, no drag
};

constexpr float KIVO_DEAD_ZONE = 0.3f;    // stick values below this (both axes) count as rest
constexpr float KIVO_RAMP_STEP = 0.4f;    // movement change per update of a held direction
constexpr float KIVO_CENTRE_STEP = 0.25f; // movement return to rest per update
constexpr float KIVO_PAD_RANGE = 64.0f;   // drag length, virtual units, for full pad deflection
constexpr int KIVO_PAD_PULL = 8;          // units per update a longer drag pulls the pad centre

// The per-update pass that bb_kivo_UpdateWorld calls: bb_kivo_UpdatePointer,
// then bb_kivo_DoControls.
int bb_kivo_Refresh();
// Pointer table from the mouse and touches, then the virtual pad and the
// pointer's motion (bb_kivo_msx, bb_kivo_msy).
int bb_kivo_UpdatePointer();
// Rebuilds the five control blocks from the keyboard and joysticks, then
// mixes the keyboard into block 1 when bb_kivo_KIVO_MixControls is 1.
int bb_kivo_DoControls();

// Value of a control slot (99 reads 20) on pad -1, -2, -3 or 0..3; any other
// pad or a slot outside 0..99 gives 0.
float bb_kivo_PlayKey(int slot, int pad = KIVO_PAD_ALL);
// Movement x (stick 0) or second-stick x (stick 1) of pad -1..3; the virtual
// pad's x instead while a pointer is down and pad <= 0.
float bb_kivo_ControlX(int pad, int stick);

// Hit tests against the ten touch records (edges included).
int bb_kivo_MouseIn(float x, float y, float w, float h);
int bb_kivo_MouseIn_Centered(float x, float y, float w, float h);
int bb_kivo_MouseIn_Radius(float x, float y, float r);
// Records image slot 1..99 at (x, y) and tests the pointer against a square of
// the slot's frame width times the style size, centred there; 0 for other slots.
int bb_kivo_Button(int slot, float x, float y, int frame);
float bb_kivo_Dist(float x1, float y1, float x2, float y2);

// Sets every entry of both latch arrays to 1.
int bb_kivo_LockKeys();
// bb_kivo_KeyPadMouse: 0 keyboard, 1 joypad, 2 pointer.
int bb_kivo_GuessControlMethod();

// Setters of the control configuration.
int bb_kivo_MixControls(int a);
int bb_kivo_AllowMouseAnalogue(int a);
int bb_kivo_ShowQuitButton(int a);
int bb_kivo_SetOUYA(int a);  // a = 1 also shows quit and turns off mouse analogue
// Game mode (KIVO_MODE_*) and, when item >= 0, the title's page (KIVO_MENU_PAGE; toolkit/modes.h).
int bb_kivo_Goto(int mode, int item = -1);
