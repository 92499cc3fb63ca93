// request.cpp - submission decoding and the reply text.
#include "request.h"

#include <climits>
#include <cstdint>
#include <string_view>

#include "digits.h"
#include "scores/online_codec.h"

namespace tv_server {

namespace {

const char kPath[] = "/Scores.php";
const char kNoName[] = "Enter Name";  // what the game sends before a name is chosen

// Payload layout: the fields before the pairs, cut by position.
enum : size_t {
  // Each offset adds the field's width plus one for the "{" that closes it. With a 17-digit id and
  // a 13-character name the fields start at 0, 18, 32, 37 and 42, and the pairs at 47.
  ID_AT = 0,
  NAME_AT = ID_AT + tv_online::ID_LEN + 1,
  GAME_AT = NAME_AT + tv_online::NAME_LEN + 1,
  VERSION_AT = GAME_AT + 5,
  MODE_AT = VERSION_AT + 5,
  PAIRS_AT = MODE_AT + 5,
  FIELD_DIGITS = 4,  // the game number, version and mode: "0517{0001{0000{"
};

// Keeps empty parts, including the one after a final separator: "a{" gives "a" and "", and an
// empty string gives one empty part. DecodeSubmission relies on this to see that the payload ends
// in "{".
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

std::string CutTrailingSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The 4-digit field ending in "{" at `at`.
bool Field4(const std::string& p, size_t at, int* out) {
  // The size test comes first, since it keeps both the "{" lookup and the substr inside the
  // string.
  return p.size() > at + FIELD_DIGITS && p[at + FIELD_DIGITS] == '{' &&
         ReadDigits(std::string_view(p).substr(at, FIELD_DIGITS), INT_MAX, out);
}

}  // namespace

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > size_t(tv_online::NAME_LEN) || name.back() == ' ') return false;
  for (char c : name) {
    // Both bounds together reject 8-bit bytes whether char is signed (below 32) or unsigned (above
    // 126).
    if (c < 32 || c > 126) return false;
  }
  return true;
}

bool ValidId(const std::string& id) {
  // Seventeen digits are always below UINT64_MAX, so only the length and the digits decide. The
  // value itself is not wanted, because ids stay text and keep their leading zeros.
  return id.size() == size_t(tv_online::ID_LEN) && ReadDigits(id, UINT64_MAX, nullptr);
}

bool ReadGame(const std::string& s, int* game) { return s.size() == GAME_DIGITS && ReadDigits(s, MAX_GAME, game); }

bool ReadCount(const std::string& s, int* count) { return ReadDigits(s, INT_MAX, count, MAX_COUNT_DIGITS); }

// Writes to *out while still checking, so after a false return its fields may be partly filled and
// must not be used.
bool DecodeSubmission(int game, const std::string& score, const std::u16string& keyword, Submission* out) {
  if (game < 1 || game > MAX_GAME || score.size() > MAX_TARGET) return false;
  std::u16string unescaped, plain;
  tv_online::KeyTable key{};
  for (char c : score) {
    // This also makes the widening to char16_t below exact, as a negative char would turn into a
    // large unit.
    if (c < 33 || c > 126) return false;  // control bytes, space, NUL, 8-bit
  }
  if (!tv_online::Unescape(std::u16string(score.begin(), score.end()), &unescaped) ||
      !tv_online::BuildKey(keyword, game, &key) || !tv_online::Unscramble(unescaped, key, &plain)) {
    return false;
  }
  const std::string p(plain.begin(), plain.end());  // every unit lies in 32..123
  int g = 0;
  // The length test guards every fixed position read after it. The game number inside the payload
  // must equal the one the caller passed, which also chose the key.
  if (p.size() < PAIRS_AT || p[NAME_AT - 1] != '{' || p[GAME_AT - 1] != '{' ||
      !ValidId(p.substr(ID_AT, tv_online::ID_LEN)) || !Field4(p, GAME_AT, &g) || g != game ||
      !Field4(p, VERSION_AT, &out->version) || !Field4(p, MODE_AT, &out->mode)) {
    return false;
  }
  // The rest: pairs, then "KIVO", then "" after the last "{".
  const std::vector<std::string> t = Split(p.substr(PAIRS_AT), '{');
  // "100{5{KIVO{" splits into "100", "5", "KIVO" and "", so two parts are the closing ones and the
  // other two make one pair.
  if (t.size() < 2 || t.back() != "" || t[t.size() - 2] != "KIVO") return false;
  const size_t pairs = (t.size() - 2) / 2;
  // Mode 0 needs 1 to MAX_LEVELS pairs; any other mode must carry none.
  if ((t.size() - 2) % 2 != 0 || (out->mode == 0 && (pairs == 0 || pairs > size_t(MAX_LEVELS))) ||
      (out->mode != 0 && pairs != 0)) {
    return false;
  }
  out->game = game;
  out->id = p.substr(ID_AT, tv_online::ID_LEN);
  out->name = CutTrailingSpaces(p.substr(NAME_AT, tv_online::NAME_LEN));
  // Compared after the padding is cut, since the field is always NAME_LEN characters wide.
  if (out->name == kNoName) out->name.clear();
  out->levels.clear();
  for (size_t i = 0; i < pairs; ++i) {
    int best = 0, events = 0;
    if (!ReadCount(t[2 * i], &best) || !ReadCount(t[2 * i + 1], &events)) return false;
    out->levels.emplace_back(best, events);
  }
  return true;
}

std::string QueryValue(const std::string& target, const std::string& key) {
  const size_t q = target.find('?');
  if (q == std::string::npos) return "";
  for (const std::string& pair : Split(target.substr(q + 1), '&')) {
    // Including "=" in the comparison keeps "game" from matching "games=1". The first match wins.
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  }
  return "";
}

Target DecodeTarget(const std::string& target, const std::u16string& keyword, Submission* out) {
  const size_t q = target.find('?');
  // Without a "?", q is npos and substr takes the whole target, so a bare "/Scores.php" gives
  // BAD_QUERY, not OTHER.
  if (target.substr(0, q) != kPath) return Target::OTHER;
  if (q == std::string::npos || target.size() > MAX_TARGET) return Target::BAD_QUERY;
  std::string game, score;
  bool haveGame = false, haveScore = false;
  for (const std::string& pair : Split(target.substr(q + 1), '&')) {
    // Only the first "=" separates, so the value may hold more. An empty pair, as after a trailing
    // "&", has none and fails.
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) return Target::BAD_QUERY;
    const std::string k = pair.substr(0, eq);
    // A repeated key fails its have-flag test and falls to the last branch, as does an unknown
    // one.
    if (k == "Game" && !haveGame) {
      game = pair.substr(eq + 1);
      haveGame = true;
    } else if (k == "Score" && !haveScore) {
      score = pair.substr(eq + 1);
      haveScore = true;
    } else {
      return Target::BAD_QUERY;
    }
  }
  int g = 0;
  if (!haveGame || !haveScore || !ReadGame(game, &g) || !DecodeSubmission(g, score, keyword, out)) {
    return Target::BAD_QUERY;
  }
  return Target::SUBMISSION;
}

std::string GroupDigits(long long n) {
  const std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits left are a multiple of three: 1234567 gets one with 6 left
    // and one with 3 left, giving "1,234,567". Testing i > 0 avoids a leading comma for "123456".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string ReplyName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '{') c = '(';
  }
  return out;
}

std::string BuildReply(int game, const std::vector<std::vector<Entry>>& tables) {
  const std::u16string g = tv_online::FourDigits(game);
  std::string body = "OnlineScores{" + std::string(g.begin(), g.end()) + "{";
  for (size_t r = 1; r <= tables.size(); ++r) {
    if (r > 1) body += "Level{" + std::to_string(r) + "{";
    const std::vector<Entry>& table = tables[r - 1];
    // Writes exactly PLACES places per difficulty, whatever the table's size; further entries are
    // left out.
    for (int k = 0; k < tv_online::PLACES; ++k) {
      if (k < int(table.size())) {
        const Entry& e = table[k];
        body += ReplyName(e.name) + "{" + std::to_string(e.score) + "{" + std::to_string(e.events) + "{";
      } else {
        // Closes an empty name, score and event count, so an empty first place reads "{{{1{".
        body += "{{{";
      }
      body += std::to_string(k + 1);
      if (k < int(table.size()) && table[k].verified) body += char(tv_online::VERIFIED_MARK);
      body += "{";
    }
  }
  return body;
}

}  // namespace tv_server
