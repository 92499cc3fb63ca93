// The board's verifier: the golden games, made version 2, are verified with
// the score this build computes; a table of forged, damaged and oversized
// replays each gets its own verdict; a copy under another identity keeps
// its update stream's hash; and the --verify-worker process answers a run
// of jobs, one JSON line each, and skips an oversized one without losing
// its place.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/replay.h"
#include "game/verify.h"
#include "harness/replay_fixtures.h"

namespace {

using tvreplay::BadReplay;
using tvreplay::BadReplays;
using tvreplay::Bytes;
using tvreplay::Current;
using tvreplay::kIdentity;
using tvreplay::kName;

TEST(VerifyReplay, CurrentGamesAreVerifiedWithTheComputedScore) {
  for (int t = 1; t <= 3; ++t) {
    const Replay r = Current(t);
    const std::vector<uint8_t> b = Bytes(r);
    const VerifyVerdict v = bb_replay_Verify(b.data(), b.size());
    EXPECT_TRUE(v.Verified()) << t << ": " << v.reason;
    EXPECT_EQ(v.difficulty, t);
    EXPECT_EQ(v.score, r.finalScore);
    EXPECT_EQ(v.endReason, r.endReason);
    EXPECT_EQ(v.updates, r.updates);
    EXPECT_EQ(v.identity, kIdentity);
    EXPECT_EQ(v.name, kName);
    EXPECT_EQ(v.gameNumber, GAME_NUMBER);
  }
}

TEST(VerifyReplay, EveryBadReplayGetsItsVerdict) {
  for (const BadReplay& c : BadReplays()) {
    const VerifyVerdict v = bb_replay_Verify(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(bb_replay_VerifyCode(v.status), std::string(bb_replay_VerifyCode(c.status))) << c.name << ": " << v.reason;
    EXPECT_FALSE(v.reason.empty()) << c.name;
    EXPECT_EQ(v.id.size(), 64u) << c.name;
  }
}

TEST(VerifyReplay, ServedGamesAreAParameter) {
  Replay r = Current(1);
  r.gameNumber = 900;
  const std::vector<uint8_t> b = Bytes(r);
  VerifyLimits limits;
  EXPECT_EQ(bb_replay_Verify(b.data(), b.size(), limits).status, VERIFY_OTHER_GAME);
  limits.games = {GAME_NUMBER, 900};
  EXPECT_EQ(bb_replay_Verify(b.data(), b.size(), limits).status, VERIFY_OK);
}

TEST(VerifyReplay, ACopyUnderAnotherIdentityKeepsItsStreamHash) {
  const Replay mine = Current(3);
  Replay stolen = mine;
  stolen.identity = "19990101000000000";
  stolen.name = "THIEF        ";
  const std::vector<uint8_t> a = Bytes(mine), b = Bytes(stolen);
  const VerifyVerdict va = bb_replay_Verify(a.data(), a.size()), vb = bb_replay_Verify(b.data(), b.size());
  EXPECT_TRUE(va.Verified());
  EXPECT_TRUE(vb.Verified());  // the service refuses it as a copy by its stream hash
  EXPECT_EQ(va.streamHash, vb.streamHash);
  EXPECT_EQ(va.playHash, vb.playHash);
  EXPECT_NE(va.id, vb.id);
  EXPECT_NE(va.playHash, bb_replay_Verify(Bytes(Current(2)).data(), Bytes(Current(2)).size()).playHash);
  EXPECT_EQ(vb.identity, "19990101000000000");
}

TEST(VerifyReplay, VerdictJsonIsOneLineWithEscapedText) {
  VerifyVerdict v;
  v.status = VERIFY_OK;
  v.reason = "verified";
  v.name = "A\"B\\C{       ";
  v.score = 1200;
  const std::string j = bb_replay_VerdictJson(v);
  EXPECT_EQ(j.find('\n'), std::string::npos);
  EXPECT_NE(j.find("\"status\": \"verified\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"name\": \"A\\\"B\\\\C{       \""), std::string::npos) << j;
  EXPECT_NE(j.find("\"score\": 1200"), std::string::npos) << j;
}

// --- The worker process ---------------------------------------------------------------

std::string TempPath(const char* tag) {
  char tmpl[64];
  std::snprintf(tmpl, sizeof tmpl, "/tmp/tamvex-verify-%s-XXXXXX", tag);
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  return tmpl;
}

// Runs build/tamvex --verify-worker on `input`; its standard output's lines and exit status.
std::vector<std::string> RunWorker(const std::string& input, int* status) {
  const std::string in = TempPath("in"), out = TempPath("out");
  std::ofstream(in, std::ios::binary) << input;
  const std::string cmd = std::string(TAMVEX_BINARY_DIR) + "/tamvex --verify-worker <" + in + " >" + out;
  const int raw = std::system(cmd.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::vector<std::string> lines;
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return lines;
}

std::string Job(const std::vector<uint8_t>& b, const std::string& games = "") {
  return std::to_string(b.size()) + (games.empty() ? "" : " " + games) + "\n" + std::string(b.begin(), b.end());
}

TEST(VerifyWorker, AnswersEveryJobInTurn) {
  const std::vector<uint8_t> good = Bytes(Current(1));
  Replay other = Current(1);
  other.gameNumber = 900;
  std::vector<uint8_t> huge(VERIFY_MAX_BYTES + 1, 'x');
  std::string input = Job(good) + Job(huge) + Job(Bytes(other), "517,900") + Job(Bytes(other)) + Job(good);
  int status = -1;
  const std::vector<std::string> lines = RunWorker(input, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 5u);
  const char* const want[] = {"verified", "too-large", "verified", "other-game", "verified"};
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(std::string("\"code\": \"") + want[i] + "\""), std::string::npos) << i << ": " << lines[i];
}

TEST(VerifyWorker, ABadJobLineEndsTheWorker) {
  const struct {
    const char* name;
    std::string input;
    size_t verdicts;
  } cases[] = {
      {"not a number", "abc\n", 0},
      {"a game list that is not numbers", "10 517;900\n0123456789", 0},
      {"cut short", Job(Bytes(Current(1))).substr(0, 100), 0},
      {"after a good job", Job(Bytes(Current(1))) + "x\n", 1},
  };
  for (const auto& c : cases) {
    int status = -1;
    const std::vector<std::string> lines = RunWorker(c.input, &status);
    EXPECT_EQ(status, 2) << c.name;
    EXPECT_GE(lines.size(), c.verdicts) << c.name;
  }
}

}  // namespace
