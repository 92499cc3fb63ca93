// head.cpp - request heads read strictly, and log text made safe.
#include "head.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "digits.h"

namespace tv_server {

namespace {

enum : size_t { MAX_METHOD = 16 };

// Space and DEL are left out. A byte above 127 fails too, whether char is signed (negative, so not
// above 32) or unsigned (not below 127).
bool Printable(char c) { return c > 32 && c < 127; }

// RFC 9110 token characters.
bool TokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  // strchr also finds the terminating NUL, so a zero byte has to be ruled out first.
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Checks a request line, complete (`whole`, without its CRLF) or only the
// bytes received so far; false at the first byte that cannot belong to one.
bool LineSoFar(const char* s, size_t n, bool whole, Head* out) {
  // The loop below compares sizeof - 1 bytes, which leaves out the closing NUL.
  static const char kVersion[] = "HTTP/1.";
  size_t i = 0;
  while (i < n && s[i] >= 'A' && s[i] <= 'Z') ++i;
  if (i > MAX_METHOD) return false;
  // Running out of bytes is fine for a partial line and a fault for a whole one. An empty first
  // line is refused here, as n is 0 and whole is true.
  if (i == n) return !whole;
  if (i == 0 || s[i] != ' ') return false;
  const size_t targetAt = ++i;
  if (i < n && s[i] != '/') return false;
  while (i < n && Printable(s[i])) ++i;
  if (i == n) return !whole;
  if (s[i] != ' ' || i == targetAt) return false;
  const size_t versionAt = ++i;
  for (size_t k = 0; k < sizeof kVersion - 1; ++k, ++i) {
    if (i == n) return !whole;
    if (s[i] != kVersion[k]) return false;
  }
  if (i == n) return !whole;
  if (s[i] != '0' && s[i] != '1') return false;
  // The exact length check also lets the digit be read as s[n - 1] below.
  if (++i != n) return false;  // the line ends after the minor version
  if (!whole) return true;
  // For "GET /x HTTP/1.1" targetAt is 4 and versionAt is 7: the method takes 3 bytes, and the
  // target 7 - 1 - 4 = 2 bytes from offset 4.
  out->method.assign(s, targetAt - 1);
  out->target.assign(s + targetAt, versionAt - 1 - targetAt);
  out->minor = s[n - 1] - '0';
  return true;
}

// One header line (without CRLF) into out->fields; false when malformed.
bool FieldLine(const char* s, size_t n, Head* out) {
  size_t i = 0;
  while (i < n && TokenChar(s[i])) ++i;
  // The colon must touch the name: "Host : x" stops at the space and is refused.
  if (i == 0 || i == n || s[i] != ':') return false;
  std::string name(s, i);
  for (char& c : name) c = Lower(c);
  ++i;
  for (size_t k = i; k < n; ++k) {
    if (!Printable(s[k]) && s[k] != ' ' && s[k] != '\t') return false;
  }
  size_t end = n;
  while (i < end && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (end > i && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
  out->fields.emplace_back(std::move(name), std::string(s + i, end - i));
  return true;
}

// Whether the head announces a body.
bool HasBody(const Head& h) {
  int lengths = 0;
  for (const auto& f : h.fields) {
    if (f.first == "transfer-encoding") return true;
    // The text is compared, not the number, so "00" counts as a body as well.
    if (f.first == "content-length" && (++lengths > 1 || f.second != "0")) return true;
  }
  return false;
}

}  // namespace

std::string Head::Field(const std::string& lowerName) const {
  std::string v;
  for (const auto& f : fields) {
    if (f.first != lowerName) continue;
    // An empty first value adds no separator: "" and "x" give "x".
    if (!v.empty()) v += ", ";
    v += f.second;
  }
  return v;
}

bool Head::KeepAlive() const {
  std::string c = Field("connection");
  for (char& ch : c) ch = Lower(ch);
  // Matches whole words only: "closed" holds "close", but the byte after it is neither a comma, a
  // space nor the end.
  const auto has = [&c](const char* word) {
    const size_t len = std::strlen(word);
    for (size_t at = c.find(word); at != std::string::npos; at = c.find(word, at + 1)) {
      const bool startOk = at == 0 || c[at - 1] == ',' || c[at - 1] == ' ';
      const bool endOk = at + len == c.size() || c[at + len] == ',' || c[at + len] == ' ';
      if (startOk && endOk) return true;
    }
    return false;
  };
  // HTTP/1.1 stays open unless told to close; HTTP/1.0 closes unless told to stay open.
  return minor >= 1 ? !has("close") : has("keep-alive");
}

HeadRead ReadHead(const char* data, size_t size, size_t limit, Head* out, size_t* used) {
  *out = Head();
  // Bytes past the limit are not looked at. A head of exactly `limit` bytes still fits.
  const size_t n = size < limit ? size : limit;
  size_t at = 0;
  bool first = true;
  for (;;) {
    const char* cr = static_cast<const char*>(std::memchr(data + at, '\r', n - at));
    const char* lf = static_cast<const char*>(std::memchr(data + at, '\n', n - at));
    if (lf && (!cr || lf < cr)) return HeadRead::BAD;  // a bare LF ends no line here
    if (!cr) {
      if (first && !LineSoFar(data + at, n - at, false, out)) return HeadRead::BAD;
      return size >= limit ? HeadRead::TOO_LARGE : HeadRead::MORE;
    }
    const size_t end = size_t(cr - data);
    // Checked before the LF is waited for, so a bad request line is reported even when its CR is
    // the last byte received.
    if (first && !LineSoFar(data + at, end - at, false, out)) return HeadRead::BAD;
    if (end + 1 == n) return size >= limit ? HeadRead::TOO_LARGE : HeadRead::MORE;
    if (data[end + 1] != '\n') return HeadRead::BAD;  // a bare CR
    if (first) {
      if (!LineSoFar(data + at, end - at, true, out)) return HeadRead::BAD;
      first = false;
    } else if (end == at) {
      *used = end + 2;
      return HasBody(*out) ? HeadRead::BODY : HeadRead::DONE;
    } else if (data[at] == ' ' || data[at] == '\t' || !FieldLine(data + at, end - at, out)) {
      return HeadRead::BAD;
    }
    at = end + 2;
  }
}

bool BodyLength(const Head& head, size_t* length) {
  enum : size_t { MAX_LENGTH_DIGITS = 12 };
  *length = 0;
  int lengths = 0;
  for (const auto& f : head.fields) {
    if (f.first == "transfer-encoding") return false;
    if (f.first != "content-length") continue;
    // On a false return *length may already hold an earlier field's value; use it only after true.
    if (++lengths > 1 || !ReadDigits(f.second, std::numeric_limits<size_t>::max(), length, MAX_LENGTH_DIGITS)) {
      return false;
    }
  }
  return true;
}

// max counts bytes of s, not of the result: each escaped byte becomes four characters, so 200
// bytes can give 800.
std::string LogSafe(const std::string& s, size_t max) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < max; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Escaping the backslash keeps a literal "\x0a" in s apart from an escaped newline: it comes
    // out as "\x5cx0a".
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(char(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

std::string LogStamp() {
  char when[32];
  const std::time_t now = std::time(nullptr);
  // gmtime_r fills this local tm, so threads logging at once share no static buffer.
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return when;
}

}  // namespace tv_server
