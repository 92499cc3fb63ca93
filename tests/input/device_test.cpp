// The input device's state machine: down and hit semantics, the mouse as the
// first finger, queue limits, joystick polling through the host, and the
// bb_input_ functions.
#include <gtest/gtest.h>

#include "host/bbgame.h"
#include "input/input.h"

namespace {

// Events go straight into dev, while the checks read through the bb_input_ functions, which use
// the device installed in SetUp.
class InputDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { bb_input_SetInputDevice(dev.m_new()); }
  void TearDown() override { bb_input_SetInputDevice(nullptr); }

  void Press(int code) { dev.p_KeyEvent(EVENT_KEY_DOWN, code); }
  void Release(int code) { dev.p_KeyEvent(EVENT_KEY_UP, code); }
  // One update as the delegate brackets it; reads happen between begin and end.
  void Begin() { dev.p_BeginUpdate(); }
  void End() { dev.p_EndUpdate(); }

  c_InputDevice dev;
};

TEST_F(InputDeviceTest, PressAndReleaseBetweenUpdatesIsOneHit) {
  Press(KEY_A);
  Release(KEY_A);
  Begin();
  // The hit outlives the release: the press is queued as a hit while the down state is already 0,
  // so a tap shorter than an update is still seen.
  EXPECT_EQ(bb_input_KeyHit(KEY_A), 1);
  EXPECT_EQ(bb_input_KeyDown(KEY_A), 0);
  End();
  Begin();
  EXPECT_EQ(bb_input_KeyHit(KEY_A), 0);
  EXPECT_EQ(bb_input_KeyDown(KEY_A), 0);
  End();
}

TEST_F(InputDeviceTest, HeldKeyHitsOnceAndStaysDown) {
  Press(KEY_RIGHT);
  Press(KEY_RIGHT);  // key repeat
  EXPECT_EQ(bb_input_KeyHit(KEY_RIGHT), 1);
  End();
  // The down state survived End, so this press is again a repeat and not a transition; only a
  // release in between allows a new hit.
  Press(KEY_RIGHT);
  EXPECT_EQ(bb_input_KeyHit(KEY_RIGHT), 0);
  EXPECT_EQ(bb_input_KeyDown(KEY_RIGHT), 1);
  End();
  EXPECT_EQ(bb_input_KeyDown(KEY_RIGHT), 1);  // the end of an update keeps the down state
  Release(KEY_RIGHT);
  Press(KEY_RIGHT);
  EXPECT_EQ(bb_input_KeyHit(KEY_RIGHT), 1);  // a new press transition hits again
}

TEST_F(InputDeviceTest, LeftClickIsAlsoTheFirstFinger) {
  dev.p_MouseEvent(EVENT_MOUSE_DOWN, 0, 120, 45);
  EXPECT_EQ(bb_input_MouseDown(0), 1);
  EXPECT_EQ(bb_input_TouchDown(0), 1);
  EXPECT_EQ(bb_input_MouseHit(0), 1);
  EXPECT_EQ(bb_input_TouchHit(0), 1);
  EXPECT_EQ(bb_input_MouseX(), 120);
  EXPECT_EQ(bb_input_TouchY(0), 45);
  dev.p_MouseEvent(EVENT_MOUSE_UP, 0, 500, 500);
  EXPECT_EQ(bb_input_MouseDown(0), 0);
  EXPECT_EQ(bb_input_TouchDown(0), 0);
  EXPECT_EQ(bb_input_MouseX(), 120);  // a button release does not move the pointer
  EXPECT_EQ(bb_input_MouseHit(0), 1);

  // The right button has no finger.
  dev.p_MouseEvent(EVENT_MOUSE_DOWN, 1, 0, 0);
  EXPECT_EQ(bb_input_KeyDown(KEY_RMB), 1);
  EXPECT_EQ(bb_input_TouchDown(1), 0);

  // And the first finger is the left button.
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 0, 7, 8);
  EXPECT_EQ(bb_input_MouseDown(0), 1);
  EXPECT_EQ(bb_input_MouseY(), 8);
  dev.p_TouchEvent(EVENT_TOUCH_UP, 0, 7, 8);
  EXPECT_EQ(bb_input_MouseDown(0), 0);
}

TEST_F(InputDeviceTest, PointerPositions) {
  // A move names no button, hence the -1, and it sets the position of finger 0 together with the
  // mouse.
  dev.p_MouseEvent(EVENT_MOUSE_MOVE, -1, 33, 44);
  EXPECT_EQ(bb_input_TouchX(0), 33);
  EXPECT_EQ(bb_input_TouchY(0), 44);
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 3, 5, 6);
  EXPECT_EQ(bb_input_TouchDown(3), 1);
  EXPECT_EQ(bb_input_TouchX(3), 5);
  EXPECT_EQ(bb_input_MouseX(), 33);  // only finger 0 moves the mouse
  dev.p_TouchEvent(EVENT_TOUCH_MOVE, 3, 9, 10);
  EXPECT_EQ(bb_input_TouchY(3), 10);
  dev.p_TouchEvent(EVENT_TOUCH_MOVE, 0, 1, 2);
  EXPECT_EQ(bb_input_MouseX(), 1);
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, 32, 1, 1);  // no such finger: ignored
  dev.p_TouchEvent(EVENT_TOUCH_DOWN, -1, 1, 1);
  EXPECT_EQ(bb_input_KeyDown(KEY_BACK), 0);
  // The code just below the touch block is where finger -1 would land if the index were added
  // unchecked.
  EXPECT_EQ(bb_input_KeyDown(KEY_TOUCH0 - 1), 0);
  dev.p_MotionEvent(EVENT_MOTION_ACCEL, 0, 0.5f, -1, 2);
  EXPECT_EQ(bb_input_AccelX(), 0.5f);
  EXPECT_EQ(bb_input_AccelZ(), 2);
  dev.p_MotionEvent(EVENT_KEY_DOWN, 0, 9, 9, 9);  // not an acceleration: ignored
  EXPECT_EQ(bb_input_AccelY(), -1);
}

TEST_F(InputDeviceTest, HitQueueKeepsThirtyThreeHits) {
  for (int i = 0; i < 40; ++i) Press(KEY_A - 20 + i);  // codes 45..84
  int hits = 0, down = 0;
  for (int i = 0; i < 40; ++i) {
    hits += bb_input_KeyHit(KEY_A - 20 + i);
    down += bb_input_KeyDown(KEY_A - 20 + i);
  }
  // Codes 45 to 77 fill the 33 places and 78 to 84 lose their hits, yet all 40 keys read as down,
  // since the down state does not need a queue place.
  EXPECT_EQ(hits, KEY_HIT_QUEUE_LEN);
  EXPECT_EQ(down, 40);
  EXPECT_EQ(bb_input_KeyHit(KEY_A - 20 + 32), 1);
  EXPECT_EQ(bb_input_KeyHit(KEY_A - 20 + 33), 0);
  End();
  for (int i = 0; i < 40; ++i) EXPECT_EQ(bb_input_KeyHit(KEY_A - 20 + i), 0) << i;
  // This code, 91, was not pressed before; the keys from the first loop are still down and would
  // give no new hit.
  Press(KEY_Z + 1);  // the queue has room again
  EXPECT_EQ(bb_input_KeyHit(KEY_Z + 1), 1);
}

TEST_F(InputDeviceTest, MirroredHitIsLostWhenTheQueueIsFull) {
  // Gives 32 different codes, so that no press is a repeat: i = 0 to 25 gives 65 to 90, and i = 26
  // to 31 gives 165 to 170. One queue place is left.
  for (int i = 0; i < KEY_HIT_QUEUE_LEN - 1; ++i) Press(KEY_A + i % 26 + (i / 26) * 100);
  dev.p_MouseEvent(EVENT_MOUSE_DOWN, 0, 0, 0);
  // The mouse button is queued first and takes the last place, so the finger it mirrors gets its
  // down state but no hit.
  EXPECT_EQ(bb_input_MouseHit(0), 1);
  EXPECT_EQ(bb_input_TouchHit(0), 0);
  EXPECT_EQ(bb_input_TouchDown(0), 1);
}

TEST_F(InputDeviceTest, CharacterQueueKeepsThirtyTwoPerUpdate) {
  for (int c = 0; c < 40; ++c) dev.p_KeyEvent(EVENT_KEY_CHAR, 'a' + c);
  for (int c = 0; c < CHAR_QUEUE_LEN; ++c) EXPECT_EQ(bb_input_GetChar(), 'a' + c);
  // Characters come out oldest first; the 8 that came after the queue was full are lost, and an
  // empty queue reads as 0.
  EXPECT_EQ(bb_input_GetChar(), 0);
  End();
  EXPECT_EQ(bb_input_GetChar(), 0);
  dev.p_KeyEvent(EVENT_KEY_CHAR, CHAR_SPECIAL + KEY_RIGHT);
  EXPECT_EQ(bb_input_GetChar(), CHAR_SPECIAL + KEY_RIGHT);
}

TEST_F(InputDeviceTest, OutOfRangeCodesReadZeroAndAreIgnored) {
  const int badCodes[] = {0, -1, KEY_CODES, 100000};
  for (int code : badCodes) {
    Press(code);
    EXPECT_EQ(bb_input_KeyDown(code), 0) << code;
    EXPECT_EQ(bb_input_KeyHit(code), 0) << code;
  }
  // The put position has not moved, so the bad codes used up no queue place.
  EXPECT_EQ(dev.m__keyHitPut, 0);
  const int badFingers[] = {-1, TOUCH_FINGERS};
  for (int finger : badFingers) {
    EXPECT_EQ(bb_input_TouchDown(finger), 0);
    EXPECT_EQ(bb_input_TouchX(finger), 0);
  }
  EXPECT_EQ(bb_input_MouseDown(-1), 0);
  // The number is a valid code by itself, but goes past the end once it is offset to the mouse
  // button codes.
  EXPECT_EQ(bb_input_MouseDown(KEY_CODES - 1), 0);
  EXPECT_EQ(bb_input_JoyX(2, 0), 0);
  EXPECT_EQ(bb_input_JoyY(0, JOY_PORTS), 0);
  EXPECT_EQ(bb_input_JoyDown(0, 8), 0);  // 256 + 256 is past the code space
  EXPECT_EQ(bb_input_JoyDown(-1, 0), 0);
}

TEST(InputModule, WithoutDeviceEverythingReadsZero) {
  bb_input_SetInputDevice(nullptr);
  EXPECT_EQ(bb_input_KeyDown(KEY_A), 0);
  EXPECT_EQ(bb_input_KeyHit(KEY_A), 0);
  EXPECT_EQ(bb_input_MouseX(), 0);
  EXPECT_EQ(bb_input_TouchDown(0), 0);
  EXPECT_EQ(bb_input_JoyX(0, 0), 0);
  EXPECT_EQ(bb_input_GetChar(), 0);
}

// A host with scripted joysticks; ports without a script report no joystick.
class JoyHost : public BBGame {
 public:
  struct Pad {
    bool present = false;
    float sx = 0, sy = 0;
    bool buttons[JOY_BUTTONS] = {};
  };
  Pad pads[JOY_PORTS];
  int polls[JOY_PORTS] = {};

  bool PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons) override {
    // Counted before the presence check, so a poll that finds no joystick counts too.
    polls[port]++;
    if (!pads[port].present) return false;
    stickX[0] = pads[port].sx;
    stickY[0] = pads[port].sy;
    trigger[0] = 0;
    for (int b = 0; b < JOY_BUTTONS; ++b) buttons[b] = pads[port].buttons[b];
    return true;
  }
};

class JoystickTest : public InputDeviceTest {
 protected:
  void SetUp() override {
    InputDeviceTest::SetUp();
    // The device polls joysticks through this global host; the old pointer is kept so that
    // TearDown can put it back before host is destroyed.
    saved = BBGame::_game;
    BBGame::_game = &host;
  }
  void TearDown() override {
    BBGame::_game = saved;
    InputDeviceTest::TearDown();
  }
  BBGame* saved = nullptr;
  JoyHost host;
};

TEST_F(JoystickTest, NoJoystickChangesNothing) {
  Begin();
  for (int code = KEY_JOY0; code < KEY_TOUCH0; ++code) ASSERT_EQ(bb_input_KeyDown(code), 0);
  EXPECT_EQ(bb_input_JoyX(0, 0), 0);
  EXPECT_EQ(host.polls[0], 1);
  EXPECT_EQ(host.polls[1], 0);  // the first missing port ends the poll
}

TEST_F(JoystickTest, ButtonsHitLikeKeys) {
  host.pads[0].present = true;
  host.pads[0].buttons[8] = true;
  host.pads[0].sx = 0.75f;
  Begin();
  EXPECT_EQ(bb_input_KeyDown(KEY_JOY0 + 8), 1);
  EXPECT_EQ(bb_input_JoyDown(8, 0), 1);
  EXPECT_EQ(bb_input_JoyHit(8, 0), 1);
  EXPECT_EQ(bb_input_JoyX(0, 0), 0.75f);
  End();
  Begin();  // still held: down, no new hit
  EXPECT_EQ(bb_input_JoyDown(8, 0), 1);
  // Each Begin polls the held button again, which acts like a key repeat: down stays 1 without a
  // new hit.
  EXPECT_EQ(bb_input_JoyHit(8, 0), 0);
  End();
  host.pads[0].buttons[8] = false;
  Begin();
  EXPECT_EQ(bb_input_JoyDown(8, 0), 0);
  End();
}

TEST_F(JoystickTest, MissingPortStopsThePollAndKeepsLaterValues) {
  host.pads[0].present = true;
  host.pads[2].present = true;
  host.pads[2].buttons[0] = true;
  Begin();
  // Port 1 is absent, so the poll ends there and pad 2, though present with a button held, is not
  // asked.
  EXPECT_EQ(host.polls[2], 0);
  EXPECT_EQ(bb_input_JoyDown(0, 2), 0);

  // A pad that stops answering keeps its last values.
  host.pads[0].sx = -0.5f;
  Begin();
  host.pads[0].present = false;
  // Were the stick reset or read again after the failed poll, the check below would see 0 or 0.9
  // instead of -0.5.
  host.pads[0].sx = 0.9f;
  Begin();
  EXPECT_EQ(bb_input_JoyX(0, 0), -0.5f);
}

}  // namespace
