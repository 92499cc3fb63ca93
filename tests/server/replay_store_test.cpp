// The verification queue and the verified board in the store, the same on
// both stores: uploads kept by their hash, claims with leases and attempts
// (only the latest claim settles, once), the board's own checks (a copy, a
// barred player), the two board kinds, removing a player, and bringing a
// database from before verification up to date in place.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/sha256.h"
#include "server_fixtures.h"
#include "store.h"

namespace {

using tv_server::BoardKind;
using tv_server::Entry;
using tv_server::Found;
using tv_server::Job;
using tv_server::Kept;
using tv_server::Settled;
using tv_server::Verdict;

// Both identities are repeated as literals in the SQL of the older-database test below, so a
// change here has to be made there too.
const char kJoe[] = "20261205090703123";
const char kAnn[] = "20261206101010999";

std::string Hex64(char c) { return std::string(64, c); }

// A verifier's verdict: verified with a score, for identity `id`, of a play
// named by `play` (its stream and play hashes).
Verdict Verified(const std::string& replay, const char* id, int score, char play, int level = 1) {
  Verdict v;
  v.verified = true;
  v.code = "verified";
  v.reason = "verified";
  v.id = replay;
  v.stream = Hex64(play);
  // The play hash uses the letter after the stream's: 'a' gives a stream of 64 a's and a play of
  // 64 b's. Tests that want unrelated plays therefore step by two letters ('a', 'c', 'e'), or one
  // play's second hash would equal the next one's first.
  v.play = Hex64(char(play + 1));
  v.identity = id;
  // Padded with spaces to 13 characters; the board is expected to show it without the padding.
  v.name = "REPLAYNAME   ";
  v.game = 517;
  v.difficulty = level;
  v.score = score;
  v.end = 1;
  v.updates = 3600;
  return v;
}

// Each test runs once per store kind, the string from GetParam(), on a fresh database ranked as a
// verified board. The helpers check their own store calls, so a test body states only what is
// special to it.
class ReplayQueue : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { Open(BoardKind::VERIFIED); }
  void TearDown() override { tvserver::CloseTestStore(&store, &dir); }
  // ASSERT_NE only leaves this function, but a fatal failure during SetUp makes gtest skip the
  // test body, so no test runs with a null store.
  void Open(BoardKind board) {
    tv_server::StoreOptions options;
    options.board = board;
    std::string error;
    store = tvserver::OpenTestStore(GetParam(), &dir, &error, options);
    ASSERT_NE(store, nullptr) << error;
  }
  // Another store on the same database, ranking `board`.
  std::unique_ptr<tv_server::Store> Reopen(BoardKind board) {
    tv_server::StoreOptions options;
    options.board = board;
    std::string error;
    // Spells out the address that FreshDb gave instead of calling it again, because FreshDb would
    // empty the database or replace the folder. The board kind belongs to the opened store, so two
    // stores can rank the same data differently.
    const std::string db = std::string(GetParam()) == "postgres" ? tvserver::PostgresUri() : "sqlite:" + dir->File("scores.db");
    auto s = tv_server::OpenStore(db, &error, options);
    EXPECT_NE(s, nullptr) << error;
    return s;
  }
  // Expects ADDED, so the bytes must be new to this test's database; that is why each upload in a
  // test has its own text.
  std::string Add(const std::string& bytes) {
    const std::string id = bb_sha256_HexOf(bytes.data(), bytes.size());
    std::string status;
    EXPECT_EQ(store->AddReplay(id, bytes, &status), Kept::ADDED);
    return id;
  }
  // Uploads bytes, claims them and settles v as their verdict; v as settled.
  Verdict SettleNew(const std::string& bytes, Verdict v) {
    // The upload's id replaces whatever the caller put in v, so callers pass "". Claims go oldest
    // first, so nothing else may be claimable here, or the job would be another replay. Settle can
    // rewrite v (a copy comes back unverified), and the caller gets that version.
    v.id = Add(bytes);
    const Job job = Claim();
    EXPECT_EQ(job.id, v.id);
    EXPECT_EQ(store->Settle(job, &v), Settled::DONE);
    return v;
  }
  Job Claim(int leaseMs = 60000) {
    Job job;
    EXPECT_EQ(store->Claim(leaseMs, &job), Found::FOUND);
    return job;
  }
  std::vector<Entry> Top(int level, tv_server::Store* s = nullptr) {
    std::vector<Entry> t;
    EXPECT_TRUE((s ? s : store.get())->Top(517, level, 100, &t));
    return t;
  }
  tv_server::ReplayRow Row(const std::string& id) {
    tv_server::ReplayRow row;
    EXPECT_EQ(store->FindReplay(id, &row, nullptr), Found::FOUND);
    return row;
  }
  static tv_server::Submission Claimed(const char* id, const char* name, int score) {
    tv_server::Submission s;
    s.game = 517;
    s.id = id;
    s.name = name;
    s.levels = {{score, 1}};
    return s;
  }
  // Members are destroyed in reverse order, which would remove the folder before the store closes.
  // TearDown resets both explicitly, store first.
  std::unique_ptr<tv_server::Store> store;
  tvserver::TestDir dir;
};

}  // namespace

TEST_P(ReplayQueue, UploadsAreKeptByTheirHashAndClaimedOldestFirst) {
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. 15 is 3 escaped bytes, 11 characters and the literal's closing zero, so zero bytes are
  // tested at both ends.
  const std::string first("\x00\xff\x01 replay one", 15), second = "replay two";
  const std::string a = Add(first), b = Add(second);
  std::string status;
  EXPECT_EQ(store->AddReplay(a, first, &status), Kept::KNOWN) << "the same bytes are one replay";
  EXPECT_EQ(status, "queued");
  tv_server::ReplayRow row;
  std::string bytes;
  ASSERT_EQ(store->FindReplay(a, &row, &bytes), Found::FOUND);
  EXPECT_EQ(bytes, first) << "every byte as it came";
  EXPECT_EQ(row.status, "queued");
  EXPECT_EQ(store->FindReplay(Hex64('0'), &row, nullptr), Found::NONE);

  // Declarators are evaluated left to right, so j1 is surely the first claim and must get the
  // older upload.
  const Job j1 = Claim(), j2 = Claim();
  EXPECT_EQ(j1.id, a);
  EXPECT_EQ(j1.bytes, first);
  EXPECT_EQ(j1.attempts, 1);
  EXPECT_EQ(j2.id, b);
  Job none;
  EXPECT_EQ(store->Claim(60000, &none), Found::NONE) << "both are leased";
}

TEST_P(ReplayQueue, OnlyTheLatestClaimSettlesAndOnlyOnce) {
  const std::string id = Add("a game");
  // A 1 ms lease against a 20 ms sleep: the lease is over before the next claim, with no need to
  // end a real verifier.
  const Job stale = Claim(1);
  usleep(20000);  // its lease runs out: a verifier that died
  const Job again = Claim();
  EXPECT_EQ(again.id, id);
  EXPECT_EQ(again.attempts, 2);
  Verdict v = Verified(id, kJoe, 1200, 'a');
  EXPECT_EQ(store->Settle(stale, &v), Settled::STALE) << "the first claim is no longer held";
  EXPECT_FALSE(store->Renew(stale, 60000));
  EXPECT_TRUE(store->Renew(again, 60000));
  EXPECT_TRUE(Top(1).empty()) << "a stale verdict files nothing";
  // Built anew before each Settle, which takes the verdict by pointer and may have changed it.
  v = Verified(id, kJoe, 1200, 'a');
  EXPECT_EQ(store->Settle(again, &v), Settled::DONE);
  v = Verified(id, kJoe, 1200, 'a');
  EXPECT_EQ(store->Settle(again, &v), Settled::STALE) << "settled once";
  ASSERT_EQ(Top(1).size(), 1u);
  EXPECT_EQ(Row(id).status, "verified");
  EXPECT_EQ(Row(id).attempts, 2);

  // A job given back (its verifier stopping) is claimable at once.
  const std::string other = Add("another game");
  const Job held = Claim();
  EXPECT_EQ(held.id, other);
  // A lease of 0 ms ends at once, so the next claim needs no sleep.
  EXPECT_TRUE(store->Renew(held, 0));
  EXPECT_EQ(Claim().id, other);
}

TEST_P(ReplayQueue, AReplayClaimedTooOftenIsRejectedUnplayed) {
  const std::string id = Add("a game that kills its verifier");
  for (int i = 1; i <= tv_server::MAX_ATTEMPTS; ++i) {
    EXPECT_EQ(Claim(1).attempts, i);
    usleep(20000);
  }
  Job job;
  // No verdict was ever settled, so the rejection read below is the store's own. The claim comes
  // before the row is read, as the allowed attempts are used up only now.
  EXPECT_EQ(store->Claim(60000, &job), Found::NONE);
  EXPECT_EQ(Row(id).status, "rejected");
  EXPECT_EQ(Row(id).code, "attempts");
}

TEST_P(ReplayQueue, VerifiedScoresRankWithTheVerifiersScore) {
  ASSERT_TRUE(store->Record(Claimed(kAnn, "ANN", 999999999)));  // a claim: not on a verified board
  ASSERT_TRUE(store->Record(Claimed(kJoe, "JOE", 5000)));
  const Verdict joe = SettleNew("joe's game", Verified("", kJoe, 1200, 'a'));
  std::vector<Entry> t = Top(1);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].score, 1200) << "the verifier's score, not the claim's";
  EXPECT_EQ(t[0].name, "JOE") << "the player's name on the board";
  EXPECT_TRUE(t[0].verified);
  EXPECT_EQ(t[0].replay, joe.id);

  // A worse verified game leaves the entry; a better one replaces it.
  SettleNew("joe's worse game", Verified("", kJoe, 800, 'c'));
  const Verdict better = SettleNew("joe's better game", Verified("", kJoe, 1500, 'e'));
  EXPECT_EQ(Top(1)[0].score, 1500);
  EXPECT_EQ(Top(1)[0].replay, better.id);

  // A player with no claim takes the replay's name.
  SettleNew("a newcomer's game", Verified("", "30000000000000001", 10, 'g'));
  EXPECT_EQ(Top(1)[1].name, "REPLAYNAME");

  // The open board: each player's best of either kind, verified ones marked.
  std::unique_ptr<tv_server::Store> open = Reopen(BoardKind::OPEN);
  t = Top(1, open.get());
  // ANN's claim of 999999999, JOE's claim of 5000 and the newcomer's verified 10, in that order.
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].name, "ANN");
  EXPECT_FALSE(t[0].verified);
  EXPECT_EQ(t[1].name, "JOE");
  EXPECT_EQ(t[1].score, 5000) << "JOE's claim is higher than his verified score";
  EXPECT_FALSE(t[1].verified);
  SettleNew("joe's best game", Verified("", kJoe, 5000, 'i'));
  // The verdict was settled through the other store, so this one, opened earlier, must read the
  // change from the shared database.
  t = Top(1, open.get());
  EXPECT_EQ(t[1].score, 5000);
  EXPECT_TRUE(t[1].verified) << "a verified entry wins a tie with the claim";
  EXPECT_EQ(t.size(), 3u) << "one row per player";
}

TEST_P(ReplayQueue, CopiesAndBarredPlayersNeverRank) {
  SettleNew("the original", Verified("", kJoe, 1200, 'a'));
  Verdict v = SettleNew("the copy", Verified("", kAnn, 1200, 'a'));  // the same play under another identity
  EXPECT_FALSE(v.verified);
  EXPECT_EQ(v.code, "copy");
  EXPECT_EQ(Row(v.id).status, "rejected");
  EXPECT_EQ(Row(v.id).code, "copy");
  v = SettleNew("the original, renamed", Verified("", kJoe, 1200, 'a'));  // the same play, the same player: his
  EXPECT_TRUE(v.verified);
  // 'x' makes both hashes new, then the play hash alone is set back to the original's b's: one
  // matching hash is enough for a copy.
  Verdict byPlay = Verified("", kAnn, 1200, 'x');
  byPlay.play = Hex64('b');  // the original's play hash, the stream edited
  EXPECT_EQ(SettleNew("a copy with the stream edited", byPlay).code, "copy");
  ASSERT_EQ(Top(1).size(), 1u);

  // Adds a claim beside the verified 1200, so the removal has one entry of each kind to count,
  // though the verified board shows only one.
  ASSERT_TRUE(store->Record(Claimed(kJoe, "JOE", 7000)));
  int removed = 0;
  ASSERT_TRUE(store->RemovePlayer(kJoe, &removed));
  EXPECT_EQ(removed, 2) << "his claim and his verified entry";
  EXPECT_TRUE(Top(1).empty());
  EXPECT_EQ(store->Submit(Claimed(kJoe, "JOE", 8000), 0, nullptr), tv_server::Filed::UNCHANGED)
      << "a barred player's submission is answered, not filed";
  // 'm' is a play not used before, so the code can only come from the bar and not from the copy
  // check.
  EXPECT_EQ(SettleNew("joe after the ban", Verified("", kJoe, 9000, 'm')).code, "barred");
  EXPECT_TRUE(Top(1).empty());
  std::unique_ptr<tv_server::Store> open = Reopen(BoardKind::OPEN);
  EXPECT_TRUE(Top(1, open.get()).empty());
}

// A database made before verification existed: its entries stay, as claims.
TEST_P(ReplayQueue, AnOlderDatabaseIsBroughtUpToDateInPlace) {
  // The store from SetUp must let go of the database before its tables or files are replaced.
  store.reset();
  const char kOld[] =
      "CREATE TABLE scores (game INTEGER NOT NULL, level INTEGER NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, "
      "score INTEGER NOT NULL, events INTEGER NOT NULL, seq BIGINT NOT NULL, PRIMARY KEY (game, level, id));"
      "CREATE INDEX scores_rank ON scores (game, level, score DESC, seq);"
      "INSERT INTO scores VALUES (517, 1, '20261205090703123', 'OLDJOE', 4000, 3, 1);"
      "INSERT INTO scores VALUES (517, 1, '20261206101010999', 'OLDANN', 3000, 2, 2);";
  std::string db;
  if (std::string(GetParam()) == "postgres") {
    std::string error;
    ASSERT_TRUE(tvserver::ClearPostgres(&error)) << error;
    db = tvserver::PostgresUri();
    PGconn* pg = PQconnectdb(db.c_str());
    // The sequence is added only here, since SQLite has no CREATE SEQUENCE. PQexec runs the whole
    // string as one transaction and returns the last result, or the one that failed.
    PGresult* r = PQexec(pg, (std::string(kOld) + "CREATE SEQUENCE scores_seq;").c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(pg);
    PQclear(r);
    PQfinish(pg);
  } else {
    // The -wal and -shm files go too, as they belong to the removed database and must not be met
    // by the new one. Removing a file that is not there is no error.
    for (const char* f : {"scores.db", "scores.db-wal", "scores.db-shm"}) std::filesystem::remove(dir->File(f));
    sqlite3* s = nullptr;
    sqlite3_open(dir->File("scores.db").c_str(), &s);
    EXPECT_EQ(sqlite3_exec(s, kOld, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(s);
    db = "sqlite:" + dir->File("scores.db");
  }
  // VERIFIED comes last because the checks below use `store` as a verified board. The new store is
  // opened before the assignment closes the previous one.
  for (BoardKind board : {BoardKind::OPEN, BoardKind::VERIFIED}) {  // the second open finds it up to date
    tv_server::StoreOptions options;
    options.board = board;
    std::string error;
    store = tv_server::OpenStore(db, &error, options);
    ASSERT_NE(store, nullptr) << error;
  }
  EXPECT_TRUE(Top(1).empty()) << "old entries are claims";
  std::unique_ptr<tv_server::Store> open = Reopen(BoardKind::OPEN);
  std::vector<Entry> t = Top(1, open.get());
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "OLDJOE");
  EXPECT_EQ(t[0].score, 4000);
  EXPECT_FALSE(t[0].verified);
  ASSERT_TRUE(open->Record(Claimed(kAnn, "OLDANN", 4500)));
  EXPECT_EQ(Top(1, open.get())[0].name, "OLDANN") << "claims are filed as before";
  Verdict v = Verified(Add("a game"), kJoe, 100, 'a');
  ASSERT_EQ(store->Settle(Claim(), &v), Settled::DONE);
  ASSERT_EQ(Top(1).size(), 1u);
  // The name comes from the old claim, not the verdict's REPLAYNAME, so migrated claims still name
  // their players.
  EXPECT_EQ(Top(1)[0].name, "OLDJOE");
}

// The value must be exactly "postgres" to select that store; FreshDb makes a SQLite file for any
// other string.
INSTANTIATE_TEST_SUITE_P(Sqlite, ReplayQueue, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, ReplayQueue, ::testing::Values("postgres"));
