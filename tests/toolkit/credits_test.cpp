// The credits roll through the play harness: the default records, page
// timing and wrap, growth of the rings and the page, the heading list, the
// counters and the close control with its latch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/screens_fixture.h"

namespace {

// Page glyph size: the first font glyph recorded after the last ring.
float PageSize(const tv::Harness& h) {
  const std::vector<tv::DrawRecord> recs = h.Committed();
  // The last ring marks where the page text begins. Without a ring, i stays at the size, the
  // second loop does not run and the result is -1, distinct from the 0 of a hidden page.
  size_t i = recs.size();
  for (size_t k = 0; k < recs.size(); ++k)
    if (recs[k].kind == KIVO_KIND_IMAGE && recs[k].slot == 91) i = k;
  for (++i; i < recs.size(); ++i)
    if (recs[i].kind == KIVO_KIND_IMAGE && recs[i].slot == bb_kivo_KIVO_Font) return recs[i].sizeX;
  return -1;
}

// Size y of the ring of the given frame.
float RingSize(const tv::Harness& h, int frame) {
  for (const tv::DrawRecord& r : h.Committed())
    if (r.kind == KIVO_KIND_IMAGE && r.slot == 91 && static_cast<int>(r.p[2]) == frame) return r.sizeY;
  return -1;
}

TEST(Credits, GameStartsWithTheDefaultRecordsAndAnEmptyLastOne) {
  tv::Harness h;
  // A record is five entries with its heading first, so 70 entries are 14 records and heading r
  // sits at 5 * r. The fourteenth, entries 65 to 69, is empty and ends the roll.
  EXPECT_EQ(bb_kivo_KIVO_Creds, 70);
  const char* headings[] = {"A game by", "Developed",     "Many thanks to", "Graphics", "Font",
                            "Audio",     "Sound Effects", "Music"};
  for (int r = 0; r < 8; ++r) EXPECT_EQ(bbToUtf8(bb_kivo_KIVO_Cred[5 * r]), headings[r]) << "record " << r + 1;
  const struct {
    int entry;
    const char* text;
  } fixed[] = {{6, "using"},         {9, "\\o/yeay\\o/"},       {13, "for the wonderful"},
               {17, "Mostly by"},    {23, "by"},                {26, "Sound Effects"},
               {27, "created with"}, {31, "tweaked with"},      {36, "Created with"},
               {39, "on iOS"},       {47, "Join the Campaign"}, {50, "Special Hello"},
               {51, "to"},           {54, "Thanks for Playing!"}, {55, "Hello to"},
               {56, "everyone at"},  {59, "Thanks for sticking around!"}, {60, "Thanks to"},
               {63, "for help with"}, {64, "Line Collision"}};
  for (const auto& f : fixed) EXPECT_EQ(bbToUtf8(bb_kivo_KIVO_Cred[f.entry]), f.text) << "entry " << f.entry;
  EXPECT_EQ(bbToUtf8(bb_kivo_KIVO_Cred[62]).rfind("and ", 0), 0u);
  const std::string language = bbToUtf8(bb_kivo_KIVO_Cred[14]);
  // The ending is nine characters long, space included. The entry must have at least that many, or
  // substr throws.
  EXPECT_EQ(language.substr(language.size() - 9), " language");
  for (int e : {1, 3, 11, 16, 19, 21, 33, 34, 38, 41, 46, 48, 58})
    EXPECT_TRUE(bb_kivo_KIVO_Cred[e].empty()) << "entry " << e;
  for (int e = 65; e < 70; ++e) EXPECT_TRUE(bb_kivo_KIVO_Cred[e].empty());
  for (int r = 0; r < 13; ++r) EXPECT_FALSE(bb_kivo_KIVO_Cred[5 * r].empty()) << "record " << r + 1;
}

TEST(Credits, RollShowsRecordsOneToThirteenThenWraps) {
  tv::Harness h;
  screens::OpenScreen(h, 2);
  // The first opening starts on record 1, already at full size.
  EXPECT_EQ(bb_kivo_KIVO_CredTickA, 1);
  EXPECT_EQ(bb_kivo_KIVO_CredTickB, 0);
  EXPECT_FLOAT_EQ(PageSize(h), 0.75f);
  // Spaces leave no glyph, so "A game by" reads back as Agameby.
  EXPECT_EQ(screens::GlyphsAt(h, 300 - 64, 0.75f), "Agameby");

  std::vector<int> pages = {0};
  // A full page lasts 360 updates, so 13 of them bound the loop. The first page opens at clock 1,
  // already past its growing phase, so the wrap comes inside that bound.
  for (int i = 0; i < 13 * 360 && pages.size() < 14; ++i) {
    h.Run(1);
    if (bb_kivo_KIVO_CredTickB != pages.back()) pages.push_back(bb_kivo_KIVO_CredTickB);
  }
  std::vector<int> expected;
  for (int b = 0; b <= 60; b += 5) expected.push_back(b);
  expected.push_back(0);
  EXPECT_EQ(pages, expected);
}

TEST(Credits, PageLastsSixSecondsOrAFifthWhileADirectionIsHeld) {
  const struct {
    int key;  // 0: nothing held
    int updates;
  } cases[] = {{0, 360}, {KEY_RIGHT, 72}, {KEY_UP, 72}};
  for (const auto& c : cases) {
    tv::Harness h;
    screens::OpenScreen(h, 2);
    if (c.key) h.Hold(c.key);
    auto turn = [&] {
      const int b = bb_kivo_KIVO_CredTickB;
      int n = 0;
      while (bb_kivo_KIVO_CredTickB == b && n < 1000) {
        h.Run(1);
        ++n;
      }
      return n;
    };
    turn();  // to the start of a page
    // A held direction makes a page pass five times as fast: 360 / 5 = 72.
    EXPECT_EQ(turn(), c.updates) << "key " << c.key;
    EXPECT_EQ(bb_kivo_KIVO_OptCred, 2) << "directions do not close the roll";
  }
}

TEST(Credits, RingsAndPageGrowAndShrinkWithTheClock) {
  // The sizes mirror around 90, the middle of a page: -60 and 240 are both 150 away and give the
  // same rings. The pale ring opens before the blue one and the text, and closes after them.
  const struct {
    int a;           // page clock during the update
    float page;      // page text size
    float pale;      // ring 1 (frame 3) size
    float blue;      // ring 4 (frame 2) size
  } cases[] = {
      {-90, 0.0f, 0.0f, 0.0f},      // a new page: everything hidden
      {-60, 0.0f, 1.9f * 0.33975f, 0.0f},
      {-30, 0.75f, 1.9f, 1.3f},     // the text is full size from here ...
      {90, 0.75f, 1.9f, 1.3f},
      {210, 0.75f, 1.9f, 1.3f},     // ... to here
      {240, 0.0f, 1.9f * 0.33975f, 0.0f},
  };
  for (const auto& c : cases) {
    tv::Harness h;
    screens::OpenScreen(h, 2);
    // The update moves the clock on by one before it draws, so the clock is set one short.
    bb_kivo_KIVO_CredTickA = c.a - 1;
    h.Run(1);
    ASSERT_EQ(bb_kivo_KIVO_CredTickA, c.a);
    EXPECT_NEAR(PageSize(h), c.page, 1e-3) << "A = " << c.a;
    EXPECT_NEAR(RingSize(h, 3), c.pale, 1e-3) << "A = " << c.a;
    EXPECT_NEAR(RingSize(h, 2), c.blue, 1e-3) << "A = " << c.a;
  }
}

TEST(Credits, SingleRecordShowsForeverAndFillsTheHeadingList) {
  tv::Harness h;
  h.SkipLoading();
  // Dropping the defaults leaves a single record. With a direction held a page is 72 updates, so
  // 300 updates pass four page ends, and record 1 must follow itself each time.
  bb_kivo_KIVO_Creds = 0;
  bb_kivo_AddCredit(bbStr("Q"), bbStr(""), bbStr(""), bbStr(""), bbStr(""));
  bb_kivo_KIVO_CredTickA = 0;
  screens::OpenScreen(h, 2);
  h.Hold(KEY_RIGHT);
  h.Run(300);
  EXPECT_EQ(bb_kivo_KIVO_CredTickB, 0);
  int listed = 0;
  // Font frames start at the space, so Q is its code less 32. Size 0.25 picks out the heading
  // list, which repeats the one heading on each line.
  for (const tv::DrawRecord& r : h.Committed())
    if (r.kind == KIVO_KIND_IMAGE && r.slot == bb_kivo_KIVO_Font && r.sizeX == 0.25f && r.p[2] == 'Q' - 32) ++listed;
  EXPECT_EQ(listed, 17);
}

TEST(Credits, HeadingListFadesFromTheCurrentPage) {
  tv::Harness h;
  screens::OpenScreen(h, 2);
  // Line n of the list lies at y = 600 - 192 + 12n with alpha 0.8 - 0.05n.
  EXPECT_EQ(screens::GlyphsAt(h, 408, 0.25f), "Agameby");
  EXPECT_EQ(screens::GlyphsAt(h, 420, 0.25f), "Developed");
  EXPECT_EQ(screens::GlyphsAt(h, 408 + 12 * 13, 0.25f), "") << "the empty record ends the roll";
  EXPECT_EQ(screens::GlyphsAt(h, 408 + 12 * 14, 0.25f), "Agameby") << "and the list wraps";
  for (const tv::DrawRecord& r : h.Committed()) {
    if (r.kind == KIVO_KIND_IMAGE && r.slot == bb_kivo_KIVO_Font && r.sizeX == 0.25f) {
      EXPECT_NEAR(r.alpha, 0.8f - 0.05f * ((r.p[1] - 408) / 12), 1e-5);
    }
  }
}

TEST(Credits, CountersShowPlaysAndTheDeviceSize) {
  tv::Harness::Options o;
  o.width = 1280;
  o.height = 720;
  tv::Harness h(o);
  h.Render();  // the device size is taken at the render
  bb_kivo_KIVO_Set[5] = 7;
  screens::OpenScreen(h, 2);
  EXPECT_EQ(screens::GlyphsAt(h, 15, 0.5f), "Plays:7");
  // This is the window's own size, not that of the virtual screen, which would be 800 by 450.
  EXPECT_EQ(screens::GlyphsAt(h, 37, 0.5f), "1280:720");
}

TEST(Credits, CloseNeedsAFreshPressAndStillDrawsThatUpdate) {
  for (int key : {KEY_Z, KEY_X, KEY_C, KEY_ESCAPE, KEY_LMB}) {
    tv::Harness h;
    h.SkipLoading();
    // Opened with the control still held from the menu.
    if (key == KEY_LMB)
      h.PointerDown(400, 300);
    else
      h.Hold(key);
    bb_kivo_KIVO_OptCred = 2;
    // The latches make the held control count as used, so ten updates pass without closing. Only
    // after a release and an update without the control does a new press work.
    bb_kivo_LockKeys();
    h.Run(10);
    EXPECT_EQ(bb_kivo_KIVO_OptCred, 2) << key;
    h.ReleaseAll();
    h.Run(1);
    screens::SfxEar ear;
    if (key == KEY_LMB)
      h.PointerDown(700, 100);
    else
      h.Hold(key);
    h.Run(1);
    EXPECT_EQ(bb_kivo_KIVO_OptCred, 0) << key;
    EXPECT_EQ(ear.heard, std::vector<int>{99}) << key;
    // Closing locks all latches again, so the press that closed the roll cannot also act in the
    // menu.
    for (int i = 0; i < KIVO_LATCH_LEN; ++i) {
      ASSERT_EQ(bb_kivo_kdis[i], 1) << key << " latch " << i;
      ASSERT_EQ(bb_kivo_mdis[i], 1) << key << " latch " << i;
    }
    EXPECT_EQ(screens::GlyphsAt(h, 15, 0.5f), "Plays:0") << "the closing update still draws the screen";
    h.ReleaseAll();
  }
}

TEST(Credits, ClockAndPageCarryOverBetweenOpenings) {
  tv::Harness h;
  screens::OpenScreen(h, 2);
  h.Run(400);
  const int a = bb_kivo_KIVO_CredTickA, b = bb_kivo_KIVO_CredTickB;
  EXPECT_EQ(b, 5);
  // The closing update still moves the clock by one, the 50 updates with the roll closed do not,
  // and the first after reopening adds one more.
  screens::Press(h, KEY_ESCAPE);
  ASSERT_EQ(bb_kivo_KIVO_OptCred, 0);
  h.Run(50);
  bb_kivo_KIVO_OptCred = 2;
  bb_kivo_LockKeys();
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_CredTickA, a + 2);  // the closing update and this one
  EXPECT_EQ(bb_kivo_KIVO_CredTickB, b);
}

TEST(Credits, RecordsBeyondTheRoomAreDropped) {
  tv::Harness h;
  bb_kivo_KIVO_Creds = 0;
  for (int r = 0; r < KIVO_CRED_RECORDS_MAX + 3; ++r)
    bb_kivo_AddCredit(bbIntToStr(r), bbStr("1"), bbStr("2"), bbStr("3"), bbStr("4"));
  // 1,020 entries are 204 records. The last one kept is number 203, counting from 0, and the entry
  // behind it stays empty, so a surplus record is dropped whole.
  EXPECT_EQ(bb_kivo_KIVO_Creds, 1020);
  EXPECT_EQ(bbToUtf8(bb_kivo_KIVO_Cred[1015]), "203");
  EXPECT_EQ(bbToUtf8(bb_kivo_KIVO_Cred[1019]), "4");
  EXPECT_TRUE(bb_kivo_KIVO_Cred[1020].empty());
}

TEST(Credits, NoRecordsDrawsTheFrameAndNoList) {
  tv::Harness h;
  bb_kivo_KIVO_Creds = 0;
  // With no record to turn to, the page stays at 0 while the counters are still drawn.
  screens::OpenScreen(h, 2);
  h.Run(5);
  EXPECT_EQ(bb_kivo_KIVO_CredTickB, 0);
  EXPECT_EQ(screens::GlyphsAt(h, 15, 0.5f), "Plays:0");
}

}  // namespace
