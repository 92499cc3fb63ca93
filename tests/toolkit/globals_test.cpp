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
