// page.h - the scores server's leaderboard page, its style sheet and the
// board's JSON: text made from what the store read, with no sockets and no
// store calls here. How the page is laid out, and why it holds under the
// strict content security policy of every reply: page.cpp.
//
// Threads: any.
#pragma once

#include <string>
#include <vector>

#include "store.h"

namespace tv_server {

// The page of game `game`: tables[r - 1] is difficulty r, best first.
// haveLogo: /logo.png is served. webGame: the browser build is served at
// /play/, so each verified entry also links to watching its replay there.
std::string BoardPage(int game, const std::vector<std::vector<Entry>>& tables, bool haveLogo, bool webGame);
// /page.css, the page's own style sheet.
std::string BoardStyle();
// /api/scores: one difficulty's table as JSON, each entry with "verified"
// and its replay's "id" (null when not verified).
std::string BoardJson(int game, int level, const std::vector<Entry>& table);
// /api/replays/<id>: a stored replay's status and verdict as JSON.
std::string ReplayJson(const ReplayRow& row);

}  // namespace tv_server
