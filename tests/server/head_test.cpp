// The scores server's request-head reader: what it takes, what it refuses
// (and how early), and log text that cannot forge a line.
#include <gtest/gtest.h>

#include <string>

#include "head.h"

namespace {

using tv_server::Head;
using tv_server::HeadRead;
using tv_server::ReadHead;

// Starts each read with an empty Head, so nothing carries over between cases, and copies the
// results out whatever the answer was. The default limit of 8192 bytes is the one that the
// oversized case below runs past.
HeadRead Read(const std::string& bytes, Head* head = nullptr, size_t* used = nullptr, size_t limit = 8192) {
  Head h;
  size_t u = 0;
  const HeadRead r = ReadHead(bytes.data(), bytes.size(), limit, &h, &u);
  if (head) *head = h;
  if (used) *used = u;
  return r;
}

TEST(RequestHead, ReadsWhatClientsSend) {
  Head h;
  size_t used = 0;
  // One field is sent twice in different letter case: its values are trimmed and joined with a
  // comma in the order sent. A Content-Length of 0 promises no body and passes.
  const std::string head = "GET /api/scores?difficulty=1 HTTP/1.1\r\nHost: x\r\nX-Forwarded-For:  10.0.0.1 \r\n"
                           "x-forwarded-for: 10.0.0.2\r\nContent-Length: 0\r\n\r\n";
  ASSERT_EQ(Read(head + "GET / HTTP/1.0\r\n\r\n", &h, &used), HeadRead::DONE);
  EXPECT_EQ(used, head.size()) << "a pipelined next request is left for later";
  EXPECT_EQ(h.method, "GET");
  EXPECT_EQ(h.target, "/api/scores?difficulty=1");
  EXPECT_EQ(h.Field("x-forwarded-for"), "10.0.0.1, 10.0.0.2");
  EXPECT_TRUE(h.KeepAlive());

  // HTTP/1.0 closes unless told to keep alive, and HTTP/1.1 keeps alive unless told to close. The
  // option is matched without regard to case and also inside a comma-separated list.
  struct Case {
    const char* head;
    bool keepAlive;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", false},
      {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
      {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
      {"HEAD / HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.head, &h), HeadRead::DONE) << c.head;
    EXPECT_EQ(h.KeepAlive(), c.keepAlive) << c.head;
  }
}

// Bytes that can no longer form a head are refused without waiting for its end: a lone CRLF is BAD
// at once, while a valid beginning gives MORE until it passes the limit and becomes TOO_LARGE. A
// repeated Content-Length counts as a body even when both are 0, and so does a Transfer-Encoding
// of identity. A space before the colon spoils the head itself, so that case is BAD and not BODY.
TEST(RequestHead, RefusesBodiesAndMalformedHeads) {
  struct Case {
    const char* name;
    std::string bytes;
    HeadRead want;
  } cases[] = {
      {"body on GET", "GET /healthz HTTP/1.1\r\nContent-Length: 5\r\n\r\nGET /", HeadRead::BODY},
      {"body on HEAD", "HEAD / HTTP/1.1\r\nContent-Length: 1\r\n\r\n", HeadRead::BODY},
      {"two lengths", "GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", HeadRead::BODY},
      {"chunked", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", HeadRead::BODY},
      {"any transfer coding", "GET / HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n", HeadRead::BODY},
      {"empty request line", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", HeadRead::BAD},
      {"CRLF flood, first bytes", "\r\n", HeadRead::BAD},
      {"control byte in method", "G\x01T / HTTP/1.0\r\n\r\n", HeadRead::BAD},
      {"lower-case method", "get / HTTP/1.0\r\n\r\n", HeadRead::BAD},
      {"no version", "GET /healthz\r\n\r\n", HeadRead::BAD},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", HeadRead::BAD},
      {"absolute target", "GET http://x/ HTTP/1.1\r\n\r\n", HeadRead::BAD},
      {"two spaces", "GET  / HTTP/1.1\r\n\r\n", HeadRead::BAD},
      {"bare LF", "GET / HTTP/1.1\nHost: x\n\n", HeadRead::BAD},
      {"bare CR", "GET / HTTP/1.1\rHost: x\r\n\r\n", HeadRead::BAD},
      {"folded header", "GET / HTTP/1.1\r\nX-A: 1\r\n  2\r\n\r\n", HeadRead::BAD},
      {"space before colon", "GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", HeadRead::BAD},
      {"control byte in value", "GET / HTTP/1.1\r\nX-A: a\x01\r\n\r\n", HeadRead::BAD},
      {"8-bit target", "GET /\xc3\xa9 HTTP/1.1\r\n\r\n", HeadRead::BAD},
      {"TLS hello", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", HeadRead::BAD},
      {"half a request line", "GET /Scores.php?Game=0517", HeadRead::MORE},
      {"half a head", "GET / HTTP/1.1\r\nHost: x\r\n", HeadRead::MORE},
      {"no end within the limit", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'), HeadRead::TOO_LARGE},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.bytes), c.want) << c.name;
}

TEST(RequestHead, LogTextEscapesEveryByteOutsidePrintableAscii) {
  EXPECT_EQ(tv_server::LogSafe("G\x01T", 16), "G\\x01T");
  // The backslash is escaped too, as \x5c, so text that already holds the characters \x0d cannot
  // be mistaken for an escaped byte.
  EXPECT_EQ(tv_server::LogSafe("a\r\n2026-01-01 forged\\", 64), "a\\x0d\\x0a2026-01-01 forged\\x5c");
  EXPECT_EQ(tv_server::LogSafe("\xff\x7f", 16), "\\xff\\x7f");
  // The second argument limits the length: 4 keeps the first four plain characters.
  EXPECT_EQ(tv_server::LogSafe("/Scores.php", 4), "/Sco");
}

}  // namespace
