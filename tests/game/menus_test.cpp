// Title and main menus through the play harness: slides, navigation, latches.
#include <gtest/gtest.h>

#include "game/mygame.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

int* Menu() { return bb_kivo_KIVO_MenuPos; }

// A game past its loading screen, on the title with nothing held.
struct Title : tv::Harness {
  Title() {
    SkipLoading();
    Run(1);  // the first update with nothing held clears the latch
  }
  // Presses a key for one update, then releases everything for one update.
  void Press(int key) {
    Tap(key);
    Run(1);
    Run(1);
  }
  // Presses the pointer at a virtual point for one update, then releases it.
  void Click(float x, float y) {
    PointerDown(x, y);
    Run(1);
    PointerUp();
    Run(1);
  }
};

// The committed image record of a slot and frame (the first one).
bool FindImage(const tv::Harness& h, int slot, int frame, tv::DrawRecord* out) {
  for (const tv::DrawRecord& d : h.Committed())
    if (d.kind == KIVO_KIND_IMAGE && d.slot == slot && static_cast<int>(d.p[2]) == frame) {
      *out = d;
      return true;
    }
  return false;
}

}  // namespace

TEST(Title, PicturesSettleAtTheirUpdateCounts) {
  tv::Harness h;
  h.Run(60);
  ASSERT_GT(bb_kivo_KIVO_Loader, 0);
  // Title update k (k = 1 is the update in which loading ends) sees the
  // counter -64 + 4 (k - 1).
  int settled[4] = {0, 0, 0, 0};  // frame 0, frame 1, frame 2, logo
  for (int k = 1; k <= 60; ++k) {
    h.Run(1);
    ASSERT_EQ(bb_kivo_KIVO_Loader, 0);
    tv::DrawRecord d;
    if (k == 1) {
      ASSERT_TRUE(FindImage(h, 68, 0, &d));
      EXPECT_FLOAT_EQ(d.p[1], 300 - 1632);
      ASSERT_TRUE(FindImage(h, 68, 2, &d));
      EXPECT_FLOAT_EQ(d.p[0], 400 - 1472);
      ASSERT_TRUE(FindImage(h, 68, 1, &d));
      EXPECT_FLOAT_EQ(d.p[1], 300 + 1312);
      EXPECT_EQ(d.sizeX, 0.85f);
    }
    if (!settled[0] && FindImage(h, 68, 0, &d) && d.p[1] == 300) settled[0] = k;
    if (!settled[1] && FindImage(h, 68, 1, &d) && d.p[1] == 300) settled[1] = k;
    if (!settled[2] && FindImage(h, 68, 2, &d) && d.p[0] == 400) settled[2] = k;
    if (!settled[3] && FindImage(h, 69, 0, &d) && d.p[1] == 128) settled[3] = k;
  }
  // Settled after 51, 41, 46 and 41 updates of movement.
  EXPECT_EQ(settled[0], 52);
  EXPECT_EQ(settled[1], 42);
  EXPECT_EQ(settled[2], 47);
  EXPECT_EQ(settled[3], 42);
  EXPECT_EQ(Menu()[10], 140);
}

TEST(Title, IntroRestartsWhenTheTitleComesBack) {
  Title h;
  h.Run(60);
  EXPECT_EQ(Menu()[10], 140);
  bb_kivo_KIVO_GameMode = 5;  // any mode but the title
  h.Run(1);
  EXPECT_EQ(Menu()[10], -64);
  bb_kivo_KIVO_GameMode = 0;
  h.Run(1);
  EXPECT_EQ(Menu()[10], -60);
}

TEST(Title, CornerIconAndBackground) {
  Title h;
  tv::DrawRecord d;
  ASSERT_TRUE(FindImage(h, 90, 10, &d));
  EXPECT_FLOAT_EQ(d.p[0], 800 - 64);
  EXPECT_FLOAT_EQ(d.p[1], 48);
  EXPECT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM], 80);
  EXPECT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM + 1], 140);
  EXPECT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM + 2], 80);
}

TEST(MainPage, CursorStepsOncePerPressAndStopsAtTheEnds) {
  Title h;
  ASSERT_EQ(Menu()[1], 0);
  h.Hold(KEY_DOWN);
  h.Run(5);
  EXPECT_EQ(Menu()[1], 1) << "holding moves one step";
  h.Release(KEY_DOWN);
  h.Run(1);
  for (int i = 0; i < 6; ++i) h.Press(KEY_DOWN);
  EXPECT_EQ(Menu()[1], 4) << "stops on Quit";
  for (int i = 0; i < 6; ++i) h.Press(KEY_UP);
  EXPECT_EQ(Menu()[1], 0) << "stops on Start Game";
}

TEST(MainPage, LatchWaitsForEveryMenuControlToBeReleased) {
  Title h;
  h.Hold(KEY_X);  // the second action button keeps the latch set
  h.Tap(KEY_DOWN);
  h.Run(1);
  EXPECT_EQ(Menu()[1], 1);
  h.Tap(KEY_DOWN);
  h.Run(1);
  EXPECT_EQ(Menu()[1], 1);
  h.Release(KEY_X);
  h.Run(1);
  h.Tap(KEY_DOWN);
  h.Run(1);
  EXPECT_EQ(Menu()[1], 2);
}

TEST(MainPage, PointerHighlightsFirstAndChoosesOnASecondPress) {
  Title h;
  // Items at y = 400, 440, 480 ... (600 - 200 + 40 k), x from 200.
  h.PointerDown(230, 480);
  h.Run(1);
  EXPECT_EQ(Menu()[1], 2);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  h.Run(5);  // keeping it down does nothing more
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  h.PointerUp();
  h.Run(1);
  Menu()[47] = 99;
  h.PointerDown(230, 480);
  h.Run(1);
  // Options opened (the screen may already have closed again in the same update).
  EXPECT_EQ(Menu()[47], 128);
  EXPECT_EQ(bb_kivo_kdis[0], 1);
}

TEST(MainPage, ItemsOpenTheirScreens) {
  struct Case {
    int downs;
    int optCred;
    int page;
  } cases[] = {
      {0, 0, 2},  // Start Game: the difficulty list
      {1, 3, 1},  // the name item: name entry
      {3, 2, 1},  // Credits
  };
  for (const Case& c : cases) {
    Title h;
    for (int i = 0; i < c.downs; ++i) h.Press(KEY_DOWN);
    ASSERT_EQ(Menu()[1], c.downs);
    Menu()[47] = 99;
    h.Tap(KEY_SPACE);
    // The stand-in screens close at once; the choice shows in this update.
    h.Run(1);
    EXPECT_EQ(Menu()[0], c.page) << c.downs;
    if (c.optCred == 3) {
      EXPECT_EQ(Menu()[47], 0);
    } else {
      EXPECT_EQ(Menu()[47], 99);
    }
    EXPECT_EQ(bb_kivo_kdis[0], 1) << "choosing locks the latches";
  }
}

TEST(MainPage, WithoutTheNameItem) {
  Title h;
  bb_kivo_KIVO_AllowName = 0;
  h.Run(1);
  // Items 48 apart from y = 600 - 192: Start Game, Options, Credits, Quit.
  h.PointerDown(230, 408 + 48);
  h.Run(1);
  EXPECT_EQ(Menu()[1], 1);
  h.PointerUp();
  h.Run(1);
  for (int i = 0; i < 5; ++i) h.Press(KEY_DOWN);
  EXPECT_EQ(Menu()[1], 3);
  bb_kivo_HasQuit = 0;
  Menu()[1] = 2;
  h.Press(KEY_DOWN);
  EXPECT_EQ(Menu()[1], 2) << "Credits is last without Quit";
}

TEST(MainPageDeathTest, QuitEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Title h;
        for (int i = 0; i < 4; ++i) h.Press(KEY_DOWN);
        h.Tap(KEY_ENTER);
        h.Run(1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DifficultyList, CursorWrapsAndSelectStartsAGame) {
  Title h;
  h.Press(KEY_SPACE);
  ASSERT_EQ(Menu()[0], 2);
  EXPECT_EQ(Menu()[2], 1) << "Normal at start-up";
  EXPECT_EQ(bb_kivo_KIVO_Levels, 3);
  EXPECT_EQ(Menu()[12], 3);
  h.Press(KEY_UP);
  EXPECT_EQ(Menu()[2], 0);
  h.Press(KEY_UP);
  EXPECT_EQ(Menu()[2], 2) << "Up on Easy goes to Hard";
  h.Press(KEY_DOWN);
  EXPECT_EQ(Menu()[2], 0) << "Down on Hard goes to Easy";
  h.Press(KEY_UP);
  h.Tap(KEY_Z);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 11);
  EXPECT_EQ(bb_kivo_KIVO_GameType, 3);
  EXPECT_EQ(bb_kivo_KeyPadMouse, 0);
  EXPECT_EQ(Menu()[0], 2) << "the page stays on the list for the return";
}

TEST(DifficultyList, PointerHighlightsThenChooses) {
  Title h;
  h.Press(KEY_SPACE);
  // Items at y = 600 - 144 + 48 (j - 1): Easy 456, Normal 504, Hard 552.
  h.Click(230, 456);
  EXPECT_EQ(Menu()[2], 0);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 0);
  h.PointerDown(230, 456);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 11);
  EXPECT_EQ(bb_kivo_KIVO_GameType, 1);
  EXPECT_EQ(bb_kivo_KeyPadMouse, 2);
}

TEST(DifficultyList, BackControlsReturnToTheMainPage) {
  const int keys[] = {KEY_X, KEY_C, KEY_ESCAPE};
  for (int key : keys) {
    Title h;
    h.Press(KEY_SPACE);
    ASSERT_EQ(Menu()[0], 2);
    h.Press(key);
    EXPECT_EQ(Menu()[0], 1) << key;
    EXPECT_EQ(Menu()[1], 0);
  }
  Title h;
  h.Press(KEY_SPACE);
  h.Click(10, 10);  // inside the 128 x 128 box at the top-left corner
  EXPECT_EQ(Menu()[0], 1);
}

TEST(DifficultyList, PanelSlidesOutInTwentyFiveUpdates) {
  Title h;
  h.Run(30);
  ASSERT_EQ(Menu()[5], 0);
  h.Tap(KEY_SPACE);
  h.Run(1);
  ASSERT_EQ(Menu()[0], 2);
  int updates = 0;
  while (Menu()[5] < 800 && updates < 100) {
    h.Run(1);
    ++updates;
  }
  EXPECT_EQ(updates, 25);
}
