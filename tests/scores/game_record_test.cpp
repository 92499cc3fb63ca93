// Whole games played through the play harness leave their scores in the
// state file, and the next run of the game reads them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_probe.h"
#include "harness/harness.h"
#include "scores/record.h"
#include "toolkit/kivo.h"

namespace {

std::vector<std::string> Fields(const std::string& state) {
  std::vector<std::string> out(1);
  for (char c : state) {
    if (c == '|')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string ScoreField(const std::vector<std::string>& f, int m) { return f[222 + m + m / 32]; }

// Plays a game of the difficulty to an end by the hazard with the given score.
void PlayGame(tv::Harness& h, int difficulty, float score) {
  probe::StartGame(h, difficulty);
  h.Run(10);
  bb_kivo_plr[50] = score;
  bb_kivo_plr[52] = 3;
  bb_kivo_EndGame(3);
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_GameMode == 0; }, 200));
}

}  // namespace

TEST(GameRecord, FinishedGamesAreFiledSavedAndReadByTheNextRun) {
  std::string state;
  int idA = 0, idB = 0;
  {
    tv::Harness h;
    EXPECT_TRUE(h.State().empty());  // nothing saved until a game ends
    PlayGame(h, 3, 777.0f);
    state = h.State();
    std::vector<std::string> f = Fields(state);
    ASSERT_EQ(f.size(), 10535u);
    EXPECT_EQ(f[0], "KIVO_v2.0");
    EXPECT_EQ(f[6], "1");                // games played
    EXPECT_EQ(ScoreField(f, 60), "777");  // Hard: best
    EXPECT_EQ(ScoreField(f, 65), "777");  // Hard: last game
    EXPECT_EQ(ScoreField(f, 70), "3");    // its score events
    idA = bb_kivo_KIVO_UserIDA;
    idB = bb_kivo_KIVO_UserIDB;
    EXPECT_EQ(f[219], std::to_string(idA));
  }
  {
    tv::Harness::Options o;
    o.state = state;
    tv::Harness h(o);
    EXPECT_EQ(bb_kivo_KIVO_Score[60], 777);
    EXPECT_EQ(bb_kivo_KIVO_Set[5], 1);
    EXPECT_EQ(bb_kivo_KIVO_UserIDA, idA);  // the identity is kept between runs
    EXPECT_EQ(bb_kivo_KIVO_UserIDB, idB);
    PlayGame(h, 3, 500.0f);
    EXPECT_EQ(bb_kivo_KIVO_LastRank, 1);
    std::vector<std::string> f = Fields(h.State());
    EXPECT_EQ(f[6], "2");
    EXPECT_EQ(ScoreField(f, 60), "777");
    EXPECT_EQ(ScoreField(f, 61), "500");
    EXPECT_EQ(ScoreField(f, 65), "500");
    EXPECT_EQ(ScoreField(f, 66), "777");
  }
}
