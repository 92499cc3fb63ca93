// The unified controls: ramps and return to centre, dead zone, stick
// inversion, mixing, disabled joysticks, the pointer table and virtual pad,
// hit tests, pad ranges of bb_kivo_PlayKey and the setters.
#include <gtest/gtest.h>

#include "input/input.h"
#include "scores/record.h"
#include "toolkit/kivo.h"

namespace {

// Every test runs on the same bb_kivo_ globals, so SetUp resets them first. The toolkit holds only
// a pointer to dev, which dies with the fixture, so TearDown withdraws it before that.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_Scale = 1;
    bb_input_SetInputDevice(dev.m_new());
  }
  void TearDown() override { bb_input_SetInputDevice(nullptr); }

  // One update's control pass with the device bracketing it.
  void Update() {
    bb_kivo_Refresh();
    dev.p_EndUpdate();
  }
  void Press(int code) { dev.p_KeyEvent(EVENT_KEY_DOWN, code); }
  void Release(int code) { dev.p_KeyEvent(EVENT_KEY_UP, code); }
  void JoyButton(int port, int button, bool down) {
    dev.p_KeyEvent(down ? EVENT_KEY_DOWN : EVENT_KEY_UP, KEY_JOY0 + KEY_JOY_STRIDE * port + button);
  }
  // Index 0 is the stick behind AX and AY, index 1 the one behind RX and RY. The values stay in
  // the device until the next call, so later updates keep reading them.
  void Stick(int port, int index, float x, float y) {
    dev.m__joyStates[port].m_joyx[index] = x;
    dev.m__joyStates[port].m_joyy[index] = y;
  }
  void MouseDown(float x, float y) { dev.p_MouseEvent(EVENT_MOUSE_DOWN, 0, x, y); }
  void MouseMove(float x, float y) { dev.p_MouseEvent(EVENT_MOUSE_MOVE, -1, x, y); }
  // The release carries position 0, 0, which must not reach the pointer table: a released touch
  // keeps its last place.
  void MouseUp() { dev.p_MouseEvent(EVENT_MOUSE_UP, 0, 0, 0); }

  // Block 0 is the keyboard and block port + 1 a joystick, so port 2 is read from block 3.
  static float Slot(int block, int slot) { return bb_kivo_KIVO_Control[KIVO_BLOCK_LEN * block + slot]; }

  c_InputDevice dev;
};

TEST_F(ControlsTest, KeyRampsToFullAndReturnsToCentre) {
  bb_kivo_MixControls(0);
  Press(KEY_RIGHT);
  // A held key adds 0.4 an update up to the limit: 0.4, 0.8, then 1.2 cut to 1.
  const float held[] = {0.4f, 0.8f, 1.0f, 1.0f};
  for (float want : held) {
    Update();
    EXPECT_FLOAT_EQ(Slot(0, KIVO_CTL_AX), want);
    EXPECT_EQ(Slot(0, KIVO_CTL_RIGHT), 1);
  }
  Release(KEY_RIGHT);
  // Letting go moves the value 0.25 an update towards 0, so full deflection needs four updates to
  // fade. The flag drops at once, in the first of them.
  const float released[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (float want : released) {
    Update();
    EXPECT_FLOAT_EQ(Slot(0, KIVO_CTL_AX), want);
    EXPECT_EQ(Slot(0, KIVO_CTL_RIGHT), 0);
  }
  // Up on W pulls y negative.
  Press(KEY_W);
  Update();
  EXPECT_FLOAT_EQ(Slot(0, KIVO_CTL_AY), -0.4f);
  EXPECT_EQ(Slot(0, KIVO_CTL_UP), 1);
}

TEST_F(ControlsTest, KeyboardTable) {
  bb_kivo_MixControls(0);
  struct Case {
    int key, slot;
  };
  const Case cases[] = {
      {KEY_UP, KIVO_CTL_UP},        {KEY_W, KIVO_CTL_UP},          {KEY_NUM0 + 8, KIVO_CTL_UP},
      {KEY_DOWN, KIVO_CTL_DOWN},    {KEY_S, KIVO_CTL_DOWN},        {KEY_NUM0 + 2, KIVO_CTL_DOWN},
      {KEY_NUM0 + 5, KIVO_CTL_DOWN}, {KEY_LEFT, KIVO_CTL_LEFT},    {KEY_A, KIVO_CTL_LEFT},
      {KEY_NUM0 + 4, KIVO_CTL_LEFT}, {KEY_RIGHT, KIVO_CTL_RIGHT},  {KEY_D, KIVO_CTL_RIGHT},
      {KEY_NUM0 + 6, KIVO_CTL_RIGHT}, {KEY_Z, 10}, {KEY_J, 10}, {KEY_SPACE, 10}, {KEY_ENTER, 10},
      {KEY_X, 11}, {KEY_K, 11}, {KEY_CONTROL, 11}, {KEY_C, 12}, {KEY_L, 12}, {KEY_SHIFT, 12},
      {KEY_V, 13}, {KEY_I, 13}, {KEY_B, 14}, {KEY_U, 14}, {KEY_N, 15}, {KEY_O, 15},
      {KEY_ESCAPE, KIVO_CTL_BACK}, {KEY_TILDE, KIVO_CTL_BACK}, {KEY_DELETE, KIVO_CTL_BACK},
      {KEY_BACKSPACE, KIVO_CTL_BACK},
  };
  // The axis slots are left out, since a direction key moves them too, to 0.4 or -0.4 after one
  // update.
  const int flagSlots[] = {0, 3, 5, 8, 10, 11, 12, 13, 14, 15, 20};
  for (const Case& c : cases) {
    Press(c.key);
    Update();
    for (int slot : flagSlots) {
      EXPECT_EQ(Slot(0, slot), slot == c.slot ? 1 : 0) << "key " << c.key << " slot " << slot;
      EXPECT_EQ(Slot(1, slot), 0) << "key " << c.key << " reached joystick 0";
    }
    Release(c.key);
    Update();
  }
  Press(KEY_A + 16);  // Q is not a control
  Update();
  for (int slot : flagSlots) EXPECT_EQ(Slot(0, slot), 0);
}

TEST_F(ControlsTest, JoystickButtons) {
  bb_kivo_MixControls(0);
  struct Case {
    int button, slot;
  };
  const Case cases[] = {{9, KIVO_CTL_UP}, {11, KIVO_CTL_DOWN}, {8, KIVO_CTL_LEFT}, {10, KIVO_CTL_RIGHT},
                        {0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15},
                        {6, KIVO_CTL_BACK}, {7, KIVO_CTL_BACK}, {14, KIVO_CTL_BACK}};
  for (const Case& c : cases) {
    JoyButton(2, c.button, true);
    Update();
    // Port 2 shows up in block 3, while bb_kivo_PlayKey takes the port number itself. With mixing
    // off, neither port 0 nor the keyboard block may show the button.
    EXPECT_EQ(Slot(3, c.slot), 1) << "button " << c.button;
    EXPECT_EQ(bb_kivo_PlayKey(c.slot, 2), 1) << "button " << c.button;
    EXPECT_EQ(bb_kivo_PlayKey(c.slot, 0), 0);
    EXPECT_EQ(Slot(0, c.slot), 0);
    JoyButton(2, c.button, false);
    Update();
    EXPECT_EQ(Slot(3, c.slot), 0);
  }
}

TEST_F(ControlsTest, DeadZoneAndStickOverride) {
  bb_kivo_MixControls(0);
  // Both axes are short of 0.3, so the stick's 0.2 is ignored and the pad button ramps AX to 0.4
  // as a key would.
  Stick(0, 0, 0.2f, 0.25f);  // inside the dead zone: keys rule
  Press(KEY_JOY0 + 10);      // right on the pad
  Update();
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AX), 0.4f);
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AY), 0.0f);
  Release(KEY_JOY0 + 10);

  Stick(0, 0, 0.2f, 0.35f);  // one axis out: both stick values are used
  Update();
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AX), 0.2f);
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AY), 0.35f);
  EXPECT_EQ(Slot(1, KIVO_CTL_RIGHT), 0);  // 0.2 is not past 0.3
  EXPECT_EQ(Slot(1, KIVO_CTL_DOWN), 1);

  Stick(0, 0, -0.9f, -0.5f);
  Update();
  EXPECT_EQ(Slot(1, KIVO_CTL_LEFT), 1);
  EXPECT_EQ(Slot(1, KIVO_CTL_UP), 1);
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AX), -0.9f);

  // Back inside the dead zone: the movement returns to centre.
  Stick(0, 0, 0.1f, 0.1f);
  Update();
  // The return starts from the last stick values at 0.25 an update: -0.9 becomes -0.65 and -0.5
  // becomes -0.25.
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AX), -0.65f);
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AY), -0.25f);
}

TEST_F(ControlsTest, SecondStickAndInversion) {
  bb_kivo_MixControls(0);
  Stick(1, 1, 0.1f, 0.5f);
  Update();
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_RX), 0.1f);  // one axis beyond 0.3 carries both
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_RY), 0.5f);
  // Exactly 0.3 is still inside the dead zone. Unlike the first stick, this one does not ease
  // back: RY goes from 0.5 to 0 in one update.
  Stick(1, 1, 0.3f, 0.3f);
  Update();
  EXPECT_EQ(Slot(2, KIVO_CTL_RX), 0);
  EXPECT_EQ(Slot(2, KIVO_CTL_RY), 0);

  bb_kivo_KIVO_Set[KIVO_SET_INVERT_L] = 1;
  bb_kivo_KIVO_Set[KIVO_SET_INVERT_R] = 1;
  // The direction flags follow the inverted value, so a stick at 0.8 raises UP and not DOWN.
  Stick(1, 0, 0, 0.8f);
  Stick(1, 1, 0, 0.8f);
  Update();
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_AY), -0.8f);
  EXPECT_EQ(Slot(2, KIVO_CTL_UP), 1);
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_RY), -0.8f);
  bb_kivo_KIVO_Set[KIVO_SET_INVERT_R] = 0;
  Update();
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_AY), -0.8f);
  EXPECT_FLOAT_EQ(Slot(2, KIVO_CTL_RY), 0.8f);
}

TEST_F(ControlsTest, MixingSumsKeyboardIntoJoystickZero) {
  bb_kivo_MixControls(1);
  Press(KEY_Z);
  JoyButton(0, 0, true);
  Update();
  // With mixing on, the player's pad reads joystick 0's block, where Z and button 0 add up to 1 +
  // 1 = 2.
  EXPECT_EQ(bb_kivo_PlayKey(10, KIVO_PAD_PLAYER), 2);
  EXPECT_EQ(bb_kivo_PlayKey(10, KIVO_PAD_KEYBOARD), 1);
  EXPECT_EQ(bb_kivo_PlayKey(10, 0), 2);
  EXPECT_EQ(bb_kivo_PlayKey(10, KIVO_PAD_ALL), 3);  // keyboard counted twice: once on its own, once mixed

  // Keyboard right and a full stick right clamp to 1 in the mixed block.
  Stick(0, 0, 1.0f, 0);
  Press(KEY_RIGHT);
  Update();
  // The axis sum is held to 1, but flags add without that limit: 1 from the key and 1 from the
  // stick give 2.
  EXPECT_FLOAT_EQ(Slot(1, KIVO_CTL_AX), 1.0f);
  EXPECT_EQ(Slot(1, KIVO_CTL_RIGHT), 2);

  bb_kivo_MixControls(0);
  Update();
  EXPECT_EQ(bb_kivo_PlayKey(10, KIVO_PAD_PLAYER), 1);  // the keyboard block alone
}

TEST_F(ControlsTest, DisabledJoystickIsSilent) {
  bb_kivo_MixControls(1);
  bb_kivo_Joy_Disable[0] = 1;
  JoyButton(0, 0, true);
  Stick(0, 0, 1.0f, 1.0f);
  Stick(0, 1, 1.0f, 1.0f);
  Press(KEY_X);
  Update();
  EXPECT_EQ(Slot(1, 10), 0);
  EXPECT_EQ(Slot(1, KIVO_CTL_RX), 0);
  EXPECT_EQ(Slot(1, KIVO_CTL_AY), 0);
  EXPECT_EQ(Slot(1, 11), 1);  // the keyboard still mixes in
}

TEST_F(ControlsTest, PlayKeyPads) {
  bb_kivo_MixControls(0);
  Press(KEY_ESCAPE);
  // Escape sets the back flag in block 0 and button 6 of port 3 sets it in block 4, so the sum
  // over all blocks is 2.
  JoyButton(3, 6, true);
  Update();
  struct Case {
    int slot, pad;
    float want;
  };
  // Slot 99 gives the same sum as slot 20. Port 2 has nothing pressed, and pads such as 4, 5, 7
  // and -4 or slots 100 and -1 are out of range and answer 0.
  const Case cases[] = {
      {99, KIVO_PAD_ALL, 2}, {20, KIVO_PAD_ALL, 2}, {99, KIVO_PAD_PLAYER, 1}, {99, 3, 1},
      {99, 2, 0},            {99, 4, 0},            {99, 5, 0},               {10, 7, 0},
      {99, -4, 0},           {100, KIVO_PAD_ALL, 0}, {-1, KIVO_PAD_ALL, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bb_kivo_PlayKey(c.slot, c.pad), c.want) << c.slot << "," << c.pad;
  EXPECT_EQ(bb_kivo_PlayKey(99), 2);  // the default pad sums all blocks
}

TEST_F(ControlsTest, PointerTableFollowsMouseAndScale) {
  // Positions are divided by the scale, so device 100 becomes 50. A mouse that only moves updates
  // the main record's position while its down flag stays 0.
  bb_kivo_KIVO_Scale = 2;
  MouseMove(100, 50);
  Update();
  EXPECT_EQ(bb_kivo_KIVO_Touch[KIVO_TOUCH_MAIN], 0);
  EXPECT_EQ(bb_kivo_KIVO_Touch[KIVO_TOUCH_MAIN + 1], 50);
  EXPECT_EQ(bb_kivo_mdAll, 0);
  MouseDown(101, 51);
  Update();
  EXPECT_EQ(bb_kivo_mdAll, 1);
  EXPECT_EQ(bb_kivo_mx, 50);  // 50.5 truncated
  EXPECT_EQ(bb_kivo_my, 25);
  EXPECT_EQ(bb_kivo_KIVO_Touch[0], 1);  // the left button is touch 0
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_Touch[1], 50.5f);
  MouseUp();
  Update();
  EXPECT_EQ(bb_kivo_KIVO_Touch[0], 0);
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_Touch[1], 50.5f);  // a released touch keeps its position
  EXPECT_EQ(bb_kivo_mdAll, 0);
}

TEST_F(ControlsTest, FirstDownTouchIsTheMainPointer) {
  // Touch n keeps its record at 10 * n, flag first and x next: touch 4 starts at 40 and the x of
  // touch 7 is entry 71. Touch 12 falls outside the table and is dropped.
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 4, 300, 200);
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 7, 10, 20);
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 12, 1, 1);  // beyond the ten records
  Update();
  EXPECT_EQ(bb_kivo_mdAll, 1);
  EXPECT_EQ(bb_kivo_mx, 300);
  EXPECT_EQ(bb_kivo_my, 200);
  EXPECT_EQ(bb_kivo_KIVO_Touch[40], 1);
  EXPECT_EQ(bb_kivo_KIVO_Touch[71], 10);
  EXPECT_EQ(bb_kivo_KIVO_Touch[0], 0);
}

TEST_F(ControlsTest, ConsoleModeKeepsPointerOffScreen) {
  bb_kivo_SetOUYA(1);
  EXPECT_EQ(bb_kivo_HasQuit, 1);
  EXPECT_EQ(bb_kivo_KIVO_AllowMouseControl, 0);
  MouseDown(200, 200);
  Update();
  EXPECT_EQ(bb_kivo_mdAll, 1);
  EXPECT_EQ(bb_kivo_mx, KIVO_POINTER_NONE);
  EXPECT_EQ(bb_kivo_KIVO_Touch[0], 0);
  EXPECT_EQ(bb_kivo_KIVO_Touch[1], KIVO_POINTER_NONE);
  EXPECT_EQ(bb_kivo_MouseIn(0, 0, 800, 600), 0);
  // This box runs from -200 to 200 and covers the parked position, so its bounds do not explain
  // the miss; touch 0 is simply not marked down.
  EXPECT_EQ(bb_kivo_MouseIn(-200, -200, 400, 400), 0);  // not even at (-100, -100)
  bb_kivo_SetOUYA(0);
  EXPECT_EQ(bb_kivo_HasQuit, 1);  // turning it off leaves the rest
}

TEST_F(ControlsTest, DragDrivesThePadAndPullsItsCentre) {
  Update();  // no pointer: no drag under way
  EXPECT_EQ(bb_kivo_mPadcx, KIVO_POINTER_NONE);
  MouseDown(400, 300);
  Update();
  EXPECT_EQ(bb_kivo_mPadcx, 400);
  EXPECT_EQ(bb_kivo_mPadcy, 300);
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 0);
  MouseMove(432, 284);
  Update();
  // 64 units are full deflection, so 32 to the right gives 0.5 and 16 up gives -0.25. msx and msy
  // hold the movement since the previous update.
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 0.5f);
  EXPECT_FLOAT_EQ(bb_kivo_mPady, -0.25f);
  EXPECT_EQ(bb_kivo_msx, 32);
  EXPECT_EQ(bb_kivo_msy, -16);
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(KIVO_PAD_PLAYER, 0), 0.5f);

  // 96 units right: full deflection, the centre follows 8 units an update
  // until the drag is back within 64 units.
  MouseMove(496, 300);
  // 496 - 400 = 96 is 32 beyond the limit, so the centre takes four steps of 8 to 432, where the
  // distance is 64 and it stops.
  const int centres[] = {408, 416, 424, 432, 432};
  for (int want : centres) {
    Update();
    EXPECT_EQ(bb_kivo_mPadcx, want);
  }
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 1.0f);
  EXPECT_EQ(bb_kivo_msx, 0);

  // The latch is set by hand so that the release has something to clear along with the drag
  // centre.
  bb_kivo_mdis[0] = 1;
  MouseUp();
  Update();
  EXPECT_EQ(bb_kivo_mPadcx, KIVO_POINTER_NONE);
  EXPECT_EQ(bb_kivo_mwx, KIVO_POINTER_NONE);
  EXPECT_EQ(bb_kivo_mdis[0], 0);
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 1.0f);  // the pad keeps its last value

  // A new drag starts from its own centre.
  MouseDown(100, 100);
  Update();
  EXPECT_EQ(bb_kivo_mPadcx, 100);
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 0);
}

TEST_F(ControlsTest, DragWithoutMouseAnalogueLeavesThePad) {
  bb_kivo_AllowMouseAnalogue(0);
  Update();
  MouseDown(400, 300);
  Update();
  // If the drag drove the pad, 100 units would pull the centre to 408. Here it stays at 400, while
  // the movement is still reported.
  MouseMove(500, 300);
  Update();
  EXPECT_EQ(bb_kivo_mPadcx, 400);
  EXPECT_FLOAT_EQ(bb_kivo_mPadx, 0);
  EXPECT_EQ(bb_kivo_msx, 100);
}

TEST_F(ControlsTest, ControlXReadsBlocksOrThePad) {
  bb_kivo_MixControls(0);
  Stick(1, 0, 0.6f, 0);
  Stick(1, 1, -0.7f, 0);
  Press(KEY_LEFT);
  Update();
  // With mixing off the player's pad is the keyboard, one ramp step to the left. Pad 1 is port 1
  // and the second argument picks its stick; pad 4 and stick 2 are out of range and give 0.
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(KIVO_PAD_PLAYER, 0), -0.4f);
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(1, 0), 0.6f);
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(1, 1), -0.7f);
  EXPECT_EQ(bb_kivo_ControlX(4, 0), 0);
  EXPECT_EQ(bb_kivo_ControlX(1, 2), 0);
  // This leftover value shows that the first update of a drag sets the pad afresh.
  bb_kivo_mPadx = 0.25f;
  MouseDown(10, 10);
  Update();
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(0, 0), 0);  // a new drag: the pad is centred
  EXPECT_FLOAT_EQ(bb_kivo_ControlX(1, 0), 0.6f);  // joysticks 1..3 ignore the pointer
}

TEST_F(ControlsTest, HitBoxes) {
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 2, 100, 50);
  Update();
  struct Case {
    const char* what;
    int got, want;
  };
  // The calls run while the array is built, so they all see the touch at 100, 50. Edges count as
  // hits: 80 + 20 = 100 hits, 80 + 19.9 misses. A centred box 20 wide at 110 begins at 100, at 111
  // it begins at 101. The circle's centre is 3 and 4 units away, a distance of 5.
  const Case cases[] = {
      {"inside", bb_kivo_MouseIn(90, 40, 20, 20), 1},
      {"left edge", bb_kivo_MouseIn(100, 40, 20, 20), 1},
      {"right edge", bb_kivo_MouseIn(80, 50, 20, 0), 1},
      {"beyond right", bb_kivo_MouseIn(80, 40, 19.9f, 20), 0},
      {"above", bb_kivo_MouseIn(90, 51, 20, 20), 0},
      {"centred inside", bb_kivo_MouseIn_Centered(110, 60, 20, 20), 1},
      {"centred beyond", bb_kivo_MouseIn_Centered(111, 60, 20, 20), 0},
      {"radius on the rim", bb_kivo_MouseIn_Radius(103, 54, 5), 1},
      {"radius short", bb_kivo_MouseIn_Radius(103, 54, 4.9f), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  dev.p_TouchEvent(EVENT_TOUCH_UP, 2, 0, 0);
  Update();
  EXPECT_EQ(bb_kivo_MouseIn(90, 40, 20, 20), 0);  // released touches do not hit
}

TEST_F(ControlsTest, ButtonHitsWithinTheScaledFrame) {
  bb_kivo_ResetDraw();
  // Width 64 at size 0.5 makes 32, so the button reaches 16 units from its centre. The press at
  // 216, 84 lies exactly on that edge and 217 is one too far.
  bb_kivo_KIVO_ImgW[5] = 64;
  bb_kivo_SetSize(0.5f);
  MouseDown(216, 84);
  Update();
  EXPECT_EQ(bb_kivo_Button(5, 200, 100, 0), 1);  // 16 units off in both directions
  MouseMove(217, 84);
  Update();
  EXPECT_EQ(bb_kivo_Button(5, 200, 100, 0), 0);
  EXPECT_EQ(bb_kivo_Button(0, 217, 84, 0), 0);    // slot 0 and slots past 99 never hit
  EXPECT_EQ(bb_kivo_Button(100, 217, 84, 0), 0);
}

TEST_F(ControlsTest, GuessControlMethod) {
  // The guess is made afresh on each call: 1 with nothing in use, 0 for a key it counts, 2 for the
  // pointer, even with B still held.
  Update();
  bb_kivo_GuessControlMethod();
  EXPECT_EQ(bb_kivo_KeyPadMouse, 1);
  Press(KEY_V);  // slot 13
  Update();
  bb_kivo_GuessControlMethod();
  EXPECT_EQ(bb_kivo_KeyPadMouse, 0);
  Release(KEY_V);
  Press(KEY_B);  // slot 14 does not count
  Update();
  bb_kivo_GuessControlMethod();
  EXPECT_EQ(bb_kivo_KeyPadMouse, 1);
  MouseDown(1, 1);
  Update();
  bb_kivo_GuessControlMethod();
  EXPECT_EQ(bb_kivo_KeyPadMouse, 2);
}

TEST_F(ControlsTest, LatchesSettersAndGoto) {
  bb_kivo_LockKeys();
  for (int i = 0; i < KIVO_LATCH_LEN; ++i) {
    EXPECT_EQ(bb_kivo_kdis[i], 1);
    EXPECT_EQ(bb_kivo_mdis[i], 1);
  }
  Update();  // no pointer: only the pointer latch clears
  EXPECT_EQ(bb_kivo_mdis[0], 0);
  EXPECT_EQ(bb_kivo_mdis[1], 1);
  EXPECT_EQ(bb_kivo_kdis[0], 1);

  bb_kivo_ShowQuitButton(1);
  EXPECT_EQ(bb_kivo_HasQuit, 1);
  bb_kivo_MixControls(0);
  EXPECT_EQ(bb_kivo_KIVO_MixControls, 0);
  bb_kivo_AllowMouseAnalogue(0);
  EXPECT_EQ(bb_kivo_KIVO_AllowMouseControl, 0);

  bb_kivo_KIVO_MenuPos[0] = 4;
  // A position of -1 changes the mode and leaves the menu position alone.
  bb_kivo_Goto(10, -1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 10);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[0], 4);
  bb_kivo_Goto(0, 2);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[0], 2);
  EXPECT_FLOAT_EQ(bb_kivo_Dist(0, 0, 3, 4), 5);
}

TEST_F(ControlsTest, NoDeviceMeansIdleControls) {
  bb_input_SetInputDevice(nullptr);
  // Refresh is called directly, as Update() would also close an update on dev, which is no longer
  // registered.
  bb_kivo_Refresh();
  EXPECT_EQ(bb_kivo_mdAll, 0);
  EXPECT_EQ(bb_kivo_PlayKey(10), 0);
}

}  // namespace
