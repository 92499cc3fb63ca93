// The game's submissions end to end: c_MyGame sends its scores to the real
// tamvex-scores-server on 127.0.0.1, and the reply fills the online tables;
// pacing, refusal of other hosts, and a server restart on its database.
#include <gtest/gtest.h>

#include <string>

#include "game/mygame.h"
#include "harness/tempdir.h"
#include "loopback.h"
#include "scores/online.h"
#include "server/server_process.h"
#include "toolkit/kivo_globals.h"

namespace {

using tvserver::ServerProcess;

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    bb_kivo_ResetOnline();
    bb_kivo_KIVO_GameNum = 517;
    bb_kivo_SetKeyword(bb_kivo_DefaultKeyword());
    bb_kivo_KIVO_AllowName = 1;
    ASSERT_TRUE(dir.Made());
  }
  void TearDown() override {
    // Let any request still under way finish before the game goes.
    tvnet::PumpUntil([] { return bb_kivo_KIVO_CanSend == 1; }, 5000);
    bb_kivo_ResetGlobals();
    bb_kivo_ResetOnline();
  }
  static void Player(const char* name, int idB, int easy, int hard) {
    for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 0;
    for (int i = 0; name[i]; ++i) bb_kivo_KIVO_Username[i] = name[i] - 32;
    bb_kivo_KIVO_UserIDA = 20261205;
    bb_kivo_KIVO_UserIDB = idB;
    bb_kivo_KIVO_Score[20] = easy;
    bb_kivo_KIVO_Score[30] = easy / 100;
    bb_kivo_KIVO_Score[60] = hard;
    bb_kivo_KIVO_Score[70] = hard / 100;
  }
  // Sends and pumps until the completion has come back.
  bool SendAndWait() {
    game.p_SendScores(0);
    if (bb_kivo_KIVO_CanSend != 0) return false;
    return tvnet::PumpUntil([] { return bb_kivo_KIVO_CanSend == 1; }, 10000);
  }
  c_MyGame game;
  const tv::TempDir dir{"tvroundtrip"};
};

}  // namespace

TEST_F(RoundTrip, ScoresGoUpAndTheTablesComeBack) {
  const std::string data = "sqlite:" + dir.File("scores.db");
  {
    ServerProcess server(data);
    ASSERT_GT(server.Port(), 0) << "the server did not start";
    ASSERT_TRUE(bb_kivo_SetScoresHost(u"127.0.0.1:" + bbIntToStr(server.Port())));

    Player("JOE", 90703123, 1200, 350);
    ASSERT_TRUE(SendAndWait());
    EXPECT_EQ(bb_kivo_KIVO_WebQueue, 2);
    EXPECT_EQ(bb_kivo_KIVO_WebReceived.rfind(u"OnlineScores{0517{", 0), 0u);
    EXPECT_EQ(bb_kivo_KIVO_OnlineBoard, 1);
    EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"JOE");
    EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 1200);
    EXPECT_EQ(bb_kivo_KIVO_OnScore[40], 0);
    EXPECT_EQ(bb_kivo_KIVO_OnName[60], u"JOE");
    EXPECT_EQ(bb_kivo_KIVO_OnScore[60], 350);

    Player("Ann Lee", 123, 1500, 0);
    ASSERT_TRUE(SendAndWait());
    EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"Ann Lee");
    EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 1500);
    EXPECT_EQ(bb_kivo_KIVO_OnName[21], u"JOE");
    EXPECT_EQ(bb_kivo_KIVO_OnScore[21], 1200);
  }
  // A new server on the same database knows both players.
  ServerProcess again(data);
  ASSERT_GT(again.Port(), 0);
  ASSERT_TRUE(bb_kivo_SetScoresHost(u"127.0.0.1:" + bbIntToStr(again.Port())));
  bb_kivo_KIVO_OnName[20].clear();
  Player("JOE", 90703123, 100, 0);
  ASSERT_TRUE(SendAndWait());
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"Ann Lee");
  EXPECT_EQ(bb_kivo_KIVO_OnScore[21], 1200) << "a lower score does not replace a best";
}

TEST_F(RoundTrip, OneSubmissionAtATimeAndFailuresFreeTheNext) {
  ASSERT_TRUE(bb_kivo_SetScoresHost(u"127.0.0.1:" + bbIntToStr(tvnet::ClosedPort())));
  Player("JOE", 1, 10, 0);
  game.p_SendScores(0);
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 0);
  EXPECT_EQ(bb_kivo_KIVO_WebQueue, 1);
  EXPECT_EQ(bb_kivo_KIVO_WebReceived, u"N/A");
  c_HttpRequest* first = game.m_request;
  game.p_SendScores(0);
  EXPECT_EQ(game.m_request, first) << "a trigger under way is dropped";
  ASSERT_TRUE(tvnet::PumpUntil([] { return bb_kivo_KIVO_CanSend == 1; }, 10000));
  EXPECT_EQ(bb_kivo_KIVO_WebQueue, 2);
  EXPECT_EQ(bb_kivo_KIVO_WebReceived, u"");
  game.p_SendScores(0);
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 0) << "after a failed request the next trigger sends";
  EXPECT_NE(game.m_request, nullptr);
}

TEST_F(RoundTrip, NothingIsSentWithoutANameOrToAnotherHost) {
  Player("Name", 1, 10, 0);  // the unchosen name
  game.p_SendScores(0);
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 1);
  EXPECT_EQ(game.m_request, nullptr);

  Player("JOE", 1, 10, 0);
  bb_kivo_KIVO_AllowName = 0;
  game.p_SendScores(0);
  EXPECT_EQ(game.m_request, nullptr);

  bb_kivo_KIVO_AllowName = 1;
  game.p_GetURL(u"http://192.0.2.1/Scores.php?Game=0517&Score=", u"x", 1);
  game.p_GetURL(u"http://127.0.0.1:8080@192.0.2.1/Scores.php?Game=0517&Score=", u"x", 1);
  EXPECT_EQ(game.m_request, nullptr);
  EXPECT_EQ(bb_kivo_KIVO_WebQueue, 0);

  ASSERT_TRUE(bb_kivo_SetScoresHost(u""));
  game.p_SendScores(0);
  EXPECT_EQ(game.m_request, nullptr) << "an empty host turns submissions off";
}
