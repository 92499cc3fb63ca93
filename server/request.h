// request.h - the scores server's request decoding and reply text: pure
// functions with no HTTP library and no store, so they can be tested and
// fuzzed on their own.
//
// A submission is the request target exactly as the game sends it:
//   /Scores.php?Game=<4 digits>&Score=<escaped scrambled payload>
// The target is never percent-decoded: the payload's bytes are taken as they
// are ('%', '+' and the rest belong to the game's own escaping, which has no
// '%' at all, so a '%' means the request did not come from the game). The
// payload is unescaped and unscrambled with the key of the keyword and the
// game number, then cut by position:
//   [0,17) identity  "{"  [18,31) name  "{"  game "{" version "{" mode "{"
// then, for mode 0, one to MAX_LEVELS "best{events{" pairs, and "KIVO{" last.
// The name is cut by its place, so it may hold "{" (the name wheel offers it).
//
// Reply body: "OnlineScores{" F(G) "{", then five places of name{score{
// events{place{; each further difficulty r adds "Level{" r "{" and its five
// places. Empty places have an empty name and score. A "{" inside a name goes
// out as "(" since "{" ends a token. The place of a verified score ends with
// the verified mark ("1V"; games that do not know it never read the token).
//
// Threads: any.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tv_server {

enum : int {
  MAX_LEVELS = 10,        // difficulties per game
  MAX_ENTRIES = 100,      // entries kept per table
  MIN_REPLY_LEVELS = 3,   // a reply always covers the game's three difficulties
  MAX_GAME = 9999,        // game numbers are four digits
  GAME_DIGITS = 4,        // a game number as sent: "0517"
  MAX_COUNT_DIGITS = 9,   // a score or event count: below 10^9, so it fits an int
  MAX_TARGET = 4096,      // longest submission target decoded
};

struct Entry {
  std::string id;    // 17 digits
  std::string name;  // 1..13 characters 32..126, trailing spaces cut
  int score = 0;     // > 0
  int events = 0;    // >= 0, the score-event count sent with the score
  bool verified = false;  // proven by its replay, re-played on the server
  std::string replay;     // that replay's id (SHA-256 hex) when verified, else ""
};

struct Submission {
  int game = 0;
  std::string id;
  std::string name;                         // trailing spaces cut; empty: no name chosen
  int version = 0;
  int mode = 0;
  std::vector<std::pair<int, int>> levels;  // per difficulty 1..: best score, score-event count
};

// A name as stored: printable ASCII (32..126), 1..13 characters, no
// trailing space.
bool ValidName(const std::string& name);
bool ValidId(const std::string& id);
// A game number as the game sends it: exactly GAME_DIGITS digits ("0000"
// reads as 0, which no server serves). A count (a score, an event count):
// 1..MAX_COUNT_DIGITS digits. Digits only, as ReadDigits (digits.h) reads
// them; false for anything else.
bool ReadGame(const std::string& s, int* game);
bool ReadCount(const std::string& s, int* count);

// Decodes the Score value (raw, as sent) of game `game`. False on any fault.
bool DecodeSubmission(int game, const std::string& score, const std::u16string& keyword, Submission* out);

// What a request target asks for.
enum class Target {
  SUBMISSION,   // /Scores.php with a valid submission in *out
  BAD_QUERY,    // /Scores.php with a missing, doubled or undecodable field
  OTHER,        // some other path
};
Target DecodeTarget(const std::string& target, const std::u16string& keyword, Submission* out);

// The value of key `key` in the query of a raw target ("" when absent),
// without decoding.
std::string QueryValue(const std::string& target, const std::string& key);

// A score as the page shows it: 123456789 as "123,456,789".
std::string GroupDigits(long long n);

// The name as it goes out in a reply ("{" as "(").
std::string ReplyName(const std::string& name);
// The reply body for a game: tables[r - 1] is difficulty r, best first.
std::string BuildReply(int game, const std::vector<std::vector<Entry>>& tables);

}  // namespace tv_server
