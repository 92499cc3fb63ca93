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
//
// Several processes may open one file (a restart over a running one, the
// operator's remove-player): every write is a BEGIN IMMEDIATE transaction,
// so claims and settlements stay whole across them. Times (leases, upload
// order) are this machine's wall clock in milliseconds.
//
// [SECTION] schema: the tables, and bringing an older file up to date
// [SECTION] connection: statements by name
// [SECTION] store
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "store.h"

namespace tv_server {

namespace {

enum : int { BUSY_TIMEOUT_MS = 5000, READERS = 16 };

// [SECTION] schema

const char kTables[] =
    "CREATE TABLE IF NOT EXISTS scores (game INTEGER NOT NULL, level INTEGER NOT NULL, id TEXT NOT NULL, "
    "name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL, seq INTEGER NOT NULL, "
    "verified INTEGER NOT NULL DEFAULT 0, replay TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (game, level, id, verified)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game, level, verified, score DESC, seq);"
    "CREATE INDEX IF NOT EXISTS scores_seq ON scores (seq);"
    "CREATE INDEX IF NOT EXISTS scores_player ON scores (game, id);"
    "CREATE INDEX IF NOT EXISTS scores_identity ON scores (id);";
// A scores table from before verification (no `verified` column) is rebuilt
// with the new key; its rows become claims.
const char kIsOld[] =
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'scores' AND NOT EXISTS "
    "(SELECT 1 FROM pragma_table_info('scores') WHERE name = 'verified')";
const char kSetOldAside[] = "ALTER TABLE scores RENAME TO scores_before_verification";
const char kCopyOld[] =
    "INSERT INTO scores (game, level, id, name, score, events, seq) "
    "SELECT game, level, id, name, score, events, seq FROM scores_before_verification;"
    "DROP TABLE scores_before_verification;";

const char kNextSeq[] = "SELECT COALESCE(MAX(seq), 0) + 1 FROM scores";
const char kAddReplay[] =
    "INSERT INTO replays (id, bytes, status, created) VALUES ($1, $2, 'queued', $3) ON CONFLICT (id) DO NOTHING";
const char kPeekQueue[] =
    "SELECT id, attempts FROM replays WHERE status = 'queued' AND lease <= $1 ORDER BY created, id LIMIT 1";
const char kClaim[] =
    "UPDATE replays SET lease = $2, attempts = attempts + 1 WHERE id = $1 AND status = 'queued' RETURNING attempts, bytes";
const char kRenew[] = "UPDATE replays SET lease = $3 WHERE id = $1 AND attempts = $2 AND status = 'queued'";
const char kWorn[] =
    "UPDATE replays SET status = 'rejected', code = 'attempts', reason = $2, lease = 0, settled = $3 WHERE id = $1";
const char kSettle[] =
    "UPDATE replays SET status = $3, code = $4, reason = $5, game = $6, difficulty = $7, score = $8, end_reason = $9, "
    "updates = $10, identity = $11, name = $12, stream = $13, play = $14, lease = 0, settled = $15 "
    "WHERE id = $1 AND attempts = $2 AND status = 'queued'";
const char kBar[] = "INSERT INTO barred (id, at) VALUES ($1, $2) ON CONFLICT (id) DO NOTHING";

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// [SECTION] connection

enum Stmt : int {
  UPSERT, UPSERT_VERIFIED, RENAME, TRIM, TOP, PLAYER, BARRED, FLOOR, NEXT_SEQ, COPY_OF, BOARD_NAME, REPLAY_ROW,
  REPLAY_BYTES, ADD_REPLAY, PEEK_QUEUE, CLAIM, RENEW, WORN, SETTLE, BAR, REMOVE_ENTRIES, BEGIN, COMMIT, ROLLBACK,
  STMT_COUNT
};

// The statements the reader connections run (the writer runs them all).
bool Reads(int s) {
  return s == TOP || s == PLAYER || s == BARRED || s == FLOOR || s == REPLAY_ROW || s == REPLAY_BYTES || s == PEEK_QUEUE;
}

// The statements' text, by Stmt (TOP: the board kind's).
const char* StatementText(int s, BoardKind board) {
  switch (s) {
    case UPSERT: return sql::kUpsert;
    case UPSERT_VERIFIED: return sql::kUpsertVerified;
    case RENAME: return sql::kRename;
    case TRIM: return sql::kTrim;
    case TOP: return board == BoardKind::VERIFIED ? sql::kTopVerified : sql::kTopOpen;
    case PLAYER: return sql::kPlayer;
    case BARRED: return sql::kBarred;
    case FLOOR: return sql::kFloor;
    case NEXT_SEQ: return kNextSeq;
    case COPY_OF: return sql::kCopyOf;
    case BOARD_NAME: return sql::kBoardName;
    case REPLAY_ROW: return sql::kReplayRow;
    case REPLAY_BYTES: return sql::kReplayBytes;
    case ADD_REPLAY: return kAddReplay;
    case PEEK_QUEUE: return kPeekQueue;
    case CLAIM: return kClaim;
    case RENEW: return kRenew;
    case WORN: return kWorn;
    case SETTLE: return kSettle;
    case BAR: return kBar;
    case REMOVE_ENTRIES: return sql::kRemoveEntries;
    case BEGIN: return "BEGIN IMMEDIATE";
    case COMMIT: return "COMMIT";
    default: return "ROLLBACK";
  }
}

// A blob parameter (text parameters are strings).
struct Blob {
  const std::string& bytes;
};

// One connection and its prepared statements (a reader's: only those Reads
// names). Run() and Each() take the parameters in order ($1, $2, ...), so a
// call reads like the SQL.
class Conn {
 public:
  Conn() = default;
  Conn(const Conn&) = delete;  // owns the database handle and the statements
  Conn& operator=(const Conn&) = delete;
  ~Conn() {
    for (sqlite3_stmt* s : m_stmts) sqlite3_finalize(s);
    sqlite3_close(m_db);
  }

  // The writer makes (or brings up to date) the schema; readers only read it.
  bool Open(const std::string& path, bool makeSchema, bool full, BoardKind board, std::string* error) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      *error = "cannot open " + path + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
      return false;
    }
    sqlite3_busy_timeout(m_db, BUSY_TIMEOUT_MS);
    bool ok = (!makeSchema || MakeSchema()) && Exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    for (int s = 0; ok && s < STMT_COUNT; ++s) {
      if (!makeSchema && !Reads(s)) continue;  // a reader prepares only what it runs
      ok = sqlite3_prepare_v3(m_db, StatementText(s, board), -1, SQLITE_PREPARE_PERSISTENT, &m_stmts[s], nullptr) ==
           SQLITE_OK;
    }
    if (!ok) *error = path + ": " + sqlite3_errmsg(m_db);
    return ok;
  }
  bool Exec(const char* text) { return sqlite3_exec(m_db, text, nullptr, nullptr, nullptr) == SQLITE_OK; }
  const char* Error() const { return sqlite3_errmsg(m_db); }
  int Changes() const { return sqlite3_changes(m_db); }

  // Binds the parameters of statement s: $1, $2, ... in order (by name:
  // SQLite numbers parameters as they first appear in the text).
  template <class... Args>
  sqlite3_stmt* Bind(int s, const Args&... args) {
    sqlite3_stmt* st = m_stmts[s];
    int n = 0;
    (BindOne(st, sqlite3_bind_parameter_index(st, ("$" + std::to_string(++n)).c_str()), args), ...);
    return st;
  }
  // Runs a statement with no rows to read.
  template <class... Args>
  bool Run(int s, const Args&... args) {
    return Rows(Bind(s, args...), [] {});
  }
  // Runs a statement, calling row(stmt) for each row; true when all were read.
  template <class F, class... Args>
  bool Each(int s, F row, const Args&... args) {
    sqlite3_stmt* st = Bind(s, args...);
    return Rows(st, [&] { row(st); });
  }
  bool Begin() { return Run(BEGIN); }
  bool Commit() {
    if (Run(COMMIT)) return true;
    Run(ROLLBACK);
    return false;
  }
  bool Rollback() { return Run(ROLLBACK), false; }

  static std::string Text(sqlite3_stmt* s, int column) {
    const unsigned char* t = sqlite3_column_text(s, column);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, column))) : "";
  }
  static std::string Bytes(sqlite3_stmt* s, int column) {
    const void* b = sqlite3_column_blob(s, column);
    return b ? std::string(static_cast<const char*>(b), size_t(sqlite3_column_bytes(s, column))) : "";
  }
  static int Int(sqlite3_stmt* s, int column) { return sqlite3_column_int(s, column); }
  static long long Int64(sqlite3_stmt* s, int column) { return sqlite3_column_int64(s, column); }

 private:
  static void BindOne(sqlite3_stmt* s, int i, long long v) { sqlite3_bind_int64(s, i, v); }
  static void BindOne(sqlite3_stmt* s, int i, int v) { sqlite3_bind_int64(s, i, v); }
  static void BindOne(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
  }
  static void BindOne(sqlite3_stmt* s, int i, const char* v) { sqlite3_bind_text(s, i, v, -1, SQLITE_TRANSIENT); }
  static void BindOne(sqlite3_stmt* s, int i, const tv_server::Blob& v) {
    sqlite3_bind_blob(s, i, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
  }
  template <class F>
  static bool Rows(sqlite3_stmt* s, F row) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) row();
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE;
  }
  bool MakeSchema() {
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("BEGIN IMMEDIATE")) return false;
    bool old = false;
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(m_db, kIsOld, -1, &s, nullptr) == SQLITE_OK;
    if (ok) old = sqlite3_step(s) == SQLITE_ROW;
    sqlite3_finalize(s);
    ok = ok && (!old || Exec(kSetOldAside)) && Exec(kTables) && Exec(sql::ReplayTables("BLOB").c_str()) &&
         (!old || Exec(kCopyOld));
    if (ok && Exec("COMMIT")) return true;
    Exec("ROLLBACK");
    return false;
  }

  sqlite3* m_db = nullptr;
  sqlite3_stmt* m_stmts[STMT_COUNT] = {};
};

// [SECTION] store

class SqliteStore : public Store {
 public:
  SqliteStore(std::string path, const StoreOptions& options) : m_path(std::move(path)), m_options(options) {}

  bool Open(std::string* error) { return m_writer.Open(m_path, true, m_options.fullDurability, m_options.board, error); }

  bool Top(int game, int level, int limit, std::vector<Entry>* out) override {
    out->clear();
    return Read([&](Conn& c) {
      return c.Each(TOP, [&](sqlite3_stmt* s) {
        out->push_back({Conn::Text(s, 0), Conn::Text(s, 1), Conn::Int(s, 2), Conn::Int(s, 3), Conn::Int(s, 4) != 0,
                        Conn::Text(s, 5)});
      }, game, level, std::min<int>(limit, MAX_ENTRIES));
    });
  }

  bool Ping() override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    return m_writer.Exec("SELECT 1");
  }

  bool CanWrite(std::string* cause) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    if (m_writer.Exec(sql::kHeartbeat)) return true;
    *cause = m_writer.Error();
    return false;
  }

  Kept AddReplay(const std::string& id, const std::string& bytes, std::string* status) override {
    {
      std::lock_guard<std::mutex> lock(m_writeMutex);
      if (!m_writer.Run(ADD_REPLAY, id, Blob{bytes}, NowMs())) return Kept::FAILED;
      if (m_writer.Changes() == 1) return Kept::ADDED;
    }
    ReplayRow row;
    if (FindReplay(id, &row, nullptr) != Found::FOUND) return Kept::FAILED;
    *status = row.status;
    return Kept::KNOWN;
  }

  Found FindReplay(const std::string& id, ReplayRow* row, std::string* bytes) override {
    bool found = false;
    const bool ok = Read([&](Conn& c) {
      return c.Each(REPLAY_ROW, [&](sqlite3_stmt* s) {
        found = true;
        *row = {id, Conn::Text(s, 0), Conn::Text(s, 1), Conn::Text(s, 2), Conn::Int(s, 3), Conn::Int(s, 4),
                Conn::Int(s, 5), Conn::Int(s, 6), Conn::Int64(s, 7), Conn::Text(s, 8), Conn::Text(s, 9),
                Conn::Int(s, 10)};
      }, id) && (!bytes || c.Each(REPLAY_BYTES, [&](sqlite3_stmt* s) { *bytes = Conn::Bytes(s, 0); }, id));
    });
    return !ok ? Found::FAILED : found ? Found::FOUND : Found::NONE;
  }

  Found Claim(int leaseMs, Job* job) override {
    for (;;) {
      // A look first, outside the writer, so an idle verifier costs no write.
      bool waiting = false;
      if (!Read([&](Conn& c) { return c.Each(PEEK_QUEUE, [&](sqlite3_stmt*) { waiting = true; }, NowMs()); })) {
        return Found::FAILED;
      }
      if (!waiting) return Found::NONE;
      std::lock_guard<std::mutex> lock(m_writeMutex);
      Conn& c = m_writer;
      if (!c.Begin()) return Found::FAILED;
      const long long now = NowMs();
      std::string id;
      int attempts = 0;
      if (!c.Each(PEEK_QUEUE, [&](sqlite3_stmt* s) { id = Conn::Text(s, 0), attempts = Conn::Int(s, 1); }, now)) {
        return c.Rollback(), Found::FAILED;
      }
      if (id.empty()) return c.Commit() ? Found::NONE : Found::FAILED;
      if (attempts >= MAX_ATTEMPTS) {
        if (!c.Run(WORN, id, WornReason(), now) || !c.Commit()) return c.Rollback(), Found::FAILED;
        continue;
      }
      job->id = id;
      bool claimed = false;
      if (!c.Each(CLAIM, [&](sqlite3_stmt* s) {
            claimed = true;
            job->attempts = Conn::Int(s, 0);
            job->bytes = Conn::Bytes(s, 1);
          }, id, now + leaseMs) || !claimed) {
        return c.Rollback(), Found::FAILED;
      }
      return c.Commit() ? Found::FOUND : Found::FAILED;
    }
  }

  bool Renew(const Job& job, int leaseMs) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    return m_writer.Run(RENEW, job.id, job.attempts, NowMs() + leaseMs) && m_writer.Changes() == 1;
  }

  Settled Settle(const Job& job, Verdict* v) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Conn& c = m_writer;
    if (!c.Begin()) return Settled::FAILED;
    bool barred = false, copy = false;
    if (v->verified && (!c.Each(BARRED, [&](sqlite3_stmt*) { barred = true; }, v->identity) ||
                        !c.Each(COPY_OF, [&](sqlite3_stmt*) { copy = true; }, v->stream, v->play, v->identity))) {
      return c.Rollback(), Settled::FAILED;
    }
    JudgeVerdict(v, barred, copy);
    if (v->verified && v->score > 0 && !Enter(c, job, *v)) return c.Rollback(), Settled::FAILED;
    if (!c.Run(SETTLE, job.id, job.attempts, v->verified ? "verified" : "rejected", v->code, v->reason, v->game,
               v->difficulty, v->score, v->end, v->updates, v->identity, v->name, v->stream, v->play, NowMs())) {
      return c.Rollback(), Settled::FAILED;
    }
    if (c.Changes() != 1) return c.Rollback(), Settled::STALE;
    return c.Commit() ? Settled::DONE : Settled::FAILED;
  }

  bool RemovePlayer(const std::string& id, int* removed) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Conn& c = m_writer;
    if (!c.Begin() || !c.Run(REMOVE_ENTRIES, id)) return c.Rollback();
    *removed = c.Changes();
    if (!c.Run(BAR, id, NowMs())) return c.Rollback();
    return c.Commit();
  }

 protected:
  bool Player(int game, const std::string& id, int levels, std::vector<PlayerRow>* rows, std::vector<int>* floors,
              bool* barred) override {
    rows->clear();
    floors->assign(size_t(levels), 0);
    *barred = false;
    return Read([&](Conn& c) {
      if (!c.Each(PLAYER, [&](sqlite3_stmt* s) {
            rows->push_back({Conn::Int(s, 0), Conn::Text(s, 1), Conn::Int(s, 2), Conn::Int(s, 3) != 0});
          }, game, id) ||
          !c.Each(BARRED, [&](sqlite3_stmt*) { *barred = true; }, id)) {
        return false;
      }
      for (int l = 1; l <= levels; ++l) {
        if (!c.Each(FLOOR, [&](sqlite3_stmt* s) { (*floors)[size_t(l - 1)] = Conn::Int(s, 0); }, game, l,
                    int(MAX_ENTRIES - 1))) {
          return false;
        }
      }
      return true;
    });
  }

  bool Write(const Submission& s) override {
    std::lock_guard<std::mutex> lock(m_writeMutex);
    Conn& c = m_writer;
    if (!c.Begin()) return false;
    if (!WriteRows(c, s)) return c.Rollback();
    return c.Commit();
  }

 private:
  // Runs read(conn) on a reader connection of the pool.
  template <class F>
  bool Read(F read) {
    std::unique_ptr<Conn> c = m_readers.Take();
    if (!c) return false;
    const bool ok = read(*c);
    m_readers.Give(std::move(c));
    return ok;
  }

  static bool NextSeq(Conn& c, long long* seq) {
    return c.Each(NEXT_SEQ, [&](sqlite3_stmt* s) { *seq = Conn::Int64(s, 0); });
  }

  // The verified entry of a settled job, inside its transaction.
  static bool Enter(Conn& c, const Job& job, const Verdict& v) {
    std::string boardName;
    long long seq = 0;
    if (!c.Each(BOARD_NAME, [&](sqlite3_stmt* s) { boardName = Conn::Text(s, 0); }, v.game, v.identity) ||
        !NextSeq(c, &seq) ||
        !c.Run(UPSERT_VERIFIED, v.game, v.difficulty, v.identity, EntryName(boardName, v.name), v.score, seq, job.id)) {
      return false;
    }
    return c.Changes() == 0 || c.Run(TRIM, v.game, v.difficulty, int(MAX_ENTRIES), 1);
  }

  // The statements of one submission, inside its transaction.
  static bool WriteRows(Conn& c, const Submission& s) {
    long long seq = 0;
    if (!NextSeq(c, &seq) || !c.Run(RENAME, s.game, s.id, s.name)) return false;
    if (s.mode != 0) return true;
    for (size_t r = 0; r < s.levels.size(); ++r) {
      if (s.levels[r].first <= 0) continue;
      const int level = int(r + 1);
      if (!c.Run(UPSERT, s.game, level, s.id, s.name, s.levels[r].first, s.levels[r].second, seq)) return false;
      if (c.Changes() == 0) continue;
      if (!c.Run(TRIM, s.game, level, int(MAX_ENTRIES), 0)) return false;
    }
    return true;
  }

  std::string m_path;
  const StoreOptions m_options;
  std::mutex m_writeMutex;
  Conn m_writer;
  ConnectionPool<Conn> m_readers{READERS, [this] {
    auto c = std::make_unique<Conn>();
    std::string error;
    return c->Open(m_path, false, m_options.fullDurability, m_options.board, &error) ? std::move(c) : nullptr;
  }};
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreOptions& options, std::string* error) {
  auto store = std::make_unique<SqliteStore>(path, options);
  if (!store->Open(error)) return nullptr;
  return store;
}

}  // namespace tv_server
