#include <gtest/gtest.h>

#include "toolkit/kivo_globals.h"

TEST(KivoGlobals, ResetRestoresInitialValues) {
  bb_kivo_ResetGlobals();
  bb_kivo_jscrw = 1;
  bb_kivo_KIVO_Draw[149999] = 5;
  bb_kivo_KIVO_FontKern[0] = 3;
  bb_kivo_KIVO_OnName[9999] = u"x";
  bb_random_Seed = 9;
  bb_kivo_ResetGlobals();
  EXPECT_EQ(bb_kivo_jscrw, 800);
  EXPECT_EQ(bb_kivo_jscrh, 600);
  EXPECT_EQ(bb_kivo_KIVO_Draw[149999], 0.0f);
  EXPECT_EQ(bb_kivo_KIVO_FontKern[0], 24);
  EXPECT_EQ(bb_kivo_KIVO_FontKern['i' - 32], 11);
  EXPECT_EQ(bb_kivo_KIVO_FontKern['|' - 32], 9);
  EXPECT_EQ(bb_kivo_KIVO_FontKern[127 - 32], 0);
  EXPECT_TRUE(bb_kivo_KIVO_OnName[9999].empty());
  EXPECT_EQ(bb_random_Seed, 1234u);
  EXPECT_EQ(bb_kivo_KIVO_Seed, 123456);
  EXPECT_EQ(bb_kivo_KIVO_Loader, 1);
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 1);
  EXPECT_EQ(bb_kivo_KIVO_Keyword.size(), 7u);
}

// The grid is cleared by giving its pages back, or, for a process that
// keeps its tables resident (the verifier), by writing zeros: either way
// every entry reads zero afterwards, those in the partial pages at either
// end as well as those in the middle, and the pages take writes again.
TEST(KivoGlobals, ResetClearsTheWholeGrid) {
  const size_t entries[] = {0, 1, 1023, 1024, KIVO_GRID_LEN / 2, KIVO_GRID_LEN - 1025, KIVO_GRID_LEN - 1};
  for (bool resident : {false, true}) {
    const bool before = bb_kivo_KeepTablesResident(resident);
    for (int round = 0; round < 2; ++round) {
      for (size_t i : entries) bb_kivo_grid[i] = 7.5f;
      bb_kivo_ResetGlobals();
      for (size_t i : entries)
        EXPECT_EQ(bb_kivo_grid[i], 0.0f) << "entry " << i << ", round " << round << ", resident " << resident;
    }
    EXPECT_EQ(bb_kivo_KeepTablesResident(before), resident);
  }
}
