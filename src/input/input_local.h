// input_local.h - internals of the input module shared by its files and tests.
#pragma once

// Fills one joystick state from raw GLFW axes and button press states
// (GLFW_PRESS = 1). A pad with exactly 5 axes and 14 buttons uses layout A,
// any other layout B; an axis or button the pad lacks reads as 0 or up.
// stickX, stickY and trigger have 2 elements, buttons 32 (14..31 are always up).
void bb_input_MapJoystick(const float* axes, int axisCount, const unsigned char* pressed, int buttonCount,
                          float* stickX, float* stickY, float* trigger, bool* buttons);
