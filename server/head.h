// head.h - the scores server's reader of HTTP/1.x request heads: a pure
// function over the bytes received so far, with no sockets, so it can be
// tested and fuzzed on its own.
//
// The service never reads a request body, so every head that announces one
// is refused: a reader that let a body through would take it as the next
// request (request smuggling). The reader is strict where leniency lets a
// proxy and this server disagree about where a request ends:
//   - request line: METHOD SP TARGET SP HTTP/1.0|HTTP/1.1 CRLF; method
//     letters A-Z; the target starts with '/' and holds only printable
//     ASCII; an empty line here (a CRLF flood) is malformed too;
//   - header lines: NAME ":" value CRLF, the name a token, the value
//     printable ASCII or tab, no folded continuation lines;
//   - any Transfer-Encoding, a Content-Length other than one "0", or two
//     Content-Length fields is BODY.
// A malformed head is reported as soon as its first bad byte has arrived,
// so the caller answers once and closes without reading on.
//
// Threads: any.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tv_server {

struct Head {
  std::string method;   // "GET"
  std::string target;   // "/api/scores?difficulty=1", as sent
  int minor = 1;        // HTTP/1.<minor>
  std::vector<std::pair<std::string, std::string>> fields;  // names in lower case, values trimmed

  // The value of a field ("" when absent); several fields of one name are
  // joined with ", " in their order.
  std::string Field(const std::string& lowerName) const;
  // Whether the client keeps the connection for another request.
  bool KeepAlive() const;
};

enum class HeadRead {
  MORE,      // no fault so far, the head is not complete yet
  DONE,      // *out holds the head; *used bytes of the input belong to it
  BAD,       // malformed: answer 400 and close
  BODY,      // announces a body: answer 400 and close
  TOO_LARGE, // no end within `limit` bytes: answer 431 and close
};

// Reads the head at the start of data[0, size); at most `limit` bytes may
// belong to it.
HeadRead ReadHead(const char* data, size_t size, size_t limit, Head* out, size_t* used);

// The length of the body a head announces, for the few routes that take
// one: exactly one Content-Length of decimal digits and no
// Transfer-Encoding. False for anything else (the caller refuses it as it
// refuses every BODY head); *length 0 when no body is announced.
bool BodyLength(const Head& head, size_t* length);

// Text for a log line: at most `max` bytes of s, every byte outside
// printable ASCII (and the backslash) written as \xNN.
std::string LogSafe(const std::string& s, size_t max);
// The time at the start of a log line: UTC, "2026-01-31T12:00:00Z".
std::string LogStamp();

}  // namespace tv_server
