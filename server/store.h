// store.h - where the scores server keeps its tables: one small interface,
// two backends (SQLite, the embedded default, and PostgreSQL, which several
// server processes can share to serve one board).
//
// The board's rules, the same on both: one table per game number and
// difficulty (1..MAX_LEVELS); each player (17-digit identity) holds at most
// one entry per table, their best score; entries are ranked by score,
// highest first, and an entry only goes above another with a strictly
// greater score (ties keep the earlier one first); a table keeps its best
// MAX_ENTRIES entries. A named submission also gives every entry of that
// player in that game the name sent.
//
// Both backends create their schema themselves:
//   scores(game, level, id, name, score, events, seq)  key (game, level, id)
// where seq orders ties (smaller came first). Every statement is
// parameterised. Record() is one transaction: true means it has committed.
//
// Threads: a Store may be used from any number of threads at once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "request.h"

namespace tv_server {

class Store {
 public:
  virtual ~Store() = default;
  // Files a submission (mode 0: each difficulty's best with a score above
  // 0; any mode: the name on the player's entries). Players without a name
  // are not filed. False when the store failed; nothing is then kept.
  virtual bool Record(const Submission& s) = 0;
  // Up to `limit` entries of a table, best first. False when the store failed.
  virtual bool Top(int game, int level, int limit, std::vector<Entry>* out) = 0;
  // True when the store answers.
  virtual bool Ping() = 0;
};

// "sqlite:PATH" (a bare path means the same) or "postgresql://..." /
// "postgres://..." (a libpq connection URI). Null, with *error set, when the
// store cannot be opened or its schema cannot be made.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string* error);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, std::string* error);
std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, std::string* error);

// Reads a score file of the old text server ("TAMVEX-SCORES 1", then lines
// "E <game> <difficulty> <score> <events> <identity> <name>") into the
// store, in file order so ties keep their order. Returns the number of
// entries filed, or -1 (with *error) when the file cannot be read, is not a
// score file or the store fails. Bad lines are counted in *skipped.
int ImportScoreFile(const std::string& path, Store* store, int* skipped, std::string* error);

// Connections kept for reuse: Take() gives a kept one or makes a new one
// (null when that fails); Give() keeps one for the next Take().
template <class Conn>
class ConnectionPool {
 public:
  explicit ConnectionPool(std::function<std::unique_ptr<Conn>()> make) : m_make(std::move(make)) {}
  std::unique_ptr<Conn> Take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_kept.empty()) {
        std::unique_ptr<Conn> c = std::move(m_kept.back());
        m_kept.pop_back();
        return c;
      }
    }
    return m_make();
  }
  void Give(std::unique_ptr<Conn> c) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.push_back(std::move(c));
  }

 private:
  std::function<std::unique_ptr<Conn>()> m_make;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Conn>> m_kept;
};

// The board rules' SQL, shared by both backends ($1.. placeholders; SQLite
// reads them as numbered parameters too).
namespace sql {
extern const char kUpsert[];   // $1 game $2 level $3 id $4 name $5 score $6 events $7 seq
extern const char kRename[];   // $1 game $2 id $3 name
extern const char kTrim[];     // $1 game $2 level $3 entries kept
extern const char kTop[];      // $1 game $2 level $3 limit
}  // namespace sql

}  // namespace tv_server
