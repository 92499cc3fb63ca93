// verify.cpp - the board's verifier and the worker mode (see verify.h).
//
// Index
//   codes . . . . . . bb_replay_VerifyCode
//   checks  . . . . . ClockFault, bb_replay_Verify
//   json  . . . . . . JsonText, bb_replay_VerdictJson
//   worker  . . . . . ReadJobLine, tv_VerifyWorker
#include "game/verify.h"

#include <algorithm>
#include <cstring>

#include "files/sha256.h"
#include "game/replay.h"
#include "game/replay_check.h"

// Judges a replay from its bytes and reports the verdict as one line of JSON. The checks that need
// no playback come first: size, format, rules, game, difficulty and clock. Only a replay that
// passes them is played again headless and compared with its recording. The worker loop reads jobs
// from a stream, each a text line followed by the replay's bytes, passes them to the verifier and
// writes one verdict per job. Statuses become short codes here, with "error" for a value not
// listed.
const char* bb_replay_VerifyCode(int status) {
  switch (status) {
    case VERIFY_OK: return "verified";
    case VERIFY_TOO_LARGE: return "too-large";
    case VERIFY_MALFORMED: return "malformed";
    case VERIFY_OLD_FORMAT: return "old-format";
    case VERIFY_OTHER_RULES: return "other-rules";
    case VERIFY_OTHER_GAME: return "other-game";
    case VERIFY_DIFFICULTY: return "difficulty";
    case VERIFY_CLOCK: return "clock";
    case VERIFY_DIFFERS: return "differs";
    case VERIFY_UNFINISHED: return "unfinished";
    default: return "error";
  }
}

namespace {

// The first fault of the replay's clock, or "" when it keeps time: readings
// never go back, and the time since the first reading never falls behind
// the updates played since by more than the slack and the grace.
std::string ClockFault(const Replay& r) {
  ReplayCursor cursor(r.stream);
  ReplayUpdate u;
  bool started = false;
  int64_t first = 0, last = 0;
  uint32_t firstUpdate = 0;
  for (uint32_t i = 0; cursor.Next(&u); ++i) {
    // An update without readings is not tested, but i still counts it, so its playing time is
    // demanded at the next update that has some.
    if (u.clock.empty()) continue;
    if (!started) started = true, first = last = u.clock.front(), firstUpdate = i;
    for (int reading : u.clock) {
      if (reading < last) return "the clock runs backwards at update " + std::to_string(i);
      last = reading;
    }
    // Microseconds: elapsed * 1000 * 100 against updates * 16667 * (100 - slack).
    const int64_t elapsed = (static_cast<int64_t>(u.clock.front()) - first + VERIFY_CLOCK_GRACE_MS) * 1000 * 100;
    // With 16667 per update and a slack of, say, 10 percent, 600 updates need about 9000 ms, less
    // the grace. Both sides are scaled up so the test stays in 64-bit integers. Only too little
    // elapsed time is a fault; a slow or paused game passes.
    const int64_t needed = static_cast<int64_t>(i - firstUpdate) * VERIFY_UPDATE_MS_X1000 * (100 - VERIFY_CLOCK_SLACK_PCT);
    if (elapsed < needed)
      return "the clock runs slower than the game at update " + std::to_string(i) + " (" +
             std::to_string(u.clock.front() - first) + " ms for " + std::to_string(i - firstUpdate) + " updates)";
  }
  return "";
}

VerifyVerdict Reject(VerifyVerdict v, int status, const std::string& reason) {
  // v is a copy with the fields filled so far, so a rejection still tells what was known when the
  // check failed.
  v.status = status;
  v.reason = reason;
  return v;
}

}  // namespace

VerifyVerdict bb_replay_Verify(const uint8_t* data, size_t size, const VerifyLimits& limits) {
  VerifyVerdict v;
  v.id = bb_sha256_HexOf(data, size);
  if (size > limits.maxBytes)
    return Reject(v, VERIFY_TOO_LARGE, "the replay is larger than " + std::to_string(limits.maxBytes) + " bytes");
  Replay r;
  const int parsed = bb_replay_Parse(data, size, &r);
  if (parsed != REPLAY_OK) return Reject(v, VERIFY_MALFORMED, bb_replay_StatusText(parsed));
  v.streamHash = bb_sha256_HexOf(r.stream.data(), r.stream.size());
  // This digest covers the recorded world hashes and not the input stream, so two files with
  // different streams but the same hashes share it.
  Sha256 play;
  for (uint64_t h : r.hashes) play.Add(&h, sizeof h);
  play.Add(&r.finalHash, sizeof r.finalHash);
  v.playHash = bb_sha256_Hex(play.Finish());
  // These are the recording's own claims. They are copied before the remaining checks so that
  // rejections carry them too, and some are replaced after the playback.
  v.gameNumber = r.gameNumber;
  v.rulesVersion = r.rulesVersion;
  v.difficulty = r.difficulty;
  v.score = r.finalScore;
  v.endReason = r.endReason;
  v.updates = r.updates;
  v.identity = r.identity;
  v.name = r.name;
  if (r.updates > limits.maxUpdates)
    return Reject(v, VERIFY_TOO_LARGE, "the game is longer than " + std::to_string(limits.maxUpdates) + " updates");
  // Must come before the rules test, since such a file has no rules version to compare.
  if (r.version < 2) return Reject(v, VERIFY_OLD_FORMAT, "the replay's format names no game, player or rules version");
  if (r.rulesVersion != GAME_RULES_VERSION) return Reject(v, VERIFY_OTHER_RULES, "recorded by another version of the game");
  if (std::find(limits.games.begin(), limits.games.end(), r.gameNumber) == limits.games.end())
    return Reject(v, VERIFY_OTHER_GAME, "game " + std::to_string(r.gameNumber) + " is not served here");
  if (r.difficulty < 1 || r.difficulty > 3) return Reject(v, VERIFY_DIFFICULTY, "no such difficulty");
  const std::string clock = ClockFault(r);
  if (!clock.empty()) return Reject(v, VERIFY_CLOCK, clock);

  const ReplayCheck c = bb_replay_Check(r);
  // From here the verdict reports what this build's run produced, not what the file claims.
  v.difficulty = c.difficulty;
  v.score = c.score;
  v.endReason = c.endReason;
  // Tested before the score and the end, which mean little once the worlds have parted. A clock
  // mismatch alone also lands here, so the reason can show all hashes matched.
  if (c.hashesMatched != c.hashesTotal || !c.finalMatched || !c.clockMatched)
    return Reject(v, VERIFY_DIFFERS, "played again, the game differs from the recording (world " +
                                         std::to_string(c.hashesMatched) + " of " + std::to_string(c.hashesTotal) +
                                         (c.finalMatched ? " and the end" : ", not the end") + " as recorded)");
  if (c.difficulty != r.difficulty) return Reject(v, VERIFY_DIFFERS, "the game was played at another difficulty");
  if (c.score != r.finalScore)
    return Reject(v, VERIFY_DIFFERS, "the game scores " + std::to_string(c.score) + ", not " + std::to_string(r.finalScore));
  if (c.endReason != r.endReason) return Reject(v, VERIFY_DIFFERS, "the game ends another way");
  // The game must first return to the title in the very last update. With 5000 updates, a leftAt
  // of 0 (never) or 4990 (updates recorded past the end) is rejected.
  if (c.leftAt != r.updates) return Reject(v, VERIFY_UNFINISHED, "the game does not reach its end");
  v.status = VERIFY_OK;
  v.reason = "verified";
  return v;
}

// --- JSON ------------------------------------------------------------------------------

namespace {

// A JSON string: quotes, backslash and control characters escaped; bytes
// outside ASCII (a name holds none) as \u00XX.
std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c > 0x7E) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string bb_replay_VerdictJson(const VerifyVerdict& v) {
  std::string j = "{\"status\": ";
  j += v.Verified() ? "\"verified\"" : "\"rejected\"";
  j += ", \"code\": " + JsonText(bb_replay_VerifyCode(v.status));
  j += ", \"reason\": " + JsonText(v.reason);
  j += ", \"id\": " + JsonText(v.id);
  j += ", \"stream\": " + JsonText(v.streamHash);
  j += ", \"play\": " + JsonText(v.playHash);
  j += ", \"game\": " + std::to_string(v.gameNumber);
  j += ", \"rules\": " + std::to_string(v.rulesVersion);
  j += ", \"difficulty\": " + std::to_string(v.difficulty);
  j += ", \"score\": " + std::to_string(v.score);
  j += ", \"end\": " + std::to_string(v.endReason);
  j += ", \"updates\": " + std::to_string(v.updates);
  j += ", \"identity\": " + JsonText(v.identity);
  j += ", \"name\": " + JsonText(v.name);
  return j + "}";
}

// --- Worker ----------------------------------------------------------------------------

namespace {

// END is input that stops cleanly between jobs; BAD is a line that breaks the format or is cut off
// before its newline.
enum class Line { JOB, END, BAD };

// Reads "LENGTH[ GAME,GAME...]\n" (at most VERIFY_JOB_LINE_MAX bytes).
Line ReadJobLine(FILE* in, size_t* length, std::vector<int>* games) {
  std::string line;
  int c = 0;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    if (line.size() >= VERIFY_JOB_LINE_MAX) return Line::BAD;
    line.push_back(static_cast<char>(c));
  }
  if (c == EOF) return line.empty() ? Line::END : Line::BAD;
  size_t i = 0;
  uint64_t n = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint64_t>(line[i] - '0');
    // Tested after each digit, so n stays far below the 64-bit limit however many digits follow.
    if (n > (uint64_t{1} << 40)) return Line::BAD;
  }
  if (i == 0) return Line::BAD;
  *length = static_cast<size_t>(n);
  // The worker passes the same vector for every job, so the previous job's games must go.
  games->clear();
  if (i == line.size()) {
    games->push_back(GAME_NUMBER);
    return Line::JOB;
  }
  if (line[i] != ' ') return Line::BAD;
  // For "100 4,7" i starts at 4, reads game 4, moves to 6, reads game 7 and stops at 8. The <=
  // gives a trailing comma or space one more pass, which finds no digit and returns BAD.
  for (++i; i <= line.size();) {
    size_t k = i;
    int64_t g = 0;
    // Stopping once g passes INT32_MAX keeps the sum from overflowing; the next line then rejects
    // it.
    for (; k < line.size() && line[k] >= '0' && line[k] <= '9' && g <= INT32_MAX; ++k) g = g * 10 + (line[k] - '0');
    if (k == i || g > INT32_MAX || (k < line.size() && line[k] != ',')) return Line::BAD;
    games->push_back(static_cast<int>(g));
    i = k + 1;
  }
  return Line::JOB;
}

}  // namespace

int tv_VerifyWorker(FILE* in, FILE* out) {
  VerifyLimits limits;
  std::vector<uint8_t> bytes;
  for (;;) {
    size_t length = 0;
    const Line line = ReadJobLine(in, &length, &limits.games);
    if (line == Line::END) return 0;
    // Without a valid length the start of the next job cannot be found, so the worker answers once
    // and stops.
    if (line == Line::BAD) {
      std::fprintf(out, "{\"status\": \"error\", \"reason\": \"a job line must be LENGTH[ GAME,...]\"}\n");
      std::fflush(out);
      return 2;
    }
    // An over-long job is read in pieces and dropped, so the next one is found.
    const bool keep = length <= limits.maxBytes;
    bytes.assign(keep ? length : 0, 0);
    size_t got = 0;
    uint8_t piece[1 << 16];
    while (got < length) {
      // The cap of one piece applies to kept jobs as well, and it is what keeps a dropped job's
      // reads inside the buffer.
      const size_t want = std::min(sizeof piece, length - got);
      const size_t n = std::fread(keep ? bytes.data() + got : piece, 1, want, in);
      if (n == 0) return 2;  // the job was cut short: nothing can follow
      got += n;
    }
    VerifyVerdict v;
    if (keep) {
      v = bb_replay_Verify(bytes.data(), bytes.size(), limits);
    } else {
      // The bytes were not held, so this verdict is filled in without a hash or any replay fields.
      v.status = VERIFY_TOO_LARGE;
      v.reason = "the replay is larger than " + std::to_string(limits.maxBytes) + " bytes";
    }
    std::fprintf(out, "%s\n", bb_replay_VerdictJson(v).c_str());
    // Flushed after each job, so a caller waiting for this verdict before sending the next job is
    // not left hanging.
    std::fflush(out);
  }
}
