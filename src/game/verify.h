// verify.h - the board's verifier: replay bytes in, a verdict out.
//
// A score counts on a verified board only when its replay passes every check
// here, in this order (the first failure is the verdict):
//   too-large     more than limits.maxBytes bytes, or more than
//                 limits.maxUpdates updates (refused before any play)
//   malformed     not a replay this build reads: magic, version, CRC,
//                 any field out of range (game/replay.h)
//   old-format    a version 1 file: it names no game, player or rules
//   other-rules   recorded by a build with another GAME_RULES_VERSION
//   other-game    a game number not in limits.games
//   difficulty    a difficulty outside 1..3
//   clock         a clock reading earlier than the one before it, or a
//                 clock that falls behind the updates it drives by more than
//                 VERIFY_CLOCK_SLACK_PCT percent plus VERIFY_CLOCK_GRACE_MS
//                 (a slowed clock makes play easier)
//   differs       played again, the game differs from the recording: a world
//                 hash, the final score, the end reason or the difficulty
//   unfinished    the game did not end the way the game counts for its
//                 tables (back to the title after its end screen, at the
//                 recording's last update)
// A verified verdict carries the score and end this build computed. Every
// verdict carries the replay's id (SHA-256 of its bytes) and, when the file
// could be read, the hash of its update stream and the hash of its world
// hashes (the play itself: the same whatever cosmetic edits are made to the
// stream), so a service can refuse the same play sent again under another
// identity.
//
// bb_replay_Verify plays the game in this process (bb_replay_Check): main
// thread only, no other game object alive.
//
// --verify-worker (tv_VerifyWorker) serves a long run of verdicts over a
// pipe, so a service pays the process start-up once. Each job on standard
// input is one line "LENGTH[ GAME,GAME...]\n" (decimal byte count, then the
// game numbers served, default GAME_NUMBER) followed by LENGTH bytes; each
// verdict is one line of JSON on standard output (bb_replay_VerdictJson).
// A job over the byte limit is read and dropped, and refused as too-large.
// End of input ends the worker (status 0); a job line it cannot read ends it
// with one JSON line {"status": "error", ...} and status 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/gameinfo.h"

enum : int {
  VERIFY_MAX_BYTES = 1 << 20,            // a longer upload is refused unread
  VERIFY_MAX_UPDATES = 60 * 60 * 60,     // an hour of play: a longer game is refused unplayed
  VERIFY_CLOCK_SLACK_PCT = 3,            // how far the clock may fall behind the updates, percent
  VERIFY_CLOCK_GRACE_MS = 250,           // ... plus this much
  VERIFY_UPDATE_MS_X1000 = 16667,        // one update at 60 per second, microseconds
  VERIFY_JOB_LINE_MAX = 4096,            // bytes of a worker's job line
};

enum VerifyStatus : int {
  VERIFY_OK = 0,
  VERIFY_TOO_LARGE,
  VERIFY_MALFORMED,
  VERIFY_OLD_FORMAT,
  VERIFY_OTHER_RULES,
  VERIFY_OTHER_GAME,
  VERIFY_DIFFICULTY,
  VERIFY_CLOCK,
  VERIFY_DIFFERS,
  VERIFY_UNFINISHED,
};

struct VerifyLimits {
  std::vector<int> games = {GAME_NUMBER};  // game numbers served
  size_t maxBytes = VERIFY_MAX_BYTES;
  uint32_t maxUpdates = VERIFY_MAX_UPDATES;
};

struct VerifyVerdict {
  int status = VERIFY_MALFORMED;
  std::string reason;       // one line for a person ("verified" when status is VERIFY_OK)
  std::string id;           // SHA-256 of the bytes, hex
  std::string streamHash;   // SHA-256 of the update stream, hex ("" when unreadable)
  std::string playHash;     // SHA-256 of the world hashes and the final one, hex ("" when unreadable)
  int gameNumber = 0, rulesVersion = 0;
  int difficulty = 0;       // as played when played, else as the file says
  int score = 0;            // as computed when played, else as the file says
  int endReason = 0;
  uint32_t updates = 0;
  std::string identity, name;
  bool Verified() const { return status == VERIFY_OK; }
};

// The status's short code ("verified", "too-large", "malformed", ...).
const char* bb_replay_VerifyCode(int status);
// Checks and plays one replay (see the top of this file).
VerifyVerdict bb_replay_Verify(const uint8_t* data, size_t size, const VerifyLimits& limits = VerifyLimits());
// One line of JSON, no newline: {"status": "verified"|"rejected", "code",
// "reason", "id", "stream", "play", "game", "rules", "difficulty", "score", "end",
// "updates", "identity", "name"}.
std::string bb_replay_VerdictJson(const VerifyVerdict& v);
// The worker loop of --verify-worker; returns the exit status.
int tv_VerifyWorker(FILE* in, FILE* out);
