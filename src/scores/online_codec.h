// online_codec.h - the wire format of the online scoreboard, shared by the
// game and the scores server (server/): the key table and scrambler, the
// URL-safe escaping, the fixed-width numbers and the reply layout.
//
// A submission is one GET of
//   http://<host>/Scores.php?Game=<F(G)>&Score=<escaped scrambled payload>
// where the payload is ID{NAME{F(G){F(version){F(mode){ then, for mode 0, per
// difficulty "best{events{", and last "KIVO{". The reply is a body of tokens
// each followed by "{": "OnlineScores", then per difficulty a block of 22
// tokens (two leading ones, then five places of name, score and two more).
//
// Pure functions on 16-bit text; no state. Any thread.
#pragma once

#include <array>
#include <string>

namespace tv_online {

using Text = std::u16string;

enum : int {
  KEY_LEN = 64,          // entries of the key table
  KEY_MOD = 92,          // key entries and scrambled values are 0..91
  CHAR_FIRST = 32,       // scrambled text lies in 32 .. 123
  CHAR_LAST = 123,
  ID_LEN = 17,           // identity digits
  NAME_LEN = 13,         // name characters
  BLOCK_TOKENS = 22,     // reply tokens per difficulty
  PLACE_TOKENS = 4,      // reply tokens per place: name, score, two unread
  PLACES = 5,            // places per difficulty
  FIRST_PLACE = 2,       // index of the first place's name within a block
  SCORE_DIGITS_READ = 63 // code units of a score token that are read
};

using KeyTable = std::array<int, KEY_LEN>;

// The built-in keyword (44 characters). A build may define
// TAMVEX_SCORES_KEYWORD (an ASCII string literal) to build in another; the
// server must then be given the same (--keyword-file).
Text DefaultKeyword();

// key[i] = (i + keyword[i mod len] + G) mod 92. False, and key unchanged,
// when the keyword is empty or G <= 0.
bool BuildKey(const Text& keyword, int gameNumber, KeyTable* key);
// Scrambles (same length, every unit in 32..123; units outside 32..123
// scramble as a space).
Text Scramble(const Text& text, const KeyTable& key);
// Undoes Scramble. False when a unit lies outside 32..123.
bool Unscramble(const Text& text, const KeyTable& key, Text* out);

// Replaces each of & \ ' ` " / > # ^ { } < | % ? + $ , and space by its
// "*!X!*" token; everything else passes unchanged.
Text Escape(const Text& text);
// Undoes Escape. False when the text holds a character Escape would have
// replaced (so a decoded text always came from an escaped one).
bool Unescape(const Text& text, Text* out);

// The last four characters of "0000" + decimal n (517 -> "0517").
Text FourDigits(int n);
// Leading decimal integer like atoi (white space, sign, digits), at most
// `limit` units read, saturating at the int range; 0 when none.
int ReadInt(const Text& text, size_t limit = SCORE_DIGITS_READ);

// Reply token index of place k (0..4) of difficulty r (1..): the score; the
// name is the token before it.
inline int ScoreToken(int r, int k) { return BLOCK_TOKENS * (r - 1) + FIRST_PLACE + 1 + PLACE_TOKENS * k; }
// The place's last token (its place number): a server that verifies scores
// by their replays ends it with VERIFIED_MARK ("1V") for a verified score.
// Games that do not know the mark never read the token.
inline int PlaceToken(int r, int k) { return ScoreToken(r, k) + 2; }
constexpr char16_t VERIFIED_MARK = u'V';

}  // namespace tv_online
