// Bitmap-font text: layout from the advance table, alignment, line breaks,
// icons, culling, and the string functions.
#include <gtest/gtest.h>

#include <cmath>

#include "harness/harness.h"
#include "toolkit/kivo.h"

namespace {

// Resets the toolkit and selects a font in slot 99 (no image is needed to
// record glyphs).
void UseFont(int slot = 99) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  bb_kivo_KIVO_Font = slot;
  bb_kivo_KIVO_ImgD[slot] = 128;
}

std::vector<tv::DrawRecord> Glyphs() {
  std::vector<tv::DrawRecord> out;
  for (int i = 0; i < bb_kivo_Sprtup; ++i) out.push_back(tv::UnpackRecord(bb_kivo_KIVO_Draw, i));
  return out;
}

}  // namespace

TEST(Text, CentredAdvancesFromTheTable) {
  UseFont();
  const int end = bb_kivo_Text(400, 300, u"AB", 1, 1, 0, 0);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 2u);  // the leading space is not drawn
  EXPECT_EQ(g[0].slot, 99);
  EXPECT_EQ(g[0].p[2], 'A' - 32);
  EXPECT_FLOAT_EQ(g[0].p[0], 401);  // W = 24 + 22 = 46: space at 377, "A" at 401
  EXPECT_FLOAT_EQ(g[1].p[0], 423);
  EXPECT_NEAR(g[0].p[1], 300, 1e-3);
  EXPECT_EQ(end, 445);
}

TEST(Text, AlignmentCases) {
  struct Case {
    const char16_t* text;
    float alignX, alignY, size;
    float firstX, firstY;  // position of the first drawn glyph
  } cases[] = {
      {u"A", 0, 1, 1, 124, 300},       // left-aligned: the space takes 24
      {u"A", 2, 1, 1, 100, 300},       // right end: W = 24 (the last unit is not measured)
      {u"A", 0, 0, 1, 124, 322},       // hangs 22 below y
      {u"A", 0, 2, 1, 124, 278},       // sits 22 above y
      {u"A", 0, 0, 2, 148, 344},       // size 2 doubles advances and the hang
      {u"iA", 1, 1, 1, 100 - 17.5f, 300},  // W = 24 + 11 = 35
  };
  for (const Case& c : cases) {
    UseFont();
    bb_kivo_SetSize(c.size);
    bb_kivo_Text(100, 300, c.text, c.alignX, c.alignY, 0, 0);
    const auto g = Glyphs();
    ASSERT_FALSE(g.empty());
    EXPECT_NEAR(g[0].p[0], c.firstX + (c.text[0] == u'i' ? 24 : 0), 1e-3) << bbToUtf8(c.text) << " " << c.alignX;
    EXPECT_NEAR(g[0].p[1], c.firstY, 1e-3) << bbToUtf8(c.text) << " " << c.alignY;
    EXPECT_EQ(g[0].sizeX, c.size);
  }
}

TEST(Text, NarrowGlyphsAdvanceByTheirTableWidth) {
  UseFont();
  bb_kivo_Text(0, 100, u"il|W", 0, 1, 0, 0);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 4u);
  EXPECT_FLOAT_EQ(g[1].p[0] - g[0].p[0], 11);  // "i"
  EXPECT_FLOAT_EQ(g[2].p[0] - g[1].p[0], 9);   // "l"
  EXPECT_FLOAT_EQ(g[3].p[0] - g[2].p[0], 9);   // "|"
}

TEST(Text, EmptyTextAndNoFont) {
  UseFont();
  EXPECT_EQ(bb_kivo_Text(100.7f, 50, u"", 0, 0, 0, 0), 124);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
  bb_kivo_KIVO_Font = 0;
  EXPECT_EQ(bb_kivo_Text(100, 50, u"Hello", 0, 0, 0, 0), 0);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
  UseFont(100);  // outside the drawable slots: measured but not recorded
  EXPECT_EQ(bb_kivo_Text(0, 50, u"AB", 0, 1, 0, 0), 24 + 22 + 22);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
}

TEST(Text, BackslashNBreaksTheLineButNewlineDoesNot) {
  UseFont();
  bb_kivo_Text(100, 200, u"A\\nB", 0, 1, 0, 0);
  auto g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_FLOAT_EQ(g[0].p[0], 124);
  EXPECT_NEAR(g[0].p[1], 200, 1e-3);
  EXPECT_NEAR(g[1].p[0], 138, 1e-3);  // 38 right of the start point
  EXPECT_NEAR(g[1].p[1], 238, 1e-3);  // 38 below
  EXPECT_EQ(g[1].p[2], 'B' - 32);

  UseFont();
  bb_kivo_Text(100, 200, u"A\nB", 0, 1, 0, 0);
  g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[1].p[0], 124 + 22 + 28, 1e-3);  // code 10 is undrawn and advances 28
  EXPECT_NEAR(g[1].p[1], 200, 1e-3);

  UseFont();
  bb_kivo_SetSize(2);
  bb_kivo_Text(0, 0, u"A\\nB\\nC", 0, 1, 0, 0);
  g = Glyphs();
  ASSERT_EQ(g.size(), 3u);
  EXPECT_NEAR(g[2].p[1] - g[1].p[1], 76, 1e-3);
}

TEST(Text, RotatedTextRunsUpward) {
  UseFont();
  bb_kivo_SetRot(90);
  bb_kivo_Text(400, 300, u"AB", 0, 1, 0, 0);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_NEAR(g[1].p[0], g[0].p[0], 1e-3);
  EXPECT_NEAR(g[1].p[1] - g[0].p[1], -(22 - 7), 1e-3);
  EXPECT_EQ(g[0].rot, 90);
}

TEST(Text, FixedWidthFontSlot) {
  UseFont(65);
  EXPECT_EQ(bb_kivo_TextWidth(u"ABC"), 64 * 3);
  bb_kivo_Text(0, 100, u"il", 0, 1, 0, 0);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  EXPECT_FLOAT_EQ(g[1].p[0] - g[0].p[0], 60);
}

TEST(Text, OffScreenGlyphsAreNotRecorded) {
  UseFont();
  bb_kivo_Text(-300, 100, u"AAAAAAAAAAAAAAAAAAAA", 0, 1, 0, 0);  // starts 300 left of the screen
  const auto g = Glyphs();
  ASSERT_FALSE(g.empty());
  for (const auto& d : g) EXPECT_GT(d.p[0], -128);
  EXPECT_EQ(g.size(), 20u - 7u);  // pens at -276, -254 ... -144 are culled
  UseFont();
  bb_kivo_Text(0, 600 + 127, u"A", 0, 1, 0, 0);
  EXPECT_EQ(bb_kivo_Sprtup, 1);
  UseFont();
  bb_kivo_Text(0, 600 + 128, u"A", 0, 1, 0, 0);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
}

TEST(Text, WaveMovesGlyphsBySine) {
  UseFont();
  bb_kivo_Text(100, 300, u"AB", 0, 1, 90, 10);
  const auto g = Glyphs();
  ASSERT_EQ(g.size(), 2u);
  const float expect = 300 + 10 * std::sin((124.0f / 2 + 90) * 0.0174532924f);
  EXPECT_NEAR(g[0].p[1], expect, 1e-3);
}

TEST(Text, ControlIconsFollowTheInputMethod) {
  tv::Harness h;  // the blink reads the clock
  const bbString text = bbString(1, char16_t(172)) + u"J";
  struct Case {
    int method;
    int clockMod500;
    int frame;
  } cases[] = {
      {0, 0, 112},    // keyboard icons sit 16 frames later
      {0, 300, 112},
      {1, 100, 109},  // joypad: blink frame in the first 200 ms
      {1, 300, 96},
      {2, 100, 96},   // pointer: never blinks
  };
  for (const Case& c : cases) {
    h.AdvanceClock(((c.clockMod500 - h.Millisecs() % 500) + 500) % 500);
    ASSERT_EQ(h.Millisecs() % 500, c.clockMod500);
    bb_kivo_Sprtup = 0;
    bb_kivo_ResetDraw();
    bb_kivo_KIVO_Font = 99;
    bb_kivo_KIVO_ImgD[99] = 128;
    bb_kivo_KeyPadMouse = c.method;
    const int end = bb_kivo_Text(0, 100, text, 0, 1, 0, 0);
    ASSERT_EQ(bb_kivo_Sprtup, 1);
    EXPECT_EQ(tv::UnpackRecord(bb_kivo_KIVO_Draw, 0).p[2], c.frame) << c.method << " at " << c.clockMod500;
    EXPECT_EQ(end, 24 + 56);  // an icon advances 56
  }
  bb_kivo_KeyPadMouse = 2;
  EXPECT_EQ(bb_kivo_IconFrame('S'), 106);
  EXPECT_EQ(bb_kivo_IconFrame('x'), 'x');
  EXPECT_EQ(bb_kivo_TextWidth(text + u"A"), 24 + 30);  // the icon measures 30
}

TEST(TextStrings, RstrLeftRight) {
  EXPECT_EQ(bb_kivo_rstr(u"7", 3, u"0"), u"007");
  EXPECT_EQ(bb_kivo_rstr(u"12345", 3, u" "), u"345");
  EXPECT_EQ(bb_kivo_rstr(u"", 2, u"-"), u"--");
  EXPECT_EQ(bb_kivo_Left(u"Hello", 2), u"He");
  EXPECT_EQ(bb_kivo_Left(u"Hello", 10), u"Hello");
  EXPECT_EQ(bb_kivo_Left(u"Hello", -1), u"");
  EXPECT_EQ(bb_kivo_Right(u"Hello", 10), u"Hello");
  EXPECT_EQ(bb_kivo_Right(u"Hello", 3), u"llo");
  EXPECT_EQ(bb_kivo_Right(u"Hello", 0), u"");
}

TEST(TextOverlay, StatisticsLineNeedsAFont) {
  UseFont();
  bb_kivo_KIVO_DebugMode = 1;
  bb_kivo_KIVO_Data[1] = 60;
  bb_kivo_KIVO_Data[2] = 59.7f;
  bb_kivo_KIVO_Data[3] = 123;
  bb_kivo_Buffer();
  const bbString expect = u"Update 60 - Render 59 (123 sprites)";
  int glyphs = 0;
  for (char16_t c : expect)
    if (c > 32) ++glyphs;
  EXPECT_EQ(bb_kivo_Bufferup, glyphs);
  const tv::DrawRecord first = tv::UnpackRecord(bb_kivo_KIVO_Buffer, 0);
  EXPECT_EQ(first.sizeX, 0.5f);
  EXPECT_NEAR(first.p[1], 600 - 32 + 11, 1e-3);  // hangs 22 * 0.5 below y
  bb_kivo_KIVO_Font = 0;
  bb_kivo_Buffer();
  EXPECT_EQ(bb_kivo_Sprtup, 0) << "no font: no overlay, and nothing fails";
}
