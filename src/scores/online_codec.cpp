// online_codec.cpp - scrambler, escaping and number forms of the scoreboard.
#include "scores/online_codec.h"

#include <algorithm>
#include <climits>

#ifndef TAMVEX_SCORES_KEYWORD
// The key table is derived from this text, so both ends must use the same keyword or unscrambling
// gives wrong characters.
#define TAMVEX_SCORES_KEYWORD "Ever Seen It.. Four Tiny Owls on a Bus rIde."
#endif

namespace tv_online {

namespace {

struct EscapeToken {
  char16_t c;
  const char16_t* token;
};

// In the order they are applied; no token holds a replaced character.
constexpr EscapeToken kTokens[] = {
    {u'&', u"*!A!*"},  {u'\\', u"*!B!*"}, {u'\'', u"*!C!*"}, {u'`', u"*!D!*"}, {u'"', u"*!E!*"},
    {u'/', u"*!F!*"},  {u'>', u"*!G!*"},  {u'#', u"*!H!*"},  {u'^', u"*!I!*"}, {u'{', u"*!J!*"},
    {u'}', u"*!K!*"},  {u'<', u"*!L!*"},  {u'|', u"*!M!*"},  {u'%', u"*!P!*"}, {u'?', u"*!Q!*"},
    {u'+', u"*!R!*"},  {u'$', u"*!S!*"},  {u',', u"*!T!*"},  {u' ', u"*!U!*"},
};
// Every token in the table has this length; Unescape compares and skips by it, so a token of
// another length would break decoding.
constexpr size_t kTokenLen = 5;

const EscapeToken* TokenFor(char16_t c) {
  for (const EscapeToken& t : kTokens) {
    if (t.c == c) return &t;
  }
  return nullptr;
}

// The remainder of a negative number is negative in C++, so m is added back: Mod(-3, 10) gives -3,
// then 7.
int Mod(long long a, int m) { return int(((a % m) + m) % m); }

}  // namespace

Text DefaultKeyword() {
  const std::string keyword = TAMVEX_SCORES_KEYWORD;  // ASCII
  return Text(keyword.begin(), keyword.end());
}

bool BuildKey(const Text& keyword, int gameNumber, KeyTable* key) {
  // On failure *key is left untouched.
  if (keyword.empty() || gameNumber <= 0) return false;
  // Entry i is i plus the keyword character at i, repeating the keyword, plus the game number,
  // reduced by KEY_MOD. With "AB" and game 5 the sums before reduction are 70, 72, 72. The sum is
  // long long because a large game number would overflow an int.
  for (int i = 0; i < KEY_LEN; ++i) {
    (*key)[i] = Mod(static_cast<long long>(i) + keyword[i % keyword.size()] + gameNumber, KEY_MOD);
  }
  return true;
}

Text Scramble(const Text& text, const KeyTable& key) {
  Text out(text.size(), u' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The shift is a running sum, so it depends on all key entries used so far: entries 3 and 5
    // shift the first two characters by 3 and 8.
    a = Mod(static_cast<long long>(a) + key[i % KEY_LEN], KEY_MOD);
    const int u = text[i];
    // Characters outside the range are treated as CHAR_FIRST, so they do not come back from
    // Unscramble.
    const int v = (u >= CHAR_FIRST && u <= CHAR_LAST) ? u - CHAR_FIRST : 0;
    out[i] = char16_t((v + a) % KEY_MOD + CHAR_FIRST);
  }
  return out;
}

bool Unscramble(const Text& text, const KeyTable& key, Text* out) {
  out->assign(text.size(), u' ');
  int a = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Has to advance exactly as in Scramble, or every later character decodes wrongly.
    a = Mod(static_cast<long long>(a) + key[i % KEY_LEN], KEY_MOD);
    const int u = text[i];
    // On failure *out already holds the characters decoded so far, so use it only when the result
    // is true.
    if (u < CHAR_FIRST || u > CHAR_LAST) return false;
    (*out)[i] = char16_t(Mod(u - CHAR_FIRST - a, KEY_MOD) + CHAR_FIRST);
  }
  return true;
}

Text Escape(const Text& text) {
  Text out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) {
    // One pass is enough, since tokens hold no replaced character: "A B" becomes "A*!U!*B".
    if (const EscapeToken* t = TokenFor(c)) {
      out += t->token;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool Unescape(const Text& text, Text* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    // Escape never leaves such a character in its output, so finding one means the text was not
    // fully escaped.
    if (TokenFor(text[i])) return false;
    bool replaced = false;
    if (text[i] == u'*' && i + kTokenLen <= text.size()) {
      for (const EscapeToken& t : kTokens) {
        if (text.compare(i, kTokenLen, t.token) == 0) {
          out->push_back(t.c);
          i += kTokenLen;
          replaced = true;
          break;
        }
      }
    }
    // A "*" that does not begin a known token is copied as it is.
    if (!replaced) out->push_back(text[i++]);
  }
  return true;
}

Text FourDigits(int n) {
  std::string d = "0000" + std::to_string(n);
  // Keeps the last four characters: 7 gives "0007", 12345 gives "2345".
  d = d.substr(d.size() - 4);
  return Text(d.begin(), d.end());
}

int ReadInt(const Text& text, size_t limit) {
  // The limit counts leading blanks and the sign as well as digits.
  const size_t n = std::min(limit, text.size());
  size_t i = 0;
  while (i < n && (text[i] == u' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
  bool neg = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) neg = text[i++] == u'-';
  long long v = 0;
  // Holding the value at 2^32 keeps long digit runs from overflowing, while still being large
  // enough for the clamp below to give INT_MAX or INT_MIN. Reading stops at the first non-digit: "
  // -12x" gives -12, and no digits give 0.
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<long long>(v * 10 + (text[i] - u'0'), 1LL << 32);
  return int(std::clamp<long long>(neg ? -v : v, INT_MIN, INT_MAX));
}

}  // namespace tv_online
