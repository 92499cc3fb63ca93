// server_fixtures.h - helpers of the scores server tests: what the game
// sends, and a fresh store of each kind in a temporary folder of its own
// (the server as a process and the raw client: server_process.h).
//
// A "postgres" store needs TAMVEX_TEST_PG_URI (scripts/with-postgres.sh sets
// it); without it opening fails and the test fails, it is never skipped.
#pragma once

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/tempdir.h"
#include "scores/online_codec.h"
#include "server_process.h"
#include "store.h"

namespace tvserver {

inline const char kId1[] = "20261205090703123";
inline const char kId2[] = "20261206101010999";

// The query value the game sends for a plain payload (scrambled, escaped).
inline std::string GameScore(const std::u16string& payload, int game = 517,
                             const std::u16string& keyword = tv_online::DefaultKeyword()) {
  tv_online::KeyTable key{};
  tv_online::BuildKey(keyword, game, &key);
  const std::u16string s = tv_online::Escape(tv_online::Scramble(payload, key));
  return std::string(s.begin(), s.end());
}

inline std::u16string Payload(const char* id, const char* name13, const char* tail) {
  const std::string p = std::string(id) + "{" + name13 + "{" + tail;
  return std::u16string(p.begin(), p.end());
}

// Reply tokens.
inline std::vector<std::string> Tokens(const std::string& body) {
  std::vector<std::string> t;
  size_t from = 0;
  for (size_t at; (at = body.find('{', from)) != std::string::npos; from = at + 1) t.push_back(body.substr(from, at - from));
  return t;
}

// A submission of one player: `score` on difficulty `level` (1..10).
inline std::string Submit(const std::string& id, const char* name13, int level, int score, int game = 517) {
  std::string pairs;
  for (int r = 1; r <= std::max(level, 3); ++r) pairs += r == level ? std::to_string(score) + "{1{" : "0{0{";
  char g[8];
  std::snprintf(g, sizeof g, "%04d", game);
  const std::string tail = std::string(g) + "{0001{0000{" + pairs + "KIVO{";
  return std::string("/Scores.php?Game=") + g + "&Score=" + GameScore(Payload(id.c_str(), name13, tail.c_str()), game);
}

inline const char* PostgresUri() { return std::getenv("TAMVEX_TEST_PG_URI"); }

// Empties the test database (the store makes its schema again).
inline bool ClearPostgres(std::string* error) {
  const char* uri = PostgresUri();
  if (!uri) {
    *error = "TAMVEX_TEST_PG_URI is not set: run under scripts/with-postgres.sh";
    return false;
  }
  PGconn* pg = PQconnectdb(uri);
  PGresult* r = PQexec(pg,
                       "SET client_min_messages = warning; DROP TABLE IF EXISTS scores, replays, barred; "
                       "DROP SEQUENCE IF EXISTS scores_seq");
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) *error = PQerrorMessage(pg);
  PQclear(r);
  PQfinish(pg);
  return ok;
}

// A test's folder for its database and files: made afresh by FreshDb, gone
// with everything in it when reset or destroyed.
using TestDir = std::optional<tv::TempDir>;

// The --db value of a fresh store of a kind: "sqlite", a file in *dir, or
// "postgres", the test database emptied ("" with *error when it cannot).
// *dir is a new folder for either kind (the one before goes), so a test may
// keep other files there.
inline std::string FreshDb(const std::string& kind, TestDir* dir, std::string* error) {
  dir->emplace("tvserver");
  if (!(*dir)->Made()) {
    *error = "no temporary folder";
    return "";
  }
  if (kind == "postgres") return ClearPostgres(error) ? PostgresUri() : "";
  return "sqlite:" + (*dir)->File("scores.db");
}

inline std::unique_ptr<tv_server::Store> OpenTestStore(const std::string& kind, TestDir* dir, std::string* error,
                                                       const tv_server::StoreOptions& options = {}) {
  const std::string db = FreshDb(kind, dir, error);
  return db.empty() ? nullptr : tv_server::OpenStore(db, error, options);
}

// Closes the store, then removes its folder.
inline void CloseTestStore(std::unique_ptr<tv_server::Store>* store, TestDir* dir) {
  store->reset();
  dir->reset();
}

}  // namespace tvserver
