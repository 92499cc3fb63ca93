// replay_fixtures.cpp - replays made for tests (see replay_fixtures.h).
#include "harness/replay_fixtures.h"

#include <gtest/gtest.h>

#include <random>

#include "game/replay_check.h"
#include "game/replay_state.h"
#include "game/verify.h"
#include "game/world.h"
#include "input/input.h"
#include "toolkit/kivo_globals.h"

namespace tvreplay {

namespace {
// Indexed by difficulty, so slot 0 is a filler and callers must pass 1 to 3.
const char* const kGolden[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};
}  // namespace

const char* const kIdentity = "20261213154500123";
const char* const kName = "JOE          ";

Replay Golden(int t) {
  Replay r;
  const std::string path = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays/" + kGolden[t];
  // A failed load marks the test as failed but does not stop it: r is still returned.
  EXPECT_EQ(bb_replay_Load(path, &r), REPLAY_OK) << path;
  return r;
}

Replay Current(int t) {
  Replay r = Golden(t);
  // Only these header fields change; the input stream, hashes and score stay as recorded.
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

// Takes r by value, so the caller's replay is untouched. Hashes, final score and end reason are
// not recomputed: they still describe the game before the edit.
Replay EditUpdates(Replay r, const std::function<void(std::vector<ReplayUpdate>&)>& edit) {
  std::vector<ReplayUpdate> updates = Updates(r);
  edit(updates);
  ReplayWriter w;
  for (const ReplayUpdate& u : updates) w.Add(u);
  r.stream = w.Stream();
  r.updates = w.Updates();
  return r;
}

Replay CutShort(const Replay& whole, uint32_t keep) {
  // keep must not exceed the number of updates, or resize would append blank ones.
  Replay r = EditUpdates(whole, [&](std::vector<ReplayUpdate>& u) { u.resize(keep); });
  r.hashes.resize(keep / REPLAY_HASH_EVERY);
  uint32_t n = 0;
  // Plays the whole game again and counts the callbacks; the keep-th one copies the hash, score
  // and end reason from the live globals, and the rest are ignored.
  bb_replay_Check(whole, [&] {
    if (++n != keep) return;
    r.finalHash = bb_replay_WorldHash(true);
    r.finalScore = static_cast<int>(bb_kivo_plr[PLR_SCORE]);
    r.endReason = bb_kivo_KIVO_EndReason;
  });
  return r;
}

Replay Quiet(uint32_t updates) {
  Replay r = Current(1);
  ReplayWriter w;
  ReplayUpdate u;
  u.width = 640, u.height = 480;
  for (uint32_t i = 0; i < updates; ++i) {
    // Clocks run 0, 17, 34 and so on, close to 60 updates a second.
    u.clock = {static_cast<int>(i * 17)};
    w.Add(u);
  }
  r.stream = w.Stream();
  r.updates = w.Updates();
  r.hashes.assign(updates / REPLAY_HASH_EVERY, 0);
  return r;
}

std::vector<uint8_t> Bytes(const Replay& r) { return bb_replay_Encode(r); }

std::vector<BadReplay> BadReplays() {
  const Replay good = Current(2);
  std::vector<BadReplay> cases;
  // Encodes at once, so r can be reset to good and reused for the next case.
  auto add = [&](const char* name, const Replay& r, int status) { cases.push_back({name, Bytes(r), status}); };

  Replay r = good;
  r.finalScore = 999999999;
  add("score edited, CRC fixed", r, VERIFY_DIFFERS);
  add("one input changed, CRC fixed",
      EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        // Flips the left key for 60 updates, 1500 to 1559.
        for (size_t i = 1500; i < 1560; ++i) u[i].input.keyDown[KEY_LEFT] = !u[i].input.keyDown[KEY_LEFT];
      }),
      VERIFY_DIFFERS);
  r = good, r.gameNumber = GAME_NUMBER + 1;
  add("another game number", r, VERIFY_OTHER_GAME);
  r = good, r.rulesVersion = GAME_RULES_VERSION + 1;
  add("a rules version not served", r, VERIFY_OTHER_RULES);
  r = good, r.difficulty = 3;
  // 3 is a valid difficulty but good was played at 2, whereas 4 below is out of range.
  add("difficulty swapped", r, VERIFY_DIFFERS);
  r = good, r.difficulty = 4;
  add("no such difficulty", r, VERIFY_MALFORMED);
  r = good, r.endReason = 2;
  add("end reason edited", r, VERIFY_DIFFERS);
  r = good, r.hashes[10] ^= 1;
  add("a world hash edited", r, VERIFY_DIFFERS);
  std::vector<uint8_t> b = Bytes(good);
  b.resize(b.size() / 2);
  cases.push_back({"truncated", b, VERIFY_MALFORMED});
  b = Bytes(good);
  // Pads a well-formed replay with zeros up to 67,108,864 bytes.
  b.resize(64u << 20, 0);
  cases.push_back({"64 MB bomb", b, VERIFY_TOO_LARGE});
  add("maximum-update bomb", Quiet(VERIFY_MAX_UPDATES + 1), VERIFY_TOO_LARGE);
  add("slowed clock", EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
        const int first = u[0].clock.front();
        // Shrinks the time since the first clock to nine tenths: with first 1000, a clock of 1170
        // becomes 1000 + 170 * 9 / 10 = 1153.
        for (ReplayUpdate& x : u)
          for (int& c : x.clock) c = first + (c - first) * 9 / 10;
      }),
      VERIFY_CLOCK);
  add("backwards clock", EditUpdates(good, [](std::vector<ReplayUpdate>& u) {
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
          // Copies the update pushed last, so the clocks keep moving forward: 17, 34, up to 510 ms
          // past the original end.
          ReplayUpdate x = u.back();
          for (int& c : x.clock) c += 17;
          u.push_back(x);
        }
      }),
      VERIFY_DIFFERS);
  r = good, r.identity[3] = 'x';
  add("an identity that is not digits", r, VERIFY_MALFORMED);
  return cases;
}

}  // namespace tvreplay
