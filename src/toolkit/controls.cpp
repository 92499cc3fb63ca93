// controls.cpp - control blocks, pointer table, virtual pad, hit tests, latches.
// See controls.h for the contracts.
//
// Index
//   pointer table and virtual pad . . bb_kivo_UpdatePointer
//   control blocks  . . . . . . . . . bb_kivo_DoControls, bb_kivo_Refresh
//   queries and hit tests . . . . . . bb_kivo_PlayKey ... bb_kivo_Dist
//   latches, guesses and setters  . . bb_kivo_LockKeys ... bb_kivo_Goto
#include "toolkit/controls.h"

#include <climits>
#include <cmath>
#include <initializer_list>

#include "input/input.h"
#include "scores/record.h"
#include "toolkit/draw.h"
#include "toolkit/modes.h"

namespace {

// Block 0 belongs to the keyboard and block b to joystick b - 1. The index is not checked here, so
// callers must keep it in 0..KIVO_BLOCKS - 1.
float* Block(int b) { return bb_kivo_KIVO_Control + KIVO_BLOCK_LEN * b; }
// A record starts with a held flag, then x and y in scaled game coordinates.
float* TouchRec(int i) { return bb_kivo_KIVO_Touch + KIVO_TOUCH_REC * i; }

// Truncation toward zero that stays defined for any float.
int Trunc(float v) {
  // NaN is the one value unequal to itself. It would pass both range tests below and reach a cast
  // that is undefined for it.
  if (!(v == v)) return 0;
  // INT_MAX rounds up to 2147483648 as a float, so >= already catches the first value that would
  // not fit an int.
  if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

float Clamp1(float v) { return v < -1 ? -1 : (v > 1 ? 1 : v); }

// Moves v one step toward 0, stopping at 0.
float TowardZero(float v, float step) {
  // A remainder no larger than the step becomes exactly 0, so the axis cannot overshoot and swing
  // around the centre: with a step of 0.1, 0.25 goes to 0.15, 0.05, 0.
  if (v > 0) return v > step ? v - step : 0;
  if (v < 0) return v < -step ? v + step : 0;
  return 0;
}

// The pad axis update of one drag axis: deflection from the centre, pulling
// the centre along when the drag reaches beyond full deflection.
void PadAxis(int pos, int* centre, float* deflection) {
  // The centre moves by KIVO_PAD_PULL per call while the drag is out of range, so it trails a long
  // drag and a change of direction shows up sooner than with a fixed centre.
  float d = (pos - *centre) / KIVO_PAD_RANGE;
  if (d < -1) {
    *deflection = -1;
    *centre -= KIVO_PAD_PULL;
  } else if (d > 1) {
    *deflection = 1;
    *centre += KIVO_PAD_PULL;
  } else {
    *deflection = d;
  }
}

// The sources of one block for one update.
struct Source {
  bool up = false, down = false, left = false, right = false;
  bool action[KIVO_CTL_ACTIONS] = {};
  bool back = false;
  float sx = 0, sy = 0;  // first stick (0 for the keyboard)
};

bool AnyKey(std::initializer_list<int> keys) {
  for (int k : keys) {
    if (bb_input_KeyDown(k)) return true;
  }
  return false;
}

Source ReadKeyboard() {
  Source s;
  s.up = AnyKey({KEY_UP, KEY_W, KEY_NUM0 + 8});
  // Both 5 and 2 count as down, so 8, 4, 5 and 6 form the same cross as W, A, S and D.
  s.down = AnyKey({KEY_DOWN, KEY_S, KEY_NUM0 + 2, KEY_NUM0 + 5});
  s.left = AnyKey({KEY_LEFT, KEY_A, KEY_NUM0 + 4});
  s.right = AnyKey({KEY_RIGHT, KEY_D, KEY_NUM0 + 6});
  s.action[0] = AnyKey({KEY_Z, KEY_J, KEY_SPACE, KEY_ENTER});
  s.action[1] = AnyKey({KEY_X, KEY_K, KEY_CONTROL});
  s.action[2] = AnyKey({KEY_C, KEY_L, KEY_SHIFT});
  s.action[3] = AnyKey({KEY_V, KEY_I});
  s.action[4] = AnyKey({KEY_B, KEY_U});
  s.action[5] = AnyKey({KEY_N, KEY_O});
  s.back = AnyKey({KEY_ESCAPE, KEY_TILDE, KEY_DELETE, KEY_BACKSPACE});
  return s;
}

// Joystick buttons of the directions and the back control.
enum : int {
  JOY_BTN_LEFT = 8,
  JOY_BTN_UP = 9,
  JOY_BTN_RIGHT = 10,
  JOY_BTN_DOWN = 11,
  JOY_BTN_BACK_A = 6,
  JOY_BTN_BACK_B = 7,
  JOY_BTN_BACK_C = 14,
};

// Joystick j; fills the second-stick slots of its block (already cleared).
Source ReadJoystick(int j, float* block) {
  Source s;
  s.up = bb_input_JoyDown(JOY_BTN_UP, j);
  s.down = bb_input_JoyDown(JOY_BTN_DOWN, j);
  s.left = bb_input_JoyDown(JOY_BTN_LEFT, j);
  s.right = bb_input_JoyDown(JOY_BTN_RIGHT, j);
  // Action a is read straight from joystick button a, without a mapping table.
  for (int a = 0; a < KIVO_CTL_ACTIONS; ++a) s.action[a] = bb_input_JoyDown(a, j);
  s.back = bb_input_JoyDown(JOY_BTN_BACK_A, j) || bb_input_JoyDown(JOY_BTN_BACK_B, j) ||
           bb_input_JoyDown(JOY_BTN_BACK_C, j);

  s.sx = bb_input_JoyX(0, j);
  s.sy = bb_input_JoyY(0, j);
  float rx = bb_input_JoyX(1, j);
  float ry = bb_input_JoyY(1, j);
  // The inversion comes before the dead-zone tests and the direction flags, so up and down flags
  // follow the inverted value.
  if (bb_kivo_KIVO_Set[KIVO_SET_INVERT_L] == 1) s.sy = -s.sy;
  if (bb_kivo_KIVO_Set[KIVO_SET_INVERT_R] == 1) ry = -ry;
  // One axis beyond the dead zone stores both, which keeps the small part of a slanted push.
  // Otherwise the slots stay at the 0 left by ClearBlock.
  if (std::fabs(rx) > KIVO_DEAD_ZONE || std::fabs(ry) > KIVO_DEAD_ZONE) {
    block[KIVO_CTL_RX] = rx;
    block[KIVO_CTL_RY] = ry;
  }
  // The stick is zeroed when both axes are inside the dead zone. ApplySource relies on this exact
  // 0 to know that an axis may return to centre.
  if (std::fabs(s.sx) < KIVO_DEAD_ZONE && std::fabs(s.sy) < KIVO_DEAD_ZONE) s.sx = s.sy = 0;
  return s;
}

void ClearBlock(float* block) {
  // KIVO_CTL_AX and KIVO_CTL_AY are left out on purpose: ApplySource ramps them from their value
  // at the previous update, and clearing them would limit a held key to a single step.
  for (int slot : {KIVO_CTL_UP, KIVO_CTL_LEFT, KIVO_CTL_RIGHT, KIVO_CTL_DOWN, KIVO_CTL_BACK, KIVO_CTL_RX,
                   KIVO_CTL_RY}) {
    block[slot] = 0;
  }
  for (int a = 0; a < KIVO_CTL_ACTIONS; ++a) block[KIVO_CTL_ACTION + a] = 0;
}

// Steps 3..6 of a block: return to centre, digital ramp, stick, flags.
void ApplySource(const Source& s, float* block) {
  float& ax = block[KIVO_CTL_AX];
  float& ay = block[KIVO_CTL_AY];
  if (!s.left && !s.right && s.sx == 0) ax = TowardZero(ax, KIVO_CENTRE_STEP);
  if (!s.up && !s.down && s.sy == 0) ay = TowardZero(ay, KIVO_CENTRE_STEP);

  // Opposite directions held together cancel out, and since the return to centre is skipped too,
  // the axis stays where it is.
  if (s.left) ax -= KIVO_RAMP_STEP;
  if (s.right) ax += KIVO_RAMP_STEP;
  if (s.up) ay -= KIVO_RAMP_STEP;
  if (s.down) ay += KIVO_RAMP_STEP;
  ax = Clamp1(ax);
  ay = Clamp1(ay);

  // A deflected stick replaces the ramped value outright. Once it is released, the axis eases back
  // to 0 from its last deflection.
  if (std::fabs(s.sx) >= KIVO_DEAD_ZONE || std::fabs(s.sy) >= KIVO_DEAD_ZONE) {
    ax = s.sx;
    ay = s.sy;
  }

  // Flags are raised here but not lowered, so ClearBlock must have run first. Each axis is tested
  // alone: a stick pushed far right with a slight vertical drift raises just the right flag.
  if (s.up || s.sy < -KIVO_DEAD_ZONE) block[KIVO_CTL_UP] = 1;
  if (s.left || s.sx < -KIVO_DEAD_ZONE) block[KIVO_CTL_LEFT] = 1;
  if (s.right || s.sx > KIVO_DEAD_ZONE) block[KIVO_CTL_RIGHT] = 1;
  if (s.down || s.sy > KIVO_DEAD_ZONE) block[KIVO_CTL_DOWN] = 1;
  for (int a = 0; a < KIVO_CTL_ACTIONS; ++a) {
    if (s.action[a]) block[KIVO_CTL_ACTION + a] = 1;
  }
  if (s.back) block[KIVO_CTL_BACK] = 1;
}

// Block of a pad for the single-block queries; nullptr when the pad has none.
float* PadBlock(int pad) {
  // With mixing on, bb_kivo_DoControls has added the keys to block 1, so that block serves both
  // devices. Otherwise the player pad means the keyboard.
  if (pad == KIVO_PAD_PLAYER) return Block(bb_kivo_KIVO_MixControls == 1 ? 1 : 0);
  if (pad == KIVO_PAD_KEYBOARD) return Block(0);
  if (pad >= 0 && pad < KIVO_BLOCKS - 1) return Block(pad + 1);
  return nullptr;
}

bool TouchInBox(float x0, float y0, float x1, float y1) {
  // The edges count as inside. In console mode bb_kivo_UpdatePointer leaves each held flag at 0,
  // so no box is ever hit.
  for (int i = 0; i < KIVO_TOUCHES; ++i) {
    const float* t = TouchRec(i);
    if (t[0] != 0 && t[1] >= x0 && t[1] <= x1 && t[2] >= y0 && t[2] <= y1) return true;
  }
  return false;
}

}  // namespace

// --- Pointer table and virtual pad ----------------------------------------------

int bb_kivo_UpdatePointer() {
  // A scale of 0 or less is read as 1, which avoids a division by zero. At scale 2, a mouse x of
  // 640 becomes 320.
  float scale = bb_kivo_KIVO_Scale > 0 ? bb_kivo_KIVO_Scale : 1.0f;
  float* main = bb_kivo_KIVO_Touch + KIVO_TOUCH_MAIN;
  main[0] = bb_input_MouseDown(0) ? 1.0f : 0.0f;
  main[1] = bb_input_MouseX() / scale;
  main[2] = bb_input_MouseY() / scale;

  bool taken = false;
  for (int i = 0; i < KIVO_TOUCHES; ++i) {
    float* t = TouchRec(i);
    // Cleared before the test so that a lifted touch loses its flag; its x and y keep their last
    // values.
    t[0] = 0;
    if (!bb_input_TouchDown(i)) continue;
    if (bb_kivo_isOuya == 1) {
      // Console mode: a touch never lands on the screen.
      t[1] = t[2] = KIVO_POINTER_NONE;
    } else {
      t[0] = 1;
      t[1] = bb_input_TouchX(i) / scale;
      t[2] = bb_input_TouchY(i) / scale;
    }
    // The held touch with the lowest index overrides the mouse values written above; later touches
    // change their own records alone.
    if (!taken) {
      main[0] = 1;
      main[1] = t[1];
      main[2] = t[2];
      taken = true;
    }
  }
  bb_kivo_mdAll = Trunc(main[0]);
  bb_kivo_mx = Trunc(main[1]);
  bb_kivo_my = Trunc(main[2]);

  if (bb_kivo_mdAll > 0) {
    // The press position becomes the centre, so a new drag starts with no deflection.
    if (bb_kivo_mPadcx == KIVO_POINTER_NONE) {
      bb_kivo_mPadcx = bb_kivo_mx;
      bb_kivo_mPadcy = bb_kivo_my;
    }
    // A console-mode touch has KIVO_POINTER_NONE as its position, so the centre just taken is
    // still "none" and the pad must not move.
    if (bb_kivo_mPadcx >= KIVO_POINTER_NONE + 1 && bb_kivo_KIVO_AllowMouseControl == 1) {
      PadAxis(bb_kivo_mx, &bb_kivo_mPadcx, &bb_kivo_mPadx);
      PadAxis(bb_kivo_my, &bb_kivo_mPadcy, &bb_kivo_mPady);
    }
    // Movement needs a position from the previous update, which the first update of a press lacks.
    // Going from x 100 to 108 gives 8.
    if (bb_kivo_mwx >= KIVO_POINTER_NONE + 1) {
      bb_kivo_msx = bb_kivo_mx - bb_kivo_mwx;
      bb_kivo_msy = bb_kivo_my - bb_kivo_mwy;
    }
    bb_kivo_mwx = bb_kivo_mx;
    bb_kivo_mwy = bb_kivo_my;
  } else if (bb_kivo_mdAll == 0) {
    bb_kivo_mwx = bb_kivo_mwy = KIVO_POINTER_NONE;
    // mPadcx alone marks whether a centre exists; mPadcy is rewritten together with it at the next
    // press.
    bb_kivo_mPadcx = KIVO_POINTER_NONE;
    // Releasing the pointer frees the latch that bb_kivo_LockKeys set on it.
    bb_kivo_mdis[0] = 0;
  }
  return 0;
}

// --- Control blocks ---------------------------------------------------------------

int bb_kivo_DoControls() {
  for (int b = 0; b < KIVO_BLOCKS; ++b) {
    float* block = Block(b);
    ClearBlock(block);
    Source s = b == 0 ? ReadKeyboard() : ReadJoystick(b - 1, block);
    ApplySource(s, block);
    // This comes before the mixing, so a disabled first joystick still leaves block 1 able to
    // carry the keys.
    if (b > 0 && bb_kivo_Joy_Disable[b - 1] == 1) {
      for (int slot = 0; slot <= KIVO_CTL_RY; ++slot) block[slot] = 0;
    }
  }
  // Mixing needs both blocks finished, hence its place after the loop. A flag held on both devices
  // adds up to 2, while the first-stick axes are clamped: 0.8 + 0.7 gives 1.
  if (bb_kivo_KIVO_MixControls == 1) {
    float* keys = Block(0);
    float* mixed = Block(1);
    for (int slot = 0; slot < KIVO_BLOCK_LEN; ++slot) mixed[slot] += keys[slot];
    mixed[KIVO_CTL_AX] = Clamp1(mixed[KIVO_CTL_AX]);
    mixed[KIVO_CTL_AY] = Clamp1(mixed[KIVO_CTL_AY]);
  }
  return 0;
}

int bb_kivo_Refresh() {
  bb_kivo_UpdatePointer();
  bb_kivo_DoControls();
  return 0;
}

// --- Queries and hit tests ---------------------------------------------------------

float bb_kivo_PlayKey(int slot, int pad) {
  if (slot == KIVO_CTL_BACK_ALIAS) slot = KIVO_CTL_BACK;
  if (slot < 0 || slot >= KIVO_BLOCK_LEN) return 0;
  if (pad == KIVO_PAD_ALL) {
    // With mixing on, a held key is in blocks 0 and 1 and gives 2 here, so compare the result with
    // 0 rather than 1.
    float sum = 0;
    for (int b = 0; b < KIVO_BLOCKS; ++b) sum += Block(b)[slot];
    return sum;
  }
  const float* block = PadBlock(pad);
  return block ? block[slot] : 0;
}

float bb_kivo_ControlX(int pad, int stick) {
  // While the pointer is held, the virtual pad answers for pad 0 and negative pads, whichever
  // stick is asked for.
  if (bb_kivo_mdAll >= 1 && pad <= 0) return bb_kivo_mPadx;
  const float* block = PadBlock(pad);
  if (!block || pad == KIVO_PAD_KEYBOARD || stick < 0 || stick > 1) return 0;
  // The second stick's slot lies 10 after the first's.
  return block[KIVO_CTL_AX + 10 * stick];
}

int bb_kivo_MouseIn(float x, float y, float w, float h) { return TouchInBox(x, y, x + w, y + h) ? 1 : 0; }

int bb_kivo_MouseIn_Centered(float x, float y, float w, float h) {
  return bb_kivo_MouseIn(x - w / 2, y - h / 2, w, h);
}

int bb_kivo_MouseIn_Radius(float x, float y, float r) {
  for (int i = 0; i < KIVO_TOUCHES; ++i) {
    const float* t = TouchRec(i);
    if (t[0] != 0 && bb_kivo_Dist(x, y, t[1], t[2]) <= r) return 1;
  }
  return 0;
}

int bb_kivo_Button(int slot, float x, float y, int frame) {
  if (slot < 1 || slot > 99) return 0;
  bb_kivo_DrawImg(slot, x, y, frame);
  // The hit area follows the draw style in force, so the size must be set before the call: a width
  // of 64 at size 0.5 reaches 16 to either side of x.
  float w = bb_kivo_KIVO_ImgW[slot];
  return bb_kivo_MouseIn_Centered(x, y, w * bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEX],
                                  w * bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEY]);
}

float bb_kivo_Dist(float x1, float y1, float x2, float y2) {
  float dx = x2 - x1, dy = y2 - y1;
  return std::sqrt(dx * dx + dy * dy);
}

// --- Latches, guesses and setters -------------------------------------------------

int bb_kivo_LockKeys() {
  for (int i = 0; i < KIVO_LATCH_LEN; ++i) bb_kivo_kdis[i] = bb_kivo_mdis[i] = 1;
  return 0;
}

int bb_kivo_GuessControlMethod() {
  // 1 stands unless something else is seen, even when nothing is held. The keyboard gives 0, and
  // the pointer, tested last, wins with 2. Block 0 must be up to date from bb_kivo_DoControls.
  bb_kivo_KeyPadMouse = 1;
  for (int slot = KIVO_CTL_ACTION; slot <= KIVO_CTL_ACTION + 3; ++slot) {  // the first four buttons
    if (Block(0)[slot] != 0) bb_kivo_KeyPadMouse = 0;
  }
  if (bb_kivo_mdAll > 0) bb_kivo_KeyPadMouse = 2;
  return 0;
}

int bb_kivo_MixControls(int a) {
  bb_kivo_KIVO_MixControls = a;
  return 0;
}

int bb_kivo_AllowMouseAnalogue(int a) {
  bb_kivo_KIVO_AllowMouseControl = a;
  return 0;
}

int bb_kivo_ShowQuitButton(int a) {
  bb_kivo_HasQuit = a;
  return 0;
}

int bb_kivo_SetOUYA(int a) {
  bb_kivo_isOuya = a;
  // Any value other than 1 changes the mode flag alone; the quit button and mouse control keep
  // their settings.
  if (a == 1) {
    bb_kivo_HasQuit = 1;
    bb_kivo_KIVO_AllowMouseControl = 0;
  }
  return 0;
}

int bb_kivo_Goto(int mode, int item) {
  bb_kivo_KIVO_GameMode = mode;
  // A negative item keeps the current menu page.
  if (item >= 0) bb_kivo_KIVO_MenuPos[KIVO_MENU_PAGE] = item;
  return 0;
}
