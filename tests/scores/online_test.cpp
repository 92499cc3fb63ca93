// Online scoreboard, toolkit side: key table, scrambling, the payload and its
// escaping, the server address, and reading replies into the online tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "scores/online.h"
#include "scores/online_codec.h"
#include "toolkit/kivo_globals.h"

namespace {

class Online : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    bb_kivo_ResetOnline();
  }
  void TearDown() override {
    bb_kivo_ResetGlobals();
    bb_kivo_ResetOnline();
  }
  // Name codes from text (character = code + 32), the rest spaces.
  static void SetName(const char* name) {
    for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 0;
    // J (74) is stored as 42, so JOE becomes 42, 47, 37. This loop is bounded by the text and not
    // by the array, so a name may have at most KIVO_USERNAME_LEN characters.
    for (int i = 0; name[i]; ++i) bb_kivo_KIVO_Username[i] = name[i] - 32;
  }
  static void InstallGameKey() {
    // The number has to be in place before the keyword, because SetKeyword leaves the table as it
    // is while the game number is 0.
    bb_kivo_KIVO_GameNum = 517;
    bb_kivo_SetKeyword(bb_kivo_DefaultKeyword());
  }
};

// What follows the 17 identity digits in the worked payload. Each field ends in a brace: the name
// padded to 13 characters, the game number in four digits, 0001, the argument of ScoresPayload in
// four digits, then best score and score events for each of the three difficulties.
const char16_t kExampleTail[] = u"{JOE          {0517{0001{0000{1200{7{0{0{350{2{KIVO{";

}  // namespace

TEST_F(Online, KeyTableFollowsKeywordAndGameNumber) {
  InstallGameKey();
  EXPECT_EQ(bb_kivo_DefaultKeyword().size(), 44u);
  // key[i] = (i + keyword[i mod 44] + 517) mod 92; "E" is 69, "v" 118.
  EXPECT_EQ(bb_kivo_KIVO_Scramble[0], (0 + 69 + 517) % 92);
  EXPECT_EQ(bb_kivo_KIVO_Scramble[1], (1 + 118 + 517) % 92);
  // Index 44 is past the end of the 44-letter keyword and takes its first letter again, but i
  // itself keeps counting. The entry is therefore 630 mod 92 = 78, where entry 0 is 586 mod 92 =
  // 34.
  EXPECT_EQ(bb_kivo_KIVO_Scramble[44], (44 + 69 + 517) % 92);
  for (int i = 0; i < KIVO_SCRAMBLE_LEN; ++i) EXPECT_LT(bb_kivo_KIVO_Scramble[i], 92);

  const int kept = bb_kivo_KIVO_Scramble[5];
  bb_kivo_SetKeyword(u"");
  EXPECT_EQ(bb_kivo_KIVO_Scramble[5], kept) << "an empty keyword keeps the table";
  bb_kivo_SetKeyword(bb_kivo_DefaultKeyword());
  bb_kivo_KIVO_GameNum = 0;
  bb_kivo_SetKeyword(u"other");
  EXPECT_EQ(bb_kivo_KIVO_Scramble[5], kept) << "game number 0 keeps the table";
  // The sign is dropped and the table is rebuilt at once. The keyword passed while the number was
  // 0 made no table then, but it was remembered and is used now: entry 0 becomes 628 mod 92 = 76.
  bb_kivo_SetGameNumber(-517);
  EXPECT_EQ(bb_kivo_KIVO_GameNum, 517);
  EXPECT_EQ(bb_kivo_KIVO_Scramble[0], (0 + u'o' + 517) % 92);
}

TEST_F(Online, ZeroTableLeavesPrintableTextAndBlanksTheRest) {
  EXPECT_EQ(bb_kivo_Scramble(u"abc"), u"abc");
  // Scrambled text stays within the 92 codes from the space (32) to the opening brace (123),
  // matching the modulus of the key table. A tab lies below that range and ~ (126) above it, so
  // both become spaces.
  EXPECT_EQ(bb_kivo_Scramble(u"a\tb~"), u"a b ");
  EXPECT_EQ(bb_kivo_Scramble(u""), u"");
}

TEST_F(Online, PayloadOfTheWorkedExample) {
  bb_kivo_KIVO_GameNum = 517;
  bb_kivo_KIVO_UserIDA = 20261205;
  bb_kivo_KIVO_UserIDB = 90703123;
  SetName("JOE");
  const int best[3] = {1200, 0, 350}, events[3] = {7, 0, 2};
  for (int r = 1; r <= 3; ++r) {
    // Difficulty r keeps its best score at 20 * r and its score events at 20 * r + 10, so Hard (r
    // = 3) uses entries 60 and 70.
    bb_kivo_KIVO_Score[20 * r] = best[r - 1];
    bb_kivo_KIVO_Score[20 * r + 10] = events[r - 1];
  }
  const bbString payload = bb_kivo_ScoresPayload(0);
  EXPECT_EQ(payload, u"20261205090703123" + bbString(kExampleTail));
  // With argument 1 the fourth-digit group reads 0001 and the six score fields are left out.
  EXPECT_EQ(bb_kivo_ScoresPayload(1), u"20261205090703123{JOE          {0517{0001{0001{KIVO{");

  InstallGameKey();
  const bbString scrambled = bb_kivo_Scramble(payload);
  ASSERT_EQ(scrambled.size(), payload.size());
  for (char16_t c : scrambled) {
    EXPECT_GE(c, u' ');
    EXPECT_LE(c, u'{');
  }
  EXPECT_NE(scrambled, payload);
  // The codec takes its key as an argument instead of reading the globals, so the table is copied
  // over for the way back.
  tv_online::KeyTable key;
  for (int i = 0; i < 64; ++i) key[i] = bb_kivo_KIVO_Scramble[i];
  bbString back;
  ASSERT_TRUE(tv_online::Unscramble(scrambled, key, &back));
  EXPECT_EQ(back, payload);
}

TEST_F(Online, EscapingReplacesUnsafeCharactersOnly) {
  // The space, &, ? and } are replaced, while a lone * or ! passes through although both belong to
  // the escape sequences.
  EXPECT_EQ(bb_kivo_EscapePayload(u"a b&c?d}e*f!g"), u"a*!U!*b*!A!*c*!Q!*d*!K!*e*f!g");
  const bbString all = u"&\\'`\"/>#^{}<|%?+$, ";
  const bbString escaped = bb_kivo_EscapePayload(all);
  EXPECT_EQ(escaped,
            u"*!A!**!B!**!C!**!D!**!E!**!F!**!G!**!H!**!I!**!J!**!K!**!L!**!M!**!P!**!Q!**!R!**!S!**!T!**!U!*");
  bbString back;
  ASSERT_TRUE(tv_online::Unescape(escaped, &back));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(tv_online::Unescape(u"a b", &back)) << "a raw space was never escaped";
  // Unescape accepts what it cannot match and leaves it as written: here a sequence with a letter
  // that EscapePayload does not produce, and one that breaks off before its end.
  ASSERT_TRUE(tv_online::Unescape(u"*!N!**!X", &back));
  EXPECT_EQ(back, u"*!N!**!X");
}

TEST_F(Online, UrlNamesTheConfiguredServer) {
  bb_kivo_KIVO_GameNum = 517;
  EXPECT_EQ(bb_kivo_ScoresURL(), u"http://127.0.0.1:8080/Scores.php?Game=0517&Score=");
  struct Case {
    bbString host;
    bool ok;
  } cases[] = {
      {u"scores.example.org", true}, {u"127.0.0.1:9000", true}, {u"", true},
      {u"a/b", false},  {u"h:0", false}, {u"h:65536", false}, {u"h:", false}, {u"user@h", false},
      {u"h h", false},  {u"h\r\nX: y", false}, {u"h:80:81", false}, {bbString(254, u'a'), false},
  };
  // The reset in each round makes the default the current host, so a refused value shows up as the
  // default and not as the host of the previous case. Ports 0 and 65536 fall just outside the
  // accepted range, and the empty host is accepted here.
  for (const Case& c : cases) {
    bb_kivo_ResetOnline();
    EXPECT_EQ(bb_kivo_SetScoresHost(c.host), c.ok) << bbToUtf8(c.host);
    EXPECT_EQ(bb_kivo_ScoresHost(), c.ok ? c.host : u"127.0.0.1:8080") << bbToUtf8(c.host);
  }
  EXPECT_EQ(tv_online::FourDigits(1), u"0001");
  // Longer numbers keep their last four digits, so the field has the same width for 12345 as for
  // 1.
  EXPECT_EQ(tv_online::FourDigits(12345), u"2345");
}

// TAMVEX_SCORES_SERVER and --scores-server: the flag wins; a bad value
// prints one line and turns the online board off.
TEST_F(Online, ScoresServerIsSetAtRunTime) {
  struct Case {
    const char* env;   // nullptr: unset
    const char* flag;  // the --scores-server value; nullptr: not given
    bool ok;
    bbString host;
  } cases[] = {
      {nullptr, nullptr, true, u"127.0.0.1:8080"},
      {"scores.example.org", nullptr, true, u"scores.example.org"},
      {"scores.example.org", "10.0.0.2:9000", true, u"10.0.0.2:9000"},
      {nullptr, "h:81", true, u"h:81"},
      {"h:0", nullptr, false, u""},
      {"", nullptr, false, u""},
      {nullptr, "", false, u""},
      {nullptr, "http://h/", false, u""},
      {"good", "bad host", false, u""},
  };
  // A variable that is set but empty counts as a bad value, unlike an unset one. A bad flag also
  // fails when the variable is good, so there is no falling back from one to the other. Failure
  // leaves the host empty.
  for (const Case& c : cases) {
    bb_kivo_ResetOnline();
    if (c.env) {
      setenv("TAMVEX_SCORES_SERVER", c.env, 1);
    } else {
      unsetenv("TAMVEX_SCORES_SERVER");
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(tv_ConfigureScoresServer(c.flag), c.ok) << (c.env ? c.env : "-");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bb_kivo_ScoresHost(), c.host);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.ok ? 0 : 1) << out;
  }
  // The environment belongs to the whole process and the fixture does not restore it, so the
  // variable is removed here.
  unsetenv("TAMVEX_SCORES_SERVER");
  bb_kivo_ResetOnline();
  std::string error;
  // The explicit length 3 keeps the zero byte inside the string; built from the literal alone, it
  // would end after the h.
  EXPECT_FALSE(tv_SetScoresServer(std::string("h\0x", 3), &error));
  EXPECT_NE(error.find("online board is off"), std::string::npos);
}

namespace {

// A reply whose places carry name N<r><k> and score 100*r + k; with
// marks, the place tokens of odd k end in the verified mark.
bbString Reply(int levels, bool marks = false) {
  // Two opening tokens, then four tokens a place: name, score, 0 and place number. From the second
  // difficulty on, two more tokens come first, so place k (from 0) of difficulty r starts at token
  // 2 + 22 * (r - 1) + 4 * k. For r = 2 and k = 0 that is 24.
  bbString out = u"OnlineScores{0517{";
  for (int r = 1; r <= levels; ++r) {
    if (r > 1) out += u"Level{" + bbIntToStr(r) + u"{";
    for (int k = 0; k < 5; ++k) {
      out += u"N" + bbIntToStr(r) + bbIntToStr(k) + u"{" + bbIntToStr(100 * r + k) + u"{0{" + bbIntToStr(k + 1) +
             (marks && k % 2 == 1 ? u"V" : u"") + u"{";
    }
  }
  return out;
}

}  // namespace

TEST_F(Online, ReplyFillsEveryPlaceOfEveryDifficulty) {
  bb_kivo_KIVO_CanSend = 0;
  bb_kivo_ReadOnlineScores(Reply(3));
  EXPECT_EQ(bb_kivo_KIVO_CanSend, 1);
  EXPECT_EQ(bb_kivo_KIVO_OnlineBoard, 1);
  for (int r = 1; r <= 3; ++r) {
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(bb_kivo_KIVO_OnScore[20 * r + k], 100 * r + k);
      EXPECT_EQ(bb_kivo_KIVO_OnName[20 * r + k], u"N" + bbIntToStr(r) + bbIntToStr(k));
    }
  }
  EXPECT_EQ(bb_kivo_KIVO_OnScore[80], 0) << "only the difficulties in use are read";
}

// A place token ending in V marks a verified score; the scores and names
// read the same with or without the marks, and a reply without them clears
// the marks of the one before.
TEST_F(Online, PlaceTokensCarryTheVerifiedMark) {
  bb_kivo_ReadOnlineScores(Reply(3, true));
  for (int r = 1; r <= 3; ++r)
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(bb_kivo_KIVO_OnVerified[20 * r + k], k % 2) << r << "," << k;
      EXPECT_EQ(bb_kivo_KIVO_OnScore[20 * r + k], 100 * r + k);
    }
  bb_kivo_ReadOnlineScores(Reply(3));
  for (int r = 1; r <= 3; ++r)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(bb_kivo_KIVO_OnVerified[20 * r + k], 0) << r << "," << k;
}

TEST_F(Online, ReplyTokensAreReadByPosition) {
  // Tokens 2 and 3 are place 1 of Easy; 24 and 25 place 1 of Normal.
  std::vector<bbString> t(64);
  // 64 tokens reach exactly to the last score read: place 5 of Hard has its name at token 62 and
  // its score at 63.
  t[0] = u"OnlineScores";
  t[2] = u"AL";
  t[3] = u"900";
  t[24] = u"BO";
  t[25] = u"120x";
  t[7] = u"";  // place 2 of Easy: empty score
  t[6] = u"CY";
  bbString reply;
  for (const bbString& s : t) reply += s + u"{";
  // A value from before shows that an empty score token is stored as 0 and does not leave the old
  // number standing.
  bb_kivo_KIVO_OnScore[21] = 55;
  bb_kivo_ReadOnlineScores(reply);
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"AL");
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 900);
  EXPECT_EQ(bb_kivo_KIVO_OnName[40], u"BO");
  EXPECT_EQ(bb_kivo_KIVO_OnScore[40], 120);
  EXPECT_EQ(bb_kivo_KIVO_OnName[21], u"CY");
  EXPECT_EQ(bb_kivo_KIVO_OnScore[21], 0);
}

TEST_F(Online, AWrongFirstTokenHidesTheBoardButKeepsTheTables) {
  bb_kivo_KIVO_OnScore[20] = 77;
  bb_kivo_KIVO_OnName[20] = u"KEEP";
  bb_kivo_KIVO_OnlineBoard = 1;
  // The first token must match as a whole; one extra letter after the right word is enough to
  // refuse the reply.
  bb_kivo_ReadOnlineScores(u"OnlineScoresX{0517{AL{900{");
  EXPECT_EQ(bb_kivo_KIVO_OnlineBoard, 0);
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 77);
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"KEEP");
}

TEST_F(Online, HostileRepliesStayInsideTheTables) {
  // Short reply: the missing tokens read as empty.
  bb_kivo_KIVO_OnScore[44] = 9;
  bb_kivo_KIVO_OnName[44] = u"OLD";
  bb_kivo_ReadOnlineScores(u"OnlineScores{x{AL{900");
  // The last token is read even though no brace closes it. Entry 44, place 5 of Normal, would
  // start at token 40, far behind the end of this reply.
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 900);
  EXPECT_EQ(bb_kivo_KIVO_OnScore[44], 0);
  EXPECT_EQ(bb_kivo_KIVO_OnName[44], u"");

  // Control characters, long names and huge numbers.
  bbString reply = u"OnlineScores{x{A\x1b[2J\nB{99999999999999{u{v{" + bbString(5000, u'W') + u"{-99999999999{";
  bb_kivo_ReadOnlineScores(reply);
  EXPECT_EQ(bb_kivo_KIVO_OnName[20], u"A [2J B");
  // Numbers beyond the int range stop at its limits here, while bb_kivo_FieldValue keeps the low
  // 32 bits. Names are cut to the 13 characters a player's name can show.
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 2147483647);
  EXPECT_EQ(bb_kivo_KIVO_OnName[21], bbString(13, u'W'));
  EXPECT_EQ(bb_kivo_KIVO_OnScore[21], -2147483647 - 1);

  // More difficulties than the tables hold.
  bb_kivo_KIVO_Levels = 100000;
  bb_kivo_ReadOnlineScores(Reply(3));
  EXPECT_EQ(bb_kivo_KIVO_OnScore[20], 100);
  EXPECT_EQ(bb_kivo_KIVO_OnScore[KIVO_ONSCORE_LEN - 1], 0);
}
