// service.h - the scores server's HTTP service on cpp-httplib.
//
// Routes:
//   GET /Scores.php?Game=..&Score=..  the game's submission (request.h);
//                                     200 with the reply body, 400 on a bad
//                                     query, 404 for a game not served, 429
//                                     beyond the address's rate, 503 when
//                                     the store fails (nothing acknowledged)
//   GET /                             the leaderboard page of the first game
//                                     served (?game=N for another)
//   GET /api/scores?difficulty=N      the same scores as JSON (&game=N)
//   GET /healthz                      "ok" when the store answers, else 503
//   GET /logo.png, /palette.css       the page's logo and colours (assets)
//
// Limits: each request's head must arrive whole, at most MAX_HEAD bytes
// (else 431), within the time limit (else 408, or a silent close when
// nothing came), and its reply go out within it too; a connection
// then waits at most KEEP_ALIVE_MS for its next request. Connections are
// served by a fixed set of threads; beyond the connection cap a new
// connection is closed at once, so idle clients cannot starve real ones
// while fewer than `threads` of them are open.
//
// One line per request on stdout: time, address, method, path (never the
// query: it carries the scrambled payload), status, latency in ms.
#pragma once

#include <set>
#include <string>

#include "store.h"

namespace tv_server {

enum : int {
  MAX_HEAD = 8192,            // bytes of request line and headers
  KEEP_ALIVE_MS = 2000,       // wait for a keep-alive connection's next request
  KEEP_ALIVE_MAX = 1000,      // requests per connection
  REFUSE_MS = 200,
  LISTEN_BACKLOG = 1024,            // time given to a 408 or 431 reply
  DEFAULT_PORT = 8080,
  DEFAULT_GAME = 517,
  DEFAULT_THREADS = 256,
  DEFAULT_MAX_CONNECTIONS = 1024,
  DEFAULT_TIME_LIMIT_MS = 5000,
  DEFAULT_RATE_PER_MINUTE = 10,
  BOARD_PAGE_ENTRIES = 100,
  READ_CACHE_MS = 1000,       // the page and the JSON may be this old (another server's submissions)   // entries per difficulty on the page and in the JSON
};

struct ServiceConfig {
  std::string address = "127.0.0.1";
  int port = DEFAULT_PORT;          // 0: any free port
  std::set<int> games = {DEFAULT_GAME};  // game numbers served; the first is the page's
  std::u16string keyword;          // the scrambler's keyword
  std::string assetsDir;           // logo.png and palette.css ("" : none)
  std::string webDir;              // the browser build served at /play/ ("" : none)
  int threads = DEFAULT_THREADS;
  int maxConnections = DEFAULT_MAX_CONNECTIONS;
  int timeLimitMs = DEFAULT_TIME_LIMIT_MS;
  int ratePerMinute = DEFAULT_RATE_PER_MINUTE;  // submissions per address; 0: no limit
};

// Serves until SIGTERM or SIGINT (the caller blocks both in every thread
// before calling). Prints "tamvex-scores-server listening on ADDR:PORT"
// once listening. Returns the process's exit status.
int RunService(const ServiceConfig& config, Store* store);

// Page and JSON text (page.cpp).
std::string BoardPage(int game, const std::vector<std::vector<Entry>>& tables, bool haveLogo);
std::string BoardJson(int game, int level, const std::vector<Entry>& table);

}  // namespace tv_server
