// Replays of whole games: a game played through the headless harness is
// recorded, and verifying the file in-process plays it again bit for bit; the
// golden replays of tests/game/replays/ (one per difficulty) still play as
// they were recorded, and each still holds a minute of play with jumps, shots,
// pickups, creatures shot, a hit taken and an end; a replay run files nothing in the stored record; the
// recorder keeps each difficulty's best and the last games.
//
// Re-recording the golden replays (only when play is meant to change, in a
// commit of its own that says why):
//   TAMVEX_RECORD_GOLDEN=1 build/tests/tests_game --gtest_filter='*GoldenReplays*'
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/replay_check.h"
#include "game/verify.h"
#include "game/world.h"
#include "scores/tables.h"
#include "harness/harness.h"
#include "harness/scripted_play.h"
#include "harness/tempdir.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

const std::string kGoldenDir = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays";
const char* const kGoldenNames[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};

// Records the scripted game of difficulty t into folder; the file written.
std::string PlayScripted(int t, const std::string& folder, tv::Tally* tally) {
  tv::Harness::Options o;
  o.renderEachUpdate = true;
  tv::Harness h(o);
  bb_replay_SetFolder(folder);
  tv::PlayScripted(h, t, tally);
  bb_replay_SetFolder("");
  return bb_replay_LastWritten();
}

// A game recorded today carries its game number, rules version and player,
// and the score tables the screen showed during it; playing it back (as the
// window's --replay and the verifier do) puts those tables back, whatever
// this machine's tables hold; and the verifier accepts it.
TEST(RecordedGame, CarriesThePlayerAndTheTablesItShowed) {
  tv::TempDir dir("tamvex-replays-");
  std::string file;
  {
    tv::Harness::Options o;
    o.renderEachUpdate = true;
    tv::Harness h(o);
    bb_kivo_KIVO_UserIDA = 20261213, bb_kivo_KIVO_UserIDB = 154500123;
    const int joe[] = {42, 47, 37};  // J, O, E
    for (int i = 0; i < 13; ++i) bb_kivo_KIVO_Username[i] = i < 3 ? joe[i] : 0;
    bb_kivo_KIVO_Score[KIVO_ROW_LEN * 2] = 640;
    bb_kivo_KIVO_OnScore[KIVO_ROW_LEN * 2] = 1500;
    bb_kivo_KIVO_OnName[KIVO_ROW_LEN * 2] = u"ALICE";
    bb_replay_SetFolder(dir.path());
    tv::StartGame(h, 2);
    // A few seconds of play, then the pause menu's Quit (up from Resume, then choose).
    h.Run(180);
    for (int key : {KEY_ESCAPE, KEY_UP, KEY_Z}) h.Tap(key), h.Run(10);
    for (int u = 0; u < 60 * 60 && bb_kivo_KIVO_GameMode != 0; ++u) h.Run(1);
    bb_replay_SetFolder("");
    file = bb_replay_LastWritten();
  }
  ASSERT_FALSE(file.empty());
  Replay r;
  ASSERT_EQ(bb_replay_Load(file, &r), REPLAY_OK);
  EXPECT_EQ(r.version, REPLAY_VERSION);
  EXPECT_EQ(r.gameNumber, GAME_NUMBER);
  EXPECT_EQ(r.rulesVersion, GAME_RULES_VERSION);
  EXPECT_EQ(r.identity, "20261213154500123");
  EXPECT_EQ(r.name, "JOE          ");

  bbInit();  // another machine: no tables at all
  int localSeen = -1, onlineSeen = -1;
  bbString nameSeen;
  bb_replay_Check(r, [&] {
    if (localSeen >= 0) return;
    localSeen = bb_kivo_KIVO_Score[KIVO_ROW_LEN * 2];
    onlineSeen = bb_kivo_KIVO_OnScore[KIVO_ROW_LEN * 2];
    nameSeen = bb_kivo_KIVO_OnName[KIVO_ROW_LEN * 2];
  });
  EXPECT_EQ(localSeen, 640);
  EXPECT_EQ(onlineSeen, 1500);
  EXPECT_EQ(bbToUtf8(nameSeen), "ALICE");

  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const VerifyVerdict v = bb_replay_Verify(bytes.data(), bytes.size());
  EXPECT_TRUE(v.Verified()) << v.reason;
  EXPECT_EQ(v.score, r.finalScore);
}

class GoldenReplays : public ::testing::TestWithParam<int> {};

TEST_P(GoldenReplays, PlayAsRecorded) {
  const int t = GetParam();
  const std::string golden = kGoldenDir + "/" + kGoldenNames[t];
  if (std::getenv("TAMVEX_RECORD_GOLDEN")) {
    tv::TempDir dir("tamvex-replays-");
    tv::Tally played;
    const std::string file = PlayScripted(t, dir.path(), &played);
    std::printf("difficulty %d, recorded: %s\n", t, played.Text().c_str());
    ASSERT_FALSE(file.empty());
    ::mkdir(kGoldenDir.c_str(), 0777);
    ASSERT_EQ(std::system(("cp '" + file + "' '" + golden + "'").c_str()), 0);
  }
  Replay replay;
  ASSERT_EQ(bb_replay_Load(golden, &replay), REPLAY_OK) << golden;
  EXPECT_EQ(replay.difficulty, t);
  tv::Tally seen;
  bool started = false;
  const ReplayCheck c = bb_replay_Check(replay, [&] {
    if (!started) seen.Start(), started = true;  // the first update builds the level and places the player
    seen.AfterUpdate();
  });
  EXPECT_EQ(c.score, replay.finalScore);
  EXPECT_EQ(c.endReason, replay.endReason);
  EXPECT_EQ(c.hashesMatched, c.hashesTotal) << "play has changed: see the top of this file";
  EXPECT_TRUE(c.finalMatched);
  EXPECT_TRUE(c.clockMatched);

  // What the game holds: a re-recording must keep all of it.
  SCOPED_TRACE(seen.Text());
  EXPECT_GE(seen.updates, 60 * 60) << "a golden game lasts at least a minute";
  EXPECT_GT(seen.jumps, 0);
  EXPECT_GT(seen.shots, 0);
  EXPECT_GT(seen.pickups, 0);
  EXPECT_GT(seen.creaturesShot, 0) << "no shot destroyed a creature";
  EXPECT_GT(seen.playerHits, 0) << "no creature touched the player";
  EXPECT_TRUE(seen.ended);
  EXPECT_EQ(seen.score, replay.finalScore);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, GoldenReplays, ::testing::Values(1, 2, 3));

}  // namespace
