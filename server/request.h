// request.h - what the scores server does with one HTTP request.
//
// GET /Scores.php?Game=<4 digits>&Score=<escaped scrambled payload> (any
// other method: 405; any other path: 404). The payload is unescaped and
// unscrambled with the key of the keyword and the game number, then checked
// field by field: identity (17 digits), name (13 characters), game number
// (the same as Game), version and mode (4 digits each), for mode 0 one to
// ten "best{events{" pairs, and "KIVO{" last. A valid submission updates the
// tables (mode 0; players without a chosen name are not ranked) and the reply
// is 200 with the tables; anything else is 400 with a short plain text.
//
// Reply body: "OnlineScores{" F(G) "{", then five places of name{score{
// events{place{; each further difficulty r adds "Level{" r "{" and its five
// places. Empty places have an empty name and score. The reply covers
// difficulties 1 .. max(3, difficulties sent).
//
// Threads: one thread at a time (the store is not locked).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store.h"

namespace tv_server {

enum : int { MIN_REPLY_LEVELS = 3 };

struct Submission {
  int game = 0;
  std::string id;
  std::string name;                          // trailing spaces cut; empty: no name chosen
  int version = 0;
  int mode = 0;
  std::vector<std::pair<int, int>> levels;   // per difficulty: best score, score-event count
};

// Decodes Game and Score (already percent-decoded). False on any fault.
bool DecodeSubmission(const std::string& game, const std::string& score, const std::u16string& keyword,
                      Submission* out);

// The reply body for a game, covering difficulties 1..levels.
std::string BuildReply(const Store& store, int game, int levels);

struct Response {
  int status = 400;
  std::string body;
};

// Handles one request head (request line and headers). *changed tells
// whether the store changed (the caller saves it).
Response HandleRequest(const std::string& head, const std::u16string& keyword, Store* store, bool* changed);

// The full HTTP/1.0 response text.
std::string ResponseText(const Response& response);

}  // namespace tv_server
