// store_sqlite.cpp - the embedded backend: one SQLite file in WAL mode.
//
// Writes go through one connection under a mutex (SQLite takes one writer at
// a time anyway; queueing here is cheaper than its busy-wait). Reads take a
// connection of their own from a small pool, so they run beside a write.
// Durability (StoreOptions::fullDurability): synchronous=NORMAL in WAL mode
// puts a committed transaction in the log before the reply goes out, so it
// survives the process being killed, but a power cut or an operating system
// crash may lose the last commits; synchronous=FULL syncs the log at every
// commit, so nothing acknowledged is lost even then, at some cost in
// submissions a second.
#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "store.h"

namespace tv_server {

namespace {

enum : int { BUSY_TIMEOUT_MS = 5000, READERS = 16 };

const char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS scores (game INTEGER NOT NULL, level INTEGER NOT NULL, id TEXT NOT NULL, "
    "name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL, seq INTEGER NOT NULL, "
    "PRIMARY KEY (game, level, id)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game, level, score DESC, seq);"
    "CREATE INDEX IF NOT EXISTS scores_seq ON scores (seq);"
    "CREATE INDEX IF NOT EXISTS scores_player ON scores (game, id);";
const char kNextSeq[] = "SELECT COALESCE(MAX(seq), 0) + 1 FROM scores";

// One connection and its prepared statements.
class Conn {
 public:
  ~Conn() {
    for (sqlite3_stmt* s : {upsert, rename, trim, top, player, floor, nextSeq, begin, commit, rollback}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
  }
  // The writer makes the schema; readers only read it.
  bool Open(const std::string& path, bool makeSchema, bool full, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
      return false;
    }
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    if ((makeSchema && !Exec(kSchema)) || !Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") || !Prepare(sql::kUpsert, &upsert) ||
        !Prepare(sql::kRename, &rename) || !Prepare(sql::kTrim, &trim) || !Prepare(sql::kTop, &top) ||
        !Prepare(kNextSeq, &nextSeq) || !Prepare(sql::kPlayer, &player) || !Prepare(sql::kFloor, &floor) || !Prepare("BEGIN IMMEDIATE", &begin) || !Prepare("COMMIT", &commit) ||
        !Prepare("ROLLBACK", &rollback)) {
      *error = path + ": " + sqlite3_errmsg(db);
      return false;
    }
    return true;
  }
  bool Exec(const char* text) { return sqlite3_exec(db, text, nullptr, nullptr, nullptr) == SQLITE_OK; }
  bool Prepare(const char* text, sqlite3_stmt** stmt) {
    return sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK;
  }
  // Runs a statement with no rows to read.
  static bool Step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }
  static void Bind(sqlite3_stmt* s, const char* name, long long v) {
    sqlite3_bind_int64(s, sqlite3_bind_parameter_index(s, name), v);
  }
  static void Bind(sqlite3_stmt* s, const char* name, const std::string& v) {
    sqlite3_bind_text(s, sqlite3_bind_parameter_index(s, name), v.data(), int(v.size()), SQLITE_TRANSIENT);
  }

  sqlite3* db = nullptr;
  sqlite3_stmt *upsert = nullptr, *rename = nullptr, *trim = nullptr, *top = nullptr, *nextSeq = nullptr;
  sqlite3_stmt *player = nullptr, *floor = nullptr;
  sqlite3_stmt *begin = nullptr, *commit = nullptr, *rollback = nullptr;
};

class SqliteStore : public Store {
 public:
  SqliteStore(std::string path, bool full) : m_path(std::move(path)), m_full(full) {}

  bool Open(std::string* error) { return m_writer.Open(m_path, true, m_full, error); }

  bool Top(int game, int level, int limit, std::vector<Entry>* out) override {
    out->clear();
    return Read([&](Conn& c) {
      sqlite3_stmt* s = c.top;
      Conn::Bind(s, "$1", game);
      Conn::Bind(s, "$2", level);
      Conn::Bind(s, "$3", std::min<int>(limit, MAX_ENTRIES));
      return Rows(s, [&] {
        Entry e;
        e.id = Text(s, 0);
        e.name = Text(s, 1);
        e.score = sqlite3_column_int(s, 2);
        e.events = sqlite3_column_int(s, 3);
        out->push_back(std::move(e));
      });
    });
  }

  bool Ping() override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    return m_writer.Exec("SELECT 1");
  }

  bool CanWrite(std::string* cause) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_writer.Exec(sql::kHeartbeat)) return true;
    *cause = sqlite3_errmsg(m_writer.db);
    return false;
  }

 protected:
  bool Player(int game, const std::string& id, int levels, std::vector<PlayerRow>* rows,
              std::vector<int>* floors) override {
    rows->clear();
    floors->assign(size_t(levels), 0);
    return Read([&](Conn& c) {
      sqlite3_stmt* s = c.player;
      Conn::Bind(s, "$1", game);
      Conn::Bind(s, "$2", id);
      if (!Rows(s, [&] { rows->push_back({sqlite3_column_int(s, 0), Text(s, 1), sqlite3_column_int(s, 2)}); })) {
        return false;
      }
      for (int l = 1; l <= levels; ++l) {
        sqlite3_stmt* f = c.floor;
        Conn::Bind(f, "$1", game);
        Conn::Bind(f, "$2", l);
        Conn::Bind(f, "$3", MAX_ENTRIES - 1);
        if (!Rows(f, [&] { (*floors)[size_t(l - 1)] = sqlite3_column_int(f, 0); })) return false;
      }
      return true;
    });
  }

  bool Write(const Submission& s) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Conn& c = m_writer;
    if (!Conn::Step(c.begin)) return false;
    if (!WriteRows(c, s)) {
      Conn::Step(c.rollback);
      return false;
    }
    if (!Conn::Step(c.commit)) {
      Conn::Step(c.rollback);
      return false;
    }
    return true;
  }

 private:
  static std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  // Steps a query, calling row() for each row; true when all were read.
  template <class F>
  static bool Rows(sqlite3_stmt* s, F row) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) row();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }
  // Runs read(conn) on a reader connection of the pool.
  template <class F>
  bool Read(F read) {
    std::unique_ptr<Conn> c = m_readers.Take();
    if (!c) return false;
    const bool ok = read(*c);
    m_readers.Give(std::move(c));
    return ok;
  }

  // The statements of one submission, inside its transaction.
  static bool WriteRows(Conn& c, const Submission& s) {
    long long seq = 0;
    if (sqlite3_step(c.nextSeq) != SQLITE_ROW) {
      sqlite3_reset(c.nextSeq);
      return false;
    }
    seq = sqlite3_column_int64(c.nextSeq, 0);
    sqlite3_reset(c.nextSeq);
    Conn::Bind(c.rename, "$1", s.game);
    Conn::Bind(c.rename, "$2", s.id);
    Conn::Bind(c.rename, "$3", s.name);
    if (!Conn::Step(c.rename)) return false;
    if (s.mode != 0) return true;
    for (size_t r = 0; r < s.levels.size(); ++r) {
      if (s.levels[r].first <= 0) continue;
      Conn::Bind(c.upsert, "$1", s.game);
      Conn::Bind(c.upsert, "$2", static_cast<long long>(r + 1));
      Conn::Bind(c.upsert, "$3", s.id);
      Conn::Bind(c.upsert, "$4", s.name);
      Conn::Bind(c.upsert, "$5", s.levels[r].first);
      Conn::Bind(c.upsert, "$6", s.levels[r].second);
      Conn::Bind(c.upsert, "$7", seq);
      if (!Conn::Step(c.upsert)) return false;
      if (sqlite3_changes(c.db) == 0) continue;
      Conn::Bind(c.trim, "$1", s.game);
      Conn::Bind(c.trim, "$2", static_cast<long long>(r + 1));
      Conn::Bind(c.trim, "$3", MAX_ENTRIES);
      if (!Conn::Step(c.trim)) return false;
    }
    return true;
  }

  std::string m_path;
  const bool m_full;
  std::mutex m_writeMutex;
  Conn m_writer;
  ConnectionPool<Conn> m_readers{READERS, [this] {
    auto c = std::make_unique<Conn>();
    std::string error;
    return c->Open(m_path, false, m_full, &error) ? std::move(c) : nullptr;
  }};
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreOptions& options, std::string* error) {
  auto store = std::make_unique<SqliteStore>(path, options.fullDurability);
  if (!store->Open(error)) return nullptr;
  return store;
}

}  // namespace tv_server
