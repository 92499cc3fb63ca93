#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "harness/harness.h"
#include "input/input.h"
#include "scores/draw_probe.h"
#include "toolkit/kivo.h"

namespace {

// Opens the pause screen in a running game with a tap of Escape.
void OpenPause(tv::Harness& h) {
  h.Tap(KEY_ESCAPE);
  h.Run(1);
  ASSERT_EQ(bb_kivo_KIVO_Paused, 1);
}

void Press(tv::Harness& h, int key) {
  h.Tap(key);
  h.Run(1);
  h.Run(1);  // everything released: the menu latch clears
}

float* Toy() { return bb_kivo_paused; }

// Toy tests drive bb_kivo_Pause_Menu directly on a clean toolkit.
class PauseToy : public ::testing::Test {
 protected:
  const float mx = 800 - 256, my = 300;  // ring centre
  void SetUp() override {
    bb_kivo_ResetGlobals();
    probe::UseTestFont();
    bb_kivo_KIVO_Paused = 1;
  }
  void TearDown() override { bb_kivo_ResetGlobals(); }
  // Puts the ball on the middle of the bat, idle, and runs one update.
  void BallOnBat() {
    const float a = Toy()[KIVO_TOY_ANGLE] * KIVO_DEG2RAD;
    Toy()[KIVO_TOY_X] = mx + 196 * std::sin(a);
    Toy()[KIVO_TOY_Y] = my - 196 * std::cos(a);
    Toy()[KIVO_TOY_VX] = Toy()[KIVO_TOY_VY] = 0;
    Toy()[KIVO_TOY_COOLDOWN] = -1;
    Update();
  }
  void Update() {
    bb_kivo_Sprtup = 0;
    bb_kivo_Pause_Menu();
  }
};

}  // namespace

TEST(PauseMenu, OpensOnResumeAndMovesOneStepPerPress) {
  tv::Harness h;
  probe::StartGame(h);
  OpenPause(h);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 1);

  // Holding Down moves once; holding it longer does nothing more.
  h.Hold(KEY_DOWN);
  h.Run(10);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 2);
  // A confirm pressed while Down is still held does nothing.
  h.Hold(KEY_Z);
  h.Run(3);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  h.Release(KEY_DOWN);
  h.Run(3);  // Z still held: the latch stays
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  h.Release(KEY_Z);
  h.Run(1);
  EXPECT_EQ(bb_kivo_kdis[1], 0);

  // Down at the bottom stays; Up twice reaches Quit and stops there.
  Press(h, KEY_DOWN);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 2);
  Press(h, KEY_UP);
  Press(h, KEY_UP);
  Press(h, KEY_UP);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 0);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
}

TEST(PauseMenu, DownThenConfirmOpensOptionsAndTheGameStaysPaused) {
  tv::Harness h;
  probe::StartGame(h);
  OpenPause(h);
  Press(h, KEY_DOWN);
  h.Tap(KEY_Z);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);
}

TEST(PauseMenu, SelectionIsKeptBetweenOpeningsOfOneGame) {
  tv::Harness h;
  probe::StartGame(h);
  OpenPause(h);
  Press(h, KEY_UP);
  ASSERT_EQ(bb_kivo_KIVO_MenuPos[40], 0);
  h.Tap(KEY_ESCAPE);  // close without choosing
  h.Run(2);
  ASSERT_EQ(bb_kivo_KIVO_Paused, 0);
  OpenPause(h);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 0);
}

TEST(PauseMenu, ResumeByKeyAndByTapOnTheButton) {
  {
    tv::Harness h;
    probe::StartGame(h);
    OpenPause(h);
    h.Tap(KEY_ENTER);
    h.Run(1);
    EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
  }
  {
    tv::Harness h;
    probe::StartGame(h);
    OpenPause(h);
    h.Run(16);  // the column slides in
    ASSERT_EQ(bb_kivo_KIVO_MenuPos[41], 64);
    h.PointerDown(64, 300);
    h.Run(1);
    EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
    EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);
  }
}

TEST(PauseMenu, ColumnSlidesInThenOutWhenIdle) {
  tv::Harness h;
  probe::StartGame(h);
  OpenPause(h);  // update 1 of the screen
  std::vector<int> x = {bb_kivo_KIVO_MenuPos[41]};
  for (int u = 2; u <= 620; ++u) {
    if (u == 615) h.PointerMove(400, 100);  // moving without pressing changes nothing
    h.Run(1);
    x.push_back(bb_kivo_KIVO_MenuPos[41]);
  }
  auto at = [&](int update) { return x[update - 1]; };
  EXPECT_EQ(at(1), -56);
  EXPECT_EQ(at(15), 56);
  EXPECT_EQ(at(16), 64);
  EXPECT_EQ(at(581), 64);
  EXPECT_EQ(at(582), 60);
  EXPECT_EQ(at(612), -60);
  EXPECT_EQ(at(613), -64);
  EXPECT_EQ(at(620), -64);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[42], 600);

  h.PointerDown(400, 100);  // any press brings it back
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[41], -56);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[42], 1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1);
}

TEST_F(PauseToy, ReturnsSpeedTheBallUpAndAServeResetsIt) {
  Toy()[KIVO_TOY_SPEED] = 3;  // as served
  for (int k = 1; k <= 5; ++k) {
    BallOnBat();
    EXPECT_EQ(Toy()[KIVO_TOY_RETURNS], k);
    // Straight back toward the centre: down the screen with the bat at the top.
    EXPECT_NEAR(Toy()[KIVO_TOY_VX], 0, 1e-5);
    EXPECT_GE(Toy()[KIVO_TOY_VY], 3 + 0.1f * (k - 1) - 1.5f - 1e-5);
    EXPECT_LT(Toy()[KIVO_TOY_VY], 3 + 0.1f * (k - 1));
    EXPECT_EQ(Toy()[KIVO_TOY_COOLDOWN], 19);
    const float* ray = Toy() + KIVO_TOY_RAYS + 5 * k;
    EXPECT_NEAR(ray[0], 0, 1e-4);
    EXPECT_GE(ray[1], 0.5f);
    EXPECT_LT(ray[1], 1.5f);
    EXPECT_EQ(ray[2], 20 * k);
  }
  EXPECT_NEAR(Toy()[KIVO_TOY_SPEED], 3.5f, 1e-5);

  // Still touching the bat while cooling down: no second return.
  Toy()[KIVO_TOY_X] = mx;
  Toy()[KIVO_TOY_Y] = my - 196;
  Update();
  EXPECT_EQ(Toy()[KIVO_TOY_RETURNS], 5);
  EXPECT_EQ(Toy()[KIVO_TOY_COOLDOWN], 19);

  // Off the screen: a new serve from the centre.
  Toy()[KIVO_TOY_X] = -40;
  Update();
  EXPECT_EQ(Toy()[KIVO_TOY_SPEED], 3);
  EXPECT_EQ(Toy()[KIVO_TOY_RETURNS], 0);
  EXPECT_EQ(Toy()[KIVO_TOY_BEST], 5);
  const float speed = std::hypot(Toy()[KIVO_TOY_VX], Toy()[KIVO_TOY_VY]);
  EXPECT_GE(speed, 1 - 1e-5);
  EXPECT_LT(speed, 2.5f);
  EXPECT_NEAR(Toy()[KIVO_TOY_X], mx + Toy()[KIVO_TOY_VX], 1e-3);
  EXPECT_NEAR(Toy()[KIVO_TOY_Y], my + Toy()[KIVO_TOY_VY], 1e-3);
  EXPECT_NE(probe::Find(probe::Texts(), "0:5"), nullptr);
}

TEST_F(PauseToy, BatTurnsWithMovementAndSpinsUpToFour) {
  Toy()[KIVO_TOY_X] = mx;  // a ball in play
  Toy()[KIVO_TOY_Y] = my;
  bb_kivo_KIVO_Control[100 + KIVO_CTL_AX] = 1;  // mixed block 1
  Update();
  EXPECT_FLOAT_EQ(Toy()[KIVO_TOY_ANGLE], 4);
  EXPECT_FLOAT_EQ(Toy()[KIVO_TOY_SPIN], 0.23f);
  for (int i = 0; i < 100; ++i) Update();
  EXPECT_FLOAT_EQ(Toy()[KIVO_TOY_SPIN], 4);
  EXPECT_FLOAT_EQ(Toy()[KIVO_TOY_ANGLE], std::fmod(4.0f * 101, 360.0f));
  bb_kivo_KIVO_Control[100 + KIVO_CTL_AX] = 0;
  Update();
  EXPECT_FLOAT_EQ(Toy()[KIVO_TOY_SPIN], 3.98f);
}

TEST_F(PauseToy, RaysZigzagThroughTheReturnsAndTurnWithSpin) {
  Toy()[KIVO_TOY_X] = mx;
  Toy()[KIVO_TOY_Y] = my;
  Toy()[KIVO_TOY_RETURNS] = 2;
  Toy()[KIVO_TOY_SPIN] = 2;
  float* r1 = Toy() + KIVO_TOY_RAYS + 5;
  float* r2 = r1 + 5;
  r1[0] = 90, r1[1] = 1, r1[2] = 20;
  r2[0] = 180, r2[1] = 0.5f, r2[2] = 40;
  Update();
  std::vector<tv::DrawRecord> lines;
  for (const tv::DrawRecord& d : probe::Recorded())
    if (d.kind == KIVO_KIND_LINE) lines.push_back(d);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(lines[0].p[0], mx, 1e-3);
  EXPECT_NEAR(lines[0].p[2], mx + 196, 1e-3);  // to the return at 90 degrees
  EXPECT_NEAR(lines[1].p[0], mx + 196, 1e-3);
  EXPECT_NEAR(lines[1].p[3], my + 196, 1e-3);  // then to the one at 180
  // Spin 2 decays to 1.98 first; each ray turns by drift * spin * 0.05.
  EXPECT_NEAR(r1[0], 90 + 1 * 1.98f * 0.05f, 1e-4);
  EXPECT_NEAR(r2[0], 180 + 0.5f * 1.98f * 0.05f, 1e-4);
}

TEST_F(PauseToy, ButtonsAndCursorFollowTheColumnAndSelection) {
  bb_kivo_KIVO_ImgD[90] = 16;
  bb_kivo_KIVO_MenuPos[41] = 40;
  bb_kivo_KIVO_MenuPos[40] = 2;
  Update();
  std::vector<tv::DrawRecord> recs = probe::Recorded();
  const struct {
    int frame;
    float y;
  } expect[] = {{1, 172}, {3, 300}, {13, 428}, {12, 428}, {14, 428}, {6, 428}};
  for (const auto& e : expect) {
    std::vector<tv::DrawRecord> img = probe::Images(recs, 90, e.frame);
    ASSERT_EQ(img.size(), 1u) << e.frame;
    EXPECT_FLOAT_EQ(img[0].p[0], 40) << e.frame;
    EXPECT_FLOAT_EQ(img[0].p[1], e.y) << e.frame;
  }
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[41], 48);  // then the column slides on
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[43], 1);  // the Options parts turn while selected
  EXPECT_FLOAT_EQ(probe::Images(recs, 90, 12)[0].rot, -2);
  EXPECT_FLOAT_EQ(probe::Images(recs, 90, 14)[0].rot, 4);
}

TEST(PauseMenu, QuitEndsTheGameWithQuitGameAndFilesTheScore) {
  tv::Harness h;
  probe::StartGame(h, 2);
  bb_kivo_plr[50] = 1234;  // points scored so far
  bb_kivo_plr[52] = 6;
  OpenPause(h);
  Press(h, KEY_UP);
  h.Tap(KEY_Z);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 2);
  ASSERT_GT(bb_kivo_KIVO_EndofGame, 0);

  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_GameMode == 0; }, 200));
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 91);  // the hand-over came at step 90
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 2);
  EXPECT_EQ(bb_kivo_KIVO_Score[40], 1234);
  EXPECT_EQ(bb_kivo_KIVO_Score[45], 1234);
  EXPECT_EQ(bb_kivo_KIVO_Score[50], 6);
  EXPECT_EQ(bb_kivo_KIVO_Set[5], 1);
  EXPECT_EQ(bb_kivo_KIVO_LastPlay, 2);
  EXPECT_EQ(bb_kivo_KIVO_LastRank, 0);
  EXPECT_NE(h.State().find("|1234|"), std::string::npos);

  // The banners finish over the title, then the sequence ends.
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_EndofGame == 0; }, 100));
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 0);
  EXPECT_EQ(bb_kivo_KIVO_EndReason, 0);
}

namespace {

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(tv::Harness& h, int x, int y) {
  const unsigned int p = h.Pixel(x, y);
  return {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255), static_cast<int>(p & 255)};
}

}  // namespace

// Picture tests render with the real GL driver (under Xvfb) a game that has
// run for half a second.
class PausePicture : public ::testing::Test {
 protected:
  tv::Harness::Options RealGL() {
    tv::Harness::Options o;
    o.realGL = true;
    return o;
  }
  tv::Harness h{RealGL()};
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
    probe::StartGame(h);
    h.Run(30);
  }
};

TEST_F(PausePicture, PauseScreenRendersToyColumnAndDarkBackdrop) {
  OpenPause(h);
  h.Run(20);  // the column is in
  // Hold the toy still for the picture: bat at the top, ball at the centre.
  bb_kivo_paused[KIVO_TOY_ANGLE] = 0;
  bb_kivo_paused[KIVO_TOY_X] = 544;
  bb_kivo_paused[KIVO_TOY_Y] = 300;
  bb_kivo_paused[KIVO_TOY_VX] = bb_kivo_paused[KIVO_TOY_VY] = 0;
  h.Run(1);
  const std::string png = std::string(TAMVEX_BINARY_DIR) + "/pause_screen.png";
  ASSERT_TRUE(h.SavePng(png));

  const Rgb bat = PixelAt(h, 544, 104);   // middle dot of the bat
  const Rgb ball = PixelAt(h, 544, 300);  // the ball
  EXPECT_EQ(bat.r, 100);
  EXPECT_EQ(bat.g, 255);
  EXPECT_EQ(bat.b, 100);
  EXPECT_EQ(ball.g, 255);
  const Rgb corner = PixelAt(h, 790, 10);
  EXPECT_LT(corner.r + corner.g + corner.b, 60) << "the paused screen is dark";
  // The Resume button stands at (64, 300): something is drawn there.
  int lit = 0;
  for (int dx = -30; dx <= 30; dx += 5) {
    const Rgb p = PixelAt(h, 64 + dx, 300);
    if (p.r + p.g + p.b > 150) ++lit;
  }
  EXPECT_GT(lit, 0);
}

TEST_F(PausePicture, EndBannersCoverTheScreenInTwoColours) {
  bb_kivo_EndGame(3);
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_EndofGame == 50; }, 60));
  const std::string png = std::string(TAMVEX_BINARY_DIR) + "/end_banners.png";
  ASSERT_TRUE(h.SavePng(png));

  // The words are drawn in white (the font's own near-white) over the banners.
  auto whiteIn = [&](int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) {
      const Rgb p = PixelAt(h, x, y);
      if (p.r > 220 && p.g > 220 && p.b > 220) return true;
    }
    return false;
  };
  EXPECT_TRUE(whiteIn(160, 400, 264)) << "You Got";
  EXPECT_TRUE(whiteIn(420, 680, 336)) << "Cuddled";

  // Each banner darkens what lies under it: picture = 0.75 banner + 0.25 scene.
  // The scene alone is the same committed list drawn with the banners clear.
  struct Spot {
    int x, y;
    Rgb banner;
  } const spots[] = {{100, 500, {50, 50, 0}}, {300, 570, {50, 50, 0}}, {700, 120, {50, 25, 0}}, {760, 300, {50, 25, 0}}};
  std::vector<Rgb> with;
  for (const Spot& s : spots) with.push_back(PixelAt(h, s.x, s.y));
  int cleared = 0;
  for (int i = 0; i < bb_kivo_Bufferup; ++i) {
    float* rec = bb_kivo_KIVO_Buffer + i * KIVO_REC_FLOATS;
    if (static_cast<int>(rec[KIVO_REC_KIND]) == KIVO_KIND_TRIANGLE && rec[KIVO_STYLE_ALPHA] == 0.75f) {
      rec[KIVO_STYLE_ALPHA] = 0;
      ++cleared;
    }
  }
  ASSERT_EQ(cleared, 2);
  h.Render();
  for (size_t i = 0; i < with.size(); ++i) {
    const Rgb scene = PixelAt(h, spots[i].x, spots[i].y);
    const Rgb& b = spots[i].banner;
    SCOPED_TRACE(std::to_string(spots[i].x) + "," + std::to_string(spots[i].y));
    EXPECT_NEAR(with[i].r, 0.75 * b.r + 0.25 * scene.r, 2);
    EXPECT_NEAR(with[i].g, 0.75 * b.g + 0.25 * scene.g, 2);
    EXPECT_NEAR(with[i].b, 0.75 * b.b + 0.25 * scene.b, 2);
  }
}
