// Game frame flow through the play harness: set-up, loading, modes.
#include <gtest/gtest.h>

#include "game/mygame.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

// Drives the game by writing its global bb_kivo_ state, running a set number of updates on a
// tv::Harness and reading the globals back. The harness is built, and loading skipped where a test
// needs the title, before those writes, so that set-up cannot overwrite them. Several tests first
// plant values that differ from the expected ones, so that an update which does nothing fails the
// check.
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
  // Both latch arrays start at 1, the value that the leaving test below reads as locked keys.
  for (int i = 0; i < KIVO_LATCH_LEN; ++i) {
    EXPECT_EQ(bb_kivo_kdis[i], 1);
    EXPECT_EQ(bb_kivo_mdis[i], 1);
  }
  EXPECT_EQ(bb_kivo_KIVO_Keyword.size(), 44u);
}

namespace {

// A game on the title after loading.
struct OnTitle : tv::Harness {
  OnTitle() { SkipLoading(); }
};

}  // namespace

TEST(GameFlow, StartingAGameTakesOneUpdate) {
  OnTitle h;
  bb_kivo_KIVO_GameType = 2;
  bb_kivo_KIVO_GameMode = 11;
  // The leftover 77 and 5 make sure that the zeros read afterwards come from the start itself and
  // not from a fresh harness.
  bb_kivo_plr[50] = 77;
  bb_kivo_KIVO_EndofGame = 5;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 10);
  EXPECT_EQ(bb_kivo_plr[65], 1);  // level number
  EXPECT_EQ(bb_kivo_plr[51], 3);  // lives
  EXPECT_EQ(bb_kivo_plr[50], 0);  // the world was cleared
  EXPECT_EQ(bb_kivo_KIVO_EndofGame, 0);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[10], -64);
}

TEST(GameFlow, LeavingAGameRecordsItAndSaves) {
  OnTitle h;
  bb_kivo_KIVO_GameType = 1;
  bb_kivo_KIVO_GameMode = 11;
  h.Run(1);
  // Read after the starting update, so the later difference of 1 belongs to the leaving update
  // alone.
  const int played = bb_kivo_KIVO_Set[5];
  bb_kivo_plr[50] = 0;  // a game of no points is recorded too
  // Set to 0 first, since a latch already at 1 would pass the check without being locked again.
  bb_kivo_kdis[3] = 0;
  bb_kivo_KIVO_GameMode = 1;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 0);
  EXPECT_EQ(bb_kivo_KIVO_MusicPlaying, 0);
  EXPECT_EQ(bb_kivo_kdis[3], 1) << "keys locked";
  EXPECT_EQ(bb_kivo_KIVO_Set[5], played + 1);
  EXPECT_NE(h.State().find("KIVO_v2.0|"), std::string::npos) << "the record was saved";
}

TEST(GameFlow, PauseStopsTheWorldUntilTheGameEnds) {
  OnTitle h;
  bb_kivo_KIVO_GameMode = 10;
  bb_kivo_KIVO_Paused = 1;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1) << "in game the pause stays";
  bb_kivo_KIVO_EndofGame = 1;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0) << "an ended game cannot be paused";
}

TEST(GameFlow, SubScreenHoldsTheModeHandler) {
  OnTitle h;
  h.Run(2);
  const int intro = bb_kivo_KIVO_MenuPos[10];
  bb_kivo_KIVO_OptCred = 2;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[10], intro) << "the title did not run under the credits";
}

TEST(GameFlow, RequestedSendIsServedAtTheEndOfTheUpdate) {
  OnTitle h;
  bb_kivo_KIVO_CanSend = 0;
  bb_kivo_KIVO_ForceSend = 1;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_ForceSend, 0);
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 1);
}

TEST(GameFlow, ResumeAllowsSendingAgain) {
  // No update runs here, so p_OnResume is the only call between the 0 and the 1.
  tv::Harness h;
  bb_kivo_KIVO_CanSend = 0;
  h.Game()->p_OnResume();
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 1);
}

TEST(GameFlow, RenderOnlyReplays) {
  OnTitle h;
  h.Run(1);
  const int mode = bb_kivo_KIVO_GameMode, intro = bb_kivo_KIVO_MenuPos[10], records = bb_kivo_Bufferup;
  // Drawing twice would expose a value that moves with each frame drawn instead of with each
  // update.
  h.Render();
  h.Render();
  EXPECT_EQ(bb_kivo_KIVO_GameMode, mode);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[10], intro);
  EXPECT_EQ(bb_kivo_Bufferup, records);
  EXPECT_EQ(bb_kivo_KIVO_Data[3], static_cast<float>(records));
}

TEST(GameFlow, EndScreenOutlivesTheReturnToTheTitle) {
  OnTitle h;
  bb_kivo_KIVO_EndofGame = 100;  // past the switch back to the menu, still finishing
  h.Run(1);
  EXPECT_GT(bb_kivo_KIVO_EndofGame, 100) << "the end screen counted on the title";
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 0);
}
