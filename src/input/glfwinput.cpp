// glfwinput.cpp - the GLFW host's input side: key translation, the keyboard,
// character, mouse and cursor callbacks, joystick listing and polling (in the
// browser, a pad in the standard gamepad mapping reads in its own layout,
// input_local.h), and the cursor's visibility.
//
// The callbacks run on the main thread inside the host's event processing and
// hand every event to the host's guarded calls (BBGame::KeyEvent and friends),
// which drop them until the game has started.
#include <GLFW/glfw3.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "host/glfwgame.h"
#include "input/input.h"
#include "input/input_local.h"

namespace {

// GLFW key -> key code for the keys outside the digit and letter ranges; 0: ignored.
struct KeyPair {
  int glfw;
  int code;
};
constexpr KeyPair kKeyTable[] = {
    {GLFW_KEY_SPACE, KEY_SPACE},
    {GLFW_KEY_APOSTROPHE, KEY_QUOTES},
    {GLFW_KEY_COMMA, KEY_COMMA},
    {GLFW_KEY_MINUS, KEY_MINUS},
    {GLFW_KEY_PERIOD, KEY_PERIOD},
    {GLFW_KEY_SLASH, KEY_SLASH},
    {GLFW_KEY_SEMICOLON, KEY_SEMICOLON},
    {GLFW_KEY_EQUAL, KEY_EQUALS},
    {GLFW_KEY_LEFT_BRACKET, KEY_OPENBRACKET},
    {GLFW_KEY_BACKSLASH, KEY_BACKSLASH},
    {GLFW_KEY_RIGHT_BRACKET, KEY_CLOSEBRACKET},
    {GLFW_KEY_GRAVE_ACCENT, KEY_TILDE},
    {GLFW_KEY_ESCAPE, KEY_ESCAPE},
    {GLFW_KEY_ENTER, KEY_ENTER},
    {GLFW_KEY_TAB, KEY_TAB},
    {GLFW_KEY_BACKSPACE, KEY_BACKSPACE},
    {GLFW_KEY_INSERT, KEY_INSERT},
    {GLFW_KEY_DELETE, KEY_DELETE},
    {GLFW_KEY_RIGHT, KEY_RIGHT},
    {GLFW_KEY_LEFT, KEY_LEFT},
    {GLFW_KEY_DOWN, KEY_DOWN},
    {GLFW_KEY_UP, KEY_UP},
    {GLFW_KEY_PAGE_UP, KEY_PAGEUP},
    {GLFW_KEY_PAGE_DOWN, KEY_PAGEDOWN},
    {GLFW_KEY_HOME, KEY_HOME},
    {GLFW_KEY_END, KEY_END},
    {GLFW_KEY_KP_DECIMAL, KEY_NUMDECIMAL},
    {GLFW_KEY_KP_DIVIDE, KEY_NUMDIVIDE},
    {GLFW_KEY_KP_MULTIPLY, KEY_NUMMULTIPLY},
    {GLFW_KEY_KP_SUBTRACT, KEY_NUMSUBTRACT},
    {GLFW_KEY_KP_ADD, KEY_NUMADD},
    {GLFW_KEY_LEFT_SHIFT, KEY_SHIFT},
    {GLFW_KEY_RIGHT_SHIFT, KEY_SHIFT},
    {GLFW_KEY_LEFT_CONTROL, KEY_CONTROL},
    {GLFW_KEY_RIGHT_CONTROL, KEY_CONTROL},
};

constexpr int kJoystickIds = 16;  // GLFW joystick ids tried when listing

BBGlfwGame* Host() { return BBGlfwGame::_glfwGame; }

// Whether the pad with this GLFW id is one the browser presents in the
// standard gamepad mapping (Emscripten's GLFW ids are the browser's indexes).
bool StandardMapping(int id) {
#ifdef __EMSCRIPTEN__
  return EM_ASM_INT({
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    return pads[$0] && pads[$0].mapping === 'standard' ? 1 : 0;
  }, id) != 0;
#else
  (void)id;
  return false;
#endif
}

}  // namespace

int BBGlfwGame::TransKey(int glfwKey) {
  if ((glfwKey >= GLFW_KEY_0 && glfwKey <= GLFW_KEY_9) || (glfwKey >= GLFW_KEY_A && glfwKey <= GLFW_KEY_Z)) {
    return glfwKey;
  }
  if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F12) return KEY_F1 + (glfwKey - GLFW_KEY_F1);
  if (glfwKey >= GLFW_KEY_KP_0 && glfwKey <= GLFW_KEY_KP_9) return KEY_NUM0 + (glfwKey - GLFW_KEY_KP_0);
  for (const KeyPair& pair : kKeyTable) {
    if (pair.glfw == glfwKey) return pair.code;
  }
  return 0;
}

int BBGlfwGame::KeyToChar(int code) {
  switch (code) {
    case KEY_BACKSPACE:
    case KEY_TAB:
    case KEY_ENTER:
    case KEY_ESCAPE:
      return code;
    case KEY_PAGEUP:
    case KEY_PAGEDOWN:
    case KEY_END:
    case KEY_HOME:
    case KEY_LEFT:
    case KEY_UP:
    case KEY_RIGHT:
    case KEY_DOWN:
    case KEY_INSERT:
      return CHAR_SPECIAL + code;
    case KEY_DELETE:
      return CHAR_DELETE;
    default:
      return 0;
  }
}

void BBGlfwGame::OnKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
  (void)window, (void)scancode, (void)mods;
  int code = TransKey(key);
  if (!code || !Host()) return;
  if (action == GLFW_RELEASE) {
    Host()->KeyEvent(EVENT_KEY_UP, code);
    return;
  }
  if (action != GLFW_PRESS && action != GLFW_REPEAT) return;
  Host()->KeyEvent(EVENT_KEY_DOWN, code);
  if (int chr = KeyToChar(code)) Host()->KeyEvent(EVENT_KEY_CHAR, chr);
}

void BBGlfwGame::OnChar(GLFWwindow* window, unsigned int codepoint) {
  (void)window;
  if (Host()) Host()->KeyEvent(EVENT_KEY_CHAR, static_cast<int>(codepoint));
}

void BBGlfwGame::OnMouseButton(GLFWwindow* window, int button, int action, int mods) {
  (void)mods;
  if (button < GLFW_MOUSE_BUTTON_LEFT || button > GLFW_MOUSE_BUTTON_MIDDLE || !Host()) return;
  double x = 0, y = 0;
  glfwGetCursorPos(window, &x, &y);
  if (action == GLFW_PRESS) {
    Host()->MouseEvent(EVENT_MOUSE_DOWN, button, static_cast<float>(x), static_cast<float>(y));
  } else if (action == GLFW_RELEASE) {
    Host()->MouseEvent(EVENT_MOUSE_UP, button, static_cast<float>(x), static_cast<float>(y));
  }
}

void BBGlfwGame::OnCursorPos(GLFWwindow* window, double x, double y) {
  (void)window;
  if (Host()) Host()->MouseEvent(EVENT_MOUSE_MOVE, -1, static_cast<float>(x), static_cast<float>(y));
}

int BBGlfwGame::CountJoysticks(bool update) {
  if (update || !_joysticksBuilt) {
    _joystickCount = 0;
    for (int id = GLFW_JOYSTICK_1; id < GLFW_JOYSTICK_1 + kJoystickIds && _joystickCount < JOY_PORTS; ++id) {
      if (glfwJoystickPresent(id)) _joysticks[_joystickCount++] = id;
    }
    _joysticksBuilt = true;
  }
  return _joystickCount;
}

bool BBGlfwGame::PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons) {
  if (port < 0 || port >= CountJoysticks(false)) return false;
  int axisCount = 0, buttonCount = 0;
  const float* axes = glfwGetJoystickAxes(_joysticks[port], &axisCount);
  const unsigned char* pressed = glfwGetJoystickButtons(_joysticks[port], &buttonCount);
  if (!axes || !pressed) return false;

  bb_input_MapJoystick(axes, axisCount, pressed, buttonCount, stickX, stickY, trigger, buttons,
                       StandardMapping(_joysticks[port]));
  return true;
}

void BBGlfwGame::SetMouseVisible(bool visible) {
  if (_window) glfwSetInputMode(_window, GLFW_CURSOR, visible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}
