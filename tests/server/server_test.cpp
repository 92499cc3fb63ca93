// Scores server pieces: decoding exactly what the game builds (and refusing
// the rest), the reply text, and the board's rules on both stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "request.h"
#include "scores/online_codec.h"
#include "server_fixtures.h"
#include "store.h"

namespace {

using tv_server::Entry;
using tv_server::Submission;
using tvserver::kId1;
using tvserver::kId2;
using tvserver::GameScore;
using tvserver::Payload;

// Puts the score in as it stands, with no escaping, and takes the game as text, so a caller can
// send a malformed game or one that differs from the number inside the payload.
std::string Target(const std::string& score, const char* game = "0517") {
  return std::string("/Scores.php?Game=") + game + "&Score=" + score;
}

}  // namespace

TEST(ScoresRequest, DecodesExactlyWhatTheGameBuilds) {
  // The name field is 13 characters wide and is taken by width, not split at "{", so a name that
  // itself holds "KIVO{ 0517{" comes out whole. Trailing spaces are dropped, and an unedited
  // "Enter Name" counts as no name.
  struct Case {
    const char* name13;
    const char* tail;
    const char* name;
    int mode;
    // One {score, events} pair per level, level 1 first: "1200{7{0{0{350{2{" gives 1200/7, 0/0 and
    // 350/2. Mode 1 carries no pairs.
    std::vector<std::pair<int, int>> levels;
  } cases[] = {
      {"JOE          ", "0517{0001{0000{1200{7{0{0{350{2{KIVO{", "JOE", 0, {{1200, 7}, {0, 0}, {350, 2}}},
      {"Enter Name   ", "0517{0001{0001{KIVO{", "", 1, {}},
      {"A{B{         ", "0517{0001{0000{5{1{KIVO{", "A{B{", 0, {{5, 1}}},  // the name wheel offers "{"
      {"{{{{{{{{{{{{{", "0517{0001{0000{5{1{KIVO{", "{{{{{{{{{{{{{", 0, {{5, 1}}},
      {"KIVO{ 0517{  ", "0517{0001{0000{999999999{1{KIVO{", "KIVO{ 0517{", 0, {{999999999, 1}}},
      {"x' OR 1=1;-- ", "0517{0001{0000{5{1{KIVO{", "x' OR 1=1;--", 0, {{5, 1}}},
  };
  for (const Case& c : cases) {
    Submission sub;
    const std::string score = GameScore(Payload(kId1, c.name13, c.tail));
    // A refused target leaves no fields worth comparing, so the checks below run only once this
    // one has passed.
    ASSERT_EQ(tv_server::DecodeTarget(Target(score), tv_online::DefaultKeyword(), &sub),
              tv_server::Target::SUBMISSION)
        << c.name13;
    EXPECT_EQ(sub.game, 517);
    EXPECT_EQ(sub.id, kId1);
    EXPECT_EQ(sub.name, c.name);
    EXPECT_EQ(sub.version, 1);
    EXPECT_EQ(sub.mode, c.mode);
    EXPECT_EQ(sub.levels, c.levels);
  }
}

TEST(ScoresRequest, RefusesEverythingElse) {
  const std::u16string key = tv_online::DefaultKeyword();
  const auto good = Payload(kId1, "JOE          ", "0517{0001{0000{1200{7{KIVO{");
  const std::string score = GameScore(good);
  std::string plus = score;
  // The length stays as it was; the row built from this shows that a "+" in the payload is not
  // taken for a space.
  plus[3] = '+';
  // The two refusals differ: OTHER is for a path that is not exactly "/Scores.php", letter case
  // included, and BAD_QUERY for that path with something wrong behind it. The "ten digits" row is
  // refused for its length, since 1234567890 would fit a 32-bit int; nine digits pass in the test
  // above. The "huge target" row exceeds MAX_TARGET by the path and game that Target puts in
  // front.
  struct Case {
    const char* name;
    std::string target;
    tv_server::Target want;
  } cases[] = {
      {"other keyword", Target(GameScore(good, 517, u"another keyword")), tv_server::Target::BAD_QUERY},
      {"game mismatch", Target(GameScore(good, 518), "0518"), tv_server::Target::BAD_QUERY},
      {"game not 4 digits", Target(score, "517"), tv_server::Target::BAD_QUERY},
      {"game 0000", Target(GameScore(good, 0), "0000"), tv_server::Target::BAD_QUERY},
      {"no score", "/Scores.php?Game=0517", tv_server::Target::BAD_QUERY},
      {"no query", "/Scores.php", tv_server::Target::BAD_QUERY},
      {"doubled game", Target(score) + "&Game=0517", tv_server::Target::BAD_QUERY},
      {"unknown key", Target(score) + "&x=1", tv_server::Target::BAD_QUERY},
      {"percent escape", Target("%2A" + score.substr(1)), tv_server::Target::BAD_QUERY},
      {"plus for space", Target(plus), tv_server::Target::BAD_QUERY},
      {"raw space", Target("a b"), tv_server::Target::BAD_QUERY},
      {"NUL byte", Target(score + std::string(1, '\0')), tv_server::Target::BAD_QUERY},
      {"8-bit byte", Target(score + "\xff"), tv_server::Target::BAD_QUERY},
      {"short id", Target(GameScore(Payload("1234", "JOE          ", "0517{0001{0000{1{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"short name", Target(GameScore(Payload(kId1, "JOE", "0517{0001{0000{1{1{KIVO{"))), tv_server::Target::BAD_QUERY},
      {"no KIVO", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{"))), tv_server::Target::BAD_QUERY},
      {"odd pairs", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"no pairs in mode 0", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"pairs in mode 1", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0001{1{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"negative score", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{-1{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"ten digits", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1234567890{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"eleven levels",
       Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{KIVO{"))),
       tv_server::Target::BAD_QUERY},
      {"trailing text", Target(GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{KIVO{x"))),
       tv_server::Target::BAD_QUERY},
      {"huge target", Target(std::string(tv_server::MAX_TARGET, 'a')), tv_server::Target::BAD_QUERY},
      {"other path", "/scores.php?Game=0517&Score=" + score, tv_server::Target::OTHER},
      {"path prefix", "/Scores.phpx", tv_server::Target::OTHER},
  };
  for (const Case& c : cases) {
    Submission sub;
    EXPECT_EQ(tv_server::DecodeTarget(c.target, key, &sub), c.want) << c.name;
  }
}

TEST(ScoresRequest, ReplyIsWhatTheGameReads) {
  // Index 0 is level 1. Level 2 is left empty so that the reply has to hold its place between two
  // filled tables.
  std::vector<std::vector<Entry>> tables(3);
  tables[0] = {{kId1, "JOE", 1200, 7, false, ""}, {kId2, "A{B", 900, 3, true, std::string(64, 'a')}};
  tables[2] = {{kId1, "JOE", 350, 2, false, ""}};
  const std::string body = tv_server::BuildReply(517, tables);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Each place reads name{score{events{place{, and a place without an entry keeps its three empty
  // fields, as in "{{{3{".
  EXPECT_EQ(body.rfind("OnlineScores{0517{JOE{1200{7{1{A(B{900{3{2V{{{{3{{{{4{", 0), 0u)
      << body << ": a verified place ends with the mark";
  const std::vector<std::string> t = tvserver::Tokens(body);
  ASSERT_EQ(t.size(), 66u);
  // ScoreToken takes a level counted from 1 and a place counted from 0 and gives the index of the
  // score; the name is the token before it.
  EXPECT_EQ(t[tv_online::ScoreToken(1, 1) - 1], "A(B") << "a name's \"{\" goes out as \"(\"";
  // An empty level still takes up its full width, which is what keeps level 3 at an index the game
  // can compute.
  EXPECT_EQ(t[tv_online::ScoreToken(2, 0)], "");
  EXPECT_EQ(t[tv_online::ScoreToken(3, 0) - 1], "JOE");
  EXPECT_EQ(t[tv_online::ScoreToken(3, 0)], "350");
}

// The board's rules, the same on both stores.
class BoardRules : public ::testing::TestWithParam<const char*> {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use the store without
  // checking it for null.
  void SetUp() override {
    std::string error;
    store = tvserver::OpenTestStore(GetParam(), &dir, &error);
    ASSERT_NE(store, nullptr) << error;
  }
  void TearDown() override { tvserver::CloseTestStore(&store, &dir); }
  // Builds the submission directly, without the text format, so these tests depend on the store
  // alone. The first pair belongs to level 1, the second to level 2, and so on.
  static Submission Sub(const char* id, const char* name, std::vector<std::pair<int, int>> levels, int mode = 0,
                        int game = 517) {
    Submission s;
    s.game = game;
    s.id = id;
    s.name = name;
    s.mode = mode;
    s.levels = std::move(levels);
    return s;
  }
  // Asks for ten entries more than a table may hold, so that a store which keeps too many is
  // caught and not hidden by the query's own limit.
  std::vector<Entry> Top(int level, int game = 517) {
    std::vector<Entry> t;
    EXPECT_TRUE(store->Top(game, level, tv_server::MAX_ENTRIES + 10, &t));
    return t;
  }
  std::unique_ptr<tv_server::Store> store;
  tvserver::TestDir dir;
};

TEST_P(BoardRules, OneBestEntryPerPlayerRankedByScore) {
  // Fills levels 1 and 3; the zero at level 2 is a level without a score.
  ASSERT_TRUE(store->Record(Sub(kId1, "JOE", {{500, 3}, {0, 0}, {70, 1}})));
  ASSERT_TRUE(store->Record(Sub(kId2, "A{NN", {{500, 4}})));  // a tie goes below
  ASSERT_TRUE(store->Record(Sub(kId1, "JOE", {{400, 1}})));   // not better than JOE's best
  std::vector<Entry> t = Top(1);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "JOE");
  EXPECT_EQ(t[0].score, 500);
  EXPECT_EQ(t[0].events, 3);
  EXPECT_EQ(t[1].name, "A{NN");
  EXPECT_TRUE(Top(2).empty()) << "a zero best is not ranked";
  EXPECT_EQ(Top(3).size(), 1u);

  // A better score replaces the player's 500 and moves the entry up, so the table still has two
  // entries.
  ASSERT_TRUE(store->Record(Sub(kId2, "A{NN", {{900, 9}})));
  EXPECT_EQ(Top(1)[0].name, "A{NN");
  EXPECT_EQ(Top(1).size(), 2u);

  ASSERT_TRUE(store->Record(Sub(kId1, "JOEY", {}, 1)));  // a rename (mode 1) reaches every entry
  EXPECT_EQ(Top(1)[1].name, "JOEY");
  EXPECT_EQ(Top(3)[0].name, "JOEY");
  ASSERT_TRUE(store->Record(Sub(kId1, "", {{5000, 1}})));  // no name chosen: not filed
  EXPECT_EQ(Top(1)[0].score, 900);
  // Same player, other game and other name: the new name must stay within game 518.
  ASSERT_TRUE(store->Record(Sub(kId1, "OTHER", {{10, 1}}, 0, 518)));
  EXPECT_EQ(Top(3)[0].name, "JOEY") << "games are apart";
  EXPECT_EQ(Top(1, 518).size(), 1u);

  // Names are data, never SQL.
  ASSERT_TRUE(store->Record(Sub("00000000000000001", "x'); DROP--", {{1, 0}})));
  // The score of 1 ranks below 900 and 500, so this entry is the last one.
  EXPECT_EQ(Top(1).back().name, "x'); DROP--");
}

TEST_P(BoardRules, KeepsOnlyTheBestEntries) {
  // With a limit of 100, this files 120 players. Scores 1099 down to 1020 take indexes 0 to 79,
  // then 1019 down to 1010 come in pairs at 80 to 99, and both 1009s and everything below fall
  // off.
  for (int i = 0; i < tv_server::MAX_ENTRIES + 20; ++i) {
    char id[18];
    // Ids are 17 characters, so the buffer is 18 with the terminator. The zero padding lets i be
    // read straight from an id in the checks below.
    std::snprintf(id, sizeof id, "%017d", i);
    ASSERT_TRUE(store->Record(Sub(id, "P", {{1000 + i % 100, 0}})));  // 1000..1019 twice
  }
  const std::vector<Entry> t = Top(1);
  ASSERT_EQ(int(t.size()), int(tv_server::MAX_ENTRIES));
  EXPECT_EQ(t.front().score, 1099);
  EXPECT_EQ(t.back().score, 1010);
  EXPECT_EQ(t[80].id, "00000000000000019") << "of two 1019s the earlier ranks first";
  EXPECT_EQ(t[81].id, "00000000000000119");
  EXPECT_EQ(t.back().id, "00000000000000110");
  // A tie with the last place does not get in, so it commits nothing (and
  // neither does a resend of a score that fell off the table); a better
  // score does.
  EXPECT_EQ(store->Submit(Sub("99999999999999999", "LOW", {{1010, 0}}), 0, nullptr), tv_server::Filed::UNCHANGED);
  EXPECT_EQ(store->Submit(Sub("00000000000000000", "P", {{1000, 0}}), 0, nullptr), tv_server::Filed::UNCHANGED);
  EXPECT_EQ(Top(1).back().id, t.back().id);
  EXPECT_EQ(store->Submit(Sub("99999999999999999", "LOW", {{1011, 0}}), 0, nullptr), tv_server::Filed::STORED);
  // The two older 1011s sit at indexes 96 and 97, so the new one, a later tie, goes to 98. That
  // leaves index 99 for a single 1010.
  EXPECT_EQ(Top(1)[Top(1).size() - 2].id, "99999999999999999") << "above both 1010s, one of which falls off";
}

TEST_P(BoardRules, ConcurrentSubmissionsAllCount) {
  std::vector<std::thread> threads;
  // Four threads file 25 players each through one shared store. The 100 entries just fill a table,
  // so a missing one is a lost write and not one pushed off the end.
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([this, w] {
      for (int i = 0; i < 25; ++i) {
        char id[18];
        std::snprintf(id, sizeof id, "%017d", w * 100 + i);
        // Scores start at 1 because a zero is not ranked. The highest is 1 + 3 * 100 + 24 = 325,
        // and at level 2 all the entries tie.
        EXPECT_TRUE(store->Record(Sub(id, "T", {{1 + w * 100 + i, 0}, {1, 0}})));
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Top(1).size(), 100u);
  EXPECT_EQ(Top(2).size(), 100u);
  EXPECT_EQ(Top(1)[0].score, 325);
}

TEST_P(BoardRules, ImportsTheOldScoreFile) {
  const tv::TempDir files("tvserver");
  const std::string path = files.File("old.dat");
  {
    // The inner block closes the stream, so the whole file is written out before the import reads
    // it.
    std::ofstream f(path);
    // A line is E, game, level, score, events, id and then the name, which runs to the end of the
    // line and may hold spaces. The four bad lines have a score that is no number, a short id,
    // level 11 and no known form.
    f << "TAMVEX-SCORES 1\n"
      << "E 517 1 500 3 " << kId1 << " JOE SMITH\n"
      << "E 517 1 500 4 " << kId2 << " ANN\n"
      << "E 517 3 70 1 " << kId2 << " ANN\n"
      << "E 517 2 x 1 " << kId1 << " BAD\n"
      << "E 517 2 10 1 123 SHORTID\n"
      << "E 517 11 10 1 " << kId1 << " LEVEL\n"
      << "junk\n";
  }
  int skipped = 0;
  std::string error;
  // The result is the number of entries filed; bad lines are only counted in skipped and do not
  // stop the import.
  EXPECT_EQ(tv_server::ImportScoreFile(path, store.get(), &skipped, &error), 3) << error;
  EXPECT_EQ(skipped, 4);
  const std::vector<Entry> t = Top(1);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].name, "JOE SMITH") << "the file's order of ties is kept";
  EXPECT_EQ(t[1].events, 4);
  EXPECT_EQ(Top(3)[0].score, 70);

  // The temporary stream is closed at the end of this statement, before the next line reads the
  // file. A wrong first line fails the whole import with -1, unlike a bad entry.
  std::ofstream(path) << "not a score file\n";
  EXPECT_EQ(tv_server::ImportScoreFile(path, store.get(), &skipped, &error), -1);
}

// The string reaches the fixture through GetParam, so each rule above runs once per store.
INSTANTIATE_TEST_SUITE_P(Sqlite, BoardRules, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, BoardRules, ::testing::Values("postgres"));

TEST(ScoresStore, OpeningFailsClearly) {
  std::string error;
  // SQLite creates a missing file but not a missing directory, so this open has to fail.
  EXPECT_EQ(tv_server::OpenStore("sqlite:/no/such/dir/x.db", &error), nullptr);
  EXPECT_NE(error, "");
  // Without this, the text left from the SQLite failure could stand in for a missing PostgreSQL
  // message.
  error.clear();
  EXPECT_EQ(tv_server::OpenStore("postgresql://127.0.0.1:1/none?connect_timeout=2", &error), nullptr);
  EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
}
