// Scores server pieces: the store's ranking and file, and what a request
// gets back (decoding exactly what the game builds, and refusing the rest).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "request.h"
#include "scores/online_codec.h"
#include "store.h"

namespace {

using tv_server::Entry;
using tv_server::Store;

// Both ids are 17 digits long, the length the store accepts; the refusal cases below use "123" and
// "1234" to break that rule.
const char kId1[] = "20261205090703123";
const char kId2[] = "20261206101010999";

// The query value the game sends for a plain payload (scrambled, escaped).
std::string GameScore(const std::u16string& payload, int game = 517,
                      const std::u16string& keyword = tv_online::DefaultKeyword()) {
  // The key is built from both keyword and game, so changing either one here gives a payload that
  // the normal key cannot read. Scrambling comes before escaping, and the decoder has to undo the
  // two in the opposite order.
  tv_online::KeyTable key{};
  tv_online::BuildKey(keyword, game, &key);
  const std::u16string s = tv_online::Escape(tv_online::Scramble(payload, key));
  // Each 16-bit unit is narrowed to one char, so this only works while the escaped text stays
  // within 8-bit characters.
  return std::string(s.begin(), s.end());
}

// Adds the "{" after the id and after the name but none at the end, so the tail must bring its own
// closing "{". The name must already be padded with spaces to 13 characters, unless a test wants a
// malformed payload.
std::u16string Payload(const char* id, const char* name13, const char* tail) {
  const std::string p = std::string(id) + "{" + name13 + "{" + tail;
  return std::u16string(p.begin(), p.end());
}

// Gives the request line and one header without the final blank line, as HandleRequest is handed
// the head only.
std::string Get(const std::string& query) { return "GET /Scores.php?" + query + " HTTP/1.0\r\nHost: h"; }

// Reply tokens.
std::vector<std::string> Tokens(const std::string& body) {
  // Each "{" ends a token. Empty tokens are kept, because positions from ScoreToken count them,
  // and text after the last "{" is dropped: "a{{b" gives "a" and "".
  std::vector<std::string> t;
  size_t from = 0;
  for (size_t at; (at = body.find('{', from)) != std::string::npos; from = at + 1) t.push_back(body.substr(from, at - from));
  return t;
}

class ScoresFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string; afterwards it holds the real directory name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvserverXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failed cleanup instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
};

}  // namespace

TEST(ScoresStore, RanksBestFirstWithOneEntryPerPlayer) {
  Store s;
  EXPECT_TRUE(s.Submit(517, 1, {kId1, "JOE", 500, 3}));
  EXPECT_TRUE(s.Submit(517, 1, {kId2, "ANN", 500, 4}));   // a tie goes below
  EXPECT_FALSE(s.Submit(517, 1, {kId1, "JOE", 400, 1}));  // not better than JOE's best
  ASSERT_EQ(s.Table(517, 1).size(), 2u);
  EXPECT_EQ(s.Table(517, 1)[0].name, "JOE");
  // ANN's 900 replaces her 500 instead of adding a second row, so she moves above JOE and the
  // table still has two entries.
  EXPECT_TRUE(s.Submit(517, 1, {kId2, "ANN", 900, 9}));
  EXPECT_EQ(s.Table(517, 1)[0].name, "ANN");
  EXPECT_EQ(s.Table(517, 1).size(), 2u);
  EXPECT_TRUE(s.Table(517, 2).empty());
  EXPECT_TRUE(s.Table(1, 1).empty());

  // JOE is second by now, so his new name is looked for at index 1. Rename finds him by game and
  // id; no level is given.
  EXPECT_TRUE(s.Rename(517, kId1, "JOEY"));
  EXPECT_EQ(s.Table(517, 1)[1].name, "JOEY");

  // Each entry breaks one rule: game outside 1..9999, level outside 1..10, a zero score, an id
  // that is not 17 digits, or a name that is empty, longer than 13 characters, or holds "{" or a
  // line break.
  struct Bad {
    int game, level;
    Entry e;
  } bad[] = {
      {0, 1, {kId1, "A", 1, 0}},        {10000, 1, {kId1, "A", 1, 0}}, {517, 0, {kId1, "A", 1, 0}},
      {517, 11, {kId1, "A", 1, 0}},     {517, 1, {kId1, "A", 0, 0}},   {517, 1, {"123", "A", 1, 0}},
      {517, 1, {kId1, "", 1, 0}},       {517, 1, {kId1, "A{B", 1, 0}}, {517, 1, {kId1, "A\nB", 1, 0}},
      {517, 1, {kId1, "FOURTEEN CHARS", 1, 0}},
  };
  for (const Bad& b : bad) EXPECT_FALSE(s.Submit(b.game, b.level, b.e)) << b.e.name;
}

TEST(ScoresStore, KeepsOnlyTheBestEntries) {
  Store s;
  for (int i = 0; i < tv_server::MAX_ENTRIES + 20; ++i) {
    // Room for 17 digits and the terminating zero; a smaller buffer would cut the id and Submit
    // would refuse it.
    char id[18];
    std::snprintf(id, sizeof id, "%017d", i);
    s.Submit(517, 1, {id, "P", 1000 + i, 0});
  }
  const auto& t = s.Table(517, 1);
  ASSERT_EQ(int(t.size()), int(tv_server::MAX_ENTRIES));
  // Scores run from 1000 to 1000 + MAX_ENTRIES + 19. The twenty lowest, 1000 to 1019, drop out,
  // which leaves 1020 in the last place.
  EXPECT_EQ(t.front().score, 1000 + tv_server::MAX_ENTRIES + 19);
  EXPECT_EQ(t.back().score, 1020);
  // The id is new and valid, but 5 is below the lowest kept score of a full table, so Submit
  // reports that nothing was stored.
  EXPECT_FALSE(s.Submit(517, 1, {"99999999999999999", "LOW", 5, 0}));
}

TEST_F(ScoresFile, StoreFileSurvivesASaveAndLoadAndSkipsBadLines) {
  const std::string path = (dir / "scores.dat").string();
  Store s;
  // Load returns the number of lines it skipped, or -1 when the file is not a score file at all; a
  // missing file counts as zero skipped lines.
  EXPECT_EQ(s.Load(path), 0) << "a missing file is an empty store";
  s.Submit(517, 1, {kId1, "JOE SMITH", 500, 3});
  s.Submit(517, 3, {kId2, "ANN", 70, 1});
  ASSERT_TRUE(s.Save(path));
  // Save must not leave its ".tmp" file behind once it has succeeded.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  Store back;
  EXPECT_EQ(back.Load(path), 0);
  ASSERT_EQ(back.Table(517, 1).size(), 1u);
  EXPECT_EQ(back.Table(517, 1)[0].name, "JOE SMITH");
  EXPECT_EQ(back.Table(517, 1)[0].events, 3);
  EXPECT_EQ(back.Table(517, 3)[0].score, 70);

  {
    std::ofstream f(path, std::ios::app);
    // Four lines that must be skipped one by one: a score that is no number, an id that is too
    // short, a name with "{", and plain junk. The good entries before them still load, and level 2
    // stays empty.
    f << "E 517 2 x 1 " << kId1 << " BAD\n"
      << "E 517 2 10 1 123 SHORTID\n"
      << "E 517 2 10 1 " << kId1 << " name{brace\n"
      << "junk\n";
  }
  Store damaged;
  EXPECT_EQ(damaged.Load(path), 4);
  EXPECT_EQ(damaged.Table(517, 1).size(), 1u);
  EXPECT_TRUE(damaged.Table(517, 2).empty());

  const std::string other = (dir / "notes.txt").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Load reads it.
  std::ofstream(other) << "not a score file\n";
  EXPECT_EQ(damaged.Load(other), -1);
  EXPECT_FALSE(s.Save((dir / "no-such-dir" / "x.dat").string()));
}

TEST(ScoresRequest, DecodesExactlyWhatTheGameBuilds) {
  tv_server::Submission sub;
  // After the name come game, version and mode, then one score and event count for each level,
  // then KIVO. Here level 1 has 1200 and 7, level 2 has zeros, and level 3 has 350 and 2.
  const auto payload = Payload(kId1, "JOE          ", "0517{0001{0000{1200{7{0{0{350{2{KIVO{");
  ASSERT_TRUE(tv_server::DecodeSubmission("0517", GameScore(payload), tv_online::DefaultKeyword(), &sub));
  EXPECT_EQ(sub.game, 517);
  EXPECT_EQ(sub.id, kId1);
  EXPECT_EQ(sub.name, "JOE");
  EXPECT_EQ(sub.version, 1);
  EXPECT_EQ(sub.mode, 0);
  EXPECT_EQ(sub.levels, (std::vector<std::pair<int, int>>{{1200, 7}, {0, 0}, {350, 2}}));

  ASSERT_TRUE(tv_server::DecodeSubmission("0517", GameScore(Payload(kId1, "Enter Name   ", "0517{0001{0001{KIVO{")),
                                          tv_online::DefaultKeyword(), &sub));
  EXPECT_EQ(sub.name, "") << "no name chosen yet";
  EXPECT_EQ(sub.mode, 1);
  // The same sub still held three levels from the first decode, so this also checks that decoding
  // clears old results.
  EXPECT_TRUE(sub.levels.empty());
}

TEST(ScoresRequest, RefusesEverythingElse) {
  const std::u16string key = tv_online::DefaultKeyword();
  const auto good = Payload(kId1, "JOE          ", "0517{0001{0000{1200{7{KIVO{");
  // Each case spoils one thing. In "game mismatch" the key and the Game value are both 518, so the
  // text unscrambles and only the 0517 inside it gives it away. In "ten digits" 1234567890 would
  // fit a 32-bit int and is refused all the same.
  struct Case {
    const char* name;
    std::string game, score;
    std::u16string keyword;
  } cases[] = {
      {"other keyword", "0517", GameScore(good, 517, u"another keyword"), key},
      {"game mismatch", "0518", GameScore(good, 518), key},
      {"game not 4 digits", "517", GameScore(good), key},
      {"raw space", "0517", "a b", key},
      {"short id", "0517", GameScore(Payload("1234", "JOE          ", "0517{0001{0000{1{1{KIVO{")), key},
      {"short name", "0517", GameScore(Payload(kId1, "JOE", "0517{0001{0000{1{1{KIVO{")), key},
      {"no KIVO", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{")), key},
      {"odd pairs", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{KIVO{")), key},
      {"no pairs in mode 0", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{KIVO{")), key},
      {"pairs in mode 1", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0001{1{1{KIVO{")), key},
      {"negative score", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{-1{1{KIVO{")), key},
      {"ten digits", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1234567890{1{KIVO{")), key},
      {"eleven levels", "0517",
       GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{1{KIVO{")), key},
      {"trailing text", "0517", GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1{1{KIVO{x")), key},
  };
  for (const Case& c : cases) {
    tv_server::Submission sub;
    EXPECT_FALSE(tv_server::DecodeSubmission(c.game, c.score, c.keyword, &sub)) << c.name;
  }
}

TEST(ScoresRequest, AnswersWithTablesTheGameReads) {
  Store store;
  bool changed = false;
  const std::string score = GameScore(Payload(kId1, "JOE          ", "0517{0001{0000{1200{7{0{0{350{2{KIVO{"));
  tv_server::Response r = tv_server::HandleRequest(Get("Game=0517&Score=" + score), tv_online::DefaultKeyword(), &store, &changed);
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(changed);
  const std::vector<std::string> t = Tokens(r.body);
  // Stops the test here if the reply is too short, since the checks below index straight into the
  // tokens.
  ASSERT_GE(t.size(), 64u);
  EXPECT_EQ(t[0], "OnlineScores");
  // ScoreToken gives the position of a score for a level and a place counted from 0; the player's
  // name is the token just before it.
  EXPECT_EQ(t[tv_online::ScoreToken(1, 0) - 1], "JOE");
  EXPECT_EQ(t[tv_online::ScoreToken(1, 0)], "1200");
  EXPECT_EQ(t[tv_online::ScoreToken(1, 1)], "") << "an empty place";
  EXPECT_EQ(t[tv_online::ScoreToken(2, 0)], "") << "a zero best is not ranked";
  EXPECT_EQ(t[tv_online::ScoreToken(3, 0) - 1], "JOE");
  EXPECT_EQ(t[tv_online::ScoreToken(3, 0)], "350");

  // The same submission again changes nothing; percent-encoding is undone.
  std::string encoded;
  for (char c : score) encoded += c == '*' ? std::string("%2A") : std::string(1, c);
  r = tv_server::HandleRequest(Get("Game=0517&Score=" + encoded), tv_online::DefaultKeyword(), &store, &changed);
  EXPECT_EQ(r.status, 200);
  // The flag was still true from the first request, so HandleRequest has to reset it itself and
  // not only set it on a change.
  EXPECT_FALSE(changed);

  struct Case {
    std::string head;
    int status;
  } cases[] = {
      {"POST /Scores.php?Game=0517&Score=" + score + " HTTP/1.0", 405},
      {"GET /other.php?Game=0517&Score=" + score + " HTTP/1.0", 404},
      {"GET /Scores.php?Game=0517 HTTP/1.0", 400},
      {"GET /Scores.php?Game=0517&Score=" + score + "&Game=0517 HTTP/1.0", 400},
      {"GET /Scores.php?Game=0517&Score=%zz HTTP/1.0", 400},
      {"GET /Scores.php?Game=0517&Score=%0a HTTP/1.0", 400},
      {"GET /Scores.php?Game=0517&Score=" + score + " HTTP/1.0 extra", 400},
      {"garbage", 400},
      {"", 400},
  };
  for (const Case& c : cases) {
    r = tv_server::HandleRequest(c.head, tv_online::DefaultKeyword(), &store, &changed);
    EXPECT_EQ(r.status, c.status) << c.head.substr(0, 40);
    EXPECT_FALSE(changed);
    // rfind with position 0 matches only at the start, so this says that an error body does not
    // begin like a score table.
    EXPECT_NE(r.body.rfind("OnlineScores", 0), 0u);
  }
  EXPECT_EQ(tv_server::ResponseText({200, "ab"}),
            "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Length: 2\r\nConnection: close\r\n\r\nab");
}
