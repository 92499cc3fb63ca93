// input_local.h - internals of the input module shared by its files and tests.
#pragma once

// Joystick layouts (bb_input_JoystickLayout).
enum : int {
  JOY_LAYOUT_A = 0,         // exactly 5 axes and 14 buttons
  JOY_LAYOUT_B = 1,         // any other pad
  JOY_LAYOUT_STANDARD = 2,  // a browser's pad in the standard gamepad mapping
};

// The layout of a pad: JOY_LAYOUT_STANDARD when the browser presents it in
// the standard gamepad mapping, else A for exactly 5 axes and 14 buttons, B
// for any other.
int bb_input_JoystickLayout(int axisCount, int buttonCount, bool standardMapping);

// Fills one joystick state from raw GLFW axes and button press states
// (GLFW_PRESS = 1) in the pad's layout; an axis or button the pad lacks reads
// as 0 or up. stickX, stickY and trigger have 2 elements, buttons 32 (14..31
// are always up).
void bb_input_MapJoystick(const float* axes, int axisCount, const unsigned char* pressed, int buttonCount,
                          float* stickX, float* stickY, float* trigger, bool* buttons,
                          bool standardMapping = false);
