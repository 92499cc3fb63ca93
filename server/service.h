// service.h - the scores server's HTTP service.
//
// Routes (GET and HEAD, except the upload; other methods get 405):
//   /Scores.php?Game=..&Score=..  the game's submission (request.h);
//                                 200 with the reply body, 400 on a bad
//                                 query, 404 for a game not served, 429
//                                 beyond the address's rate, 503 when the
//                                 store fails (nothing acknowledged). On a
//                                 verified board its score is only a claim
//                                 (store.h); the reply ranks what the board
//                                 ranks.
//   POST /api/replays             a replay file as the body (at most
//                                 uploadLimit bytes, else 413; no length,
//                                 411): kept under the SHA-256 of its bytes
//                                 and queued for the verifiers (verifier.h).
//                                 202 {"id": ID, "status": "queued"} once
//                                 committed; bytes already kept: 200 with
//                                 their status. A new upload spends the
//                                 address's rate (429 without).
//   /api/replays/<id>             JSON: id, status (queued, verified,
//                                 rejected), code, reason, difficulty,
//                                 score, end, length (updates), name; null
//                                 while queued. <id>: 64 lower-case hex
//                                 digits, else 400; unknown, 404
//   /api/replays/<id>.tvr         the replay file itself
//   /                             the leaderboard page of the first game
//                                 given (?game=N for another served one);
//                                 each entry shows whether it is verified,
//                                 with a link to its replay (and, with the
//                                 browser build served, to watching it)
//   /api/scores?difficulty=N      the same scores as JSON (&game=N), each
//                                 entry with "verified" and its replay's "id"
//   /healthz                      liveness: "ok" when the store answers
//   /readyz                       readiness: "ready" once the store has
//                                 committed a write, else 503 and a log line
//                                 with the cause
//   /page.css, /logo.png, /palette.css   the page's style, logo and colours
// The route table is in service.cpp (RunService); each route names its own
// cache lifetime and may replace the content security policy.
//
// Every reply carries nosniff, a content security policy that forbids
// scripts, frames and outside sources, no referrer, and a Cache-Control.
//
// Connections (connection.h): one accepting thread and a fixed set of
// worker threads. A connection beyond `maxConnections` open, or beyond
// `perAddress` open from one address (trusted proxies excepted), is closed
// at once, so one address cannot fill the house. Each request's head must arrive whole, at most
// MAX_HEAD bytes (else 431), within the time limit (else 408, or a silent
// close when nothing came); its reply goes out within the time limit too.
// A keep-alive connection then waits at most KEEP_ALIVE_MS for its next
// request. A head that is malformed, or announces a body anywhere but the
// upload route (head.h), gets one 400 and the connection closes; the
// upload's body must arrive within the same time limit.
//
// Client address: the peer's, or, when the peer is a trusted proxy, the
// rightmost address of X-Forwarded-For that is not a trusted proxy. Rate
// limits and the log use it. A resend that changes nothing on the board (the
// game's board refresh) does not spend the rate, and its reply comes from
// the page's read cache: submissions served here show at once, those of
// other servers sharing the database within READ_CACHE_MS.
//
// One line per request on stdout: time, client address, method, path (never
// the query: it carries the scrambled payload), status, latency in ms. The
// status is the one delivered: 000 when the reply could not be written
// whole. Bytes outside printable ASCII are written as \xNN.
#pragma once

#include <string>
#include <vector>

#include "game/verify.h"
#include "store.h"
#include "verifier.h"

namespace tv_server {

enum : int {
  MAX_HEAD = 8192,            // bytes of request line and headers
  KEEP_ALIVE_MS = 2000,       // wait for a keep-alive connection's next request
  KEEP_ALIVE_MAX = 1000,      // requests per connection
  REFUSE_MS = 200,            // time given to a refusal reply and the drain after it
  LISTEN_BACKLOG = 1024,      // connections the kernel holds until the accepting thread takes them
  // The defaults of ServiceConfig's fields (the options that set them: main.cpp).
  DEFAULT_PORT = 8080,
  DEFAULT_GAME = 517,
  DEFAULT_THREADS = 256,
  DEFAULT_MAX_CONNECTIONS = 1024,
  DEFAULT_PER_ADDRESS = 32,
  DEFAULT_TIME_LIMIT_MS = 5000,
  DEFAULT_RATE_PER_MINUTE = 10,
  // Bytes of an uploaded replay: the verifier plays nothing larger, and the
  // game sends nothing larger (game/uploads.h); --upload-limit may only lower it.
  DEFAULT_UPLOAD_LIMIT = VERIFY_MAX_BYTES,
  MAX_UPLOAD_LIMIT = VERIFY_MAX_BYTES,
  BOARD_PAGE_ENTRIES = 100,   // entries per difficulty on the page and in the JSON
  READ_CACHE_MS = 1000,       // the page and the JSON may be this old (another server's submissions)
  PAGE_CACHE_SECONDS = 5,     // what the page and the JSON tell browsers and proxies
  ASSET_CACHE_SECONDS = 3600, // the style, logo and colours
  REPLAY_CACHE_SECONDS = 31536000,  // a replay file (its id is its contents' hash)
};

// Loopback only unless told: a reverse proxy in front, or --address.
inline constexpr char DEFAULT_ADDRESS[] = "127.0.0.1";

struct ServiceConfig {
  std::string address = DEFAULT_ADDRESS;  // IPv4 or IPv6
  int port = DEFAULT_PORT;             // 0: any free port
  std::vector<int> games = {DEFAULT_GAME};  // game numbers served; the first is the page's
  std::u16string keyword;              // the scrambler's keyword
  std::string assetsDir;               // logo.png and palette.css ("" : none)
  std::string webDir;                  // the browser build served at /play/ ("" : none)
  int threads = DEFAULT_THREADS;
  int maxConnections = DEFAULT_MAX_CONNECTIONS;
  int perAddress = DEFAULT_PER_ADDRESS;  // connections open per address; 0: no cap
  int timeLimitMs = DEFAULT_TIME_LIMIT_MS;
  int ratePerMinute = DEFAULT_RATE_PER_MINUTE;  // submissions and uploads per address; 0: no limit
  std::vector<std::string> trustedProxies;      // "ADDR" or "ADDR/BITS", checked by main
  size_t uploadLimit = DEFAULT_UPLOAD_LIMIT;    // bytes of one uploaded replay
  VerifierConfig verify;                        // the verifiers this process runs (games: as above)
};

// Whether s is "ADDR" or "ADDR/BITS" with a numeric IPv4 or IPv6 address.
bool ValidNetwork(const std::string& s);

// Serves until SIGTERM or SIGINT (the caller blocks both in every thread
// before calling). Prints "tamvex-scores-server listening on ADDR:PORT"
// once listening; a port already served by anyone is an error. Returns the
// process's exit status.
int RunService(const ServiceConfig& config, Store* store);

// Verifies only (--role verifier): runs the verifiers on the store until
// SIGTERM or SIGINT, with no HTTP. Prints "tamvex-scores-server verifying
// with N workers" once started. Returns the exit status.
int RunVerifiersOnly(const ServiceConfig& config, Store* store);

}  // namespace tv_server
