// online.cpp - key table, payload, URL and reply reading of the scoreboard.
#include "scores/online.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/gameinfo.h"
#include "host/bbstd.h"
#include "scores/nameentry.h"
#include "scores/online_codec.h"
#include "scores/tables.h"
#include "toolkit/kivo_globals.h"

namespace {

enum : int { MAX_HOST_NAME = 253, MAX_PORT = 65535 };

// Goes into the submission URL as it stands; an empty string means that there is no server.
bbString g_scoresHost = bbStr(GAME_SCORES_HOST);  // "host" or "host:port"

// Plain ASCII ranges only. Leaving out "/", "?", "@" and spaces keeps a host setting from spilling
// into the path or query that bb_kivo_ScoresURL appends.
bool IsHostChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
         c == u'-';
}

bool ValidHost(const bbString& host) {
  const size_t colon = host.find(u':');
  // Without a colon, colon is npos and the whole text is the name. With two colons the second
  // lands in the port and fails the digit check.
  const bbString name = host.substr(0, colon);
  if (name.empty() || name.size() > MAX_HOST_NAME) return false;
  for (char16_t c : name) {
    if (!IsHostChar(c)) return false;
  }
  if (colon == bbString::npos) return true;
  const bbString port = host.substr(colon + 1);
  // Five digits at most keeps the number at 99999 or less, so the conversion below cannot
  // overflow.
  if (port.empty() || port.size() > 5) return false;
  for (char16_t c : port) {
    if (c < u'0' || c > u'9') return false;
  }
  const int p = bbStrToInt(port);
  // Port "0" and "65536" are refused; "00080" passes as 80.
  return p >= 1 && p <= MAX_PORT;
}

tv_online::KeyTable CurrentKey() {
  tv_online::KeyTable key;
  for (int i = 0; i < tv_online::KEY_LEN; ++i) key[i] = bb_kivo_KIVO_Scramble[i];
  return key;
}

// A name from a reply: at most 13 units, control characters as spaces.
bbString SafeName(const bbString& token) {
  bbString name = token.substr(0, tv_online::NAME_LEN);
  for (char16_t& c : name) {
    // Covers codes 0..31 and 127..159. Each is replaced one for one, so the length stays the same.
    if (c < 32 || (c >= 127 && c < 160)) c = u' ';
  }
  return name;
}

}  // namespace

int bb_kivo_SetKeyword(const bbString& keyword) {
  bb_kivo_KIVO_Keyword = keyword;
  return bb_kivo_Rescramble();
}

int bb_kivo_SetGameNumber(int number) {
  // INT_MIN has no positive counterpart in an int, so it becomes INT_MAX; -7 becomes 7. Zero stays
  // 0, for which bb_kivo_Rescramble keeps the old table.
  bb_kivo_KIVO_GameNum = number < 0 ? (number == INT_MIN ? INT_MAX : -number) : number;
  return bb_kivo_Rescramble();
}

int bb_kivo_Rescramble() {
  tv_online::KeyTable key;
  // Built into a local table and copied only on success, so a refused keyword or number leaves the
  // working key whole.
  if (tv_online::BuildKey(bb_kivo_KIVO_Keyword, bb_kivo_KIVO_GameNum, &key)) {
    for (int i = 0; i < tv_online::KEY_LEN; ++i) bb_kivo_KIVO_Scramble[i] = key[i];
  }
  return 0;
}

bbString bb_kivo_Scramble(const bbString& text) { return tv_online::Scramble(text, CurrentKey()); }
bbString bb_kivo_DefaultKeyword() { return tv_online::DefaultKeyword(); }

bbString bb_kivo_ScoresHost() { return g_scoresHost; }

bool bb_kivo_SetScoresHost(const bbString& host) {
  if (!host.empty() && !ValidHost(host)) return false;
  g_scoresHost = host;
  return true;
}

void bb_kivo_ResetOnline() { g_scoresHost = bbStr(GAME_SCORES_HOST); }

bool tv_SetScoresServer(const std::string& hostPort, std::string* error) {
  // Bytes are widened one by one; a non-ASCII byte fails the host character test, so it ends in
  // the error below.
  if (!hostPort.empty() && bb_kivo_SetScoresHost(bbString(hostPort.begin(), hostPort.end()))) return true;
  // A bad setting drops the previous server too, so scores do not go to an address the user meant
  // to replace.
  g_scoresHost.clear();
  // Cutting to 80 characters and masking everything outside printable ASCII keeps the message to
  // one short line, whatever was passed in.
  std::string shown = hostPort.substr(0, 80);
  for (char& c : shown) {
    if (c < 32 || c > 126) c = '?';
  }
  *error = "scores server \"" + shown + "\" is not host[:port]; the online board is off";
  return false;
}

bool tv_ConfigureScoresServer(const char* flagValue) {
  // The flag wins whenever it is given, even when empty: "" is not null, so the environment is not
  // consulted and the empty value is reported as bad.
  const char* value = flagValue ? flagValue : std::getenv("TAMVEX_SCORES_SERVER");
  std::string error;
  if (!value || tv_SetScoresServer(value, &error)) return true;
  bbPrintError(error);
  return false;
}

bbString bb_kivo_ScoresPayload(int mode) {
  const bbString sep = u"{";
  // Every field is followed by "{", the last included. The order is fixed because fields carry no
  // labels.
  bbString p = bb_kivo_MyUserID() + sep + bb_kivo_MyName() + sep + tv_online::FourDigits(bb_kivo_KIVO_GameNum) + sep +
               tv_online::FourDigits(bb_kivo_KIVO_GameVersion) + sep + tv_online::FourDigits(mode) + sep;
  if (mode == 0) {
    // Rows start at 1. The second condition ends the loop before a row's events entry would pass
    // the end of the score table, even if the level count is larger.
    for (int r = 1; r <= bb_kivo_KIVO_Levels && KIVO_ROW_LEN * r + KIVO_ROW_EVENTS < KIVO_SCORE_LEN; ++r) {
      p += bbIntToStr(bb_kivo_KIVO_Score[KIVO_ROW_LEN * r + KIVO_ROW_BEST]) + sep +
           bbIntToStr(bb_kivo_KIVO_Score[KIVO_ROW_LEN * r + KIVO_ROW_EVENTS]) + sep;
    }
  }
  return p + u"KIVO{";
}

bbString bb_kivo_ScoresURL() {
  return u"http://" + g_scoresHost + u"/Scores.php?Game=" + tv_online::FourDigits(bb_kivo_KIVO_GameNum) + u"&Score=";
}

bbString bb_kivo_EscapePayload(const bbString& payload) { return tv_online::Escape(payload); }

int bb_kivo_ReadOnlineScores(const bbString& reply) {
  bb_kivo_KIVO_CanSend = 1;
  bb_kivo_KIVO_OnlineBoard = 1;
  // Rows that fit the tables; only the tokens they read are split off.
  int levels = bb_kivo_KIVO_Levels;
  while (levels > 0 && KIVO_ROW_LEN * levels + KIVO_ROW_PLACES > KIVO_ONSCORE_LEN) --levels;
  // One more than the index of the last token the loops read; with no rows only the heading token
  // is needed.
  const int needed = levels > 0 ? tv_online::PlaceToken(levels, tv_online::PLACES - 1) + 1 : 1;
  std::vector<bbString> tokens;
  size_t from = 0;
  // Using <= makes the text after the last brace a token even when empty: "a{b{" splits into "a",
  // "b" and "". The cap on the count keeps a long reply from being split to its end.
  while (int(tokens.size()) < needed && from <= reply.size()) {
    size_t brace = reply.find(u'{', from);
    if (brace == bbString::npos) brace = reply.size();
    tokens.push_back(reply.substr(from, brace - from));
    from = brace + 1;
  }
  // A short reply therefore gives score 0, an empty name and no verified mark for its missing
  // places.
  auto token = [&](int t) { return t < int(tokens.size()) ? tokens[t] : bbString(); };
  // Checked before any table is written, so an error page or other foreign reply leaves the
  // earlier scores in place.
  if (token(0) != u"OnlineScores") {
    bb_kivo_KIVO_OnlineBoard = 0;
    return 0;
  }
  for (int r = 1; r <= levels; ++r) {
    for (int k = 0; k < tv_online::PLACES; ++k) {
      const int t = tv_online::ScoreToken(r, k);
      const bbString score = token(t);
      bb_kivo_KIVO_OnScore[KIVO_ROW_LEN * r + k] = score.empty() ? 0 : tv_online::ReadInt(score);
      // The name is the token just before its score.
      bb_kivo_KIVO_OnName[KIVO_ROW_LEN * r + k] = SafeName(token(t - 1));
      const bbString place = token(tv_online::PlaceToken(r, k));
      bb_kivo_KIVO_OnVerified[KIVO_ROW_LEN * r + k] = !place.empty() && place.back() == tv_online::VERIFIED_MARK;
    }
  }
  return 0;
}
