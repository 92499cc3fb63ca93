// The verified online board end to end, on each store: the real game (play
// harness, real GL under the X display) plays a whole game the way a person
// does; its own client submits the score to a real tamvex-scores-server
// (--board verified), which ranks nothing on that claim; the game then
// uploads the game's replay by itself, the server's verifier (the game
// binary's worker mode) plays it again, and the game's next submission, the
// JSON and the web page in a headless Chromium all show the verifier's
// score with the verified mark. The game's next round files the verdict in
// its replay folder's confirmed.txt.
//
// A picture for a look afterwards: build/online_<store>_board.png (the
// title's board, with the mark).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/sha256.h"
#include "game/mygame.h"
#include "game/replay_session.h"
#include "game/uploads.h"
#include "harness/harness.h"
#include "harness/scripted_play.h"
#include "harness/shell.h"
#include "server/server_fixtures.h"
#include "toolkit/kivo.h"
#include "toolkit/kivo_globals.h"

namespace {

std::string HttpGet(int port, const std::string& target) {
  return tvserver::Body(tvserver::Exchange(port, tvserver::Get(target), 5000));
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OnlineGame : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(OnlineGame, APlayedGameIsVerifiedAndShownWithItsMark) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display) << "needs an X display (test.sh starts Xvfb)";
  tvserver::TestDir dir;
  std::string error;
  const tv::TempDir logDir("tvserver");  // the server's log
  const std::string db = tvserver::FreshDb(GetParam(), &dir, &error);
  ASSERT_NE(db, "") << error;
  tvserver::ServerProcess server(db, {"--assets", std::string(TAMVEX_BINARY_DIR) + "/data/server", "--board",
                                      "verified", "--verifiers", "1"},
                                 logDir.File("server.log"));
  ASSERT_GT(server.Port(), 0);
  const tv::TempDir replays("tvserver");

  tv::Harness::Options options;
  options.realGL = true;
  options.renderEachUpdate = true;
  options.scoresHost = "127.0.0.1:" + std::to_string(server.Port());
  tv::Harness h(options);
  bb_upload_Reset();
  bb_replay_SetFolder(replays.path());
  // A player with a chosen name.
  const std::string name = "E2E{PLAYER";
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 0;
  for (size_t i = 0; i < name.size(); ++i) bb_kivo_KIVO_Username[i] = name[i] - 32;

  // A whole game of Easy; its end files it, submits the score and (after
  // the reply) uploads the replay.
  tv::Tally tally;
  tv::PlayScripted(h, 1, &tally);
  ASSERT_TRUE(tally.ended) << tally.Text();
  const int score = tally.score;
  ASSERT_GT(score, 0);
  const std::string file = bb_replay_LastWritten();
  ASSERT_FALSE(file.empty());
  const std::string bytes = FileText(file);
  const std::string id = bb_sha256_HexOf(bytes.data(), bytes.size());
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_CanSend == 1 && bb_kivo_KIVO_OnlineBoard == 1; }, 600))
      << "no reply from the server";
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 0) << "the claim alone ranks nowhere";

  // The game uploads by itself; the verifier plays the game again.
  std::string status;
  int updates = 0;
  ASSERT_TRUE(h.RunUntil([&] {
    if (++updates % 30 != 0) return false;  // a look every half second of play
    status = tvserver::JsonField(HttpGet(server.Port(), "/api/replays/" + id), "status");
    return status == "verified" || status == "rejected";
  }, 60 * 120)) << "the replay was not uploaded and verified: " << status;
  EXPECT_EQ(status, "verified");
  EXPECT_EQ(tvserver::JsonField(HttpGet(server.Port(), "/api/replays/" + id), "score"), std::to_string(score));

  // The game's next submission brings the verified board back, with the mark.
  bb_kivo_KIVO_ForceSend = 1;
  ASSERT_TRUE(h.RunUntil([] { return bb_kivo_KIVO_OnScore[20] != 0; }, 600)) << "no board in the reply";
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], score) << "the verifier's score";
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"E2E(PLAYER") << "a \"{\" goes out as \"(\"";
  EXPECT_EQ(bb_kivo_KIVO_OnVerified[20], 1) << "the verified mark";
  // ... and its upload round files the verdict.
  ASSERT_TRUE(h.RunUntil([&] { return !bb_upload_Busy() && !bb_upload_Settled(replays.path()).empty(); }, 600))
      << FileText(logDir.File("server.log"));
  EXPECT_EQ(bb_upload_Settled(replays.path()), std::vector<std::string>{id});
  h.Run(120);
  const std::string store = GetParam();
  EXPECT_TRUE(h.SavePng(std::string(TAMVEX_BINARY_DIR) + "/online_" + store + "_board.png"));
  bb_replay_SetFolder("");

  // curl's view (the JSON) and the page's, in a real browser.
  const std::string json = HttpGet(server.Port(), "/api/scores?difficulty=1");
  EXPECT_NE(json.find("\"name\":\"E2E{PLAYER\",\"score\":" + std::to_string(score) + ","), std::string::npos) << json;
  EXPECT_NE(json.find("\"verified\":true,\"id\":\"" + id + "\""), std::string::npos) << json;
  const tv::TempDir profile("tvserver");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const std::string flags = "timeout 60 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                            "--disable-background-networking --disable-component-update --disable-sync "
                            "--user-data-dir='" + profile.path() + "' ";
  const std::string dom = tv::Shell(flags + "--dump-dom " + url + " 2>/dev/null");
  EXPECT_NE(dom.find("E2E{PLAYER</td><td class=\"s\">" + tv_server::GroupDigits(score) + "</td><td class=\"v\"><span"),
            std::string::npos)
      << dom;
  EXPECT_NE(dom.find("/api/replays/" + id + ".tvr"), std::string::npos) << dom;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, OnlineGame, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, OnlineGame, ::testing::Values("postgres"));
