// input.h - the input device: keys, mouse, touch, joysticks and typed characters.
//
// What it does: c_InputDevice turns the host's window events into one state
// that the game reads once per update. Keyboard keys, mouse buttons, joystick
// buttons and touch fingers share one space of key codes (KEY_ below), so
// "is it down" and "how often was it hit this update" work the same for all
// of them. Typed characters go to a small queue.
//
// Flow: the host's GLFW callbacks (input/glfwinput.cpp) call the host's
// guarded KeyEvent/MouseEvent/TouchEvent/MotionEvent, which reach the
// delegate and then p_KeyEvent/p_MouseEvent/p_TouchEvent/p_MotionEvent here,
// between updates. The delegate calls p_BeginUpdate before each game update
// (joysticks are polled there, through BBGame::_game->PollJoystick) and
// p_EndUpdate after it (hit counts and the character queue are cleared).
//
// Threads: main thread only; no locking.
//
// Limits (what happens when full):
//   - at most KEY_HIT_QUEUE_LEN (33) hits per update; further hits are lost,
//     the keys are still marked down;
//   - at most CHAR_QUEUE_LEN (32) characters per update; further ones are
//     dropped;
//   - queries with codes outside 1..511 or fingers outside 0..31 return 0;
//     events with such codes or fingers are ignored.
//
// The bb_input_ functions read bb_input_device; with no device installed they
// return 0, so code that reads input runs before the game starts (and in
// tests) without a device.
#pragma once

// Key codes and event numbers: the one source of truth.
enum : int {
  KEY_CODES = 512,  // codes 0..511

  // Mouse buttons.
  KEY_LMB = 1,
  KEY_RMB = 2,
  KEY_MMB = 3,

  // Keyboard keys (letters and digits are their upper-case character codes).
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_ENTER = 13,
  KEY_SHIFT = 16,
  KEY_CONTROL = 17,
  KEY_ESCAPE = 27,
  KEY_SPACE = 32,
  KEY_PAGEUP = 33,
  KEY_PAGEDOWN = 34,
  KEY_END = 35,
  KEY_HOME = 36,
  KEY_LEFT = 37,
  KEY_UP = 38,
  KEY_RIGHT = 39,
  KEY_DOWN = 40,
  KEY_INSERT = 45,
  KEY_DELETE = 46,
  KEY_0 = 48,  // '0'..'9' are 48..57
  KEY_A = 65,  // 'A'..'Z' are 65..90
  KEY_B = 66,
  KEY_C = 67,
  KEY_D = 68,
  KEY_I = 73,
  KEY_J = 74,
  KEY_K = 75,
  KEY_L = 76,
  KEY_N = 78,
  KEY_O = 79,
  KEY_S = 83,
  KEY_U = 85,
  KEY_V = 86,
  KEY_W = 87,
  KEY_X = 88,
  KEY_Z = 90,
  KEY_NUM0 = 96,  // numeric pad 0..9 are 96..105
  KEY_NUMMULTIPLY = 106,
  KEY_NUMADD = 107,
  KEY_NUMSUBTRACT = 109,
  KEY_NUMDECIMAL = 110,
  KEY_NUMDIVIDE = 111,
  KEY_F1 = 112,  // F1..F12 are 112..123
  KEY_F2 = 113,
  KEY_F4 = 115,
  KEY_F11 = 122,
  KEY_F12 = 123,
  KEY_SEMICOLON = 186,
  KEY_EQUALS = 187,
  KEY_COMMA = 188,
  KEY_MINUS = 189,
  KEY_PERIOD = 190,
  KEY_SLASH = 191,
  KEY_TILDE = 192,  // the grave/tilde key
  KEY_OPENBRACKET = 219,
  KEY_BACKSLASH = 220,
  KEY_CLOSEBRACKET = 221,
  KEY_QUOTES = 222,

  // Joystick buttons: KEY_JOY0 + KEY_JOY_STRIDE * port + button.
  KEY_JOY0 = 256,
  KEY_JOY_STRIDE = 32,
  JOY_PORTS = 4,
  JOY_BUTTONS = 32,
  JOY_STICKS = 2,  // element 0 left stick/trigger, 1 right

  // Touch fingers: KEY_TOUCH0 + finger.
  KEY_TOUCH0 = 384,
  TOUCH_FINGERS = 32,

  KEY_BACK = 416,   // back key: ends the game
  KEY_CLOSE = 432,  // the window's close button: ends the game

  // Characters that special keys produce beyond the plain codes.
  CHAR_SPECIAL = 65536,  // page up..down arrow and insert give CHAR_SPECIAL + key code
  CHAR_DELETE = 127,

  // Queue lengths.
  KEY_HIT_QUEUE_LEN = 33,
  CHAR_QUEUE_LEN = 32,

  // Event numbers (host -> delegate -> device).
  EVENT_KEY_DOWN = 1,
  EVENT_KEY_UP = 2,
  EVENT_KEY_CHAR = 3,
  EVENT_MOUSE_DOWN = 4,
  EVENT_MOUSE_UP = 5,
  EVENT_MOUSE_MOVE = 6,
  EVENT_TOUCH_DOWN = 7,
  EVENT_TOUCH_UP = 8,
  EVENT_TOUCH_MOVE = 9,
  EVENT_MOTION_ACCEL = 10,
};

// One joystick as last polled. Element 0 of the float arrays is the left
// stick and trigger, element 1 the right.
class c_JoyState {
 public:
  float m_joyx[JOY_STICKS] = {0, 0};     // stick x, -1 (left) .. 1 (right)
  float m_joyy[JOY_STICKS] = {0, 0};     // stick y, -1 (up) .. 1 (down)
  float m_joyz[JOY_STICKS] = {0, 0};     // trigger, 0 .. 1
  bool m_buttons[JOY_BUTTONS] = {};      // true while pressed

  c_JoyState* m_new() { return this; }
};

class c_InputDevice {
 public:
  c_JoyState m__joyStates[JOY_PORTS];  // one per port, kept when a poll fails
  bool m__keyDown[KEY_CODES] = {};     // true while the key is down
  int m__keyHitPut = 0;                // codes in m__keyHitQueue
  int m__keyHitQueue[KEY_HIT_QUEUE_LEN] = {};  // codes hit this update, in order
  int m__keyHit[KEY_CODES] = {};       // hits of each code this update
  int m__charGet = 0;                  // character queue read position
  int m__charPut = 0;                  // character queue write position
  int m__charQueue[CHAR_QUEUE_LEN] = {};  // characters typed this update
  float m__mouseX = 0, m__mouseY = 0;  // window pixels, top-left origin
  float m__touchX[TOUCH_FINGERS] = {}; // window pixels
  float m__touchY[TOUCH_FINGERS] = {};
  float m__accelX = 0, m__accelY = 0, m__accelZ = 0;  // acceleration, as reported

  // Starts with every key up, every count zero and every position zero.
  c_InputDevice* m_new();
  virtual ~c_InputDevice() = default;

  // Events (EVENT_ numbers); unknown events and out-of-range codes are ignored.
  void p_KeyEvent(int event, int code);
  void p_MouseEvent(int event, int button, float x, float y);  // button 0 left, 1 right, 2 middle
  void p_TouchEvent(int event, int finger, float x, float y);
  void p_MotionEvent(int event, int data, float x, float y, float z);
  // Records one hit of code if the hit queue has room; otherwise the hit is lost.
  void p_PutKeyHit(int code);

  // Polls the joysticks through the host (stops at the first port without one).
  void p_BeginUpdate();
  // Clears the hit counts of this update and empties the character queue.
  void p_EndUpdate();

  int p_KeyDown(int code);  // 1 while down; 0 for codes outside 1..511
  int p_KeyHit(int code);   // hits this update; 0 for codes outside 1..511
  // Next character typed this update, 0 when the queue is read out.
  int p_GetChar();
  float p_MouseX();
  float p_MouseY();
  float p_TouchX(int finger);  // 0 for fingers outside 0..31
  float p_TouchY(int finger);
  float p_JoyX(int index, int port);  // 0 for an index outside 0..1 or a port outside 0..3
  float p_JoyY(int index, int port);
  float p_JoyZ(int index, int port);  // trigger
  float p_AccelX();
  float p_AccelY();
  float p_AccelZ();

 private:
  void SetKeyDown(int code);  // marks down and records a hit, once per press
  void SetKeyUp(int code);
  void SetPointer(int finger, float x, float y);
};

extern c_InputDevice* bb_input_device;  // set by the delegate when the game starts (not owned)

int bb_input_SetInputDevice(c_InputDevice* device);
int bb_input_KeyDown(int code);
int bb_input_KeyHit(int code);
int bb_input_GetChar();
int bb_input_MouseDown(int button);  // button 0 left, 1 right, 2 middle
int bb_input_MouseHit(int button);
float bb_input_MouseX();
float bb_input_MouseY();
int bb_input_TouchDown(int finger);
int bb_input_TouchHit(int finger);
float bb_input_TouchX(int finger);
float bb_input_TouchY(int finger);
int bb_input_JoyDown(int button, int port);
int bb_input_JoyHit(int button, int port);
float bb_input_JoyX(int index, int port);
float bb_input_JoyY(int index, int port);
float bb_input_JoyZ(int index, int port);
float bb_input_AccelX();
float bb_input_AccelY();
float bb_input_AccelZ();
