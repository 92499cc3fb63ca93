// store_postgres.cpp - the shared backend: PostgreSQL through libpq.
//
// Several server processes may share one database, so nothing here holds a
// table-wide lock. Tables are ranked when read (ORDER BY score, seq with a
// LIMIT) and cut to MAX_ENTRIES lazily, now and then.
//
// Connections: one pool per process, at most StoreOptions::connections,
// made on demand; unused ones close after POOL_IDLE_MS. A connection that
// failed is dropped and its place freed.
//
// Writes are grouped: a request thread first reads the player's entries;
// a submission that changes nothing goes no further (no commit). The others queue for the one
// committer thread, which files everything queued as one transaction sent
// in one pipelined round trip (BEGIN, row locks, names, rows, cuts, COMMIT,
// then the boards), so many submissions share one fsync. Each waiting
// request is answered only after that commit. The transaction locks the
// players' existing rows in one fixed order (game, id, level) before it
// writes, and the cut skips rows others hold, so transactions of several
// processes never deadlock; a deadlock or serialization failure all the
// same is retried.
//
// Replays: an upload is one INSERT; a verifier claims with FOR UPDATE SKIP
// LOCKED, so any number of processes share the queue without waiting on
// one another; leases are the database's clock, so processes on several
// machines agree on them. Settling a verdict takes one advisory lock
// (SETTLE_LOCK_KEY) for its transaction: two copies of one play settled at
// once by two processes cannot both be verified.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "scores/online_codec.h"
#include "store.h"

namespace tv_server {

namespace {

enum : int {
  MAX_BATCH = 512,     // submissions filed in one transaction
  TRIM_EVERY = 64,     // new rows in a table before it is cut again
  TRIES = 3,           // a batch that deadlocked or failed to serialize
  SEQ_STRIDE = 1024,   // seq = a sequence value per batch * SEQ_STRIDE + the place in it
  IDLE_CHECK_MS = 1000,
  HEX_DIGITS_PER_BYTE = 2,
};
static_assert(MAX_BATCH <= SEQ_STRIDE, "places in a batch fit the stride");

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS scores (game INTEGER NOT NULL, level INTEGER NOT NULL, id TEXT NOT NULL, "
    "name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL, seq BIGINT NOT NULL, "
    "verified SMALLINT NOT NULL DEFAULT 0, replay TEXT NOT NULL DEFAULT '', PRIMARY KEY (game, level, id, verified));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game, level, verified, score DESC, seq);"
    "CREATE INDEX IF NOT EXISTS scores_player ON scores (game, id);"
    "CREATE INDEX IF NOT EXISTS scores_identity ON scores (id);"
    "CREATE SEQUENCE IF NOT EXISTS scores_seq;";
// A scores table from before verification (no `verified` column) takes the
// new columns and key in place; its rows become claims.
const char kIsOld[] =
    "SELECT 1 FROM information_schema.tables t WHERE t.table_schema = current_schema() AND t.table_name = 'scores' "
    "AND NOT EXISTS (SELECT 1 FROM information_schema.columns c WHERE c.table_schema = current_schema() "
    "AND c.table_name = 'scores' AND c.column_name = 'verified')";
const char kBringUpToDate[] =
    "BEGIN;"
    "ALTER TABLE scores ADD COLUMN verified SMALLINT NOT NULL DEFAULT 0, ADD COLUMN replay TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE scores DROP CONSTRAINT scores_pkey, ADD PRIMARY KEY (game, level, id, verified);"
    "DROP INDEX IF EXISTS scores_rank;"
    "COMMIT;";
// Several servers may make the schema at once: one at a time.
const std::string kSchemaLockKey = "5170001";
const std::string kSchemaLock = "SELECT pg_advisory_lock(" + kSchemaLockKey + ")";
const std::string kSchemaUnlock = "SELECT pg_advisory_unlock(" + kSchemaLockKey + ")";
// Settlements one at a time, across every process (see the top of this file).
const char kSettleLock[] = "SELECT pg_advisory_xact_lock(5170002)";
// The database's clock in milliseconds: every process's leases agree.
#define TV_NOW_MS "(extract(epoch from clock_timestamp()) * 1000)::bigint"

// The batch's statements take arrays ($n::int[] / text[]), one element per row.
const char kLockRows[] =
    "SELECT 1 FROM scores WHERE (game, id) IN (SELECT * FROM unnest($1::int[], $2::text[])) "
    "ORDER BY game, id, level, verified FOR UPDATE";
const char kRenameAll[] =
    "UPDATE scores SET name = v.name FROM unnest($1::int[], $2::text[], $3::text[]) AS v(game, id, name) "
    "WHERE scores.game = v.game AND scores.id = v.id AND scores.name <> v.name";
const std::string kUpsertAll =
    "WITH b AS (SELECT nextval('scores_seq') AS n) "
    "INSERT INTO scores (game, level, id, name, score, events, seq, verified, replay) "
    "SELECT v.game, v.level, v.id, v.name, v.score, v.events, b.n * " + std::to_string(SEQ_STRIDE) + " + v.place, 0, '' "
    "FROM unnest($1::int[], $2::int[], $3::text[], $4::text[], $5::int[], $6::int[], $7::int[]) "
    "AS v(game, level, id, name, score, events, place), b "
    "WHERE NOT EXISTS (SELECT 1 FROM barred WHERE barred.id = v.id) ORDER BY v.game, v.id, v.level "
    "ON CONFLICT (game, level, id, verified) DO UPDATE SET name = excluded.name, score = excluded.score, "
    "events = excluded.events, seq = excluded.seq WHERE excluded.score > scores.score";
// Rows of one kind ($4) below the table's last kept place; rows another
// transaction holds wait for the next cut.
const char kCut[] =
    "WITH t AS MATERIALIZED (SELECT score, seq FROM scores WHERE game = $1 AND level = $2 AND verified = $4 "
    "ORDER BY score DESC, seq ASC OFFSET $3 LIMIT 1) "
    "DELETE FROM scores WHERE game = $1 AND level = $2 AND verified = $4 AND id = ANY (ARRAY(SELECT s.id FROM scores s, t "
    "WHERE s.game = $1 AND s.level = $2 AND s.verified = $4 AND (s.score < t.score OR (s.score = t.score AND s.seq >= t.seq)) "
    "FOR UPDATE OF s SKIP LOCKED))";
// The floors of tables 1..$2 of game $1 ($3: places above the last kept claim).
const char kFloors[] =
    "SELECT l, (SELECT score FROM scores WHERE game = $1 AND level = l AND verified = 0 ORDER BY score DESC, seq ASC "
    "OFFSET $3 LIMIT 1) FROM generate_series(1, $2) AS l";
const char kNextSeq[] = "SELECT nextval('scores_seq')";
const char kAddReplay[] =
    "INSERT INTO replays (id, bytes, status, created) VALUES ($1, decode($2, 'hex'), 'queued', " TV_NOW_MS ") "
    "ON CONFLICT (id) DO NOTHING";
const char kClaim[] =
    "WITH c AS (SELECT id FROM replays WHERE status = 'queued' AND lease <= " TV_NOW_MS " "
    "ORDER BY created, id LIMIT 1 FOR UPDATE SKIP LOCKED) "
    "UPDATE replays r SET lease = " TV_NOW_MS " + $1, attempts = r.attempts + 1 FROM c WHERE r.id = c.id "
    "RETURNING r.id, r.attempts, encode(r.bytes, 'hex')";
const char kRenew[] =
    "UPDATE replays SET lease = " TV_NOW_MS " + $3 WHERE id = $1 AND attempts = $2 AND status = 'queued'";
const char kHeld[] = "SELECT 1 FROM replays WHERE id = $1 AND attempts = $2 AND status = 'queued' FOR UPDATE";
const char kWorn[] =
    "UPDATE replays SET status = 'rejected', code = 'attempts', reason = $3, lease = 0, settled = " TV_NOW_MS " "
    "WHERE id = $1 AND attempts = $2 AND status = 'queued'";
const char kSettle[] =
    "UPDATE replays SET status = $3, code = $4, reason = $5, game = $6, difficulty = $7, score = $8, end_reason = $9, "
    "updates = $10, identity = $11, name = $12, stream = $13, play = $14, lease = 0, settled = " TV_NOW_MS " "
    "WHERE id = $1 AND attempts = $2 AND status = 'queued'";
const char kReplayBytesHex[] = "SELECT encode(bytes, 'hex') FROM replays WHERE id = $1";
const char kBar[] = "INSERT INTO barred (id, at) VALUES ($1, " TV_NOW_MS ") ON CONFLICT (id) DO NOTHING";
#undef TV_NOW_MS

// The first places of several tables ($1 games, $2 levels, $3 places): a
// board kind's table query run for each.
std::string BoardsQuery(BoardKind board) {
  std::string top = board == BoardKind::VERIFIED ? sql::kTopVerified : sql::kTopOpen;
  for (const auto& p : {std::make_pair(std::string("$1"), std::string("t.game")), std::make_pair(std::string("$2"), std::string("t.level"))}) {
    for (size_t at; (at = top.find(p.first)) != std::string::npos;) top.replace(at, p.first.size(), p.second);
  }
  return "SELECT t.game, t.level, b.id, b.name, b.score, b.events, b.verified, b.replay "
         "FROM unnest($1::int[], $2::int[]) AS t(game, level) CROSS JOIN LATERAL (" + top + ") b";
}

struct Statement {
  const char* name;
  std::string text;
};
// Every statement a connection prepares (the two board readers: the kind's).
std::vector<Statement> Statements(BoardKind board) {
  return {
      {"top", board == BoardKind::VERIFIED ? sql::kTopVerified : sql::kTopOpen},
      {"boards", BoardsQuery(board)},
      {"player", sql::kPlayer},
      {"barred", sql::kBarred},
      {"lockrows", kLockRows},
      {"renameall", kRenameAll},
      {"upsertall", kUpsertAll},
      {"upsertverified", sql::kUpsertVerified},
      {"cut", kCut},
      {"heartbeat", sql::kHeartbeat},
      {"floors", kFloors},
      {"nextseq", kNextSeq},
      {"addreplay", kAddReplay},
      {"replayrow", sql::kReplayRow},
      {"replaybytes", kReplayBytesHex},
      {"claim", kClaim},
      {"renew", kRenew},
      {"held", kHeld},
      {"worn", kWorn},
      {"settle", kSettle},
      {"copyof", sql::kCopyOf},
      {"boardname", sql::kBoardName},
      {"removeentries", sql::kRemoveEntries},
      {"bar", kBar},
  };
}

// Bytes as lower-case hex, and back (false on a digit that is not hex).
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * HEX_DIGITS_PER_BYTE);
  for (unsigned char c : bytes) out += kDigits[c >> 4], out += kDigits[c & 15];
  return out;
}
bool Unhex(const char* hex, std::string* bytes) {
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  const size_t n = std::strlen(hex);
  if (n % HEX_DIGITS_PER_BYTE) return false;
  bytes->resize(n / HEX_DIGITS_PER_BYTE);
  for (size_t i = 0; i < n; i += HEX_DIGITS_PER_BYTE) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    (*bytes)[i / HEX_DIGITS_PER_BYTE] = char(hi * 16 + lo);
  }
  return true;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A text array literal: {"a","b"} with '"' and '\' escaped.
std::string TextArray(const std::vector<std::string>& v) {
  std::string out = "{";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : v[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

std::string IntArray(const std::vector<long long>& v) {
  std::string out = "{";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out + "}";
}

class Conn {
 public:
  ~Conn() { PQfinish(m_pg); }
  bool Connect(const std::string& uri, std::string* error) {
    m_pg = PQconnectdb(uri.c_str());
    if (PQstatus(m_pg) != CONNECTION_OK) {
      *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(m_pg);
      return false;
    }
    PQsetNoticeProcessor(m_pg, [](void*, const char*) {}, nullptr);  // "already exists" and the like
    return true;
  }
  // The statements, prepared once per connection (the schema exists).
  bool Prepare(BoardKind board, std::string* error) {
    for (const Statement& s : Statements(board)) {
      Result r(PQprepare(m_pg, s.name, s.text.c_str(), 0, nullptr), &PQclear);
      if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
        *error = std::string("PostgreSQL: ") + PQerrorMessage(m_pg);
        return false;
      }
    }
    return true;
  }
  bool Exec(const char* text, ExecStatusType want = PGRES_COMMAND_OK) {
    Result r(PQexec(m_pg, text), &PQclear);
    return PQresultStatus(r.get()) == want;
  }
  Result Run(const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    return Result(PQexecPrepared(m_pg, name, int(values.size()), values.data(), nullptr, nullptr, 0), &PQclear);
  }

  // A pipeline: statements queued with Send (nullptr name: plain text
  // without parameters), then Finish sends them in one round trip and
  // collects one result per statement. False when the connection failed.
  void Begin() {
    m_results.clear();
    m_sent = 0;
    m_ok = PQenterPipelineMode(m_pg) == 1;
  }
  void Send(const char* name, const std::vector<std::string>& params = {}) {
    if (!m_ok) return;
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    const int sent = name ? PQsendQueryPrepared(m_pg, name, int(values.size()), values.data(), nullptr, nullptr, 0)
                          : PQsendQueryParams(m_pg, params.empty() ? "" : params[0].c_str(), 0, nullptr, nullptr,
                                              nullptr, nullptr, 0);
    m_ok = sent == 1;
    ++m_sent;
  }
  void SendText(const char* text) { Send(nullptr, {text}); }
  bool Finish() {
    if (m_ok && PQpipelineSync(m_pg) != 1) m_ok = false;
    if (m_ok) {
      for (int i = 0; i < m_sent && m_ok; ++i) {
        PGresult* r = PQgetResult(m_pg);
        if (!r) {
          m_ok = false;
          break;
        }
        m_results.emplace_back(r, &PQclear);
        PGresult* end = PQgetResult(m_pg);  // the null after each statement's result
        if (end) PQclear(end), m_ok = false;
      }
      if (m_ok) {
        Result sync(PQgetResult(m_pg), &PQclear);
        m_ok = PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
      }
    }
    if (PQexitPipelineMode(m_pg) != 1) m_ok = false;
    return m_ok;
  }
  const PGresult* At(size_t i) const { return i < m_results.size() ? m_results[i].get() : nullptr; }
  PGconn* Handle() const { return m_pg; }
  // The error words of the first failed result, or of the connection.
  std::string Error() const {
    for (const Result& r : m_results) {
      const char* e = PQresultErrorMessage(r.get());
      if (e && *e) return e;
    }
    return PQerrorMessage(m_pg);
  }
  // Whether the first failure was a deadlock or a serialization failure.
  bool MayRetry() const {
    for (const Result& r : m_results) {
      const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
      if (state) return std::string(state) == "40P01" || std::string(state) == "40001";
    }
    return false;
  }
  bool Ok() const { return PQstatus(m_pg) == CONNECTION_OK && PQpipelineStatus(m_pg) == PQ_PIPELINE_OFF; }
  // Leaves no transaction open after a failed pipeline.
  void Reset() {
    if (Ok() && PQtransactionStatus(m_pg) != PQTRANS_IDLE) Exec("ROLLBACK");
  }

 private:
  PGconn* m_pg = nullptr;
  std::vector<Result> m_results;
  int m_sent = 0;
  bool m_ok = false;
};

bool Done(const PGresult* r) { return r && PQresultStatus(r) == PGRES_COMMAND_OK; }
bool Rows(const PGresult* r) { return r && PQresultStatus(r) == PGRES_TUPLES_OK; }
std::string Str(long long v) { return std::to_string(v); }

int Int(const PGresult* r, int row, int column) { return std::atoi(PQgetvalue(r, row, column)); }

// The entry in columns from..from+5 (id, name, score, events, verified, replay).
Entry EntryAt(const PGresult* r, int row, int from) {
  return {PQgetvalue(r, row, from), PQgetvalue(r, row, from + 1), Int(r, row, from + 2), Int(r, row, from + 3),
          Int(r, row, from + 4) != 0, PQgetvalue(r, row, from + 5)};
}

// Adds the rows of a boards result to boards[game][level - 1].
void ReadBoards(const PGresult* r, std::map<int, Board>* boards) {
  for (int i = 0; i < PQntuples(r); ++i) {
    const int game = Int(r, i, 0), level = Int(r, i, 1);
    Board& b = (*boards)[game];
    if (int(b.size()) < level) b.resize(size_t(level));
    b[size_t(level - 1)].push_back(EntryAt(r, i, 2));
  }
}

// The kBoards parameters for tables 1..levels of each game.
std::vector<std::string> BoardParams(const std::map<int, int>& levels) {
  std::vector<long long> games, ls;
  for (const auto& g : levels) {
    for (int l = 1; l <= g.second; ++l) games.push_back(g.first), ls.push_back(l);
  }
  return {IntArray(games), IntArray(ls), Str(tv_online::PLACES)};
}

class PostgresStore : public Store {
 public:
  PostgresStore(std::string uri, const StoreOptions& options)
      : m_uri(std::move(uri)), m_board(options.board), m_pool(options.connections, [this] {
          auto c = std::make_unique<Conn>();
          std::string error;
          return c->Connect(m_uri, &error) && c->Prepare(m_board, &error) ? std::move(c) : nullptr;
        }) {}
  ~PostgresStore() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_work.notify_all();
    if (m_committer.joinable()) m_committer.join();
  }

  bool Open(std::string* error) {
    auto c = std::make_unique<Conn>();
    if (!c->Connect(m_uri, error)) return false;
    bool made = c->Exec(kSchemaLock.c_str(), PGRES_TUPLES_OK);
    if (made) {
      Result old(PQexec(c->Handle(), kIsOld), &PQclear);
      made = Rows(old.get()) && (PQntuples(old.get()) == 0 || c->Exec(kBringUpToDate)) && c->Exec(kSchema) &&
             c->Exec(sql::ReplayTables("BYTEA").c_str());
    }
    c->Exec(kSchemaUnlock.c_str(), PGRES_TUPLES_OK);
    if (!made) {
      *error = "cannot make the PostgreSQL schema";
      return false;
    }
    m_committer = std::thread([this] { Commit(); });
    return true;
  }

  Filed Submit(const Submission& s, int levels, Board* board, bool mayWrite) override {
    // The player's entries: a submission that changes nothing needs no commit.
    if (s.name.empty()) return Filed::UNCHANGED;
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return Filed::FAILED;
    c->Begin();
    c->Send("player", {Str(s.game), s.id});
    c->Send("floors", {Str(s.game), Str(long(s.levels.size())), Str(MAX_ENTRIES - 1)});
    c->Send("barred", {s.id});
    if (!c->Finish() || !Rows(c->At(0)) || !Rows(c->At(1)) || !Rows(c->At(2))) {
      return Drop(std::move(c)), Filed::FAILED;
    }
    std::vector<PlayerRow> rows;
    const PGresult* r = c->At(0);
    for (int i = 0; i < PQntuples(r); ++i) rows.push_back({Int(r, i, 0), PQgetvalue(r, i, 1), Int(r, i, 2), Int(r, i, 3) != 0});
    std::vector<int> floors(s.levels.size(), 0);
    const PGresult* f = c->At(1);
    for (int i = 0; i < PQntuples(f) && size_t(i) < floors.size(); ++i) floors[size_t(i)] = Int(f, i, 1);
    const bool barred = PQntuples(c->At(2)) > 0;
    m_pool.Give(std::move(c));
    if (barred || Unchanged(s, rows, floors)) return Filed::UNCHANGED;
    if (!mayWrite) return Filed::REFUSED;
    // Filed by the committer with whatever else is waiting.
    Pending p;
    p.s = &s;
    p.levels = board ? levels : 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_queue.push_back(&p);
    m_work.notify_one();
    m_filed.wait(lock, [&p] { return p.done; });
    if (board) *board = std::move(p.board);
    return p.result;
  }

  bool Top(int game, int level, int limit, std::vector<Entry>* out) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    Result r = c->Run("top", {Str(game), Str(level), Str(std::min<int>(limit, MAX_ENTRIES))});
    if (!Rows(r.get())) return Drop(std::move(c));
    out->clear();
    for (int i = 0; i < PQntuples(r.get()); ++i) out->push_back(EntryAt(r.get(), i, 0));
    m_pool.Give(std::move(c));
    return true;
  }

  bool Ping() override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    if (!c->Exec("SELECT 1", PGRES_TUPLES_OK)) return Drop(std::move(c));
    m_pool.Give(std::move(c));
    return true;
  }

  bool CanWrite(std::string* cause) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) {
      *cause = "no database connection";
      return false;
    }
    Result r = c->Run("heartbeat", {});
    if (!Done(r.get())) {
      *cause = PQresultErrorMessage(r.get());
      if (cause->empty()) *cause = "the heartbeat write failed";
      return Drop(std::move(c));
    }
    m_pool.Give(std::move(c));
    return true;
  }

  Kept AddReplay(const std::string& id, const std::string& bytes, std::string* status) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return Kept::FAILED;
    Result r = c->Run("addreplay", {id, Hex(bytes)});
    if (!Done(r.get())) return Drop(std::move(c)), Kept::FAILED;
    const bool added = std::string(PQcmdTuples(r.get())) == "1";
    m_pool.Give(std::move(c));
    if (added) return Kept::ADDED;
    ReplayRow row;
    if (FindReplay(id, &row, nullptr) != Found::FOUND) return Kept::FAILED;
    *status = row.status;
    return Kept::KNOWN;
  }

  Found FindReplay(const std::string& id, ReplayRow* row, std::string* bytes) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return Found::FAILED;
    c->Begin();
    c->Send("replayrow", {id});
    if (bytes) c->Send("replaybytes", {id});
    if (!c->Finish() || !Rows(c->At(0)) || (bytes && !Rows(c->At(1)))) return Drop(std::move(c)), Found::FAILED;
    const PGresult* r = c->At(0);
    Found found = Found::NONE;
    if (PQntuples(r) > 0) {
      *row = {id, PQgetvalue(r, 0, 0), PQgetvalue(r, 0, 1), PQgetvalue(r, 0, 2), Int(r, 0, 3), Int(r, 0, 4),
              Int(r, 0, 5), Int(r, 0, 6), std::atoll(PQgetvalue(r, 0, 7)), PQgetvalue(r, 0, 8), PQgetvalue(r, 0, 9),
              Int(r, 0, 10)};
      found = Found::FOUND;
      if (bytes && (PQntuples(c->At(1)) == 0 || !Unhex(PQgetvalue(c->At(1), 0, 0), bytes))) found = Found::FAILED;
    }
    m_pool.Give(std::move(c));
    return found;
  }

  Found Claim(int leaseMs, Job* job) override {
    for (;;) {
      std::unique_ptr<Conn> c = m_pool.Take();
      if (!c) return Found::FAILED;
      Result r = c->Run("claim", {Str(leaseMs)});
      if (!Rows(r.get())) return Drop(std::move(c)), Found::FAILED;
      if (PQntuples(r.get()) == 0) {
        m_pool.Give(std::move(c));
        return Found::NONE;
      }
      job->id = PQgetvalue(r.get(), 0, 0);
      job->attempts = Int(r.get(), 0, 1);
      if (!Unhex(PQgetvalue(r.get(), 0, 2), &job->bytes)) return Drop(std::move(c)), Found::FAILED;
      if (job->attempts <= MAX_ATTEMPTS) {
        m_pool.Give(std::move(c));
        return Found::FOUND;
      }
      Result worn = c->Run("worn", {job->id, Str(job->attempts), WornReason()});
      if (!Done(worn.get())) return Drop(std::move(c)), Found::FAILED;
      m_pool.Give(std::move(c));
    }
  }

  bool Renew(const Job& job, int leaseMs) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    Result r = c->Run("renew", {job.id, Str(job.attempts), Str(leaseMs)});
    if (!Done(r.get())) return Drop(std::move(c));
    const bool held = std::string(PQcmdTuples(r.get())) == "1";
    m_pool.Give(std::move(c));
    return held;
  }

  Settled Settle(const Job& job, Verdict* v) override {
    const Verdict sent = *v;
    for (int t = 0; t < TRIES; ++t) {
      std::unique_ptr<Conn> c = m_pool.Take();
      if (!c) return Settled::FAILED;
      *v = sent;
      bool retry = false;
      const Settled settled = SettleOnce(*c, job, v, &retry);
      if (settled != Settled::FAILED) {
        m_pool.Give(std::move(c));
        return settled;
      }
      std::fprintf(stderr, "tamvex-scores-server: PostgreSQL did not settle replay %s: %s\n", job.id.c_str(),
                   c->Error().c_str());
      Drop(std::move(c));
      if (!retry) break;
    }
    return Settled::FAILED;
  }

  bool RemovePlayer(const std::string& id, int* removed) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    c->Begin();
    c->SendText("BEGIN");
    c->SendText(kSettleLock);
    c->Send("removeentries", {id});
    c->Send("bar", {id});
    c->SendText("COMMIT");
    const bool ok = c->Finish() && Done(c->At(0)) && Rows(c->At(1)) && Done(c->At(2)) && Done(c->At(3)) &&
                    Committed(c->At(4));
    if (!ok) return Drop(std::move(c));
    *removed = std::atoi(PQcmdTuples(const_cast<PGresult*>(c->At(2))));
    m_pool.Give(std::move(c));
    return true;
  }

 protected:
  bool Write(const Submission& s) override { return Submit(s, 0, nullptr, true) == Filed::STORED; }
  bool Player(int, const std::string&, int, std::vector<PlayerRow>*, std::vector<int>*, bool*) override {
    return false;  // Submit reads it
  }

 private:
  struct Pending {
    const Submission* s = nullptr;
    int levels = 0;
    Board board;
    Filed result = Filed::FAILED;
    bool done = false;
  };

  // The committer: files what is queued, a batch at a time.
  void Commit() {
    for (;;) {
      std::vector<Pending*> batch;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_work.wait_for(lock, std::chrono::milliseconds(IDLE_CHECK_MS),
                        [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) {
          lock.unlock();
          if (m_own) m_pool.Give(std::move(m_own));  // back to the pool while nothing comes
          if (m_stopping) return;
          m_pool.CloseIdle();
          continue;
        }
        while (!m_queue.empty() && batch.size() < size_t(MAX_BATCH)) {
          batch.push_back(m_queue.front());
          m_queue.pop_front();
        }
      }
      std::map<int, Board> boards;
      bool ok = false;
      for (int t = 0; t < TRIES && !ok; ++t) {
        boards.clear();
        bool retry = false;
        ok = File(batch, &boards, &retry);
        if (!retry) break;
      }
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Pending* p : batch) {
          p->result = ok ? Filed::STORED : Filed::FAILED;
          if (ok && p->levels > 0) {
            p->board = boards[p->s->game];
            p->board.resize(size_t(p->levels));
          }
          p->done = true;
        }
      }
      m_filed.notify_all();
    }
  }

  // One transaction for a batch, its boards read after the commit.
  bool File(const std::vector<Pending*>& batch, std::map<int, Board>* boards, bool* retry) {
    // One row per (game, level, id), the best score and the first to send it;
    // one name per (game, id), the last sent.
    struct Row {
      long long score, events, place;
    };
    std::map<std::tuple<int, std::string, int>, Row> rows;  // game, id, level
    std::map<std::pair<int, std::string>, std::string> names;
    std::map<int, int> levels;  // game -> tables read back
    for (size_t i = 0; i < batch.size(); ++i) {
      const Submission& s = *batch[i]->s;
      names[{s.game, s.id}] = s.name;
      levels[s.game] = std::max(levels[s.game], batch[i]->levels);
      if (s.mode != 0) continue;
      for (size_t l = 0; l < s.levels.size(); ++l) {
        if (s.levels[l].first <= 0) continue;
        auto it = rows.find({s.game, s.id, int(l + 1)});
        if (it == rows.end()) {
          rows[{s.game, s.id, int(l + 1)}] = {s.levels[l].first, s.levels[l].second, (long long)i};
        } else if (s.levels[l].first > it->second.score) {
          it->second = {s.levels[l].first, s.levels[l].second, (long long)i};
        }
      }
    }
    std::vector<long long> nGame, rGame, rLevel, rScore, rEvents, rPlace;
    std::vector<std::string> nId, nName, rId, rName;
    for (const auto& n : names) {
      nGame.push_back(n.first.first);
      nId.push_back(n.first.second);
      nName.push_back(n.second);
    }
    std::vector<std::pair<int, int>> cuts;
    for (const auto& r : rows) {
      const int game = std::get<0>(r.first), level = std::get<2>(r.first);
      rGame.push_back(game);
      rId.push_back(std::get<1>(r.first));
      rLevel.push_back(level);
      rName.push_back(names[{game, std::get<1>(r.first)}]);
      rScore.push_back(r.second.score);
      rEvents.push_back(r.second.events);
      rPlace.push_back(r.second.place);
      if (++m_sinceCut[{game, level}] >= TRIM_EVERY) {
        m_sinceCut[{game, level}] = 0;
        cuts.emplace_back(game, level);
      }
    }
    std::map<int, int> wanted;
    for (const auto& l : levels) {
      if (l.second > 0) wanted.insert(l);
    }

    // The committer keeps its connection while batches come, so the request
    // threads' reads never keep it waiting for one.
    if (!m_own) m_own = m_pool.Take();
    if (!m_own) return false;
    Conn* c = m_own.get();
    c->Begin();
    c->SendText("BEGIN");
    c->Send("lockrows", {IntArray(nGame), TextArray(nId)});
    c->Send("renameall", {IntArray(nGame), TextArray(nId), TextArray(nName)});
    if (!rows.empty()) {
      c->Send("upsertall", {IntArray(rGame), IntArray(rLevel), TextArray(rId), TextArray(rName), IntArray(rScore),
                            IntArray(rEvents), IntArray(rPlace)});
    }
    for (const auto& cut : cuts) c->Send("cut", {Str(cut.first), Str(cut.second), Str(MAX_ENTRIES), "0"});
    c->SendText("COMMIT");
    if (!wanted.empty()) c->Send("boards", BoardParams(wanted));
    const bool sent = c->Finish();
    const size_t commitAt = 3 + (rows.empty() ? 0 : 1) + cuts.size();  // BEGIN, lockrows, renameall first
    bool ok = sent;
    for (size_t i = 0; i <= commitAt && ok; ++i) ok = Done(c->At(i)) || (i == 1 && Rows(c->At(i)));
    ok = ok && std::string(PQcmdStatus(const_cast<PGresult*>(c->At(commitAt)))) == "COMMIT";
    if (ok && !wanted.empty()) {
      ok = Rows(c->At(commitAt + 1));
      if (ok) ReadBoards(c->At(commitAt + 1), boards);
    }
    if (!ok) {
      *retry = c->MayRetry();
      std::fprintf(stderr, "tamvex-scores-server: PostgreSQL did not file %zu submissions: %s\n", batch.size(),
                   c->Error().c_str());
      Drop(std::move(m_own));
      return false;
    }
    return true;
  }

  static bool Committed(const PGresult* r) {
    return Done(r) && std::string(PQcmdStatus(const_cast<PGresult*>(r))) == "COMMIT";
  }

  // One try at settling: the job must still be held (its row locked, so
  // nobody else settles it meanwhile); then the board's checks, the entry
  // and the verdict, committed together.
  Settled SettleOnce(Conn& c, const Job& job, Verdict* v, bool* retry) {
    c.Begin();
    c.SendText("BEGIN");
    c.SendText(kSettleLock);
    c.Send("held", {job.id, Str(job.attempts)});
    c.Send("barred", {v->identity});
    c.Send("copyof", {v->stream, v->play, v->identity});
    c.Send("boardname", {Str(v->game), v->identity});
    c.Send("nextseq");
    bool ok = c.Finish() && Done(c.At(0));
    for (size_t i = 1; i <= 6 && ok; ++i) ok = Rows(c.At(i));
    if (!ok) return *retry = c.MayRetry(), Settled::FAILED;
    if (PQntuples(c.At(2)) == 0) return c.Reset(), Settled::STALE;
    JudgeVerdict(v, PQntuples(c.At(3)) > 0, PQntuples(c.At(4)) > 0);
    const std::string boardName = PQntuples(c.At(5)) > 0 ? PQgetvalue(c.At(5), 0, 0) : "";
    const long long seq = std::atoll(PQgetvalue(c.At(6), 0, 0)) * SEQ_STRIDE;
    c.Begin();
    size_t at = 0;
    if (v->verified && v->score > 0) {
      c.Send("upsertverified", {Str(v->game), Str(v->difficulty), v->identity, EntryName(boardName, v->name),
                                Str(v->score), Str(seq), job.id});
      c.Send("cut", {Str(v->game), Str(v->difficulty), Str(MAX_ENTRIES), "1"});
      at = 2;
    }
    c.Send("settle", {job.id, Str(job.attempts), v->verified ? "verified" : "rejected", v->code, v->reason,
                      Str(v->game), Str(v->difficulty), Str(v->score), Str(v->end), Str(v->updates), v->identity,
                      v->name, v->stream, v->play});
    c.SendText("COMMIT");
    ok = c.Finish();
    for (size_t i = 0; i <= at && ok; ++i) ok = Done(c.At(i));
    ok = ok && std::string(PQcmdTuples(const_cast<PGresult*>(c.At(at)))) == "1" && Committed(c.At(at + 1));
    if (!ok) return *retry = c.MayRetry(), Settled::FAILED;
    return Settled::DONE;
  }

  // A failed statement: a broken connection goes; a sound one is kept.
  bool Drop(std::unique_ptr<Conn> c) {
    if (c->Ok()) {
      c->Reset();
      m_pool.Give(std::move(c));
    } else {
      c.reset();
      m_pool.Lose();
    }
    return false;
  }

  std::string m_uri;
  const BoardKind m_board;
  ConnectionPool<Conn> m_pool;
  std::mutex m_mutex;
  std::condition_variable m_work, m_filed;
  std::deque<Pending*> m_queue;
  bool m_stopping = false;
  std::map<std::pair<int, int>, int> m_sinceCut;  // committer only: new rows per table since its last cut
  std::unique_ptr<Conn> m_own;                    // committer only: its connection while batches come
  std::thread m_committer;
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, const StoreOptions& options, std::string* error) {
  auto store = std::make_unique<PostgresStore>(uri, options);
  if (!store->Open(error)) return nullptr;
  return store;
}

}  // namespace tv_server
