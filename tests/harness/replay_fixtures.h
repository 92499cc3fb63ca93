// replay_fixtures.h - replays made for tests: the golden games of
// tests/game/replays as this build records them today (format 2, a player,
// the game number and the rules version), edits of them, and the table of
// bad replays a forger or a broken client could send, each with the verdict
// the verifier (game/verify.h) gives it. The verifier's tests (tests/game)
// and the scores server's (tests/server) share them.
//
// CutShort plays the game in this process (bb_replay_Check): main thread
// only, no game object alive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/replay.h"

namespace tvreplay {

extern const char* const kIdentity;  // the player of Current's games
extern const char* const kName;      // 13 characters

// A golden game (difficulty 1..3) as recorded (format 1).
Replay Golden(int difficulty);
// The same game as this build records it today, played by kIdentity.
Replay Current(int difficulty);

std::vector<ReplayUpdate> Updates(const Replay& r);
// The replay with its updates rewritten by edit (the stream re-encoded).
Replay EditUpdates(Replay r, const std::function<void(std::vector<ReplayUpdate>&)>& edit);
// What a forger who runs the game can give a replay cut after `keep`
// updates: its world hashes, score and end as the game has them there.
Replay CutShort(const Replay& whole, uint32_t keep);
// A game of `updates` quiet updates, valid as a file (the hash table's size
// matches), that no player could have made.
Replay Quiet(uint32_t updates);

std::vector<uint8_t> Bytes(const Replay& r);

struct BadReplay {
  const char* name;
  std::vector<uint8_t> bytes;
  int status;  // VerifyStatus
};
// Forged, damaged, oversized and foreign replays, all made from Current(2).
std::vector<BadReplay> BadReplays();

}  // namespace tvreplay
