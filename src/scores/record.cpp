// record.cpp - writing and reading the stored settings, identity and scores
// record (see record.h for the layout and the fallbacks).
#include "scores/record.h"

#include <cstdint>
#include <vector>

#include "game/random.h"
#include "host/app.h"
#include "toolkit/kivo_globals.h"

const char* const KIVO_RECORD_HEADER = "KIVO_v2.0";

namespace {

enum : int {
  kSettingsSumPos = 202,  // token of the settings checksum
  kNamePos = 203,         // first name code token
  kIdAPos = 219,
  kIdBPos = 220,
  kIdSumPos = 221,
  kScoresPos = 222,       // first score token
  kFieldDigits = 63,      // code units a field value is read from
};

// Signed 32-bit arithmetic with two's-complement wrap-around.
int WrapAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int WrapMul(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

// Truncating remainder, sign of the dividend. A modulus of 0 leaves the value
// as it is, and -1 gives 0, so no game number can fault the arithmetic.
int Mod(int a, int m) {
  if (m == 0) return a;
  if (m == -1) return 0;
  return a % m;
}

// Running checksum of the settings and name fields: c = (c + v) mod (G + 1000).
struct FieldSum {
  int modulus;
  int value = 0;
  explicit FieldSum(int g) : modulus(bb_kivo_RecordModulus(g)) {}
  void Add(int v) { value = Mod(WrapAdd(value, v), modulus); }
};

// Running checksum of one score group: c = (m + 1 + score + G + c) mod (G*23 + 1237).
struct GroupSum {
  int g;
  int modulus;
  int value = 0;
  explicit GroupSum(int game) : g(game), modulus(bb_kivo_GroupModulus(game)) {}
  void Add(int m, int score) { value = Mod(WrapAdd(WrapAdd(WrapAdd(m + 1, score), g), value), modulus); }
};

// Identity checksum of the current name codes and identity halves.
int IdentitySum(int g) {
  FieldSum sum(g);
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) sum.Add(bb_kivo_KIVO_Username[i]);
  sum.Add(bb_kivo_KIVO_UserIDA);
  sum.Add(bb_kivo_KIVO_UserIDB);
  return sum.value;
}

// Appends the decimal form of v ("%i") and its bar.
void AppendField(bbString& out, int v) {
  char16_t digits[10];
  int n = 0;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) out += u'-';
  while (n > 0) out += digits[--n];
  out += u'|';
}

// The positions of every "|"-separated token of a text, without copying it.
struct Tokens {
  const bbString& text;
  std::vector<size_t> starts;  // start of token i; token i ends before starts[i+1] - 1
  size_t fields = 0;           // tokens that carry a field (see Split)

  explicit Tokens(const bbString& t) : text(t) {
    starts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == u'|') starts.push_back(i + 1);
    // Every field is followed by a bar, so the text after the last bar is
    // never a field: empty in a whole record, a cut-off field in a record
    // whose write stopped part-way. Token 0 (the header) is always examined.
    fields = starts.size() > 1 ? starts.size() - 1 : 1;
  }
  size_t Count() const { return starts.size(); }
  bool Has(size_t i) const { return i < fields; }
  size_t End(size_t i) const { return i + 1 < starts.size() ? starts[i + 1] - 1 : text.size(); }
  bool Is(size_t i, const char* word) const {
    size_t p = starts[i], e = End(i);
    for (; *word; ++word, ++p)
      if (p >= e || text[p] != static_cast<char16_t>(static_cast<unsigned char>(*word))) return false;
    return p == e;
  }
  int Value(size_t i) const { return ReadInt(text.data() + starts[i], End(i) - starts[i]); }

  static int ReadInt(const char16_t* s, size_t len) {
    if (len > kFieldDigits) len = kFieldDigits;
    size_t p = 0;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k] & 0xFF); };
    // A unit whose low byte is 0 ends the text, as a C string would.
    while (p < len && byte(p) != 0 &&
           (byte(p) == ' ' || (byte(p) >= '\t' && byte(p) <= '\r')))
      ++p;
    bool negative = false;
    if (p < len && (byte(p) == '+' || byte(p) == '-')) {
      negative = byte(p) == '-';
      ++p;
    }
    // Accumulate like strtol on a 64-bit long (saturating), then keep the
    // low 32 bits as the int conversion does.
    constexpr uint64_t kLimit = static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    bool saturated = false;
    for (; p < len && byte(p) >= '0' && byte(p) <= '9'; ++p) {
      unsigned d = byte(p) - '0';
      if (v > (kLimit + (negative ? 1 : 0) - d) / 10) saturated = true;
      if (!saturated) v = v * 10 + d;
    }
    int64_t r;
    if (saturated)
      r = negative ? INT64_MIN : INT64_MAX;
    else
      r = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(r)));
  }
};

// Reads the last two characters of "0" + the decimal form of v back as a number.
int LastTwoDigits(int v) {
  bbString s = u"0" + bbIntToStr(v);
  return bbStrToInt(s.substr(s.size() - 2));
}

}  // namespace

int bb_kivo_RecordModulus(int g) { return WrapAdd(g, 1000); }
int bb_kivo_GroupModulus(int g) { return WrapAdd(WrapMul(g, 23), 1237); }

int bb_kivo_FieldValue(const bbString& token) { return Tokens::ReadInt(token.data(), token.size()); }

int bb_kivo_SetDefaults() {
  bb_kivo_KIVO_Set[KIVO_SET_MUSIC] = 7;
  bb_kivo_KIVO_Set[KIVO_SET_SFX] = 7;
  bb_kivo_KIVO_Set[KIVO_SET_INVERT_L] = 1;
  bb_kivo_KIVO_Set[KIVO_SET_INVERT_R] = 1;
  bb_kivo_KIVO_Set[KIVO_SET_OVERSCAN] = 0;
  bb_kivo_KIVO_Set[KIVO_SET_DEBUG] = 0;
  return 0;
}

int bb_kivo_SetSet(int index, int value) {
  if (static_cast<unsigned>(index) > 249u) return 0;
  if (value == KIVO_SET_READONLY) return bb_kivo_KIVO_Set[index];
  bb_kivo_KIVO_Set[index] = value;
  return value;
}

int bb_kivo_NewUser() {
  static const int kDefaultName[4] = {46, 65, 77, 69};  // "Name"
  for (int i = 0; i < 4; ++i) bb_kivo_KIVO_Username[i] = kDefaultName[i];
  bb_kivo_SeedRnd(RANDOM_CLOCK_SEED);
  int date[7] = {0, 0, 0, 0, 0, 0, 0};
  bb_app_GetDate(date, 7);
  bb_kivo_KIVO_UserIDA = WrapAdd(WrapAdd(WrapMul(date[0], 10000), WrapMul(date[1], 100)), LastTwoDigits(date[2]));
  int b = bb_kivo_KIVO_UserIDB;
  b = WrapAdd(b, WrapMul(LastTwoDigits(date[3]), 10000000));
  b = WrapAdd(b, WrapMul(LastTwoDigits(date[4]), 100000));
  b = WrapAdd(b, WrapMul(LastTwoDigits(date[5]), 1000));
  b = WrapAdd(b, bb_kivo_Rand(0, 999));
  bb_kivo_KIVO_UserIDB = b;
  return 0;
}

bbString bb_kivo_SaveText() {
  const int g = bb_kivo_KIVO_GameNum;
  bb_kivo_KIVO_Set[KIVO_SET_GAMENUM] = g;

  bbString out;
  out.reserve(32 * 1024);
  out += bbStr(KIVO_RECORD_HEADER);
  out += u'|';

  FieldSum settings(g);
  for (int i = 0; i < KIVO_RECORD_SETTINGS; ++i) {
    AppendField(out, bb_kivo_KIVO_Set[i]);
    settings.Add(bb_kivo_KIVO_Set[i]);
  }
  AppendField(out, settings.value);

  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) AppendField(out, bb_kivo_KIVO_Username[i]);
  AppendField(out, bb_kivo_KIVO_UserIDA);
  AppendField(out, bb_kivo_KIVO_UserIDB);
  AppendField(out, IdentitySum(g));

  GroupSum group(g);
  for (int m = 0; m < KIVO_SCORE_LEN; ++m) {
    AppendField(out, bb_kivo_KIVO_Score[m]);
    group.Add(m, bb_kivo_KIVO_Score[m]);
    if (m % KIVO_RECORD_GROUP == KIVO_RECORD_GROUP - 1) {
      AppendField(out, group.value);
      group.value = 0;
    }
  }
  return out;
}

int bb_kivo_Save() {
  bb_app_SaveState(bb_kivo_SaveText());
  return 0;
}

int bb_kivo_LoadText(const bbString& text) {
  const int g = bb_kivo_KIVO_GameNum;
  const Tokens tok(text);

  bb_kivo_SetDefaults();
  bb_kivo_KIVO_UserIDA = 0;
  bb_kivo_NewUser();

  if (!tok.Is(0, KIVO_RECORD_HEADER)) return text.empty() ? 0 : KIVO_RECORD_FOREIGN;
  // A whole record ends with the bar after its last score.
  int failed = tok.Count() < KIVO_RECORD_TOKENS || text.back() != u'|' ? KIVO_RECORD_SHORT : 0;

  // Settings.
  FieldSum settings(g);
  for (int i = 0; i < KIVO_RECORD_SETTINGS; ++i) {
    if (!tok.Has(i + 1)) continue;
    bb_kivo_KIVO_Set[i] = tok.Value(i + 1);
    settings.Add(bb_kivo_KIVO_Set[i]);
  }
  if (tok.Has(kSettingsSumPos) && tok.Value(kSettingsSumPos) != settings.value) {
    bb_kivo_SetDefaults();
    failed |= KIVO_RECORD_SETTINGS_SUM;
  }
  if (bb_kivo_KIVO_Set[KIVO_SET_GAMENUM] != g) {
    bb_kivo_SetDefaults();
    return failed | KIVO_RECORD_OTHER_GAME;
  }

  // Name and identity.
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i)
    if (tok.Has(kNamePos + i)) bb_kivo_KIVO_Username[i] = tok.Value(kNamePos + i);
  if (tok.Has(kIdAPos)) bb_kivo_KIVO_UserIDA = tok.Value(kIdAPos);
  if (tok.Has(kIdBPos)) bb_kivo_KIVO_UserIDB = tok.Value(kIdBPos);
  if (tok.Has(kIdSumPos) && tok.Value(kIdSumPos) != IdentitySum(g)) {
    bb_kivo_KIVO_UserIDA = 0;
    bb_kivo_KIVO_UserIDB = 0;
    bb_kivo_NewUser();
    failed |= KIVO_RECORD_IDENTITY_SUM;
  } else if (bb_kivo_KIVO_UserIDA == 0) {
    bb_kivo_NewUser();
  }

  // Per-run settings.
  if (bb_kivo_KIVO_Set[KIVO_SET_OVERSCAN] > 0) bb_kivo_KIVO_Set[KIVO_SET_OVERSCAN] = 0;
  bb_kivo_KIVO_Set[KIVO_SET_SCREENSHOT] = 0;
  bb_kivo_KIVO_ScreenshotMode = 0;
  bb_kivo_KIVO_DebugMode = bb_kivo_KIVO_Set[KIVO_SET_DEBUG];

  // Scores, group by group.
  GroupSum group(g);
  size_t p = kScoresPos;
  for (int m = 0; m < KIVO_SCORE_LEN; ++m) {
    if (tok.Has(p)) bb_kivo_KIVO_Score[m] = tok.Value(p);
    group.Add(m, bb_kivo_KIVO_Score[m]);
    if (m % KIVO_RECORD_GROUP == KIVO_RECORD_GROUP - 1 && tok.Has(p + 1)) {
      if (tok.Value(p + 1) != group.value) {
        for (int k = m - (KIVO_RECORD_GROUP - 1); k <= m; ++k) bb_kivo_KIVO_Score[k] = 0;
        failed |= KIVO_RECORD_SCORES_SUM;
      }
      p += 2;
      group.value = 0;
    } else {
      p += 1;
    }
  }
  return failed;
}

std::string bb_kivo_RecordProblems(int failed) {
  static const struct {
    int bit;
    const char* words;
  } kProblems[] = {
      {KIVO_RECORD_FOREIGN, "not a Tam Vex record"},   {KIVO_RECORD_SETTINGS_SUM, "settings checksum"},
      {KIVO_RECORD_OTHER_GAME, "another game's record"}, {KIVO_RECORD_IDENTITY_SUM, "identity checksum"},
      {KIVO_RECORD_SCORES_SUM, "score checksum"},        {KIVO_RECORD_SHORT, "number of fields"},
  };
  std::string words;
  for (const auto& p : kProblems) {
    if (!(failed & p.bit)) continue;
    if (!words.empty()) words += ", ";
    words += p.words;
  }
  return words;
}

int bb_kivo_Load() {
  const bbString text = bb_app_LoadState();
  // The fallbacks have replaced what failed and the next save makes that
  // final, so the file as it was is kept aside.
  const int failed = bb_kivo_LoadText(text);
  if (failed) bb_app_RejectState(bb_kivo_RecordProblems(failed));
  return 0;
}
