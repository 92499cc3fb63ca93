// joymap.cpp - raw joystick axes and buttons to the device's joystick state.
#include "input/input.h"
#include "input/input_local.h"

namespace {

// Where one layout reads the state from. Output buttons 0..13 are A, B, X, Y,
// the two shoulders, back, start, left, up, right, down and the two stick
// presses; the sticks' y grows upward.
constexpr int kMappedButtons = 14;
constexpr int kSticks = 4;  // stick x[0], stick y[0], stick x[1], stick y[1]
struct Layout {
  int buttons[kMappedButtons];  // the source GLFW button of each output button
  int axes[kSticks];            // the source axis of each stick value
  float signs[kSticks];         // applied to the source axis
  bool axisTriggers;            // triggers from axis 2 (A), else from two buttons
};

constexpr Layout kLayouts[] = {
    // JOY_LAYOUT_A: exactly 5 axes and 14 buttons.
    {{0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9}, {0, 1, 4, 3}, {1, -1, 1, -1}, true},
    // JOY_LAYOUT_B: any other pad.
    {{1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11}, {0, 1, 2, 3}, {1, 1, 1, -1}, false},
    // JOY_LAYOUT_STANDARD: a browser's pad in the standard gamepad mapping
    // (A B X Y, LB RB, LT RT, back start, stick presses, pad up down left
    // right, each stick's y growing downward).
    {{0, 1, 2, 3, 4, 5, 8, 9, 14, 12, 15, 13, 10, 11}, {0, 1, 2, 3}, {1, -1, 1, -1}, false},
};
constexpr int kLayoutAAxes = 5;          // a pad with exactly this many axes
constexpr int kLayoutAButtonCount = 14;  // and this many buttons uses layout A
constexpr int kAxisTrigger = 2;          // layout A's triggers: this axis and its negation
constexpr int kButtonTrigger0 = 6;       // the other layouts read their triggers from these buttons
constexpr int kButtonTrigger1 = 7;
constexpr unsigned char kPressed = 1;    // GLFW_PRESS

}  // namespace

int bb_input_JoystickLayout(int axisCount, int buttonCount, bool standardMapping) {
  if (standardMapping) return JOY_LAYOUT_STANDARD;
  return axisCount == kLayoutAAxes && buttonCount == kLayoutAButtonCount ? JOY_LAYOUT_A : JOY_LAYOUT_B;
}

void bb_input_MapJoystick(const float* axes, int axisCount, const unsigned char* pressed, int buttonCount,
                          float* stickX, float* stickY, float* trigger, bool* buttons, bool standardMapping) {
  auto axis = [&](int i) { return i < axisCount ? axes[i] : 0.0f; };
  auto down = [&](int i) { return i < buttonCount && pressed[i] == kPressed; };
  const Layout& layout = kLayouts[bb_input_JoystickLayout(axisCount, buttonCount, standardMapping)];

  float* const sticks[kSticks] = {&stickX[0], &stickY[0], &stickX[1], &stickY[1]};
  for (int s = 0; s < kSticks; ++s) *sticks[s] = layout.signs[s] * axis(layout.axes[s]);
  if (layout.axisTriggers) {
    trigger[0] = axis(kAxisTrigger);
    trigger[1] = -axis(kAxisTrigger);
  } else {
    trigger[0] = down(kButtonTrigger0) ? 1.0f : 0.0f;
    trigger[1] = down(kButtonTrigger1) ? 1.0f : 0.0f;
  }

  for (int b = 0; b < JOY_BUTTONS; ++b) buttons[b] = false;
  for (int b = 0; b < kMappedButtons; ++b) buttons[b] = down(layout.buttons[b]);
}
