// store_postgres.cpp - the shared backend: PostgreSQL through libpq.
//
// Each thread takes a connection from a pool (made on demand, kept after).
// A submission is one transaction that first takes a transaction-scoped
// advisory lock per table it writes, so several server processes keep each
// table's ranking and its 100-entry cut consistent. A connection that
// failed is dropped and a new one made on the next use.
#include <libpq-fe.h>

#include "store.h"

namespace tv_server {

namespace {

const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS scores (game INTEGER NOT NULL, level INTEGER NOT NULL, id TEXT NOT NULL, "
    "name TEXT NOT NULL, score INTEGER NOT NULL, events INTEGER NOT NULL, seq BIGINT NOT NULL, "
    "PRIMARY KEY (game, level, id));"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores (game, level, score DESC, seq);"
    "CREATE INDEX IF NOT EXISTS scores_player ON scores (game, id);"
    "CREATE SEQUENCE IF NOT EXISTS scores_seq;";
// Several servers may make the schema at once: one at a time.
const char kSchemaLock[] = "SELECT pg_advisory_lock(5170001)";
const char kSchemaUnlock[] = "SELECT pg_advisory_unlock(5170001)";

struct Statement {
  const char* name;
  const char* text;
};
const Statement kStatements[] = {
    {"upsert", sql::kUpsert},
    {"rename", sql::kRename},
    {"trim", sql::kTrim},
    {"top", sql::kTop},
    {"seq", "SELECT nextval('scores_seq')"},
    {"lock", "SELECT pg_advisory_xact_lock($1)"},
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

class Conn {
 public:
  ~Conn() { PQfinish(m_pg); }
  bool Open(const std::string& uri, std::string* error) { return Connect(uri, error) && Prepare(error); }
  bool Connect(const std::string& uri, std::string* error) {
    m_pg = PQconnectdb(uri.c_str());
    if (PQstatus(m_pg) != CONNECTION_OK) {
      *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(m_pg);
      return false;
    }
    PQsetNoticeProcessor(m_pg, [](void*, const char*) {}, nullptr);  // "already exists" and the like
    return true;
  }
  // The board's statements, prepared once per connection (the schema exists).
  bool Prepare(std::string* error) {
    for (const Statement& s : kStatements) {
      Result r(PQprepare(m_pg, s.name, s.text, 0, nullptr), &PQclear);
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
  // Runs a prepared statement with text parameters.
  Result Run(const char* name, std::initializer_list<std::string> params) {
    const char* values[8];
    int n = 0;
    for (const std::string& p : params) values[n++] = p.c_str();
    return Result(PQexecPrepared(m_pg, name, n, values, nullptr, nullptr, 0), &PQclear);
  }
  bool Ok() const { return PQstatus(m_pg) == CONNECTION_OK; }

 private:
  PGconn* m_pg = nullptr;
};

bool Done(const Result& r) { return PQresultStatus(r.get()) == PGRES_COMMAND_OK; }
bool Rows(const Result& r) { return PQresultStatus(r.get()) == PGRES_TUPLES_OK; }
std::string Str(long long v) { return std::to_string(v); }

class PostgresStore : public Store {
 public:
  explicit PostgresStore(std::string uri) : m_uri(std::move(uri)) {}

  bool Open(std::string* error) {
    auto c = std::make_unique<Conn>();
    if (!c->Connect(m_uri, error)) return false;
    const bool made = c->Exec(kSchemaLock, PGRES_TUPLES_OK) && c->Exec(kSchema);
    c->Exec(kSchemaUnlock, PGRES_TUPLES_OK);
    if (!made) {
      *error = "cannot make the PostgreSQL schema";
      return false;
    }
    if (!c->Prepare(error)) return false;
    m_pool.Give(std::move(c));
    return true;
  }

  bool Record(const Submission& s) override {
    if (s.name.empty()) return true;
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    if (!c->Exec("BEGIN")) return Drop(std::move(c));
    if (!Write(*c, s) || !c->Exec("COMMIT")) {
      c->Exec("ROLLBACK");
      return Drop(std::move(c));
    }
    m_pool.Give(std::move(c));
    return true;
  }

  bool Top(int game, int level, int limit, std::vector<Entry>* out) override {
    std::unique_ptr<Conn> c = m_pool.Take();
    if (!c) return false;
    Result r = c->Run("top", {Str(game), Str(level), Str(limit)});
    if (!Rows(r)) return Drop(std::move(c));
    out->clear();
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      Entry e;
      e.id = PQgetvalue(r.get(), i, 0);
      e.name = PQgetvalue(r.get(), i, 1);
      e.score = std::atoi(PQgetvalue(r.get(), i, 2));
      e.events = std::atoi(PQgetvalue(r.get(), i, 3));
      out->push_back(std::move(e));
    }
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

 private:
  static bool Write(Conn& c, const Submission& s) {
    if (!Done(c.Run("rename", {Str(s.game), s.id, s.name}))) return false;
    if (s.mode != 0) return true;
    Result seq = c.Run("seq", {});
    if (!Rows(seq) || PQntuples(seq.get()) != 1) return false;
    const std::string n = PQgetvalue(seq.get(), 0, 0);
    for (size_t r = 0; r < s.levels.size(); ++r) {
      if (s.levels[r].first <= 0) continue;
      const std::string level = Str(long(r + 1));
      if (!Rows(c.Run("lock", {Str(s.game * (MAX_LEVELS + 1) + long(r + 1))}))) return false;
      Result up = c.Run("upsert", {Str(s.game), level, s.id, s.name, Str(s.levels[r].first),
                                   Str(s.levels[r].second), n});
      if (!Done(up)) return false;
      if (std::string(PQcmdTuples(up.get())) == "0") continue;
      if (!Done(c.Run("trim", {Str(s.game), level, Str(MAX_ENTRIES)}))) return false;
    }
    return true;
  }

  // A failed statement: a broken connection goes; a sound one is kept.
  bool Drop(std::unique_ptr<Conn> c) {
    if (c->Ok()) m_pool.Give(std::move(c));
    return false;
  }

  std::string m_uri;
  ConnectionPool<Conn> m_pool{[this] {
    auto c = std::make_unique<Conn>();
    std::string error;
    return c->Open(m_uri, &error) ? std::move(c) : nullptr;
  }};
};

}  // namespace

std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, std::string* error) {
  auto store = std::make_unique<PostgresStore>(uri);
  if (!store->Open(error)) return nullptr;
  return store;
}

}  // namespace tv_server
