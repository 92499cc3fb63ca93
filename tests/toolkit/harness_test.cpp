// The play harness itself: clock, scripted keys and pointer, state file.
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "host/app.h"
#include "input/input.h"
#include "scores/record.h"
#include "toolkit/kivo.h"

TEST(Harness, ClockAdvancesSixtyUpdatesPerSecond) {
  tv::Harness h;
  const int start = h.Millisecs();
  EXPECT_EQ(bb_app_Millisecs(), start);
  h.Run(60);
  // Sixty updates must add up to exactly one second, so a step cut to 16 whole milliseconds would
  // fail here with 960.
  EXPECT_EQ(h.Millisecs() - start, 1000);
  EXPECT_EQ(h.Updates(), 60);
  h.AdvanceClock(250);
  EXPECT_EQ(bb_app_Millisecs() - start, 1250);
}

TEST(Harness, TapLastsOneUpdateAndHoldLastsUntilRelease) {
  tv::Harness h;
  h.SkipLoading();
  h.Tap(KEY_LEFT);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Control[3], 1.0f) << "left is down during the update";
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Control[3], 0.0f);
  h.Hold(KEY_RIGHT);
  h.Run(3);
  EXPECT_EQ(bb_kivo_KIVO_Control[5], 1.0f);
  h.ReleaseAll();
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Control[5], 0.0f);
}

TEST(Harness, PointerIsGivenInVirtualUnits) {
  tv::Harness::Options o;
  o.width = 1280;
  o.height = 720;
  o.renderEachUpdate = true;
  tv::Harness h(o);
  h.Run(1);
  // The scale is the width ratio, 1280 / 800 = 1.6, not 720 / 600 = 1.2. It has to differ from 1,
  // or a pointer passed through in device pixels would also read back as 100 and 50.
  ASSERT_FLOAT_EQ(bb_kivo_KIVO_Scale, 1.6f);
  h.PointerDown(100, 50);
  h.Run(1);
  EXPECT_EQ(bb_kivo_mdAll, 1);
  EXPECT_EQ(bb_kivo_mx, 100);
  EXPECT_EQ(bb_kivo_my, 50);
  h.PointerUp();
  h.Run(1);
  EXPECT_EQ(bb_kivo_mdAll, 0);
}

TEST(Harness, StateFileLivesInMemory) {
  {
    tv::Harness h;
    EXPECT_EQ(h.State(), "");
    bb_kivo_Save();
    // Searching backwards from position 0 can match only a prefix, so the rest of the saved text
    // is left unchecked.
    EXPECT_EQ(h.State().rfind("KIVO_v2.0|", 0), 0u);
  }
  tv::Harness::Options o;
  o.state = "garbage";
  tv::Harness damaged(o);  // loading falls back to defaults
  EXPECT_EQ(bb_kivo_KIVO_GameNum, 517);
}

TEST(Harness, EachHarnessStartsFromFreshGlobals) {
  {
    tv::Harness h;
    bb_kivo_KIVO_MenuPos[33] = 7;
    bb_kivo_jscrw = 5;
  }
  tv::Harness h;
  // Both values were changed after the first harness was built, so only its teardown or the second
  // one's construction can have restored them.
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[33], 0);
  EXPECT_EQ(bb_kivo_jscrw, 800);
}
