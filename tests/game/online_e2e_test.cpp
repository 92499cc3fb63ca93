// The online board end to end, on each store: the real game (play harness,
// real GL under the X display) plays a game to its end, its own client
// submits to a real tamvex-scores-server, and the in-game board, the JSON,
// and the web page in a headless Chromium all show the same score.
//
// A picture for a look afterwards: build/online_<store>_board.png (the
// title's board).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/mygame.h"
#include "game/world.h"
#include "harness/harness.h"
#include "harness/shell.h"
#include "input/input.h"
#include "net/server_fixtures.h"
#include "toolkit/kivo.h"
#include "toolkit/kivo_globals.h"

namespace {

// One update with the key pressed, one with nothing held.
void Press(tv::Harness& h, int key) {
  h.Tap(key);
  h.Run(2);
}

std::string HttpGet(int port, const std::string& target) {
  const int fd = tvserver::Connect(port);
  const std::string req = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  send(fd, req.data(), req.size(), MSG_NOSIGNAL);
  std::string got = tvserver::ReadAll(fd, 5000);
  close(fd);
  const size_t body = got.find("\r\n\r\n");
  return body == std::string::npos ? "" : got.substr(body + 4);
}

class OnlineGame : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(OnlineGame, APlayedGameReachesTheBoardThePageAndTheJson) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display) << "needs an X display (test.sh starts Xvfb)";
  std::filesystem::path dir;
  std::string error;
  const std::string db = tvserver::FreshDb(GetParam(), &dir, &error);
  ASSERT_NE(db, "") << error;
  tvserver::ServerProcess server(db, {"--assets", std::string(TAMVEX_BINARY_DIR) + "/data/server"});
  ASSERT_GT(server.Port(), 0);

  tv::Harness::Options options;
  options.realGL = true;
  options.renderEachUpdate = true;
  options.scoresHost = "127.0.0.1:" + std::to_string(server.Port());
  tv::Harness h(options);
  // A player with a chosen name.
  const std::string name = "E2E{PLAYER";
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 0;
  for (size_t i = 0; i < name.size(); ++i) bb_kivo_KIVO_Username[i] = name[i] - 32;

  // Easy: run and shoot for a while, then stand until the hazard, brought
  // close, catches the player; the end sequence files the game and submits.
  h.SkipLoading();
  h.Run(1);
  Press(h, KEY_SPACE);
  Press(h, KEY_UP);
  h.Tap(KEY_Z);
  h.Run(2);
  ASSERT_EQ(bb_kivo_KIVO_GameType, 1);
  float* p = &bb_kivo_plr[0];
  h.Hold(KEY_RIGHT);
  for (int i = 0; i < 40; ++i) {
    Press(h, i % 3 ? KEY_X : KEY_Z);
    h.Run(10);
  }
  h.ReleaseAll();
  if (p[PLR_SCORE] <= 0.0f) p[PLR_SCORE] = 50.0f;  // a game without points is not ranked
  const int score = static_cast<int>(p[PLR_SCORE]);
  p[PLR_HAZARD] = p[PLR_CELLY] + 2.0f;
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_EndofGame > 0; }, 600));
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_GameMode == 0; }, 600)) << "the game did not end";
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_CanSend == 1 && bb_kivo_KIVO_OnlineBoard == 1; }, 600))
      << "no reply from the server";
  EXPECT_EQ(bb_kivo_KIVO_Score[20], score) << "the local best";
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], score) << "the in-game online board";
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"E2E(PLAYER") << "a \"{\" goes out as \"(\"";
  h.Run(120);
  const std::string store = GetParam();
  EXPECT_TRUE(h.SavePng(std::string(TAMVEX_BINARY_DIR) + "/online_" + store + "_board.png"));

  // curl's view (the JSON) and the page's, in a real browser.
  const std::string json = HttpGet(server.Port(), "/api/scores?difficulty=1");
  EXPECT_NE(json.find("\"name\":\"E2E{PLAYER\",\"score\":" + std::to_string(score) + ","), std::string::npos) << json;
  const std::filesystem::path profile = tvserver::TempDir();
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const std::string flags = "timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                            "--disable-background-networking --disable-component-update --disable-sync "
                            "--user-data-dir='" + profile.string() + "' ";
  const std::string dom = tv::Shell(flags + "--dump-dom " + url + " 2>/dev/null");
  EXPECT_NE(dom.find("E2E{PLAYER</td><td class=\"s\">" + tv_server::GroupDigits(score) + "<"), std::string::npos) << dom;
  std::filesystem::remove_all(profile);
  if (!dir.empty()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, OnlineGame, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, OnlineGame, ::testing::Values("postgres"));
