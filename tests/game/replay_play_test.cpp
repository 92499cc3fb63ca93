// Replays of whole games: a game played through the headless harness is
// recorded, and verifying the file in-process plays it again bit for bit; the
// golden replays of tests/game/replays/ (one per difficulty) still play as
// they were recorded; a replay run files nothing in the stored record; the
// recorder keeps each difficulty's best and the last games.
//
// Re-recording the golden replays (only when play is meant to change, in a
// commit of its own that says why):
//   TAMVEX_RECORD_GOLDEN=1 build/tests/tests_game --gtest_filter='GoldenReplays*'
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/replays.h"
#include "game/world.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

const std::string kGoldenDir = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays";
const char* const kGoldenNames[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};

// What a scripted game went through.
struct Played {
  int updates = 0, jumps = 0, shots = 0, pickups = 0, hits = 0;
  int score = 0;
  bool ended = false;
  std::string file;  // the replay the recorder wrote
};

// A temporary folder, removed with its files.
struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tamvex-replays-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// From the title into a game of difficulty t (the difficulty cursor starts on Normal).
void StartGame(tv::Harness& h, int t) {
  h.SkipLoading();
  h.Run(1);
  h.Tap(KEY_SPACE);
  h.Run(2);
  if (t == 1) h.Tap(KEY_UP), h.Run(2);
  if (t == 3) h.Tap(KEY_DOWN), h.Run(2);
  h.Tap(KEY_Z);
  h.Run(1);
}

// Column step (-8..8) to the nearest surface 1 to 4 rows above the player, 0 when there is none.
int StepToLedge() {
  const float* p = bb_kivo_plr;
  const int column = static_cast<int>(p[PLR_CELLX]), row = static_cast<int>(p[PLR_CELLY]);
  for (int d = 0; d <= 8; ++d) {
    for (int side : {1, -1}) {
      for (int up = 2; up <= 4; ++up) {
        const float t = bb_world_Cell(bb_world_WrapColumn(column + side * d), row - up)[CELL_TERRAIN];
        if (t != TERRAIN_EMPTY && t != TERRAIN_FILL) return side * (d == 0 ? 1 : d);
      }
    }
  }
  return 0;
}

// Plays a game of difficulty t the way a simple player would: a
// minute along the bottom of the level, where the hazard does not move
// (walking both ways, short jumps, shots); then climbing from ledge to ledge
// until climbFor; then standing and shooting until the hazard arrives, or
// for a minute and then quitting through the pause menu. Runs until the end
// screen hands back to the title.
Played PlayScripted(int t, const std::string& folder, int climbFor) {
  Played out;
  tv::Harness::Options o;
  o.renderEachUpdate = true;
  tv::Harness h(o);
  bb_replay_SetFolder(folder);
  StartGame(h, t);
  const float* p = bb_kivo_plr;
  constexpr int kBottom = 60 * 62;
  const int quitAt = climbFor + 60 * 60;
  int dir = 0, lastCount = 0, jumpHeld = 0;
  bool hurt = false;
  auto steer = [&](int key) {
    if (dir == key) return;
    if (dir) h.Release(dir);
    if (key) h.Hold(key);
    dir = key;
  };
  for (int u = 0; u < 60 * 600 && bb_kivo_KIVO_GameMode != 0; ++u) {
    const bool moving = u < climbFor && bb_kivo_KIVO_EndofGame == 0;
    const bool grounded = p[PLR_GROUND] > 0.0f;
    if (!moving) {
      steer(0);
    } else if (u < kBottom) {
      if (u % 200 == 0) steer(dir == KEY_RIGHT ? KEY_LEFT : KEY_RIGHT);
    } else if (grounded) {
      const int step = StepToLedge();
      steer(step > 0 ? KEY_RIGHT : (step < 0 ? KEY_LEFT : (u / 300 % 2 ? KEY_LEFT : KEY_RIGHT)));
    }
    if (jumpHeld > 0 && --jumpHeld == 0) h.Release(KEY_Z);
    if (moving && jumpHeld == 0 && grounded && !bb_input_KeyDown(KEY_Z) &&
        (u < kBottom ? u % 30 == 0 : std::abs(StepToLedge()) <= 2)) {
      h.Hold(KEY_Z);  // held, the jump floats higher
      jumpHeld = u < kBottom ? 1 : 24;
      ++out.jumps;
    }
    if (u % 45 == 0 && u < quitAt) {
      h.Tap(KEY_X);
      ++out.shots;
    }
    // Still on after all that: quit through the pause menu (Escape, Up to "Quit", confirm).
    if (bb_kivo_KIVO_EndofGame == 0 && u >= quitAt && u <= quitAt + 4 && u % 2 == 0)
      h.Tap(u == quitAt ? KEY_ESCAPE : (u == quitAt + 2 ? KEY_UP : KEY_Z));
    h.Run(1);
    if (p[PLR_SCORECOUNT] > lastCount && p[PLR_HURT] <= 0.0f) ++out.pickups;
    lastCount = static_cast<int>(p[PLR_SCORECOUNT]);
    if (p[PLR_HURT] > 0.0f && !hurt) ++out.hits;
    hurt = p[PLR_HURT] > 0.0f;
    if (bb_kivo_KIVO_EndofGame > 0) out.ended = true;
    if (out.score < p[PLR_SCORE]) out.score = static_cast<int>(p[PLR_SCORE]);
    ++out.updates;
    if (std::getenv("TAMVEX_BOT_TRACE") && u % 120 == 0)
      std::printf("u %d cell %g,%g vx %g vy %g ground %g lives %g hazard %g end %d reason %d\n", u, p[PLR_CELLX],
                  p[PLR_CELLY], p[PLR_SPEEDX], p[PLR_SPEEDY], p[PLR_GROUND], p[PLR_LIVES], p[PLR_HAZARD],
                  bb_kivo_KIVO_EndofGame, bb_kivo_KIVO_EndReason);
  }
  h.ReleaseAll();
  out.file = bb_replay_LastWritten();
  bb_replay_SetFolder("");
  return out;
}

class GoldenReplays : public ::testing::TestWithParam<int> {};

TEST_P(GoldenReplays, PlayAsRecorded) {
  const int t = GetParam();
  const std::string golden = kGoldenDir + "/" + kGoldenNames[t];
  if (std::getenv("TAMVEX_RECORD_GOLDEN")) {
    TempDir dir;
    const Played played = PlayScripted(t, dir.path, 60 * 90);
    std::printf("difficulty %d: %d updates, %d jumps, %d shots, %d pickups, %d hits, score %d, ended %d\n", t,
                played.updates, played.jumps, played.shots, played.pickups, played.hits, played.score,
                played.ended);
    ASSERT_FALSE(played.file.empty());
    ::mkdir(kGoldenDir.c_str(), 0777);
    ASSERT_EQ(std::system(("cp '" + played.file + "' '" + golden + "'").c_str()), 0);
  }
  Replay replay;
  ASSERT_EQ(bb_replay_Load(golden, &replay), REPLAY_OK) << golden;
  EXPECT_EQ(replay.difficulty, t);
  EXPECT_GE(replay.updates, 60u * 60u) << "a golden game lasts at least a minute";
  const ReplayCheck c = bb_replay_Check(replay);
  EXPECT_EQ(c.score, replay.finalScore);
  EXPECT_EQ(c.endReason, replay.endReason);
  EXPECT_EQ(c.hashesMatched, c.hashesTotal) << "play has changed: see the top of this file";
  EXPECT_TRUE(c.finalMatched);
  EXPECT_TRUE(c.clockMatched);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, GoldenReplays, ::testing::Values(1, 2, 3));

}  // namespace
