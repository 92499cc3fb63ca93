// The player's name and identity as text, and the name-entry screen through
// the play harness: the character wheel and its key repeat, cursor moves and
// editing, pointer presses, the finishing inputs with the save and the send
// request, and the name surviving a save and a load.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "scores/nameentry.h"
#include "scores/record.h"
#include "toolkit/screens_fixture.h"

namespace {

using screens::Click;

enum : int { kNameFields = 202 };  // first name code among the saved fields (after 201 settings and a checksum)

int& Cursor() { return bb_kivo_KIVO_MenuPos[KIVO_NAME_CURSOR]; }
int* Codes() { return bb_kivo_KIVO_Username; }

void SetName(const char* text) {
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) Codes()[i] = 0;
  for (int i = 0; text[i] && i < KIVO_USERNAME_LEN; ++i) Codes()[i] = text[i] - 32;
}

// The name entry opened as the menu opens it (cursor 0), latches freed.
void OpenNameEntry(tv::Harness& h) {
  h.SkipLoading();
  Cursor() = 0;
  screens::OpenScreen(h, 3);
}

// Centre of box i; the box under the cursor is raised by 8.
float BoxX(int i) { return static_cast<float>(bb_kivo_jscrw / 2 - 192 + 32 * i); }
float BoxY(int i) { return static_cast<float>(bb_kivo_jscrh / 2 - (i == Cursor() ? 8 : 0)); }

TEST(NameText, MyNameIsThirteenCharactersWithTheDefaultShownAsAPrompt) {
  const struct {
    const char* codes;  // characters of boxes 0.. (the rest blank)
    const char* name;
  } cases[] = {
      {"Name", "Enter Name   "},
      {"Bob", "Bob          "},
      {"  Bob", "  Bob        "},
      {"~~~~~~~~~~~~~", "~~~~~~~~~~~~~"},
      {"Name         X", "Enter Name   "},  // code 13 is stored but not part of the name
      {"Name!", "Name!        "},
  };
  for (const auto& c : cases) {
    SetName(c.codes);
    EXPECT_EQ(bbToUtf8(bb_kivo_MyName()), c.name) << c.codes;
  }
  bb_kivo_ResetGlobals();
}

TEST(NameText, IdentityIsSeventeenZeroPaddedDigits) {
  const struct {
    int a, b;
    const char* id;
  } cases[] = {
      {20260101, 57, "20260101000000057"},
      {300, 200, "00000300000000200"},
      {20261231, 235959999, "20261231235959999"},
      {0, 0, "00000000000000000"},
  };
  for (const auto& c : cases) {
    bb_kivo_KIVO_UserIDA = c.a;
    bb_kivo_KIVO_UserIDB = c.b;
    EXPECT_EQ(bbToUtf8(bb_kivo_MyUserID()), c.id);
  }
  bb_kivo_ResetGlobals();
}

TEST(NameText, AllowNameSetsTheFlag) {
  bb_kivo_AllowName(0);
  EXPECT_EQ(bb_kivo_KIVO_AllowName, 0);
  bb_kivo_AllowName(1);
  EXPECT_EQ(bb_kivo_KIVO_AllowName, 1);
  bb_kivo_ResetGlobals();
}

TEST(NameWheel, StepsUpAndDown) {
  const struct {
    int code, up, down;
  } cases[] = {
      {0, 33, 25},   // space: up to A, down to 9
      {1, 2, 94},    // !: down wraps to ~
      {30, 0, 29},   // >: up becomes a space
      {31, 32, 30},  // ?
      {32, 33, 0},   // @: down to a space
      {33, 34, 32},  // A
      {94, 33, 93},  // ~: up wraps to A
      {-5, 33, 25},  // damaged codes step as a space
      {200, 33, 25},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bb_kivo_NameCodeUp(c.code), c.up) << c.code;
    EXPECT_EQ(bb_kivo_NameCodeDown(c.code), c.down) << c.code;
  }
}

TEST(NameWheel, DownRunsThroughTheWheelOnce) {
  // Space, 9..0, /..!, ~..A, @, space: every code but ":;<=>?" (26..31),
  // which only up reaches, from the codes below them.
  std::vector<int> seen(KIVO_NAME_CODE_MAX + 1, 0);
  int c = 0, steps = 0;
  do {
    c = bb_kivo_NameCodeDown(c);
    ASSERT_GE(c, 0);
    ASSERT_LE(c, KIVO_NAME_CODE_MAX);
    ++seen[c];
    ++steps;
  } while (c != 0 && steps < 1000);
  EXPECT_EQ(steps, KIVO_NAME_CODE_MAX + 1 - 6);
  for (int k = 0; k <= KIVO_NAME_CODE_MAX; ++k) EXPECT_EQ(seen[k], k >= 26 && k <= 31 ? 0 : 1) << k;
  EXPECT_EQ(bb_kivo_NameCodeUp(25), 26);
}

TEST(NameEntry, OpensFromTheMenuAndFinishesWithEnter) {
  tv::Harness h;
  h.SkipLoading();
  screens::Press(h, KEY_DOWN);  // the name item
  screens::Press(h, KEY_Z);
  ASSERT_EQ(bb_kivo_KIVO_OptCred, 3);
  EXPECT_EQ(Cursor(), 0);
  EXPECT_EQ(bbToUtf8(bb_kivo_MyName()), "Enter Name   ");

  screens::Press(h, KEY_UP);  // N -> O
  EXPECT_EQ(Codes()[0], 'O' - 32);
  // The boxes show the name; the raised one is under the cursor.
  EXPECT_EQ(screens::GlyphsAt(h, 284, 1.0f), "O");
  EXPECT_EQ(screens::GlyphsAt(h, 292, 1.0f), "ame         ");

  h.Hold(KEY_ENTER);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(Cursor(), 0) << "Enter never advances";
  const std::vector<int> saved = screens::SavedFields(h.State());
  ASSERT_GT(saved.size(), static_cast<size_t>(kNameFields + 3));
  EXPECT_EQ(saved[kNameFields], 'O' - 32);
  EXPECT_EQ(saved[kNameFields + 1], 'a' - 32);
  EXPECT_EQ(bbToUtf8(bb_kivo_MyName()), "Oame         ");
  h.Release(KEY_ENTER);
}

TEST(NameEntry, EveryFinishingInputSavesAndRequestsASend) {
  const int inputs[] = {KEY_ENTER, KEY_V, KEY_I, KEY_ESCAPE, KEY_BACKSPACE, KEY_LMB};
  for (int input : inputs) {
    tv::Harness h;
    OpenNameEntry(h);
    screens::SfxEar ear;
    SetName("Kit");
    // The screen's update alone, so the send request is seen before the game takes it.
    if (input == KEY_LMB)
      h.PointerDown(48, 38);
    else
      h.Hold(input);
    bb_kivo_Refresh();
    bb_kivo_EnterName();
    EXPECT_EQ(bb_kivo_KIVO_ForceSend, 1) << input;
    EXPECT_EQ(bb_kivo_KIVO_OptCred, 0) << input;
    EXPECT_EQ(ear.heard, std::vector<int>{99}) << input;
    for (int i = 0; i < KIVO_LATCH_LEN; ++i) {
      ASSERT_EQ(bb_kivo_kdis[i], 1) << input;
      ASSERT_EQ(bb_kivo_mdis[i], 1) << input;
    }
    const std::vector<int> saved = screens::SavedFields(h.State());
    ASSERT_GT(saved.size(), static_cast<size_t>(kNameFields + 3)) << input;
    EXPECT_EQ(saved[kNameFields], 'K' - 32) << input;
    h.ReleaseAll();
  }
}

TEST(NameEntry, FinishWaitsForTheKeysOfTheMenuToBeReleased) {
  tv::Harness h;
  h.SkipLoading();
  h.Hold(KEY_ENTER);  // still held from choosing the name item
  bb_kivo_KIVO_OptCred = 3;
  Cursor() = 0;
  bb_kivo_LockKeys();
  h.Run(5);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 3);
  h.Release(KEY_ENTER);
  h.Run(1);
  screens::Press(h, KEY_ENTER);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
}

TEST(NameEntry, HeldDirectionRepeatsAfterThirtyThenFifteenThenEveryTwo) {
  tv::Harness h;
  OpenNameEntry(h);
  screens::SfxEar ear;
  Codes()[0] = 0;
  h.Hold(KEY_UP);
  std::vector<int> changes;
  int last = Codes()[0];
  for (int u = 1; u <= 52; ++u) {
    h.Run(1);
    if (Codes()[0] != last) changes.push_back(u);
    last = Codes()[0];
  }
  EXPECT_EQ(changes, (std::vector<int>{1, 31, 46, 48, 50, 52}));
  EXPECT_EQ(Codes()[0], 'A' - 32 + 5);
  EXPECT_EQ(ear.Count(98), 6);
  // Released, the next press changes at once again.
  h.Release(KEY_UP);
  h.Run(1);
  screens::Press(h, KEY_DOWN);
  EXPECT_EQ(Codes()[0], 'A' - 32 + 4);
  // Up and down together: only down.
  h.Hold(KEY_UP);
  h.Hold(KEY_DOWN);
  h.Run(1);
  EXPECT_EQ(Codes()[0], 'A' - 32 + 3);
  h.ReleaseAll();
}

TEST(NameEntry, DownFromASpaceRunsThroughTheDigits) {
  tv::Harness h;
  OpenNameEntry(h);
  Codes()[0] = 'A' - 32;
  const char expected[] = {'@', ' ', '9', '8'};
  for (char c : expected) {
    screens::Press(h, KEY_DOWN);
    EXPECT_EQ(Codes()[0] + 32, c);
  }
}

TEST(NameEntry, CursorMovesAndEdits) {
  const struct {
    const char* what;
    const char* before;  // the boxes
    int cursor;
    std::initializer_list<int> keys;  // held together for one update
    int cursorAfter;
    const char* after;
  } cases[] = {
      {"right wraps from the last box", "Ab", 12, {KEY_RIGHT}, 0, "Ab"},
      {"left wraps from the first box", "Ab", 0, {KEY_LEFT}, 12, "Ab"},
      {"right moves one box", "Ab", 0, {KEY_D}, 1, "Ab"},
      {"advance stops on the last box", "AbCdEfGhIjKlM", 12, {KEY_Z}, 12, "AbCdEfGhIjKlM"},
      {"advance copies onto a blank box", "AbcB", 3, {KEY_Z}, 4, "AbcBB"},
      {"advance keeps a letter", "AbcBx", 3, {KEY_SPACE}, 4, "AbcBx"},
      {"blank on the first box stays there", "Ab", 0, {KEY_X}, 0, " b"},
      {"blank moves one box left", "Abc", 2, {KEY_K}, 1, "Ab"},
      {"right wins over blank", "Abc", 1, {KEY_RIGHT, KEY_X}, 2, "Abc"},
      {"left wins over advance", "Abc", 1, {KEY_LEFT, KEY_Z}, 0, "Abc"},
      {"Enter does not advance", "Abc", 1, {KEY_ENTER}, 1, "Abc"},
  };
  for (const auto& c : cases) {
    tv::Harness h;
    OpenNameEntry(h);
    SetName(c.before);
    Cursor() = c.cursor;
    for (int k : c.keys) h.Hold(k);
    h.Run(1);
    EXPECT_EQ(Cursor(), c.cursorAfter) << c.what;
    std::string name = bbToUtf8(bb_kivo_MyName());
    EXPECT_EQ(name.substr(0, name.find_last_not_of(' ') + 1), c.after) << c.what;
    h.ReleaseAll();
  }
}

TEST(NameEntry, HeldKeyEditsOnceUntilEverythingIsReleased) {
  tv::Harness h;
  OpenNameEntry(h);
  h.Hold(KEY_RIGHT);
  h.Run(10);
  EXPECT_EQ(Cursor(), 1);
  h.Hold(KEY_X);  // a second key while the first is held does nothing either
  h.Run(1);
  EXPECT_EQ(Cursor(), 1);
  h.ReleaseAll();
  h.Run(1);
  screens::Press(h, KEY_RIGHT);
  EXPECT_EQ(Cursor(), 2);
}

TEST(NameEntry, PointerPicksBoxesStepsCharactersAndFinishes) {
  tv::Harness h;
  OpenNameEntry(h);
  SetName("Name");
  Click(h, BoxX(5), BoxY(5));
  EXPECT_EQ(Cursor(), 5);
  // The arrows above and below the box under the cursor.
  Click(h, BoxX(5) - 8, BoxY(5) - 60);
  EXPECT_EQ(Codes()[5], 'A' - 32);
  Click(h, BoxX(5) - 8, BoxY(5) + 60);
  Click(h, BoxX(5) - 8, BoxY(5) + 60);
  EXPECT_EQ(Codes()[5], 0);
  // A box edge counts; outside the box nothing changes.
  Click(h, BoxX(2) - 16, BoxY(2) - 16);
  EXPECT_EQ(Cursor(), 2);
  Click(h, BoxX(3) + 20, 420);
  EXPECT_EQ(Cursor(), 2);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 3);
  // The finish button in the top-left corner.
  Click(h, 90, 80);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(screens::SavedFields(h.State())[kNameFields + 5], 0);
}

TEST(NameEntry, CursorOutsideTheBoxesStartsOnTheFirst) {
  tv::Harness h;
  h.SkipLoading();
  bb_kivo_KIVO_MenuPos[KIVO_NAME_CURSOR] = 128;  // as the options screen leaves it
  screens::OpenScreen(h, 3);
  EXPECT_EQ(Cursor(), 0);
  screens::Press(h, KEY_UP);
  EXPECT_EQ(Codes()[0], 'O' - 32);
}

TEST(NameEntry, FinishPromptAlternatesBetweenJoypadAndKeyboard) {
  tv::Harness h;
  OpenNameEntry(h);
  std::vector<int> methods;
  for (int i = 0; i < 4; ++i) {
    methods.push_back(h.Millisecs() % 2000 < 1000 ? 1 : 0);
    bb_kivo_EnterName();
    EXPECT_EQ(bb_kivo_KeyPadMouse, methods.back());
    h.AdvanceClock(500);
  }
  EXPECT_NE(methods.front(), methods[2]);
}

TEST(NameEntry, NameSurvivesASaveAndALoad) {
  std::string state;
  {
    tv::Harness h;
    OpenNameEntry(h);
    SetName("Zed~9");
    screens::Press(h, KEY_ESCAPE);
    ASSERT_EQ(bb_kivo_KIVO_OptCred, 0);
    state = h.State();
  }
  tv::Harness::Options o;
  o.state = state;
  tv::Harness h(o);
  EXPECT_EQ(bbToUtf8(bb_kivo_MyName()), "Zed~9        ");
}

}  // namespace
