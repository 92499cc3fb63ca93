// The GLFW side of input: key translation, the characters of special keys and
// the joystick layouts (the two of desktop pads and the browser's standard one).
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "host/glfwgame.h"
#include "input/input.h"
#include "input/input_local.h"

namespace {

// Zero means that a GLFW key has no code. The last rows also try values that are no GLFW key, such
// as 58, which lies between GLFW_KEY_9 (57) and GLFW_KEY_SEMICOLON (59).
TEST(GlfwInput, TransKeyTable) {
  struct Case {
    int glfw, code;
  };
  const Case cases[] = {
      {GLFW_KEY_0, 48},          {GLFW_KEY_9, 57},           {GLFW_KEY_A, 65},
      {GLFW_KEY_Z, 90},          {GLFW_KEY_SPACE, 32},       {GLFW_KEY_APOSTROPHE, 222},
      {GLFW_KEY_COMMA, 188},     {GLFW_KEY_MINUS, 189},      {GLFW_KEY_PERIOD, 190},
      {GLFW_KEY_SLASH, 191},     {GLFW_KEY_SEMICOLON, 186},  {GLFW_KEY_EQUAL, 187},
      {GLFW_KEY_LEFT_BRACKET, 219}, {GLFW_KEY_BACKSLASH, 220}, {GLFW_KEY_RIGHT_BRACKET, 221},
      {GLFW_KEY_GRAVE_ACCENT, 192}, {GLFW_KEY_ESCAPE, 27},   {GLFW_KEY_ENTER, 13},
      {GLFW_KEY_TAB, 9},         {GLFW_KEY_BACKSPACE, 8},    {GLFW_KEY_INSERT, 45},
      {GLFW_KEY_DELETE, 46},     {GLFW_KEY_RIGHT, 39},       {GLFW_KEY_LEFT, 37},
      {GLFW_KEY_DOWN, 40},       {GLFW_KEY_UP, 38},          {GLFW_KEY_PAGE_UP, 33},
      {GLFW_KEY_PAGE_DOWN, 34},  {GLFW_KEY_HOME, 36},        {GLFW_KEY_END, 35},
      {GLFW_KEY_F1, 112},        {GLFW_KEY_F4, 115},         {GLFW_KEY_F12, 123},
      {GLFW_KEY_KP_0, 96},       {GLFW_KEY_KP_9, 105},       {GLFW_KEY_KP_DECIMAL, 110},
      {GLFW_KEY_KP_DIVIDE, 111}, {GLFW_KEY_KP_MULTIPLY, 106}, {GLFW_KEY_KP_SUBTRACT, 109},
      {GLFW_KEY_KP_ADD, 107},    {GLFW_KEY_LEFT_SHIFT, 16},  {GLFW_KEY_RIGHT_SHIFT, 16},
      {GLFW_KEY_LEFT_CONTROL, 17}, {GLFW_KEY_RIGHT_CONTROL, 17},
      // Keys that produce nothing.
      {GLFW_KEY_KP_ENTER, 0},    {GLFW_KEY_KP_EQUAL, 0},     {GLFW_KEY_LEFT_ALT, 0},
      {GLFW_KEY_RIGHT_ALT, 0},   {GLFW_KEY_LEFT_SUPER, 0},   {GLFW_KEY_MENU, 0},
      {GLFW_KEY_CAPS_LOCK, 0},   {GLFW_KEY_NUM_LOCK, 0},     {GLFW_KEY_PRINT_SCREEN, 0},
      {GLFW_KEY_PAUSE, 0},       {GLFW_KEY_F13, 0},          {GLFW_KEY_WORLD_1, 0},
      {GLFW_KEY_WORLD_2, 0},     {GLFW_KEY_UNKNOWN, 0},      {31, 0},
      {58, 0},                   {346, 0},                   {100000, 0},
  };
  // Left and right shift share code 16, and left and right control share 17, so the code does not
  // tell which side was pressed.
  for (const Case& c : cases) EXPECT_EQ(BBGlfwGame::TransKey(c.glfw), c.code) << "GLFW key " << c.glfw;
}

// KeyToChar takes a translated code, not a GLFW key. Page up, down, left and insert give 65536
// plus their code, so page up gives 65536 + 33 = 65569; delete gives 127 instead, and 0 means no
// character.
TEST(GlfwInput, SpecialKeysProduceCharacters) {
  struct Case {
    int code, chr;
  };
  const Case cases[] = {
      {KEY_BACKSPACE, 8},  {KEY_TAB, 9},     {KEY_ENTER, 13},   {KEY_ESCAPE, 27},
      {KEY_PAGEUP, 65536 + 33}, {KEY_DOWN, 65536 + 40}, {KEY_LEFT, 65536 + 37},
      {KEY_INSERT, 65536 + 45}, {KEY_DELETE, 127},
      {KEY_SPACE, 0},      {KEY_A, 0},       {KEY_F1, 0},       {KEY_SHIFT, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BBGlfwGame::KeyToChar(c.code), c.chr) << "code " << c.code;
}

struct Polled {
  // 9 lies outside the range of an axis, so a value the mapping failed to write fails the check.
  float sx[2] = {9, 9}, sy[2] = {9, 9}, tr[2] = {9, 9};
  bool buttons[JOY_BUTTONS];
  Polled() {
    for (bool& b : buttons) b = true;  // every output must be written
  }
  void Map(const float* axes, int axisCount, const unsigned char* pressed, int buttonCount,
           bool standard = false) {
    bb_input_MapJoystick(axes, axisCount, pressed, buttonCount, sx, sy, tr, buttons, standard);
  }
  // Counting the buttons shows outputs that are set besides the expected one.
  int DownCount() const {
    int n = 0;
    for (bool b : buttons) n += b;
    return n;
  }
};

TEST(GlfwInput, LayoutAFiveAxesFourteenButtons) {
  const float axes[5] = {0.1f, 1.0f, 0.3f, 0.4f, 0.5f};
  unsigned char pressed[14] = {};
  pressed[13] = GLFW_PRESS;
  Polled p;
  p.Map(axes, 5, pressed, 14);
  EXPECT_EQ(p.sx[0], 0.1f);
  EXPECT_EQ(p.sy[0], -1.0f);
  EXPECT_EQ(p.tr[0], 0.3f);
  EXPECT_EQ(p.sx[1], 0.5f);
  EXPECT_EQ(p.sy[1], -0.4f);
  // Both triggers come from axis 2 with opposite signs: 0.3 gives 0.3 on the first and -0.3 on the
  // second.
  EXPECT_EQ(p.tr[1], -0.3f);
  EXPECT_TRUE(p.buttons[8]);  // code 256 + 8 on port 0
  EXPECT_EQ(p.DownCount(), 1);

  // The remaining sources of layout A.
  const int sourceOf[14] = {0, 1, 2, 3, 4, 5, 6, 7, 13, 10, 11, 12, 8, 9};
  // sourceOf is indexed by output and holds the GLFW button that feeds it: output 8 comes from
  // button 13, output 12 from button 8.
  for (int out = 0; out < 14; ++out) {
    unsigned char one[14] = {};
    one[sourceOf[out]] = GLFW_PRESS;
    Polled q;
    q.Map(axes, 5, one, 14);
    EXPECT_TRUE(q.buttons[out]) << out;
    EXPECT_EQ(q.DownCount(), 1) << out;
  }
}

TEST(GlfwInput, LayoutBOtherPads) {
  const float axes[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  unsigned char pressed[16] = {};
  pressed[6] = GLFW_PRESS;   // left trigger
  pressed[15] = GLFW_PRESS;  // output button 8
  pressed[1] = GLFW_PRESS;   // output button 0
  Polled p;
  p.Map(axes, 4, pressed, 16);
  EXPECT_EQ(p.sx[0], 0.1f);
  EXPECT_EQ(p.sy[0], 0.2f);
  // The triggers are buttons in this layout, so they read 1.0 or 0.0: GLFW button 6 is pressed and
  // 7 is not.
  EXPECT_EQ(p.tr[0], 1.0f);
  EXPECT_EQ(p.sx[1], 0.3f);
  // Only the second stick's y is turned here: axis 3 at 0.4 gives -0.4, while axis 1 at 0.2 stays
  // 0.2 above.
  EXPECT_EQ(p.sy[1], -0.4f);
  EXPECT_EQ(p.tr[1], 0.0f);
  EXPECT_TRUE(p.buttons[0]);
  EXPECT_TRUE(p.buttons[8]);
  EXPECT_EQ(p.DownCount(), 2);  // GLFW buttons 6 and 7 are triggers only
}

TEST(GlfwInput, LayoutChoice) {
  struct Case {
    int axes, buttons;
    bool standard;
    int layout;
  };
  // Layout A needs exactly 5 axes and 14 buttons; one axis fewer or one button more falls to
  // layout B.
  const Case cases[] = {
      {5, 14, false, JOY_LAYOUT_A},  {4, 14, false, JOY_LAYOUT_B}, {5, 15, false, JOY_LAYOUT_B},
      {4, 17, false, JOY_LAYOUT_B},  {4, 17, true, JOY_LAYOUT_STANDARD},
      {5, 14, true, JOY_LAYOUT_STANDARD},  // the browser's word wins over the counts
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bb_input_JoystickLayout(c.axes, c.buttons, c.standard), c.layout) << c.axes << " axes, " << c.buttons
                                                                                << " buttons";
  }
}

// A browser's standard pad (4 axes, 17 buttons) acts as the keyboard's
// controls would: A accepts and jumps, back and start pause, the pad's
// directions are the directions, and pushing a stick up is up.
TEST(GlfwInput, StandardLayoutBrowserPads) {
  const float axes[4] = {0.1f, 0.9f, -0.3f, -0.8f};  // sticks pushed down-right and up-left
  unsigned char pressed[17] = {};
  pressed[7] = GLFW_PRESS;  // right trigger
  Polled p;
  p.Map(axes, 4, pressed, 17, true);
  EXPECT_EQ(p.sx[0], 0.1f);
  // Both y axes change sign in this layout: 0.9 gives -0.9 here, and -0.8 gives 0.8 below.
  EXPECT_EQ(p.sy[0], -0.9f);
  EXPECT_EQ(p.sx[1], -0.3f);
  EXPECT_EQ(p.sy[1], 0.8f);
  EXPECT_EQ(p.tr[0], 0.0f);
  EXPECT_EQ(p.tr[1], 1.0f);
  EXPECT_EQ(p.DownCount(), 0);  // the triggers are no buttons

  struct Case {
    const char* name;
    int source, out;
  };
  // Outputs 0 to 13 are each fed once. Sources 6 and 7 are left out as triggers, so back moves
  // from 8 to 6 and start from 9 to 7; the directions come out as left, up, right, down.
  const Case cases[] = {
      {"A", 0, 0},      {"B", 1, 1},         {"X", 2, 2},        {"Y", 3, 3},
      {"LB", 4, 4},     {"RB", 5, 5},        {"back", 8, 6},     {"start", 9, 7},
      {"left", 14, 8},  {"up", 12, 9},       {"right", 15, 10},  {"down", 13, 11},
      {"left stick", 10, 12}, {"right stick", 11, 13},
  };
  for (const Case& c : cases) {
    unsigned char one[17] = {};
    one[c.source] = GLFW_PRESS;
    Polled q;
    q.Map(axes, 4, one, 17, true);
    EXPECT_TRUE(q.buttons[c.out]) << c.name;
    EXPECT_EQ(q.DownCount(), 1) << c.name;
  }
}

TEST(GlfwInput, MissingAxesAndButtonsReadAsRest) {
  const float axes[1] = {-0.6f};
  const unsigned char pressed[2] = {GLFW_PRESS, GLFW_PRESS};
  Polled p;
  // One axis and two buttons select layout B, which reads more than that; the counts must keep it
  // inside both arrays.
  p.Map(axes, 1, pressed, 2);
  EXPECT_EQ(p.sx[0], -0.6f);
  EXPECT_EQ(p.sy[0], 0.0f);
  EXPECT_EQ(p.sx[1], 0.0f);
  EXPECT_EQ(p.sy[1], 0.0f);  // -0.0 compares equal
  EXPECT_EQ(p.tr[0], 0.0f);
  EXPECT_TRUE(p.buttons[2]);   // layout B: output 2 from GLFW button 0
  EXPECT_TRUE(p.buttons[0]);   // output 0 from GLFW button 1
  // Polled starts with all buttons true, so a count of 2 also shows that outputs without a source
  // were written as false.
  EXPECT_EQ(p.DownCount(), 2);
}

}  // namespace
