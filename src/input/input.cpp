// input.cpp - the input device's state machine and the bb_input_ functions.
// See input.h for the contracts.
#include "input/input.h"

#include "host/bbgame.h"

// Turns key, mouse, touch, motion and joystick input into state that the game reads through the
// bb_input_ functions. Keys, mouse buttons, fingers and pad buttons share one range of codes, so a
// press of any kind ends in SetKeyDown, which marks the code held and counts a hit. Events push
// their state in, while pads are polled by p_BeginUpdate. Hits and characters pile up until
// p_EndUpdate clears them, so they must be read before that call; held codes, positions and axes
// carry over.
c_InputDevice* bb_input_device = nullptr;

namespace {

// Code 0 is refused because it stands for "no code" here: MirrorOf and the code helpers further
// down return it, and a lookup with it then reads as not pressed.
bool ValidCode(int code) { return code > 0 && code < KEY_CODES; }
bool ValidFinger(int finger) { return finger >= 0 && finger < TOUCH_FINGERS; }
bool ValidStick(int index, int port) {
  return index >= 0 && index < JOY_STICKS && port >= 0 && port < JOY_PORTS;
}

// The left mouse button and the first finger stand in for each other.
int MirrorOf(int code) {
  if (code == KEY_LMB) return KEY_TOUCH0;
  if (code == KEY_TOUCH0) return KEY_LMB;
  return 0;
}

}  // namespace

c_InputDevice* c_InputDevice::m_new() {
  for (c_JoyState& joy : m__joyStates) joy.m_new();
  return this;
}

void c_InputDevice::p_PutKeyHit(int code) {
  // With the queue full the hit is dropped, counter included: a counter raised without a queue
  // entry would never be reset by p_EndUpdate. The code still counts as held, since SetKeyDown
  // marks it first.
  if (!ValidCode(code) || m__keyHitPut >= KEY_HIT_QUEUE_LEN) return;
  m__keyHit[code] += 1;
  m__keyHitQueue[m__keyHitPut++] = code;
}

void c_InputDevice::SetKeyDown(int code) {
  // Only the change from up to down counts as a hit, so p_BeginUpdate can call this on every poll
  // of a held pad button and still produce one hit.
  if (!ValidCode(code) || m__keyDown[code]) return;
  m__keyDown[code] = true;
  p_PutKeyHit(code);
}

void c_InputDevice::SetKeyUp(int code) {
  if (!ValidCode(code)) return;
  m__keyDown[code] = false;
}

void c_InputDevice::p_KeyEvent(int event, int code) {
  switch (event) {
    case EVENT_KEY_DOWN:
      // Key repeats arrive as further EVENT_KEY_DOWN events and stop here; the characters they
      // produce come separately as EVENT_KEY_CHAR and are still queued.
      if (!ValidCode(code) || m__keyDown[code]) return;
      SetKeyDown(code);
      // The mirrored code gets a hit of its own: one press of KEY_LMB leaves both KEY_LMB and
      // KEY_TOUCH0 held, each with one hit.
      if (MirrorOf(code)) SetKeyDown(MirrorOf(code));
      break;
    case EVENT_KEY_UP:
      if (!ValidCode(code) || !m__keyDown[code]) return;
      SetKeyUp(code);
      if (MirrorOf(code)) SetKeyUp(MirrorOf(code));
      break;
    case EVENT_KEY_CHAR:
      if (m__charPut < CHAR_QUEUE_LEN) m__charQueue[m__charPut++] = code;
      break;
    default:
      break;
  }
}

// Does no range check on finger, so callers must pass a valid one. Finger 0 and the mouse share a
// position, as they share a press.
void c_InputDevice::SetPointer(int finger, float x, float y) {
  m__touchX[finger] = x;
  m__touchY[finger] = y;
  if (finger == 0) {
    m__mouseX = x;
    m__mouseY = y;
  }
}

void c_InputDevice::p_MouseEvent(int event, int button, float x, float y) {
  switch (event) {
    case EVENT_MOUSE_DOWN:
      p_KeyEvent(EVENT_KEY_DOWN, KEY_LMB + button);
      SetPointer(0, x, y);
      break;
    case EVENT_MOUSE_UP:
      // The release position is not stored; the pointer stays where the last press or move put it.
      p_KeyEvent(EVENT_KEY_UP, KEY_LMB + button);
      break;
    case EVENT_MOUSE_MOVE:
      SetPointer(0, x, y);
      break;
    default:
      break;
  }
}

void c_InputDevice::p_TouchEvent(int event, int finger, float x, float y) {
  if (!ValidFinger(finger)) return;
  switch (event) {
    case EVENT_TOUCH_DOWN:
      p_KeyEvent(EVENT_KEY_DOWN, KEY_TOUCH0 + finger);
      SetPointer(finger, x, y);
      break;
    case EVENT_TOUCH_UP:
      p_KeyEvent(EVENT_KEY_UP, KEY_TOUCH0 + finger);
      break;
    case EVENT_TOUCH_MOVE:
      SetPointer(finger, x, y);
      break;
    default:
      break;
  }
}

void c_InputDevice::p_MotionEvent(int event, int data, float x, float y, float z) {
  (void)data;
  if (event != EVENT_MOTION_ACCEL) return;
  m__accelX = x;
  m__accelY = y;
  m__accelZ = z;
}

void c_InputDevice::p_BeginUpdate() {
  if (!BBGame::_game) return;
  for (int port = 0; port < JOY_PORTS; ++port) {
    c_JoyState& joy = m__joyStates[port];
    // The host numbers its pads from port 0 without gaps, so the first port that cannot be polled
    // ends the loop.
    if (!BBGame::_game->PollJoystick(port, joy.m_joyx, joy.m_joyy, joy.m_joyz, joy.m_buttons)) break;
    for (int b = 0; b < JOY_BUTTONS; ++b) {
      int code = KEY_JOY0 + KEY_JOY_STRIDE * port + b;
      if (!joy.m_buttons[b]) {
        SetKeyUp(code);
      } else {
        SetKeyDown(code);
      }
    }
  }
}

void c_InputDevice::p_EndUpdate() {
  // Resets just the counters that were raised, found through the queue, instead of sweeping all
  // codes. A code pressed twice in one update is listed twice and simply zeroed twice.
  for (int i = 0; i < m__keyHitPut; ++i) m__keyHit[m__keyHitQueue[i]] = 0;
  m__keyHitPut = 0;
  m__charGet = 0;
  m__charPut = 0;
}

int c_InputDevice::p_KeyDown(int code) { return ValidCode(code) && m__keyDown[code] ? 1 : 0; }
// Gives the number of presses since the last p_EndUpdate, not a flag: down, up, down within one
// update reads as 2.
int c_InputDevice::p_KeyHit(int code) { return ValidCode(code) ? m__keyHit[code] : 0; }

int c_InputDevice::p_GetChar() {
  // Each call consumes one character, oldest first; 0 means none are left.
  if (m__charGet >= m__charPut) return 0;
  return m__charQueue[m__charGet++];
}

float c_InputDevice::p_MouseX() { return m__mouseX; }
float c_InputDevice::p_MouseY() { return m__mouseY; }
float c_InputDevice::p_TouchX(int finger) { return ValidFinger(finger) ? m__touchX[finger] : 0; }
float c_InputDevice::p_TouchY(int finger) { return ValidFinger(finger) ? m__touchY[finger] : 0; }
float c_InputDevice::p_JoyX(int index, int port) {
  return ValidStick(index, port) ? m__joyStates[port].m_joyx[index] : 0;
}
float c_InputDevice::p_JoyY(int index, int port) {
  return ValidStick(index, port) ? m__joyStates[port].m_joyy[index] : 0;
}
float c_InputDevice::p_JoyZ(int index, int port) {
  return ValidStick(index, port) ? m__joyStates[port].m_joyz[index] : 0;
}
float c_InputDevice::p_AccelX() { return m__accelX; }
float c_InputDevice::p_AccelY() { return m__accelY; }
float c_InputDevice::p_AccelZ() { return m__accelZ; }

// Module functions: every one reads bb_input_device and gives 0 without one.

int bb_input_SetInputDevice(c_InputDevice* device) {
  // Only the pointer is kept; the previous device is not deleted here.
  bb_input_device = device;
  return 0;
}

int bb_input_KeyDown(int code) { return bb_input_device ? bb_input_device->p_KeyDown(code) : 0; }
int bb_input_KeyHit(int code) { return bb_input_device ? bb_input_device->p_KeyHit(code) : 0; }
int bb_input_GetChar() { return bb_input_device ? bb_input_device->p_GetChar() : 0; }

namespace {
// Code of mouse button 0.., touch finger 0..31 or joystick button, 0 when out of range.
int MouseCode(int button) { return button >= 0 && button < KEY_CODES - 1 ? KEY_LMB + button : 0; }
int TouchCode(int finger) { return ValidFinger(finger) ? KEY_TOUCH0 + finger : 0; }
int JoyCode(int button, int port) {
  if (button < 0 || port < 0) return 0;
  // Must give the code p_BeginUpdate stores the button under. Port 1, button 3 puts 32 | 3 = 35
  // into KEY_JOY0, which matches as long as KEY_JOY_STRIDE is 32 and KEY_JOY0 leaves those low
  // bits clear.
  int code = KEY_JOY0 | (port << 5) | button;
  return code < KEY_CODES ? code : 0;
}
}  // namespace

int bb_input_MouseDown(int button) { return bb_input_KeyDown(MouseCode(button)); }
int bb_input_MouseHit(int button) { return bb_input_KeyHit(MouseCode(button)); }
float bb_input_MouseX() { return bb_input_device ? bb_input_device->p_MouseX() : 0; }
float bb_input_MouseY() { return bb_input_device ? bb_input_device->p_MouseY() : 0; }
int bb_input_TouchDown(int finger) { return bb_input_KeyDown(TouchCode(finger)); }
int bb_input_TouchHit(int finger) { return bb_input_KeyHit(TouchCode(finger)); }
float bb_input_TouchX(int finger) { return bb_input_device ? bb_input_device->p_TouchX(finger) : 0; }
float bb_input_TouchY(int finger) { return bb_input_device ? bb_input_device->p_TouchY(finger) : 0; }
int bb_input_JoyDown(int button, int port) { return bb_input_KeyDown(JoyCode(button, port)); }
int bb_input_JoyHit(int button, int port) { return bb_input_KeyHit(JoyCode(button, port)); }
float bb_input_JoyX(int index, int port) { return bb_input_device ? bb_input_device->p_JoyX(index, port) : 0; }
float bb_input_JoyY(int index, int port) { return bb_input_device ? bb_input_device->p_JoyY(index, port) : 0; }
float bb_input_JoyZ(int index, int port) { return bb_input_device ? bb_input_device->p_JoyZ(index, port) : 0; }
float bb_input_AccelX() { return bb_input_device ? bb_input_device->p_AccelX() : 0; }
float bb_input_AccelY() { return bb_input_device ? bb_input_device->p_AccelY() : 0; }
float bb_input_AccelZ() { return bb_input_device ? bb_input_device->p_AccelZ() : 0; }
