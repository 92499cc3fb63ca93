// request.cpp - request parsing, submission checks and the reply.
#include "request.h"

#include <algorithm>

#include "scores/online_codec.h"

namespace tv_server {

namespace {

const char kNoName[] = "Enter Name";  // what the game sends before a name is chosen

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = s.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(s.substr(from, at - from));
  parts.push_back(s.substr(from));
  return parts;
}

bool Digits(const std::string& s, size_t minLen, size_t maxLen, int* out) {
  if (s.size() < minLen || s.size() > maxLen) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    if (out) v = v * 10 + (c - '0');  // only counts short enough for an int are read
  }
  if (out) *out = v;
  return true;
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX decoding; "+" stays itself. False on a bad escape or a byte outside 32..126.
bool PercentDecode(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    int c = static_cast<unsigned char>(in[i]);
    if (c == '%') {
      if (i + 2 >= in.size()) return false;
      const int hi = Hex(in[i + 1]), lo = Hex(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      c = hi * 16 + lo;
      i += 2;
    }
    if (c < 32 || c > 126) return false;
    out->push_back(char(c));
  }
  return true;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::string CutTrailingSpaces(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Bad Request";
  }
}

}  // namespace

bool DecodeSubmission(const std::string& game, const std::string& score, const std::u16string& keyword,
                      Submission* out) {
  if (!Digits(game, 4, 4, &out->game) || out->game < 1) return false;
  std::u16string unescaped, plain;
  tv_online::KeyTable key{};
  if (!tv_online::Unescape(Widen(score), &unescaped) || !tv_online::BuildKey(keyword, out->game, &key) ||
      !tv_online::Unscramble(unescaped, key, &plain)) {
    return false;
  }
  const std::vector<std::string> t = Split(Narrow(plain), '{');
  // id, name, game, version, mode, pairs..., "KIVO", "" (after the last "{").
  if (t.size() < 7 || t.back() != "" || t[t.size() - 2] != "KIVO") return false;
  int g = 0;
  if (!Digits(t[0], tv_online::ID_LEN, tv_online::ID_LEN, nullptr) || t[1].size() != size_t(tv_online::NAME_LEN) ||
      !Digits(t[2], 4, 4, &g) || g != out->game || !Digits(t[3], 4, 4, &out->version) ||
      !Digits(t[4], 4, 4, &out->mode)) {
    return false;
  }
  out->id = t[0];
  out->name = CutTrailingSpaces(t[1]);
  if (out->name == kNoName) out->name.clear();
  if (!out->name.empty() && !ValidName(out->name)) return false;
  const size_t pairs = t.size() - 7;
  if (pairs % 2 != 0 || (out->mode == 0 && (pairs == 0 || pairs / 2 > size_t(MAX_LEVELS))) ||
      (out->mode != 0 && pairs != 0)) {
    return false;
  }
  out->levels.clear();
  for (size_t i = 5; i + 1 < t.size() - 2; i += 2) {
    int best = 0, events = 0;
    if (!Digits(t[i], 1, 9, &best) || !Digits(t[i + 1], 1, 9, &events)) return false;
    out->levels.emplace_back(best, events);
  }
  return true;
}

std::string BuildReply(const Store& store, int game, int levels) {
  std::string body = "OnlineScores{" + Narrow(tv_online::FourDigits(game)) + "{";
  for (int r = 1; r <= levels; ++r) {
    if (r > 1) body += "Level{" + std::to_string(r) + "{";
    const std::vector<Entry>& table = store.Table(game, r);
    for (int k = 0; k < tv_online::PLACES; ++k) {
      if (k < int(table.size())) {
        const Entry& e = table[k];
        body += e.name + "{" + std::to_string(e.score) + "{" + std::to_string(e.events) + "{";
      } else {
        body += "{{{";
      }
      body += std::to_string(k + 1) + "{";
    }
  }
  return body;
}

Response HandleRequest(const std::string& head, const std::u16string& keyword, Store* store, bool* changed) {
  *changed = false;
  const std::string line = head.substr(0, head.find_first_of("\r\n"));
  const std::vector<std::string> parts = Split(line, ' ');
  if (parts.size() != 3 || parts[2].compare(0, 5, "HTTP/") != 0) return {400, "Bad request\n"};
  if (parts[0] != "GET") return {405, "Only GET\n"};
  const std::string& target = parts[1];
  const size_t q = target.find('?');
  if (target.substr(0, q) != "/Scores.php") return {404, "Not found\n"};
  std::string game, score;
  bool haveGame = false, haveScore = false;
  if (q != std::string::npos) {
    for (const std::string& pair : Split(target.substr(q + 1), '&')) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) return {400, "Bad query\n"};
      const std::string k = pair.substr(0, eq);
      std::string v;
      if (!PercentDecode(pair.substr(eq + 1), &v)) return {400, "Bad query\n"};
      if (k == "Game" && !haveGame) {
        game = v;
        haveGame = true;
      } else if (k == "Score" && !haveScore) {
        score = v;
        haveScore = true;
      } else {
        return {400, "Bad query\n"};
      }
    }
  }
  Submission s;
  if (!haveGame || !haveScore || !DecodeSubmission(game, score, keyword, &s)) return {400, "Bad submission\n"};
  if (s.mode == 0 && !s.name.empty()) {
    for (size_t r = 0; r < s.levels.size(); ++r) {
      Entry e{s.id, s.name, s.levels[r].first, s.levels[r].second};
      if (e.score > 0 && store->Submit(s.game, int(r) + 1, e)) *changed = true;
    }
  } else if (!s.name.empty() && store->Rename(s.game, s.id, s.name)) {
    *changed = true;
  }
  const int levels = std::max<int>(MIN_REPLY_LEVELS, int(s.levels.size()));
  return {200, BuildReply(*store, s.game, levels)};
}

std::string ResponseText(const Response& r) {
  return "HTTP/1.0 " + std::to_string(r.status) + " " + Reason(r.status) +
         "\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Length: " + std::to_string(r.body.size()) +
         "\r\nConnection: close\r\n\r\n" + r.body;
}

}  // namespace tv_server
