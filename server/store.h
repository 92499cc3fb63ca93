// store.h - where the scores server keeps its tables: one small interface,
// two backends (SQLite, the embedded default, and PostgreSQL, which several
// server processes can share to serve one board).
//
// The board's rules, the same on both: one table per game number and
// difficulty (1..MAX_LEVELS); each player (17-digit identity) holds at most
// one entry of each kind per table, their best score; entries are ranked by
// score, highest first, and an entry only goes above another with a
// strictly greater score (ties keep the earlier one first); a table keeps
// its best MAX_ENTRIES entries of each kind. A named submission also gives
// every entry of that player in that game the name sent.
//
// Two kinds of entry: a claim (what a submission says, unverified) and a
// verified score (what the verifier computed from the player's replay; see
// Settle). Which ones a board ranks is StoreOptions::board:
//   OPEN      each player's best entry of either kind (a verified one wins a tie)
//   VERIFIED  verified scores only
// Entries made before verification existed, and imported ones, are claims.
//
// Both backends create their schema themselves, and bring an older one up to
// date in place (its entries become claims):
//   scores(game, level, id, name, score, events, seq, verified, replay)
//          key (game, level, id, verified)
//   replays(id, bytes, status, code, reason, attempts, lease, identity,
//           name, game, difficulty, score, end_reason, updates, stream,
//           play, created, settled)   key id: the SHA-256 of bytes
//   barred(id, at)                    identities kept off the board
// where seq orders ties (smaller came first). Every statement is
// parameterised. A submission's write is one transaction: STORED means it
// has committed. Rows beyond a table's MAX_ENTRIES may linger until trimmed;
// reads never return them.
//
// The verification queue lives in `replays`: an upload is kept as queued;
// a verifier claims the oldest queued replay whose lease has run out (the
// claim sets a new lease and adds one to attempts), plays it, and settles
// it as verified or rejected. Attempts is the claim's number: only the
// holder of the latest claim, while the replay is still queued, can settle
// it or renew its lease, so a job whose verifier died is claimed again once
// its lease runs out and is never settled twice. A replay claimed more than
// MAX_ATTEMPTS times is rejected unplayed.
//
// Threads: a Store may be used from any number of threads at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "request.h"

namespace tv_server {

// What became of a submission.
enum class Filed {
  FAILED,     // the store failed; nothing is kept
  STORED,     // committed
  UNCHANGED,  // nothing to write (no better score, the same name, or no name): no commit
  REFUSED,    // something to write, but writing was not allowed: nothing written
};

// A board read with a submission: tables[r - 1] is difficulty r, best first.
using Board = std::vector<std::vector<Entry>>;

// One of a player's stored entries in a game.
struct PlayerRow {
  int level = 0;
  std::string name;
  int score = 0;
  bool verified = false;
};

// Whether filing s over the player's stored entries `rows` would change
// nothing: every positive best is already matched by a claim or would not
// get into its table (floors[l - 1]: the score of table l's last kept claim
// when the table is full, else 0), and every entry has the name sent.
bool Unchanged(const Submission& s, const std::vector<PlayerRow>& rows, const std::vector<int>& floors);

enum class BoardKind { OPEN, VERIFIED };

// A stored replay and, once settled, its verdict (GET /api/replays/<id>).
struct ReplayRow {
  std::string id;
  std::string status;  // "queued", "verified" or "rejected"
  std::string code;    // the verdict's short code ("" while queued)
  std::string reason;  // one line for a person ("" while queued)
  int game = 0, difficulty = 0, score = 0, end = 0;
  long long updates = 0;  // the game's length in updates
  std::string identity, name;
  int attempts = 0;
};

// A claimed replay.
struct Job {
  std::string id;
  std::string bytes;
  int attempts = 0;  // the claim's number (see the top of this file)
};

// A verifier's verdict on a job (read from the worker's JSON line), then
// the board's: Settle may turn a verified one into a rejection.
struct Verdict {
  bool verified = false;
  std::string code;    // "verified", or why not: "differs", "copy", ...
  std::string reason;  // one line for a person
  std::string id, stream, play;  // the replay's, its update stream's and its play's SHA-256 (hex)
  std::string identity, name;    // as recorded (17 digits, 13 characters)
  int game = 0, difficulty = 0, score = 0, end = 0;
  long long updates = 0;
};

// The board's own checks on a verified verdict: a barred player, or the
// same play (stream or play hash) already verified under another identity.
// Turns *v into a rejection with its code and reason when one fails.
void JudgeVerdict(Verdict* v, bool barred, bool copy);
// The name a verified entry takes: the player's name on the board when
// they have one there, else the replay's (trailing spaces cut; "?" when
// nothing is left or it is not a valid name).
std::string EntryName(const std::string& boardName, const std::string& replayName);
// The reason of a replay rejected unplayed after MAX_ATTEMPTS claims.
std::string WornReason();
// Whether s is a SHA-256 as the store keeps it: 64 lower-case hex digits (a
// replay's id, its update stream's and its play's hashes).
bool ValidHash(const std::string& s);

enum class Found { FAILED, NONE, FOUND };
enum class Kept { FAILED, ADDED, KNOWN };
enum class Settled { FAILED, DONE, STALE };  // STALE: not the latest claim, or no longer queued

enum : int {
  DEFAULT_DB_CONNECTIONS = 4,  // PostgreSQL connections per process
  MAX_DB_CONNECTIONS = 64,
  POOL_WAIT_MS = 5000,         // a request waits this long for a pooled connection
  POOL_IDLE_MS = 30000,        // a connection unused this long is closed
};

enum : int {
  MAX_ATTEMPTS = 5,  // claims of one replay before it is rejected unplayed
};

struct StoreOptions {
  int connections = DEFAULT_DB_CONNECTIONS;  // PostgreSQL: the pool's limit
  bool fullDurability = false;  // SQLite: synchronous=FULL (power cuts lose nothing acknowledged)
  BoardKind board = BoardKind::OPEN;  // what Top and the submission's board rank
};

class Store {
 public:
  virtual ~Store() = default;
  // Files a submission (mode 0: each difficulty's best with a score above
  // 0; any mode: the name on the player's entries; players without a name
  // are not filed). STORED only once committed; then, when `board` is
  // given, it holds the first `levels` tables of the game, PLACES entries
  // each, as they stand after the commit (for UNCHANGED the caller reads
  // the board itself: nothing new is in it). With mayWrite false a
  // submission that would change the board is REFUSED.
  virtual Filed Submit(const Submission& s, int levels, Board* board, bool mayWrite = true);
  // Submit without a board: false when the store failed.
  bool Record(const Submission& s) { return Submit(s, 0, nullptr) != Filed::FAILED; }
  // Up to `limit` (at most MAX_ENTRIES) entries of a table, best first,
  // of the kind StoreOptions::board ranks. False when the store failed.
  virtual bool Top(int game, int level, int limit, std::vector<Entry>* out) = 0;
  // Liveness: true when the store answers.
  virtual bool Ping() = 0;
  // Readiness: commits a heartbeat into the scores table (game 0, which is
  // never served). False, with the store's own words in *cause, when it
  // cannot.
  virtual bool CanWrite(std::string* cause) = 0;

  // --- Replays and the verification queue (see the top of this file) ---
  // Keeps an upload (id: the SHA-256 of bytes, hex) as queued. ADDED once
  // committed; KNOWN when the id is stored already, its status in *status.
  virtual Kept AddReplay(const std::string& id, const std::string& bytes, std::string* status) = 0;
  // A stored replay's row, and its bytes when `bytes` is given.
  virtual Found FindReplay(const std::string& id, ReplayRow* row, std::string* bytes) = 0;
  // Claims the oldest queued replay whose lease has run out, with a lease
  // of leaseMs. A replay past MAX_ATTEMPTS is rejected instead, and the
  // next one looked at.
  virtual Found Claim(int leaseMs, Job* job) = 0;
  // Extends the lease of a job still held; false when it is not.
  virtual bool Renew(const Job& job, int leaseMs) = 0;
  // Files the verdict of a job still held: the replay's row takes it (after
  // JudgeVerdict, which may change *v), and a verified score above 0 goes
  // onto the board as the player's verified entry, in one transaction.
  virtual Settled Settle(const Job& job, Verdict* v) = 0;
  // Removes every entry of the identity, in every game, and bars it from
  // the board: its submissions are answered but not filed, its replays are
  // rejected. *removed: the entries removed.
  virtual bool RemovePlayer(const std::string& id, int* removed) = 0;

 protected:
  // One transaction filing s (the name is not empty); true once committed.
  virtual bool Write(const Submission& s) = 0;
  // The player's stored entries in a game, the floors of its tables
  // 1..levels (see Unchanged) and whether the player is barred.
  virtual bool Player(int game, const std::string& id, int levels, std::vector<PlayerRow>* rows,
                      std::vector<int>* floors, bool* barred) = 0;
  // The first `levels` tables of a game, PLACES entries each.
  bool ReadBoard(int game, int levels, Board* board);
};

// "sqlite:PATH" (a bare path means the same) or "postgresql://..." /
// "postgres://..." (a libpq connection URI). Null, with *error set, when the
// store cannot be opened or its schema cannot be made.
std::unique_ptr<Store> OpenStore(const std::string& db, std::string* error, const StoreOptions& options = {});
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, const StoreOptions& options, std::string* error);
std::unique_ptr<Store> OpenPostgresStore(const std::string& uri, const StoreOptions& options, std::string* error);

// Reads a score file of the old text server ("TAMVEX-SCORES 1", then lines
// "E <game> <difficulty> <score> <events> <identity> <name>") into the
// store, in file order so ties keep their order. Returns the number of
// entries filed, or -1 (with *error) when the file cannot be read, is not a
// score file or the store fails. Bad lines are counted in *skipped.
int ImportScoreFile(const std::string& path, Store* store, int* skipped, std::string* error);

// Connections kept for reuse, at most `limit` in use and kept together:
// Take() gives a kept one, makes a new one while under the limit, or waits
// up to POOL_WAIT_MS for one to come back (null when that fails or the wait
// ends); Give() keeps one for the next Take(), Lose() gives up its place
// (a broken connection). CloseIdle() closes those kept unused for
// POOL_IDLE_MS.
template <class Conn>
class ConnectionPool {
 public:
  ConnectionPool(int limit, std::function<std::unique_ptr<Conn>()> make) : m_limit(limit), m_make(std::move(make)) {}
  std::unique_ptr<Conn> Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto until = Clock::now() + std::chrono::milliseconds(POOL_WAIT_MS);
    while (m_kept.empty() && m_count >= m_limit) {
      if (m_back.wait_until(lock, until) == std::cv_status::timeout) return nullptr;
    }
    if (!m_kept.empty()) {
      std::unique_ptr<Conn> c = std::move(m_kept.back().conn);
      m_kept.pop_back();
      return c;
    }
    ++m_count;
    lock.unlock();
    std::unique_ptr<Conn> c = m_make();
    if (!c) Lose();
    return c;
  }
  void Give(std::unique_ptr<Conn> c) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_kept.push_back({std::move(c), Clock::now()});
    }
    m_back.notify_one();
  }
  void Lose() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_count;
    }
    m_back.notify_one();
  }
  void CloseIdle() {
    std::vector<std::unique_ptr<Conn>> closing;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      const auto old = Clock::now() - std::chrono::milliseconds(POOL_IDLE_MS);
      for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->since < old) {
          closing.push_back(std::move(it->conn));
          it = m_kept.erase(it);
          --m_count;
        } else {
          ++it;
        }
      }
    }
    if (!closing.empty()) m_back.notify_all();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Kept {
    std::unique_ptr<Conn> conn;
    Clock::time_point since;
  };
  const int m_limit;
  std::function<std::unique_ptr<Conn>()> m_make;
  std::mutex m_mutex;
  std::condition_variable m_back;
  std::vector<Kept> m_kept;
  int m_count = 0;  // made and not lost: kept or in use
};

// The board rules' SQL, shared by both backends ($1.. placeholders; SQLite
// reads them as numbered parameters too).
namespace sql {
extern const char kUpsert[];   // a claim: $1 game $2 level $3 id $4 name $5 score $6 events $7 seq (not for a barred id)
extern const char kUpsertVerified[];  // $1 game $2 level $3 id $4 name $5 score $6 seq $7 replay
extern const char kRename[];   // $1 game $2 id $3 name
extern const char kTrim[];     // $1 game $2 level $3 entries kept $4 kind (0 claims, 1 verified)
extern const char kTopOpen[];      // $1 game $2 level $3 limit: id, name, score, events, verified, replay
extern const char kTopVerified[];  // the same, verified entries only
extern const char kPlayer[];   // $1 game $2 id: level, name, score, verified
extern const char kBarred[];   // $1 id: a row when barred
extern const char kFloor[];    // $1 game $2 level $3 MAX_ENTRIES - 1: the score of a full table's last kept claim
extern const char kCopyOf[];   // $1 stream $2 play $3 identity: a verified replay of that play under another identity
extern const char kBoardName[];  // $1 game $2 id: the player's name on the board
extern const char kReplayRow[];  // $1 id: status, code, reason, game, difficulty, score, end_reason, updates, identity, name, attempts
extern const char kReplayBytes[];  // $1 id: bytes
extern const char kRemoveEntries[];  // $1 id
extern const char kHeartbeat[];  // the readiness write (no parameters)
// The replays and barred tables and their indexes (bytes: the backend's type for raw bytes).
std::string ReplayTables(const char* bytesType);
}  // namespace sql

}  // namespace tv_server
