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
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "game/replay.h"
#include "game/replay_check.h"
#include "game/replay_state.h"
#include "game/verify.h"
#include "game/world.h"
#include "toolkit/kivo_globals.h"

namespace {

// Indexed by difficulty, 1 to 3; entry 0 is a filler, so it must never be asked for.
const char* const kGolden[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};
const char* const kIdentity = "20261213154500123";
// Names are padded with spaces to 13 characters, here 3 letters and 10 spaces.
const char* const kName = "JOE          ";

// EXPECT is used because ASSERT works only in functions returning void. After a failed load the
// caller still goes on with r, so later failures may merely follow from this one.
Replay Golden(int t) {
  Replay r;
  const std::string path = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays/" + kGolden[t];
  EXPECT_EQ(bb_replay_Load(path, &r), REPLAY_OK) << path;
  return r;
}

// A golden game as this build records it today (format 2, a player, the
// game and the rules).
Replay Current(int t) {
  // Only header fields change. The stream, hashes, score and end stay as recorded, so the verifier
  // replays the very same play.
  Replay r = Golden(t);
  r.version = REPLAY_VERSION;
  r.gameNumber = GAME_NUMBER;
  r.rulesVersion = GAME_RULES_VERSION;
  r.identity = kIdentity;
  r.name = kName;
  return r;
}

std::vector<ReplayUpdate> Updates(const Replay& r) {
  std::vector<ReplayUpdate> out;
  ReplayCursor cursor(r.stream);
  ReplayUpdate u;
  while (cursor.Next(&u)) out.push_back(u);
  return out;
}

// The replay with its updates rewritten by edit (the stream re-encoded).
Replay EditUpdates(Replay r, const std::function<void(std::vector<ReplayUpdate>&)>& edit) {
  // Only the stream and the update count are rebuilt. Hashes, final score and end reason stay as
  // they were, so an edit that alters play shows up against them, and one that alters the length
  // must see to the hash table itself.
  std::vector<ReplayUpdate> updates = Updates(r);
  edit(updates);
  ReplayWriter w;
  for (const ReplayUpdate& u : updates) w.Add(u);
  r.stream = w.Stream();
  r.updates = w.Updates();
  return r;
}

// What a forger who runs the game can give a replay cut after `keep`
// updates: its world hashes, score and end as the game has them there.
Replay CutShort(const Replay& whole, uint32_t keep) {
  // keep must lie between 1 and the game's own number of updates: a larger one would pad the game
  // with blank updates, and the capture below would never happen.
  Replay r = EditUpdates(whole, [&](std::vector<ReplayUpdate>& u) { u.resize(keep); });
  // One hash stands for each full REPLAY_HASH_EVERY updates, so the division drops an unfinished
  // stretch.
  r.hashes.resize(keep / REPLAY_HASH_EVERY);
  uint32_t n = 0;
  // Plays the uncut game and reads the live globals once, when the callback has run keep times.
  // The cut file then agrees with itself, and only its missing end can give it away.
  bb_replay_Check(whole, [&] {
    if (++n != keep) return;
    r.finalHash = bb_replay_WorldHash(true);
    r.finalScore = static_cast<int>(bb_kivo_plr[PLR_SCORE]);
    r.endReason = bb_kivo_KIVO_EndReason;
  });
  return r;
}

// A game of `updates` quiet updates, valid as a file (the hash table's size
// matches), that no player could have made.
Replay Quiet(uint32_t updates) {
  // Starts from a real game so that the header is valid; the score and end are still that game's.
  Replay r = Current(1);
  ReplayWriter w;
  ReplayUpdate u;
  u.width = 640, u.height = 480;
  for (uint32_t i = 0; i < updates; ++i) {
    u.clock = {static_cast<int>(i * 17)};
    w.Add(u);
  }
  r.stream = w.Stream();
  r.updates = w.Updates();
  // Zeroes just give the table its right length. No world was ever hashed here, so this game suits
  // only cases refused before the play is compared.
  r.hashes.assign(updates / REPLAY_HASH_EVERY, 0);
  return r;
}

std::vector<uint8_t> Bytes(const Replay& r) { return bb_replay_Encode(r); }

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  int status;
};

// Each case edits one thing in an otherwise good game, so the expected verdict has a single cause.
// Assigning good to r again undoes the edit before.
std::vector<Case> BadReplays() {
  const Replay good = Current(2);
  std::vector<Case> cases;
  // Encodes at once, so r can be reused straight after. Encoding the edited replay afresh also
  // keeps the file whole, which leaves the verdict to its contents.
  auto add = [&](const char* name, const Replay& r, int status) { cases.push_back({name, Bytes(r), status}); };

  Replay r = good;
  r.finalScore = 999999999;
  add("score edited, CRC fixed", r, VERIFY_DIFFERS);
  add("one input changed, CRC fixed",
      EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        // Flips the left key for 60 updates, 1500 to 1559; the game must be longer than that.
        for (size_t i = 1500; i < 1560; ++i) u[i].input.keyDown[KEY_LEFT] = !u[i].input.keyDown[KEY_LEFT];
      }),
      VERIFY_DIFFERS);
  r = good, r.gameNumber = GAME_NUMBER + 1;
  add("another game number", r, VERIFY_OTHER_GAME);
  r = good, r.rulesVersion = GAME_RULES_VERSION + 1;
  add("a rules version not served", r, VERIFY_OTHER_RULES);
  // 3 is a real difficulty, so the file is well formed, but the inputs were made on another level;
  // 4 below fails as a value.
  r = good, r.difficulty = 3;
  add("difficulty swapped", r, VERIFY_DIFFERS);
  r = good, r.difficulty = 4;
  add("no such difficulty", r, VERIFY_MALFORMED);
  // Relies on the golden normal game ending for another reason than 2; otherwise nothing would be
  // edited.
  r = good, r.endReason = 2;
  add("end reason edited", r, VERIFY_DIFFERS);
  r = good, r.hashes[10] ^= 1;
  add("a world hash edited", r, VERIFY_DIFFERS);
  std::vector<uint8_t> b = Bytes(good);
  b.resize(b.size() / 2);
  cases.push_back({"truncated", b, VERIFY_MALFORMED});
  b = Bytes(good);
  // A good file padded to 67,108,864 bytes: its size must decide, not its contents.
  b.resize(64u << 20, 0);
  cases.push_back({"64 MB bomb", b, VERIFY_TOO_LARGE});
  add("maximum-update bomb", Quiet(VERIFY_MAX_UPDATES + 1), VERIFY_TOO_LARGE);
  add("slowed clock", EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        // Scales about the first reading, so the start stays put: one 1000 later becomes 900
        // later. Multiplying before dividing matters, as 9 / 10 alone is 0 in integers.
        const int first = u[0].clock.front();
        for (ReplayUpdate& x : u)
          for (int& c : x.clock) c = first + (c - first) * 9 / 10;
      }),
      VERIFY_CLOCK);
  add("backwards clock", EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        // Only update 2000 moves; its neighbours keep their readings, so time steps back at one
        // point.
        for (int& c : u[2000].clock) c -= 40;
      }),
      VERIFY_CLOCK);
  add("a version 1 file", Golden(2), VERIFY_OLD_FORMAT);
  // The fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  b.assign(5000, 0);
  for (uint8_t& x : b) x = static_cast<uint8_t>(random());
  cases.push_back({"random bytes", b, VERIFY_MALFORMED});
  cases.push_back({"empty", {}, VERIFY_MALFORMED});
  add("unfinished game", CutShort(good, good.updates - 600), VERIFY_UNFINISHED);
  add("a game that goes on after its end", EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        for (int i = 0; i < 30; ++i) {
          // Copied before push_back, which may move the vector's storage. The clock goes on by 17
          // each time, 510 over the 30 updates, so it is the play that gets refused and not the
          // clock.
          ReplayUpdate x = u.back();
          for (int& c : x.clock) c += 17;
          u.push_back(x);
        }
      }),
      VERIFY_DIFFERS);
  // Turns the identity into 202x1213154500123, of the right length but with a letter in it.
  r = good, r.identity[3] = 'x';
  add("an identity that is not digits", r, VERIFY_MALFORMED);
  return cases;
}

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
  for (const Case& c : BadReplays()) {
    const VerifyVerdict v = bb_replay_Verify(c.bytes.data(), c.bytes.size());
    // Compares the codes as text, so a failure prints both verdicts by name.
    EXPECT_EQ(bb_replay_VerifyCode(v.status), std::string(bb_replay_VerifyCode(c.status))) << c.name << ": " << v.reason;
    EXPECT_FALSE(v.reason.empty()) << c.name;
    // Even the empty and the random input must get an id.
    EXPECT_EQ(v.id.size(), 64u) << c.name;
  }
}

TEST(VerifyReplay, ServedGamesAreAParameter) {
  Replay r = Current(1);
  r.gameNumber = 900;
  const std::vector<uint8_t> b = Bytes(r);
  VerifyLimits limits;
  EXPECT_EQ(bb_replay_Verify(b.data(), b.size(), limits).status, VERIFY_OTHER_GAME);
  // The same bytes now pass: the list replaces the default and decides which game numbers are
  // served.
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
  // Guards against a play hash that is the same for every game. Data and size come from two
  // separate encodings, which works only while encoding a replay twice gives the same length.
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
  // RunWorker splits the output by line, so a line break inside a verdict would count as two.
  EXPECT_EQ(j.find('\n'), std::string::npos);
  EXPECT_NE(j.find("\"status\": \"verified\""), std::string::npos) << j;
  // Unescaped in C++, the text sought is A\"B\\C{ and the padding: quote and backslash are
  // escaped, the brace is not.
  EXPECT_NE(j.find("\"name\": \"A\\\"B\\\\C{       \""), std::string::npos) << j;
  EXPECT_NE(j.find("\"score\": 1200"), std::string::npos) << j;
}

// --- The worker process ---------------------------------------------------------------

std::string TempPath(const char* tag) {
  char tmpl[64];
  // The fixed text takes 26 characters, so a tag of up to 37 fits; a longer one would cut off the
  // X's that mkstemp needs.
  std::snprintf(tmpl, sizeof tmpl, "/tmp/tamvex-verify-%s-XXXXXX", tag);
  // mkstemp creates the file and writes its real name into tmpl. The empty file stays to hold the
  // name until the caller removes it.
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  return tmpl;
}

// Runs build/tamvex --verify-worker on `input`; its standard output's lines and exit status.
std::vector<std::string> RunWorker(const std::string& input, int* status) {
  const std::string in = TempPath("in"), out = TempPath("out");
  // The temporary stream closes at the end of this statement, so the whole input is on disk before
  // the worker starts.
  std::ofstream(in, std::ios::binary) << input;
  const std::string cmd = std::string(TAMVEX_BINARY_DIR) + "/tamvex --verify-worker <" + in + " >" + out;
  // system returns a wait status, not the exit code; a worker killed by a signal is reported as
  // -1.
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
  // A job is its byte count, an optional game list and a newline, then the raw bytes with nothing
  // after them. The count alone tells where the next job starts.
  return std::to_string(b.size()) + (games.empty() ? "" : " " + games) + "\n" + std::string(b.begin(), b.end());
}

TEST(VerifyWorker, AnswersEveryJobInTurn) {
  const std::vector<uint8_t> good = Bytes(Current(1));
  Replay other = Current(1);
  other.gameNumber = 900;
  std::vector<uint8_t> huge(VERIFY_MAX_BYTES + 1, 'x');
  // The oversized job must be skipped by exactly its length, or the next job line would be read
  // from its filler. The two jobs with game 900 hold the same bytes and show that a game list
  // applies to its own job only.
  std::string input = Job(good) + Job(huge) + Job(Bytes(other), "517,900") + Job(Bytes(other)) + Job(good);
  int status = -1;
  const std::vector<std::string> lines = RunWorker(input, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 5u);
  const char* const want[] = {"verified", "too-large", "verified", "other-game", "verified"};
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(std::string("\"code\": \"") + want[i] + "\""), std::string::npos) << i << ": " << lines[i];
}

// Once a length can't be read or the bytes run out, the start of the next job is unknown, so the
// worker stops with status 2. Verdicts already given must still come out.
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
