// joymap.cpp - raw joystick axes and buttons to the device's joystick state.
#include "input/input.h"
#include "input/input_local.h"

namespace {

// The source GLFW button of output buttons 0..13, per layout.
constexpr int kMappedButtons = 14;
constexpr int kLayoutAButtons[kMappedButtons] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9};
constexpr int kLayoutBButtons[kMappedButtons] = {1, 2, 0, 3, 4, 5, 8, 9, 15, 12, 13, 14, 10, 11};
constexpr int kLayoutAAxes = 5;          // a pad with exactly this many axes
constexpr int kLayoutAButtonCount = 14;  // and this many buttons uses layout A
constexpr int kLayoutBTrigger0 = 6;      // layout B reads its triggers from these buttons
constexpr int kLayoutBTrigger1 = 7;
constexpr unsigned char kPressed = 1;    // GLFW_PRESS

}  // namespace

void bb_input_MapJoystick(const float* axes, int axisCount, const unsigned char* pressed, int buttonCount,
                          float* stickX, float* stickY, float* trigger, bool* buttons) {
  auto axis = [&](int i) { return i < axisCount ? axes[i] : 0.0f; };
  auto down = [&](int i) { return i < buttonCount && pressed[i] == kPressed; };

  bool layoutA = axisCount == kLayoutAAxes && buttonCount == kLayoutAButtonCount;
  if (layoutA) {
    stickX[0] = axis(0);
    stickY[0] = -axis(1);
    trigger[0] = axis(2);
    stickX[1] = axis(4);
    stickY[1] = -axis(3);
    trigger[1] = -axis(2);
  } else {
    stickX[0] = axis(0);
    stickY[0] = axis(1);
    trigger[0] = down(kLayoutBTrigger0) ? 1.0f : 0.0f;
    stickX[1] = axis(2);
    stickY[1] = -axis(3);
    trigger[1] = down(kLayoutBTrigger1) ? 1.0f : 0.0f;
  }

  const int* source = layoutA ? kLayoutAButtons : kLayoutBButtons;
  for (int b = 0; b < JOY_BUTTONS; ++b) buttons[b] = false;
  for (int b = 0; b < kMappedButtons; ++b) buttons[b] = down(source[b]);
}
