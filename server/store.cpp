// store.cpp - choosing a backend, the shared SQL and importing the old file.
#include "store.h"

#include <fstream>
#include <sstream>

#include "scores/online_codec.h"

namespace tv_server {

namespace sql {
// The bar is tested inside the statement, so an id barred after Submit read the player's rows
// still gets no claim. Because only a greater score updates, a tie keeps the stored seq and its
// place: 500 sent over a stored 500 with seq 7 leaves seq 7.
const char kUpsert[] =
    "INSERT INTO scores (game, level, id, name, score, events, seq, verified, replay) "
    "SELECT $1, $2, $3, $4, $5, $6, $7, 0, '' WHERE NOT EXISTS (SELECT 1 FROM barred WHERE id = $3) "
    "ON CONFLICT (game, level, id, verified) DO UPDATE SET name = excluded.name, score = excluded.score, "
    "events = excluded.events, seq = excluded.seq WHERE excluded.score > scores.score";
// The conflict key includes verified, so this never touches the player's claim. The replay id
// changes only together with the score, so an entry keeps pointing at the replay that earned it.
const char kUpsertVerified[] =
    "INSERT INTO scores (game, level, id, name, score, events, seq, verified, replay) "
    "VALUES ($1, $2, $3, $4, $5, 0, $6, 1, $7) "
    "ON CONFLICT (game, level, id, verified) DO UPDATE SET name = excluded.name, score = excluded.score, "
    "seq = excluded.seq, replay = excluded.replay WHERE excluded.score > scores.score";
// Covers both kinds of entry at every level of the game; the last condition leaves rows that
// already have the name unwritten.
const char kRename[] = "UPDATE scores SET name = $3 WHERE game = $1 AND id = $2 AND name <> $3";
// The kind is tested in both places because one id can hold a claim and a verified entry. The
// inner order is the board's own, so among tied scores the latest seq is dropped first.
const char kTrim[] =
    "DELETE FROM scores WHERE game = $1 AND level = $2 AND verified = $4 AND id NOT IN "
    "(SELECT id FROM scores WHERE game = $1 AND level = $2 AND verified = $4 ORDER BY score DESC, seq ASC LIMIT $3)";
// A player's row is shown unless their other row is better (a verified one wins a tie).
const char kTopOpen[] =
    "SELECT id, name, score, events, verified, replay FROM scores s WHERE game = $1 AND level = $2 AND NOT EXISTS "
    "(SELECT 1 FROM scores o WHERE o.game = s.game AND o.level = s.level AND o.id = s.id AND o.verified <> s.verified "
    "AND (o.score > s.score OR (o.score = s.score AND o.verified > s.verified))) "
    "ORDER BY score DESC, seq ASC LIMIT $3";
const char kTopVerified[] =
    "SELECT id, name, score, events, verified, replay FROM scores WHERE game = $1 AND level = $2 AND verified = 1 "
    "ORDER BY score DESC, seq ASC LIMIT $3";
const char kPlayer[] = "SELECT level, name, score, verified FROM scores WHERE game = $1 AND id = $2";
const char kBarred[] = "SELECT 1 FROM barred WHERE id = $1";
// Gives no row when the table holds $3 claims or fewer. With an offset of 99, it is the 100th best
// claim.
const char kFloor[] =
    "SELECT score FROM scores WHERE game = $1 AND level = $2 AND verified = 0 "
    "ORDER BY score DESC, seq ASC LIMIT 1 OFFSET $3";
// Either hash matching is enough. A player's own earlier replay is left out, so playing the same
// game again under one identity is not a copy.
const char kCopyOf[] =
    "SELECT id FROM replays WHERE status = 'verified' AND (stream = $1 OR play = $2) AND identity <> $3 LIMIT 1";
// Claims sort first (verified 0), so the name on a claim wins over the one on a verified entry.
const char kBoardName[] = "SELECT name FROM scores WHERE game = $1 AND id = $2 ORDER BY verified LIMIT 1";
const char kReplayRow[] =
    "SELECT status, code, reason, game, difficulty, score, end_reason, updates, identity, name, attempts "
    "FROM replays WHERE id = $1";
const char kReplayBytes[] = "SELECT bytes FROM replays WHERE id = $1";
const char kRemoveEntries[] = "DELETE FROM scores WHERE id = $1";
// bytesType is pasted into the SQL text, so pass only a fixed type name. The partial index on
// queued rows keeps settled replays out of the queue's lookups. IF NOT EXISTS lets this run on
// every start, but it adds no column to a table that already exists.
std::string ReplayTables(const char* bytesType) {
  return std::string(
             "CREATE TABLE IF NOT EXISTS replays (id TEXT PRIMARY KEY, bytes ") + bytesType + " NOT NULL, "
         "status TEXT NOT NULL, code TEXT NOT NULL DEFAULT '', reason TEXT NOT NULL DEFAULT '', "
         "attempts INTEGER NOT NULL DEFAULT 0, lease BIGINT NOT NULL DEFAULT 0, identity TEXT NOT NULL DEFAULT '', "
         "name TEXT NOT NULL DEFAULT '', game INTEGER NOT NULL DEFAULT 0, difficulty INTEGER NOT NULL DEFAULT 0, "
         "score INTEGER NOT NULL DEFAULT 0, end_reason INTEGER NOT NULL DEFAULT 0, updates BIGINT NOT NULL DEFAULT 0, "
         "stream TEXT NOT NULL DEFAULT '', play TEXT NOT NULL DEFAULT '', created BIGINT NOT NULL, "
         "settled BIGINT NOT NULL DEFAULT 0);"
         "CREATE INDEX IF NOT EXISTS replays_queue ON replays (created, id) WHERE status = 'queued';"
         "CREATE INDEX IF NOT EXISTS replays_stream ON replays (stream) WHERE status = 'verified';"
         "CREATE INDEX IF NOT EXISTS replays_play ON replays (play) WHERE status = 'verified';"
         "CREATE TABLE IF NOT EXISTS barred (id TEXT PRIMARY KEY, at BIGINT NOT NULL);";
}
// Adding one makes each run change the row, so there is a real write to commit; the remainder
// takes the counter from 999999 back to 0.
const char kHeartbeat[] =
    "INSERT INTO scores (game, level, id, name, score, events, seq, verified) VALUES (0, 0, 'heartbeat', '-', 0, 0, 0, 0) "
    "ON CONFLICT (game, level, id, verified) DO UPDATE SET events = (scores.events + 1) % 1000000";
}  // namespace sql

namespace {

const char kFileHeader[] = "TAMVEX-SCORES 1";

}  // namespace

bool Unchanged(const Submission& s, const std::vector<PlayerRow>& rows, const std::vector<int>& floors) {
  if (s.name.empty()) return true;
  for (const PlayerRow& r : rows) {
    if (r.name != s.name) return false;
  }
  // Past this point only the bests matter, and they count in mode 0 alone; in other modes the
  // names checked above decide.
  if (s.mode != 0) return true;
  for (size_t l = 0; l < s.levels.size(); ++l) {
    if (s.levels[l].first <= 0) continue;
    // With a floor of 300, a best of 300 changes nothing and 301 must be written. A floor of 0
    // never matches, since bests of 0 or less were skipped.
    bool matched = l < floors.size() && s.levels[l].first <= floors[l];  // a tie does not get in
    for (const PlayerRow& r : rows) {
      // Verified rows do not count, so a claim is still filed below the player's own verified
      // score. Levels start at 1, the index at 0.
      matched = matched || (!r.verified && r.level == int(l + 1) && r.score >= s.levels[l].first);
    }
    if (!matched) return false;
  }
  return true;
}

bool Store::ReadBoard(int game, int levels, Board* board) {
  board->assign(size_t(levels), {});
  for (int r = 1; r <= levels; ++r) {
    if (!Top(game, r, tv_online::PLACES, &(*board)[size_t(r - 1)])) return false;
  }
  return true;
}

// A verdict that is already a rejection keeps its own code, and a barred player's copy is reported
// as barred.
void JudgeVerdict(Verdict* v, bool barred, bool copy) {
  if (!v->verified) return;
  if (barred) {
    v->verified = false;
    v->code = "barred";
    v->reason = "the player is barred from the board";
  } else if (copy) {
    v->verified = false;
    v->code = "copy";
    v->reason = "a copy of a game already verified for another player";
  }
}

std::string EntryName(const std::string& boardName, const std::string& replayName) {
  if (!boardName.empty()) return boardName;
  std::string name = replayName;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return ValidName(name) ? name : "?";
}

bool ValidHash(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string WornReason() {
  return "verification did not finish in " + std::to_string(int(MAX_ATTEMPTS)) + " attempts";
}

// Reads before writing, so a resend that changes nothing costs no transaction and is not refused
// when mayWrite is false. A barred player gets UNCHANGED, the same answer as a harmless resend.
Filed Store::Submit(const Submission& s, int levels, Board* board, bool mayWrite) {
  std::vector<PlayerRow> rows;
  std::vector<int> floors;
  bool barred = false;
  Filed filed = Filed::UNCHANGED;
  if (!s.name.empty()) {
    // Asks for as many floors as the submission has levels, so that both share one index in
    // Unchanged.
    if (!Player(s.game, s.id, int(s.levels.size()), &rows, &floors, &barred)) return Filed::FAILED;
    if (!barred && !Unchanged(s, rows, floors)) {
      if (!mayWrite) return Filed::REFUSED;
      if (!Write(s)) return Filed::FAILED;
      filed = Filed::STORED;
    }
  }
  if (filed == Filed::STORED && board && !ReadBoard(s.game, levels, board)) return Filed::FAILED;
  return filed;
}

std::unique_ptr<Store> OpenStore(const std::string& db, std::string* error, const StoreOptions& options) {
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
    return OpenPostgresStore(db, options, error);
  }
  // Anything without a PostgreSQL prefix is taken as a SQLite path; 7 is the length of "sqlite:".
  const std::string path = db.rfind("sqlite:", 0) == 0 ? db.substr(7) : db;
  if (path.empty()) {
    *error = "an empty database path";
    return nullptr;
  }
  return OpenSqliteStore(path, options, error);
}

int ImportScoreFile(const std::string& path, Store* store, int* skipped, std::string* error) {
  *skipped = 0;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // The match is exact and the file is opened as binary, so a header ending in CR LF is refused.
  if (!in || !std::getline(in, line) || line != kFileHeader) {
    *error = path + " is not a score file";
    return -1;
  }
  int filed = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag, game, level, score, events;
    Submission s;
    int g = 0, l = 0, best = 0, count = 0;
    if (!(fields >> tag >> game >> level >> score >> events >> s.id) || tag != "E" || !ReadCount(game, &g) ||
        !ReadCount(level, &l) || !ReadCount(score, &best) || !ReadCount(events, &count) || g < 1 ||
        g > MAX_GAME || l < 1 || l > MAX_LEVELS || best <= 0 || !ValidId(s.id)) {
      ++*skipped;
      continue;
    }
    // Takes the rest of the line, so names may contain spaces. Only the one separating space is
    // cut: " A B" becomes "A B".
    std::getline(fields, s.name);
    if (!s.name.empty() && s.name[0] == ' ') s.name.erase(0, 1);
    if (!ValidName(s.name)) {
      ++*skipped;
      continue;
    }
    s.game = g;
    // A line for difficulty 3 makes three slots, the first two zero; Unchanged skips those.
    s.levels.assign(size_t(l), {0, 0});
    s.levels[size_t(l - 1)] = {best, count};
    // Each line is filed on its own, so entries stored before a failure stay.
    if (!store->Record(s)) {
      *error = "the store failed while importing";
      return -1;
    }
    // Also counts lines the store answered with UNCHANGED, such as a score no better than the one
    // held.
    ++filed;
  }
  return filed;
}

}  // namespace tv_server
