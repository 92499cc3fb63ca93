// Game frame flow through the play harness: set-up, loading, modes.
#include <gtest/gtest.h>

#include "game/mygame.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

TEST(GameFlow, SetUpValues) {
  tv::Harness h;
  EXPECT_EQ(bb_kivo_KIVO_GameNum, 517);
  EXPECT_EQ(bb_kivo_KIVO_Loader, 1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 0);
  EXPECT_EQ(bb_app__updateRate, 60);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[0], 1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[2], 1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[5], 800 - 32);
  EXPECT_EQ(bb_kivo_HasQuit, 1);
  EXPECT_EQ(bb_kivo_KIVO_AllowName, 1);
  for (int i = 0; i < KIVO_LATCH_LEN; ++i) {
    EXPECT_EQ(bb_kivo_kdis[i], 1);
    EXPECT_EQ(bb_kivo_mdis[i], 1);
  }
  EXPECT_EQ(bb_kivo_KIVO_Keyword.size(), 44u);
}
