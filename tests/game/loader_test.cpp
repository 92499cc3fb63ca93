// The staged asset loader and the loading screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game/mygame.h"
#include "harness/harness.h"
#include "toolkit/kivo.h"

// Steps the game one update at a time through a harness and checks the loading stages against the
// draw records and image tables they leave. The stage counter runs one ahead of the updates,
// reading 3 after two and 61 after sixty, then drops to 0 on the next, when the title takes over.
// Each test builds its own harness, so every count starts from a fresh load.
TEST(Loader, LastsSixtyOneUpdates) {
  tv::Harness h;
  h.Run(60);
  EXPECT_EQ(bb_kivo_KIVO_Loader, 61);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[10], -64);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Loader, 0);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[10], -60) << "the title ran in the same update";
  EXPECT_GT(h.CountCommitted(KIVO_KIND_IMAGE, 68), 0);
}

TEST(Loader, DotsCycleAndTheMosaicAssembles) {
  tv::Harness h;
  const int dot = '.' - 32;
  for (int update = 1; update <= 61; ++update) {
    h.Run(1);
    const int stage = bb_kivo_KIVO_Loader;  // the stage the screen was drawn with
    // Only the first update lands here, at stage 2, where 2 * (2 % 4 + 1) gives 6 dots.
    if (stage > 0 && stage <= 2) {
      // 13 records or fewer: left uncommitted in the list.
      int dots = 0;
      for (int i = 0; i < bb_kivo_Sprtup; ++i) {
        const tv::DrawRecord d = tv::UnpackRecord(bb_kivo_KIVO_Draw, i);
        if (d.kind == KIVO_KIND_IMAGE && d.slot == 99 && static_cast<int>(d.p[2]) == dot) ++dots;
      }
      EXPECT_EQ(dots, 2 * (stage % 4 + 1)) << "update " << update;
      continue;
    }
    // Stage 3 gives 8 dots and stage 4 drops back to 2. The last update reads stage 0, so it
    // expects 2 dots and no tiles.
    EXPECT_EQ(h.CountCommitted(KIVO_KIND_IMAGE, 99, dot), 2 * (stage % 4 + 1)) << "update " << update;
    EXPECT_EQ(h.CountCommitted(KIVO_KIND_IMAGE, 95), stage > 2 ? 1024 : 0) << "update " << update;
  }
}

TEST(Loader, TilesFallIntoPlace) {
  tv::Harness h;
  h.Run(2);  // stage 3
  ASSERT_EQ(bb_kivo_KIVO_Loader, 3);
  auto tile = [&](int frame) {
    for (const tv::DrawRecord& d : h.Committed())
      if (d.kind == KIVO_KIND_IMAGE && d.slot == 95 && static_cast<int>(d.p[2]) == frame) return d;
    // A missing tile yields a zeroed record, so the position checks fail instead of reading a
    // stale one.
    return tv::DrawRecord{};
  };
  // Tile (0, 0) at stage 3: o = 27, lifted by 5 * 27^2.
  EXPECT_NEAR(tile(0).p[1], 300 - 239.85f - 5 * 27 * 27, 1e-2);
  // 239.85 is 15 steps of 15.99, which puts tile (0, 0) at x = 160.15.
  EXPECT_NEAR(tile(0).p[0], 400 - 239.85f, 1e-3);
  EXPECT_EQ(tile(0).sizeX, 0.5f);
  h.Run(57);  // stage 60
  ASSERT_EQ(bb_kivo_KIVO_Loader, 60);
  EXPECT_NEAR(tile(31 + 32 * 31).p[1], 300 - 239.85f + 31 * 15.99f, 1e-2);
  EXPECT_NEAR(tile(31 + 32 * 31).p[0], 400 - 239.85f + 31 * 15.99f, 1e-2);
}

TEST(Loader, SlotsGetTheirFrameGrids) {
  tv::Harness h;
  h.SkipLoading();
  struct Slot {
    int slot, w, h, frames;
  } slots[] = {
      {1, 36, 36, 49},    {5, 36, 36, 49},     {6, 36, 36, 49},     {7, 36, 36, 49},
      {8, 36, 36, 49},    {68, 1024, 1024, 4}, {69, 1024, 512, 1},  {70, 32, 32, 16},
      {71, 32, 32, 16},   {72, 32, 32, 16},    {73, 32, 32, 16},    {74, 32, 32, 16},
      {80, 64, 64, 16},   {81, 68, 68, 49},    {82, 256, 256, 1},   {90, 128, 128, 16},
      {91, 256, 256, 4},  {95, 32, 32, 1024},  {96, 1024, 1024, 1},
  };
  for (const Slot& s : slots) {
    EXPECT_EQ(bb_kivo_KIVO_ImgD[s.slot], s.frames) << s.slot;
    EXPECT_EQ(bb_kivo_KIVO_ImgW[s.slot], s.w) << s.slot;
    EXPECT_EQ(bb_kivo_KIVO_ImgH[s.slot], s.h) << s.slot;
  }
  EXPECT_EQ(bb_kivo_KIVO_Font, 99);
  EXPECT_EQ(bb_kivo_KIVO_ImgD[99], 128);
  EXPECT_EQ(bb_kivo_KIVO_Set[100], 1);

  // With the generated data folder every picture is there.
  const std::string data = tv::Harness::DataDir();
  // The grid checks above have already run by now, so a skip drops only the picture pointer
  // checks.
  if (data.empty() || access((data + "/517/gfx.png").c_str(), R_OK) != 0)
    GTEST_SKIP() << "no generated data folder";
  for (const Slot& s : slots) EXPECT_NE(bb_kivo_KIVO_Img[s.slot], nullptr) << s.slot;
  EXPECT_NE(bb_kivo_KIVO_Img[99], nullptr);
}
