/*
 * Checks how settings, player name, identity and scores become one line of text fields separated
 * by bars, and how that text is read back from memory or from the state file. Token 0 is the
 * header, followed by the settings, the name with the identity, and the scores in groups of 32,
 * with checksums in between. Most tests fill the globals, save them to text, damage one token,
 * reset the globals and load the result, then compare it with a snapshot taken before the reset.
 * The game number must be set again after each reset, since loading compares it with the one in
 * the record.
 */
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "scores/record.h"
#include "scores_fixture.h"

namespace {

// Starts with one empty token, so n bars give n + 1 tokens: "a|b|" becomes a, b and an empty one.
// That last empty token is what lets Join rebuild the closing bar and return the same text.
std::vector<bbString> Split(const bbString& text) {
  std::vector<bbString> out(1);
  for (char16_t c : text) {
    if (c == u'|')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bbString Join(const std::vector<bbString>& tokens) {
  bbString out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i) out += u'|';
    out += tokens[i];
  }
  return out;
}

// Token index of score m. The first score is token 222, and each full group of 32 before it adds
// one checksum token: score 31 is token 253, its group's checksum 254, and score 32 is token 255.
int ScoreToken(int m) { return 222 + m + m / 32; }

// Fills every stored array with distinct values, negatives and extremes included.
void FillState() {
  // Slot i gets 37 * i - 900, so slot 5 holds -715, a value no default has. Slot 6 carries the
  // game number; a load that finds a different one there drops the name, identity and scores. Slot
  // 22 comes back as KIVO_DebugMode.
  for (int i = 0; i < KIVO_SET_LEN; ++i) bb_kivo_KIVO_Set[i] = i * 37 - 900;
  bb_kivo_KIVO_Set[6] = 517;
  bb_kivo_KIVO_Set[21] = -3;
  bb_kivo_KIVO_Set[22] = 1;
  bb_kivo_KIVO_Set[23] = 0;
  bb_kivo_KIVO_Set[40] = INT_MAX;
  bb_kivo_KIVO_Set[41] = INT_MIN;
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 20 + 3 * i;
  bb_kivo_KIVO_UserIDA = 20250102;
  bb_kivo_KIVO_UserIDB = 235959999;
  // 100003 is prime and larger than the number of scores, so the values differ from one another
  // and a score loaded into the wrong place is noticed. The products stay within int: 9999 * 7919
  // is about 79 million.
  for (int m = 0; m < KIVO_SCORE_LEN; ++m) bb_kivo_KIVO_Score[m] = (m * 7919) % 100003 - 500;
  bb_kivo_KIVO_Score[7] = INT_MAX;
  bb_kivo_KIVO_Score[8] = INT_MIN;
}

// Copies of what the record stores, so they outlive bb_kivo_ResetGlobals. Settings from
// KIVO_RECORD_SETTINGS on are left out because the record does not hold them.
struct Snapshot {
  std::vector<int> set, name, score;
  int a, b;
  static Snapshot Take() {
    Snapshot s;
    s.set.assign(bb_kivo_KIVO_Set, bb_kivo_KIVO_Set + KIVO_RECORD_SETTINGS);
    s.name.assign(bb_kivo_KIVO_Username, bb_kivo_KIVO_Username + KIVO_USERNAME_LEN);
    s.score.assign(bb_kivo_KIVO_Score, bb_kivo_KIVO_Score + KIVO_SCORE_LEN);
    s.a = bb_kivo_KIVO_UserIDA;
    s.b = bb_kivo_KIVO_UserIDB;
    return s;
  }
};

// Starts from the program's initial state (G = 517) and loads text.
void LoadFresh(const bbString& text) {
  bb_kivo_ResetGlobals();
  // Set after the reset and before the load, which compares it with slot 6 of the text.
  bb_kivo_KIVO_GameNum = 517;
  bb_kivo_LoadText(text);
}

// A complete record of FillState's state, as tokens.
std::vector<bbString> FilledRecord() {
  // The globals stay filled afterwards, so a Snapshot taken right after this call holds the values
  // the record was made from.
  FillState();
  return Split(bb_kivo_SaveText());
}

}  // namespace

using Record = ScoresTest;

TEST_F(Record, DefaultRecordBeginsWithDefaultsAndChecksum533) {
  bb_kivo_SetDefaults();
  bbString text = bb_kivo_SaveText();
  bbString expect = u"KIVO_v2.0|7|7|0|0|0|0|517|0|0|0|0|1|1|";
  // The 13 settings written out above and these 188 zeros make up slots 0 to 200. Their checksum
  // is the plain sum 7 + 7 + 517 + 1 + 1 = 533, which is below the modulus of 1517.
  for (int i = 0; i < 188; ++i) expect += u"0|";
  expect += u"533|";
  EXPECT_EQ(text.substr(0, expect.size()), expect);
  EXPECT_EQ(bb_kivo_KIVO_Set[6], 517);
}

TEST_F(Record, ChecksumsOfTheWorkedExamples) {
  const int name[4] = {46, 65, 77, 69};
  for (int i = 0; i < 4; ++i) bb_kivo_KIVO_Username[i] = name[i];
  bb_kivo_KIVO_UserIDA = 300;
  bb_kivo_KIVO_UserIDB = 200;
  std::vector<bbString> t = Split(bb_kivo_SaveText());
  EXPECT_EQ(t[219], u"300");
  EXPECT_EQ(t[220], u"200");
  // The name codes add up to 257, and 257 + 300 + 200 = 757. Name and identity thus share one
  // checksum.
  EXPECT_EQ(t[221], u"757");
  EXPECT_EQ(t[254], u"3944");  // scores 0..31, all zero
  // Both groups hold zeros but their sums differ by 1024, so the position of a group counts as
  // well as its scores. A group moved to another place would not pass.
  EXPECT_EQ(t[287], u"4968");  // scores 32..63
  EXPECT_EQ(bb_kivo_RecordModulus(517), 1517);
  EXPECT_EQ(bb_kivo_GroupModulus(517), 13128);
}

TEST_F(Record, LayoutHas10535TokensEndingEmpty) {
  std::vector<bbString> t = FilledRecord();
  // 222 tokens before the scores, 10000 scores, 312 checksums of full groups and the empty token
  // after the closing bar make 10535.
  ASSERT_EQ(t.size(), 10535u);
  EXPECT_EQ(t[0], u"KIVO_v2.0");
  EXPECT_TRUE(t.back().empty());
  EXPECT_EQ(t[ScoreToken(0)], bbIntToStr(bb_kivo_KIVO_Score[0]));
  EXPECT_EQ(t[ScoreToken(9999)], bbIntToStr(bb_kivo_KIVO_Score[9999]));
  EXPECT_EQ(ScoreToken(9999), 10533);
  EXPECT_EQ(t[ScoreToken(7)], u"2147483647");
  EXPECT_EQ(t[ScoreToken(8)], u"-2147483648");
}

TEST_F(Record, SaveThenLoadThroughTheStateFileRestoresEverything) {
  FillState();
  bb_kivo_Save();
  // Must be taken before the reset below, which wipes the globals that the loaded values are
  // compared with.
  Snapshot before = Snapshot::Take();
  ASSERT_TRUE(std::filesystem::exists(".velmorstate"));

  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = 517;
  bb_kivo_Load();
  Snapshot after = Snapshot::Take();
  EXPECT_EQ(after.set, before.set);
  EXPECT_EQ(after.name, before.name);
  EXPECT_EQ(after.score, before.score);
  EXPECT_EQ(after.a, before.a);
  EXPECT_EQ(after.b, before.b);
  EXPECT_EQ(bb_kivo_KIVO_DebugMode, 1);
}

TEST_F(Record, LoadResetsOverscanAndScreenshotMode) {
  FillState();
  bb_kivo_KIVO_Set[21] = 4;
  bb_kivo_KIVO_Set[23] = 1;
  bbString text = bb_kivo_SaveText();
  // Set after the text was made, so the 0 expected below has to come from the load.
  bb_kivo_KIVO_ScreenshotMode = 1;
  bb_kivo_LoadText(text);
  EXPECT_EQ(bb_kivo_KIVO_Set[21], 0);
  EXPECT_EQ(bb_kivo_KIVO_Set[23], 0);
  EXPECT_EQ(bb_kivo_KIVO_ScreenshotMode, 0);
  EXPECT_EQ(bb_kivo_KIVO_Set[5], 5 * 37 - 900);
}

TEST_F(Record, MissingOrForeignRecordGivesDefaultsAndNewIdentity) {
  std::vector<bbString> foreign = FilledRecord();
  foreign[0] = u"KIVO_v1.9";
  // The header has to match exactly and be closed by a bar: a leading space, or the right word
  // with nothing after it, is refused like any other text.
  const bbString cases[] = {u"", u"garbage", u"KIVO_v2.0", u" KIVO_v2.0|7|", Join(foreign)};
  for (const bbString& text : cases) {
    SCOPED_TRACE(bbToUtf8(text.substr(0, 20)));
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    bb_kivo_KIVO_Score[3] = 99;  // scores keep their current contents
    bb_kivo_LoadText(text);
    EXPECT_EQ(bb_kivo_KIVO_Set[0], 7);
    EXPECT_EQ(bb_kivo_KIVO_Set[11], 1);
    EXPECT_EQ(bb_kivo_KIVO_Set[5], 0);
    EXPECT_EQ(bb_kivo_KIVO_Username[0], 46);
    EXPECT_EQ(bb_kivo_KIVO_Username[3], 69);
    EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261205);
    // The last three digits of a new B vary from 000 to 999, so the division takes them off before
    // comparing.
    EXPECT_EQ(bb_kivo_KIVO_UserIDB / 1000, 90703);
    EXPECT_EQ(bb_kivo_KIVO_Score[3], 99);
  }
}

TEST_F(Record, EmptyStateThenSaveWritesACompleteDefaultRecord) {
  // Without a file the load sets the defaults and a new identity, and the save that follows must
  // write these as a full-length record.
  bb_kivo_Load();  // no file in this directory
  bb_kivo_Save();
  std::ifstream f(".velmorstate", std::ios::binary);
  // The extra parentheses around the first iterator are needed; without them this line would
  // declare a function instead of a string.
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<bbString> t = Split(bbStr(bytes));
  ASSERT_EQ(t.size(), 10535u);
  EXPECT_EQ(t[1], u"7");
  EXPECT_EQ(t[7], u"517");
  EXPECT_EQ(t[203], u"46");
  EXPECT_EQ(t[219], u"20261205");
}

TEST_F(Record, RecordOfAnotherGameKeepsOnlyItsSettings) {
  std::vector<bbString> t = FilledRecord();
  // The settings checksum is not adjusted to the new number, so this record fails two checks. That
  // is why the default slots are reset below as well.
  t[7] = u"518";  // slot 6
  LoadFresh(Join(t));
  EXPECT_EQ(bb_kivo_KIVO_Set[5], 5 * 37 - 900);  // plays as read
  EXPECT_EQ(bb_kivo_KIVO_Set[0], 7);            // defaults reset
  EXPECT_EQ(bb_kivo_KIVO_Set[11], 1);
  EXPECT_EQ(bb_kivo_KIVO_Set[6], 518);
  EXPECT_EQ(bb_kivo_KIVO_Username[4], 0);       // name not loaded
  EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261205);    // new identity
  EXPECT_EQ(bb_kivo_KIVO_Score[0], 0);          // scores not loaded
}

TEST_F(Record, WrongSettingsChecksumResetsOnlyTheDefaultSlots) {
  std::vector<bbString> t = FilledRecord();
  Snapshot filled = Snapshot::Take();
  t[202] = bbIntToStr(bb_kivo_FieldValue(t[202]) + 1);
  LoadFresh(Join(t));
  // Pairs of slot and expected default. Slots outside this list keep the values that were read,
  // even though the checksum cannot tell which setting was wrong.
  const int defaults[][2] = {{0, 7}, {1, 7}, {11, 1}, {12, 1}, {21, 0}, {22, 0}};
  for (auto& d : defaults) EXPECT_EQ(bb_kivo_KIVO_Set[d[0]], d[1]) << d[0];
  EXPECT_EQ(bb_kivo_KIVO_Set[5], filled.set[5]);
  EXPECT_EQ(bb_kivo_KIVO_Set[200], filled.set[200]);
  EXPECT_EQ(bb_kivo_KIVO_UserIDA, filled.a);  // the rest loads normally
  EXPECT_EQ(Snapshot::Take().score, filled.score);
}

TEST_F(Record, WrongIdentityChecksumMakesANewIdentityAndKeepsTheName) {
  std::vector<bbString> t = FilledRecord();
  Snapshot filled = Snapshot::Take();
  t[221] = bbIntToStr(bb_kivo_FieldValue(t[221]) + 1);
  host.ms = 77;
  LoadFresh(Join(t));
  EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261205);
  // The loaded B is dropped along with the failed checksum, so nothing is added to the new number.
  // Compare the next test, where a B that passed its check is kept as the base.
  EXPECT_GE(bb_kivo_KIVO_UserIDB, 90703000);  // B restarted from 0
  EXPECT_LE(bb_kivo_KIVO_UserIDB, 90703999);
  EXPECT_EQ(bb_kivo_KIVO_Username[0], 46);      // first four rewritten
  EXPECT_EQ(bb_kivo_KIVO_Username[4], filled.name[4]);
  EXPECT_EQ(bb_kivo_KIVO_Username[15], filled.name[15]);
}

TEST_F(Record, ZeroIdentityAIsRenewedOnTopOfTheLoadedB) {
  FillState();
  // The checksum is computed over this 0 and is correct, so it is the zero itself that calls for a
  // new identity. The loaded 57 is then added: 90703000 + 57 is the lowest possible B and 90703999
  // + 57 the highest.
  bb_kivo_KIVO_UserIDA = 0;
  bb_kivo_KIVO_UserIDB = 57;
  LoadFresh(bb_kivo_SaveText());
  EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261205);
  EXPECT_GE(bb_kivo_KIVO_UserIDB, 90703057);
  EXPECT_LE(bb_kivo_KIVO_UserIDB, 90704056);
}

TEST_F(Record, OneDigitChangedInScore40ClearsOnlyItsGroup) {
  std::vector<bbString> t = FilledRecord();
  Snapshot filled = Snapshot::Take();
  bbString& s40 = t[ScoreToken(40)];
  // Score 40 is 16251 and becomes 16252. A 9 goes down to 8 because adding 1 to its character
  // would give a colon, which is no digit.
  s40.back() = s40.back() == u'9' ? u'8' : static_cast<char16_t>(s40.back() + 1);
  LoadFresh(Join(t));
  for (int m = 0; m < KIVO_SCORE_LEN; ++m) {
    // 40 / 32 is 1, so the damaged score lies in the second group, scores 32 to 63. The other
    // groups have checksums of their own and load as saved.
    int expect = (m >= 32 && m <= 63) ? 0 : filled.score[m];
    ASSERT_EQ(bb_kivo_KIVO_Score[m], expect) << "score " << m;
  }
}

TEST_F(Record, TruncatedRecordKeepsCurrentValuesOfAbsentFields) {
  std::vector<bbString> whole = FilledRecord();
  Snapshot filled = Snapshot::Take();
  struct Case {
    int keep;          // tokens kept
    bool cutMidField;  // the last kept token loses its last digit and its bar
  };
  // ScoreToken(100) + 1 is 326, so the text ends with score 100, in the middle of a group. With
  // 230 tokens it ends after score 7, and with 203 just after the settings checksum, before the
  // first name code.
  const Case cases[] = {{ScoreToken(100) + 1, false}, {ScoreToken(100) + 1, true}, {230, false}, {203, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    std::vector<bbString> t(whole.begin(), whole.begin() + c.keep);
    bbString text = Join(t);
    if (c.cutMidField)
      text.pop_back();
    else
      text += u'|';
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    // -1 tells scores that were left alone from scores that were cleared, which would be 0.
    for (int m = 0; m < KIVO_SCORE_LEN; ++m) bb_kivo_KIVO_Score[m] = -1;
    bb_kivo_LoadText(text);
    EXPECT_EQ(bb_kivo_KIVO_Set[5], filled.set[5]);
    if (c.keep > 222) {
      EXPECT_EQ(bb_kivo_KIVO_UserIDA, filled.a);
      EXPECT_EQ(bb_kivo_KIVO_Username[10], filled.name[10]);
    } else {
      EXPECT_EQ(bb_kivo_KIVO_Username[0], 46);  // cut inside the name: defaults for what is missing
      EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261205);
    }
    // A cut-off last field is not read; the scores after the cut stay as they were.
    int fields = c.cutMidField ? c.keep - 1 : c.keep;
    // Counts the scores whose tokens are complete: 101 for 326 tokens, 100 when the last one is
    // cut, 8 for 230 and 0 for 203. An unfinished group has no checksum to compare, so its scores
    // are kept as read.
    int loaded = 0;
    while (loaded < KIVO_SCORE_LEN && ScoreToken(loaded) < fields) ++loaded;
    for (int m = 0; m < loaded; ++m) ASSERT_EQ(bb_kivo_KIVO_Score[m], filled.score[m]) << m;
    for (int m = loaded; m < KIVO_SCORE_LEN; ++m) ASSERT_EQ(bb_kivo_KIVO_Score[m], -1) << m;
  }
}

// The text is cut to bytes, read as a long and then narrowed to int. 4294967297 is 2^32 + 1 and
// leaves 1; the saturated long has its low 32 bits all set, which is -1. The character U+0131 has
// the low byte 0x31, the digit 1.
TEST_F(Record, FieldValuesReadLikeAtoi) {
  struct Case {
    bbString text;
    int value;
  } const cases[] = {
      {u"", 0},         {u"12", 12},          {u"-7", -7},        {u"+5", 5},
      {u" \t12", 12},   {u"12ab", 12},        {u"abc", 0},        {u"--3", 0},
      {u"2147483647", 2147483647},            {u"-2147483648", INT_MIN},
      {u"4294967297", 1},  // the int conversion keeps the low 32 bits
      {u"99999999999999999999", -1},          // saturates at the long's limit
      {bbString(u"\u0131\u0132"), 12},        // each unit read by its low byte
      {bbString(u"1\u01002"), 1},             // a zero low byte ends the text
      {bbString(70, u'0') + u"5", 0},         // only the first 63 units count
      {bbString(62, u'0') + u"5", 5},
  };
  for (const Case& c : cases) EXPECT_EQ(bb_kivo_FieldValue(c.text), c.value) << bbToUtf8(c.text);
}

TEST_F(Record, NewUserBuildsIdentityFromDateAndAddsToB) {
  host.date[2] = 123;  // day read back from its last two digits
  bb_kivo_KIVO_UserIDB = 57;
  // Lies behind the four codes that NewUser writes, so it must still be 9 afterwards.
  bb_kivo_KIVO_Username[5] = 9;
  bb_kivo_NewUser();
  EXPECT_EQ(bb_kivo_KIVO_UserIDA, 20261223);
  EXPECT_GE(bb_kivo_KIVO_UserIDB, 90703057);
  EXPECT_LE(bb_kivo_KIVO_UserIDB, 90704056);
  const int name[] = {46, 65, 77, 69, 0, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bb_kivo_KIVO_Username[i], name[i]);
  EXPECT_EQ(bb_kivo_KIVO_Seed, 5000);  // reseeded from the clock
}

TEST_F(Record, SetSetReadsWritesAndIgnoresOutOfRange) {
  EXPECT_EQ(bb_kivo_SetSet(3, 9), 9);
  // KIVO_SET_READONLY as the value asks for the slot's content and stores nothing, so that number
  // cannot itself be saved as a setting through this call.
  EXPECT_EQ(bb_kivo_SetSet(3, KIVO_SET_READONLY), 9);
  EXPECT_EQ(bb_kivo_KIVO_Set[3], 9);
  EXPECT_EQ(bb_kivo_SetSet(249, 4), 4);
  // Slot 250 exists in the array but is already past the last one SetSet writes, which is 249.
  bb_kivo_SetSet(250, 4);
  bb_kivo_SetSet(-1, 4);
  EXPECT_EQ(bb_kivo_KIVO_Set[250], 0);
}

// --- A record that fails its checks is kept aside and reported ---

namespace {

std::string ReadBytes(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next call reads it. Existing content is replaced.
void WriteBytes(const char* path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_F(Record, EachFailedCheckIsNamedInTheResult) {
  FillState();
  const std::vector<bbString> good = FilledRecord();
  // Copies the good record for each case and changes one token, so damage does not carry over from
  // case to case.
  auto with = [&good](int token, const bbString& value) {
    std::vector<bbString> t = good;
    t[token] = value;
    return Join(t);
  };
  const bbString whole = Join(good);
  // The texts are built here, before the loop resets the globals they are taken from. Empty text
  // reports no failure although it also leads to defaults, since having no record yet is not
  // damage. A group cut short is reported as KIVO_RECORD_SHORT and not as a wrong score checksum.
  const struct {
    const char* name;
    bbString text;
    int failed;
  } cases[] = {
      {"sound record", whole, 0},
      {"empty file", u"", 0},
      {"foreign header", with(0, u"KIVO_v1.9"), KIVO_RECORD_FOREIGN},
      {"settings checksum", with(202, u"1"), KIVO_RECORD_SETTINGS_SUM},
      {"another game", with(7, u"518"), KIVO_RECORD_SETTINGS_SUM | KIVO_RECORD_OTHER_GAME},
      {"identity checksum", with(221, u"1"), KIVO_RECORD_IDENTITY_SUM},
      {"one score digit", with(ScoreToken(40), bbIntToStr(bb_kivo_KIVO_Score[40] + 1)), KIVO_RECORD_SCORES_SUM},
      {"cut after a bar", whole.substr(0, whole.size() / 2 + whole.substr(whole.size() / 2).find(u'|') + 1),
       KIVO_RECORD_SHORT},
      {"last bar missing", whole.substr(0, whole.size() - 1), KIVO_RECORD_SHORT},
      {"last bar overwritten, same size", whole.substr(0, whole.size() - 1) + u"7", KIVO_RECORD_SHORT},
  };
  for (const auto& c : cases) {
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    EXPECT_EQ(bb_kivo_LoadText(c.text), c.failed) << c.name;
  }
  // The message names the checks that failed and nothing else.
  const struct {
    int failed;
    const char* words;
  } words[] = {
      {KIVO_RECORD_SCORES_SUM, "score checksum"},
      {KIVO_RECORD_SCORES_SUM | KIVO_RECORD_SHORT, "score checksum, number of fields"},
      {KIVO_RECORD_SETTINGS_SUM | KIVO_RECORD_OTHER_GAME, "settings checksum, another game's record"},
      {KIVO_RECORD_FOREIGN, "not a Tam Vex record"},
  };
  for (const auto& w : words) EXPECT_EQ(bb_kivo_RecordProblems(w.failed), w.words) << w.failed;
}

TEST_F(Record, DamagedFileIsCopiedAsideByteForByteAndTheFallbacksStand) {
  FillState();
  // Score 31 is the last of the group just before the damaged one. It is kept here because the
  // reset below clears the globals.
  const int score31 = bb_kivo_KIVO_Score[31];
  std::vector<bbString> t = FilledRecord();
  t[ScoreToken(40)] = bbIntToStr(bb_kivo_KIVO_Score[40] + 1);  // one changed digit
  const std::string damaged = bbToUtf8(Join(t));
  WriteBytes(".velmorstate", damaged);
  // An earlier copy is already there, so the load has to replace it and not merely create the
  // file.
  WriteBytes(".velmorstate.rejected", "an older rejected record");

  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = 517;
  testing::internal::CaptureStderr();
  bb_kivo_Load();
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_EQ(ReadBytes(".velmorstate.rejected"), damaged) << "the newest rejected record is kept";
  EXPECT_EQ(ReadBytes(".velmorstate"), damaged) << "loading never writes the record";
  EXPECT_EQ(bb_kivo_KIVO_Score[40], 0) << "the damaged group is still cleared";
  EXPECT_EQ(bb_kivo_KIVO_Score[31], score31) << "the other groups load";
  const std::string where = (tmpDir / ".velmorstate").string();
  EXPECT_EQ(err, "tamvex: the record " + where + " failed its checks (score checksum); defaults stand in for what "
                 "failed; copied it to " + where + ".rejected\n");
}

TEST_F(Record, SoundOrMissingRecordLeavesNoCopyAndSaysNothing) {
  // The order matters: the first round needs a folder without a record, and the second round's
  // save creates one.
  for (bool present : {false, true}) {
    if (present) {
      FillState();
      bb_kivo_Save();
    }
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    testing::internal::CaptureStderr();
    bb_kivo_Load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << present;
    EXPECT_FALSE(std::filesystem::exists(".velmorstate.rejected")) << present;
  }
}

TEST_F(Record, FailedSavesAreReportedOnceUntilASaveWorks) {
  // A folder where the record should be: every save fails to replace it.
  const struct {
    bool blocked;
    int lines;  // message lines this save prints
  } saves[] = {{true, 1}, {true, 0}, {false, 0}, {true, 1}};
  for (const auto& s : saves) {
    // Changes the path only when it is not yet in the wanted state, so the second blocked save
    // meets the same folder as the first. Where it does change, remove takes away either the empty
    // folder or the saved file.
    if (s.blocked != std::filesystem::is_directory(".velmorstate")) {
      std::filesystem::remove(".velmorstate");
      if (s.blocked) std::filesystem::create_directory(".velmorstate");
    }
    testing::internal::CaptureStderr();
    bb_kivo_Save();
    const std::string err = testing::internal::GetCapturedStderr();
    // The second failure in a row is silent. The successful third save makes the message available
    // again, so the fourth prints it once more.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), s.lines) << err;
    if (s.lines) {
      EXPECT_NE(err.find("cannot save settings and scores to " + (tmpDir / ".velmorstate").string()),
                std::string::npos) << err;
    }
  }
}
