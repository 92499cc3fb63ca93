// The scores server as a process, on each store: hostile and malformed
// requests, the limits, a failing store, a graceful stop, and kill -9 under
// load losing no acknowledged score.
//
// TAMVEX_KILL_ROUNDS (default 1) sets how many kill -9 rounds run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "fresh_store.h"
#include "server_fixtures.h"
#include "service.h"

namespace {

using tvserver::Body;
using tvserver::Connect;
using tvserver::Exchange;
using tvserver::GameScore;
using tvserver::Get;
using tvserver::Payload;
using tvserver::ServerProcess;
using tvserver::Status;
using tvserver::Submit;
using tvserver::Talk;

// The base class provides db, the address of the store, which the server process and the helpers
// here open separately. Renew replaces it with a fresh one during a test.
class Service : public tvserver::FreshStoreTest {
 protected:
  // Entries of a table as the store sees them (a second reader of the same database).
  std::vector<tv_server::Entry> Stored(int level, int game = 517) {
    std::string error;
    // Opened anew on each call, so the answer comes from the database and not from anything the
    // server holds in memory.
    std::unique_ptr<tv_server::Store> store = tv_server::OpenStore(db, &error);
    std::vector<tv_server::Entry> t;
    // The && keeps a failed open from being used. The failure is then recorded and an empty table
    // returned, so the caller goes on.
    EXPECT_TRUE(store && store->Top(game, level, 1000, &t)) << error;
    return t;
  }
  // Breaks the store under the server: its table goes.
  void DropTable() {
    if (Postgres()) {
      PGconn* pg = PQconnectdb(db.c_str());
      // The result of PQexec belongs to the caller and has to be cleared, even when nothing is
      // read from it.
      PQclear(PQexec(pg, "DROP TABLE scores"));
      PQfinish(pg);
    } else {
      sqlite3* s = nullptr;
      sqlite3_open(dir->File("scores.db").c_str(), &s);
      // The server has the same file open; this waits up to 5 s for its lock where SQLite would
      // otherwise give up at once.
      sqlite3_busy_timeout(s, 5000);
      sqlite3_exec(s, "DROP TABLE scores", nullptr, nullptr, nullptr);
      sqlite3_close(s);
    }
  }
};

}  // namespace

TEST_P(Service, HostileRequestsGetAClearStatusAndStoreNothing) {
  // The limit of 1.5 s is well below the 4 s that each exchange waits, so the 408 cases get their
  // reply within the wait.
  ServerProcess server(db, {"--time-limit-ms", "1500"});
  ASSERT_GT(server.Port(), 0);
  // A valid submission that is never sent in this form. Its parts go into the bad requests, so
  // each of those fails for the one thing that was changed.
  const std::string good = Submit(tvserver::kId1, "JOE          ", 1, 500);
  const std::string score = tv_server::QueryValue(good, "Score");
  // A game of four digits that this server does not serve gets 404, even 0000; one that is not
  // four digits gets 400. The "slow headers" row sends 75 bytes in pieces of 4 with 200 ms between
  // them, about 3.6 s in all, so bytes that keep coming must not extend the time limit.
  struct Case {
    const char* name;
    std::string request;
    int status;
    int pieceBytes = 0, pauseMs = 0;
  } cases[] = {
      {"bad escape %zz", Get("/Scores.php?Game=0517&Score=%zz"), 400},
      {"lone percent", Get("/Scores.php?Game=0517&Score=" + score + "%"), 400},
      {"percent-encoded payload", Get("/Scores.php?Game=0517&Score=%2A" + score.substr(1)), 400},
      {"unknown token", Get("/Scores.php?Game=0517&Score=*!Z!*" + score), 400},
      {"plus in payload", Get("/Scores.php?Game=0517&Score=+" + score), 400},
      {"wrong keyword",
       Get("/Scores.php?Game=0517&Score=" +
           GameScore(Payload(tvserver::kId1, "JOE          ", "0517{0001{0000{5{1{KIVO{"), 517, u"not the keyword")),
       400},
      {"game not served", Get(Submit(tvserver::kId1, "JOE          ", 1, 500, 518)), 404},
      {"game 0000", Get("/Scores.php?Game=0000&Score=" + score), 404},
      {"game 99999", Get("/Scores.php?Game=99999&Score=" + score), 400},
      {"game letters", Get("/Scores.php?Game=abcd&Score=" + score), 400},
      {"game mismatch in payload", Get("/Scores.php?Game=0517&Score=" + tv_server::QueryValue(Submit(tvserver::kId1, "JOE          ", 1, 5, 518), "Score")), 400},
      {"SQL in game", Get("/Scores.php?Game=0517'%20OR%20'1'='1&Score=" + score), 400},
      {"SQL in score", Get("/Scores.php?Game=0517&Score='OR'1'='1'--"), 400},
      {"huge score", Get("/Scores.php?Game=0517&Score=" + GameScore(Payload(tvserver::kId1, "JOE          ", "0517{0001{0000{99999999999999999999{1{KIVO{"))), 400},
      {"huge event count", Get("/Scores.php?Game=0517&Score=" + GameScore(Payload(tvserver::kId1, "JOE          ", "0517{0001{0000{5{4294967296{KIVO{"))), 400},
      {"negative score", Get("/Scores.php?Game=0517&Score=" + GameScore(Payload(tvserver::kId1, "JOE          ", "0517{0001{0000{-5{1{KIVO{"))), 400},
      {"control byte", Get("/Scores.php?Game=0517&Score=" + score + "\x01"), 400},
      {"NUL byte", Get("/Scores.php?Game=0517&Score=" + score.substr(0, 5) + std::string(1, '\0') + score.substr(5)), 400},
      {"8-bit bytes", Get("/Scores.php?Game=0517&Score=\xc3\xa9" + score), 400},
      {"missing score", Get("/Scores.php?Game=0517"), 400},
      {"doubled score", Get(good + "&Score=" + score), 400},
      {"no query", Get("/Scores.php"), 400},
      {"POST", "POST " + good + " HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405},
      {"path traversal", Get("/../../etc/passwd"), 404},
      {"unknown path", Get("/admin"), 404},
      {"garbage line", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400},
      {"half a head, then nothing", "GET /healthz HTTP/1.0\r\nHost: x", 408},
      {"no version", "GET /healthz\r\n\r\n", 400},
      {"oversized head", Get("/Scores.php?Game=0517&Score=" + std::string(20000, 'a')), 431},
      {"too many headers", "GET /healthz HTTP/1.0\r\n" + [] {
         std::string h;
         // These lines add up to 20,890 bytes, about the size of the single long request line
         // above, but spread over many short headers.
         for (int i = 0; i < 2000; ++i) h += "X-" + std::to_string(i) + ": y\r\n";
         return h;
       }() + "\r\n", 431},
      {"slow headers", "GET /healthz HTTP/1.0\r\nX-Slow: " + std::string(40, 'a') + "\r\n\r\n", 408, 4, 200},
      {"difficulty 0", Get("/api/scores?difficulty=0"), 400},
      {"difficulty 11", Get("/api/scores?difficulty=11"), 400},
      {"difficulty huge", Get("/api/scores?difficulty=99999999999999999999"), 400},
      {"difficulty text", Get("/api/scores?difficulty=1%27%20OR%201=1"), 400},
      {"page of a game not served", Get("/?game=0518"), 404},
      {"page with markup", Get("/?game=%3Cscript%3E"), 404},
  };
  for (const Case& c : cases) {
    const std::string reply = Exchange(server.Port(), c.request, 4000, c.pieceBytes, c.pauseMs);
    EXPECT_EQ(Status(reply), c.status) << c.name << ": " << reply.substr(0, 80);
    // The game knows a score reply by this first word, so no refusal may begin with it.
    EXPECT_EQ(Body(reply).rfind("OnlineScores", 0), std::string::npos) << c.name;
  }
  // A client that never reads its replies: many requests written, none read.
  const int greedy = Connect(server.Port());
  std::string many;
  // HTTP/1.1 keeps the connection open, so the requests queue up behind each other and their
  // replies pile up unread.
  for (int i = 0; i < 200; ++i) many += "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  // MSG_NOSIGNAL turns a write to a closed connection into an error; a SIGPIPE would end the whole
  // test program.
  send(greedy, many.data(), many.size(), MSG_NOSIGNAL);

  for (int level = 1; level <= 3; ++level) EXPECT_TRUE(Stored(level).empty()) << "level " << level;
  EXPECT_TRUE(Stored(1, 518).empty());
  // Asked while the greedy connection is still open, which is why that socket is closed only
  // afterwards.
  EXPECT_EQ(Status(Exchange(server.Port(), Get("/healthz"))), 200) << "the service stays up";
  close(greedy);

  // A name that looks like SQL is only a name.
  const std::string reply = Exchange(server.Port(), Get(Submit(tvserver::kId2, "x');DROP--{  ", 2, 77)));
  EXPECT_EQ(Status(reply), 200);
  // One stored name leaves in three forms. The game's reply turns "{" into "(", because "{"
  // separates its fields; the store and the JSON keep the name as it was; the page writes the
  // apostrophe as &#39;.
  EXPECT_EQ(tvserver::Tokens(Body(reply))[tv_online::ScoreToken(2, 0) - 1], "x');DROP--(");
  ASSERT_EQ(Stored(2).size(), 1u);
  EXPECT_EQ(Stored(2)[0].name, "x');DROP--{");
  EXPECT_NE(Body(Exchange(server.Port(), Get("/api/scores?difficulty=2"))).find("\"name\":\"x');DROP--{\""),
            std::string::npos);
  EXPECT_NE(Body(Exchange(server.Port(), Get("/"))).find("x&#39;);DROP--{"), std::string::npos);
}

TEST_P(Service, RateLimitsAndFailingStoresAreNeverAcknowledged) {
  ServerProcess server(db, {"--rate", "3"});
  ASSERT_GT(server.Port(), 0);
  for (int i = 0; i < 3; ++i) {
    // Each score beats the one before. A repeated score would change nothing, and such a resend
    // does not count against the rate.
    EXPECT_EQ(Status(Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 100 + i)))), 200);
  }
  const std::string limited = Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 999)));
  EXPECT_EQ(Status(limited), 429);
  // The best of the three accepted scores is 100 + 2; the refused 999 must not show up.
  EXPECT_EQ(Stored(1)[0].score, 102) << "a refused submission stores nothing";
  EXPECT_EQ(Status(Exchange(server.Port(), Get("/api/scores?difficulty=1"))), 200) << "reads are not limited";

  // A second server on the same database, without the low rate, since the first has none left for
  // this client and would answer 429.
  ServerProcess open(db);
  ASSERT_GT(open.Port(), 0);
  // The table goes after the server has started, so what fails is a request and not the start.
  DropTable();
  // A score that could not be stored must not get a 200, or the player would take it for filed.
  EXPECT_EQ(Status(Exchange(open.Port(), Get(Submit(tvserver::kId2, "ANN          ", 1, 5)))), 503);
  EXPECT_EQ(Status(Exchange(open.Port(), Get("/api/scores?difficulty=1"))), 503);
  EXPECT_EQ(Status(Exchange(open.Port(), Get("/"))), 503);
}

// A client that dawdles over its head, and one that floods it: each is
// dropped in its time (408) or at its size (431), and neither holds up a
// player's submission meanwhile.
TEST_P(Service, SlowAndOversizedClientsAreDroppedWithoutStallingOthers) {
  using tvserver::kSlowdown;
  // The limit and the waits around it grow by the same factor, so the 2 s bound below stays under
  // the 2.5 s limit on slow builds too.
  ServerProcess server(db, {"--time-limit-ms", std::to_string(2500 * kSlowdown)});
  ASSERT_GT(server.Port(), 0);
  const int idle = Connect(server.Port());
  ASSERT_GE(idle, 0);
  // These 15 bytes end in the middle of the request line, so the server has to go on waiting for
  // the rest.
  send(idle, "GET /Scores.php", 15, MSG_NOSIGNAL);

  // While that client dawdles, a submission is served (a server that waited
  // for it would need its whole 2.5 s time limit).
  const auto start = std::chrono::steady_clock::now();
  const std::string reply = Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 700)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000) * kSlowdown);
  EXPECT_EQ(Status(reply), 200);
  EXPECT_EQ(tvserver::Tokens(Body(reply))[tv_online::ScoreToken(1, 0)], "700");

  const std::string late = tvserver::ReadAll(idle, 6000 * kSlowdown);
  EXPECT_EQ(late.rfind("HTTP/1.1 408 ", 0), 0u) << "the time limit ends a slow request: " << late;
  // ReadAll ends its text with this marker of 8 characters when the server has closed the
  // connection, so the 408 is also the end of it.
  EXPECT_EQ(late.substr(late.size() - 8), "<closed>");
  close(idle);

  const int big = Connect(server.Port());
  ASSERT_GE(big, 0);
  // There is no line end anywhere, so the server has to refuse by size before it has seen a
  // complete head.
  const std::string flood = "GET /Scores.php?" + std::string(20000, 'a');
  send(big, flood.data(), flood.size(), MSG_NOSIGNAL);
  const std::string refused = tvserver::ReadAll(big, 3000);
  EXPECT_EQ(refused.rfind("HTTP/1.1 431 ", 0), 0u) << refused.substr(0, 60);
  close(big);
}

// Returns an empty string for a file that cannot be opened, so a missing log shows up as a failed
// search for its text.
static std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
static size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Abuse as it comes from the open internet, each case against a server of
// its own (flags as the case needs): the reply, what was stored and what
// the log says. A case returns "" when the server held.
TEST_P(Service, HoldsOnTheOpenInternet) {
  // Declared outside the loop so that one directory holds the logs of all the cases, while the
  // store is renewed for each.
  const tv::TempDir logDir("tvserver");
  // A complete, valid submission that other requests carry inside them. If the server ever reads
  // it as a request of its own, a 777 appears at level 1.
  const std::string inner = Get(Submit(tvserver::kId1, "SMUGGLED     ", 1, 777));
  struct Ctx {
    int port;
    std::string log;  // the server's standard output so far
  };
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    std::function<std::string(Ctx&)> run;
  };
  // More than one status line means that leftover bytes were read as a second request, so that is
  // checked first. After it come the status and the table the hidden submission would have
  // reached.
  auto once400 = [this](const std::string& reply) -> std::string {
    if (Count(reply, "HTTP/1.") != 1) return "replies: " + std::to_string(Count(reply, "HTTP/1."));
    if (Status(reply) != 400) return "status " + std::to_string(Status(reply));
    if (!Stored(1).empty()) return "the hidden submission was stored";
    return "";
  };
  const Case cases[] = {
      {"smuggled body", {}, [&](Ctx& c) -> std::string {
         // The length is correct, so the hidden request is a proper body. A server that ignored
         // the header would answer /healthz and then run the body as the next request.
         const std::string head = "GET /healthz HTTP/1.1\r\nHost: h\r\nContent-Length: " +
                                  std::to_string(inner.size()) + "\r\n\r\n";
         return once400(Exchange(c.port, head + inner));
       }},
      {"chunked GET", {}, [&](Ctx& c) -> std::string {
         char size[16];
         // Chunk sizes are written in hexadecimal, so the chunk is well formed and the refusal is
         // for the chunked body itself.
         std::snprintf(size, sizeof size, "%zx", inner.size());
         return once400(Exchange(c.port, "GET /healthz HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" +
                                             std::string(size) + "\r\n" + inner + "\r\n0\r\n\r\n"));
       }},
      {"CRLF flood", {}, [&](Ctx& c) -> std::string {
         // 4,096 empty lines before a valid request. They may lead to one reply and one log line,
         // not one for each line.
         std::string flood;
         while (flood.size() < 8192) flood += "\r\n";
         const std::string reply = Exchange(c.port, flood + inner);
         if (Count(reply, "HTTP/1.") > 1) return "replies: " + std::to_string(Count(reply, "HTTP/1."));
         // The log is written by another process, so it gets a moment to arrive before it is read.
         usleep(200000);
         const std::string log = ReadText(c.log);
         if (Count(log, "\n") > 2) return "log: " + log;  // "listening" and one line
         return once400(reply);
       }},
      {"control bytes in the method", {}, [&](Ctx& c) -> std::string {
         const std::string reply = Exchange(c.port, "G\x01T\x1b[2J / HTTP/1.0\r\n\r\n");
         usleep(200000);
         const std::string log = ReadText(c.log);
         if (Status(reply) != 400) return "status " + std::to_string(Status(reply));
         // The bytes must appear as readable text: written raw, ESC [2J would clear the screen of
         // a terminal that shows the log. The "-" stands where the path would be.
         if (log.find(" G\\x01T\\x1b[2J - 400 ") == std::string::npos) return "log: " + log;
         if (log.find('\x01') != std::string::npos || log.find('\x1b') != std::string::npos) return "raw bytes logged";
         return std::string();
       }},
      {"second bind", {}, [&](Ctx& c) -> std::string {
         // The second server gets a database of its own, so the port is the only thing the two
         // compete for. 2>&1 is needed because popen reads standard output alone.
         const std::string cmd = std::string(TAMVEX_BINARY_DIR) + "/tamvex-scores-server --address 127.0.0.1 --port " +
                                 std::to_string(c.port) + " --db sqlite:" + logDir.File("other.db") + " 2>&1";
         FILE* p = popen(cmd.c_str(), "r");
         std::string out;
         char buf[512];
         while (p && std::fgets(buf, sizeof buf, p)) out += buf;
         const int status = p ? pclose(p) : -1;
         // It has to exit by itself with a failure code; an end by signal does not count.
         if (!WIFEXITED(status) || WEXITSTATUS(status) == 0) return "the second server ran: " + out;
         if (Count(out, "\n") != 1 || out.find("in use") == std::string::npos) return "said: " + out;
         if (Status(Exchange(c.port, Get("/healthz"))) != 200) return std::string("the first one stopped serving");
         return std::string();
       }},
      {"1,000 idle sockets from 127.0.0.2", {"--time-limit-ms", "3000"}, [&](Ctx& c) -> std::string {
         enum { IDLE = 1000 };
         std::vector<int> idle;
         for (int i = 0; i < IDLE; ++i) {
           const int fd = Connect(c.port, "127.0.0.2");
           // A failed connect is skipped here and found later, when the number of sockets is
           // compared with IDLE.
           if (fd < 0) continue;
           idle.push_back(fd);
           if (i % 2) send(fd, "GET /", 5, MSG_NOSIGNAL);  // half of them start a request
         }
         usleep(100000);
         const auto start = std::chrono::steady_clock::now();
         const std::string reply = Exchange(c.port, Get(Submit(tvserver::kId1, "JOE          ", 1, 5)));
         const auto took = std::chrono::steady_clock::now() - start;
         int closed = 0;  // beyond the cap the address's connections were closed at once
         for (int fd : idle) {
           char ch;
           // Without waiting, recv gives 0 for a connection the server closed and EAGAIN for one
           // still open; another error, such as a reset, counts as closed. This has to run before
           // the 3 s time limit starts to end the remaining connections.
           const ssize_t n = recv(fd, &ch, 1, MSG_DONTWAIT);
           closed += n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
           close(fd);
         }
         if (idle.size() != IDLE) return "connected " + std::to_string(idle.size());
         if (Status(reply) != 200) return "status " + std::to_string(Status(reply));
         // The fault this guards against kept clients waiting 4.7 s and more.
         if (took > std::chrono::seconds(1) * tvserver::kSlowdown) return std::string("a slow reply");
         // No flag changes the limit, so the default holds: that many connections stay open and
         // the rest are closed.
         if (closed != IDLE - tv_server::DEFAULT_PER_ADDRESS) return "closed at once: " + std::to_string(closed);
         return std::string();
       }},
      {"X-Forwarded-For from a trusted proxy", {"--trusted-proxy", "127.0.0.0/30", "--rate", "1"}, [&](Ctx& c) -> std::string {
         auto via = [&](const char* forwarded, int score) {
           return Status(Exchange(c.port, "GET " + Submit(tvserver::kId1, "JOE          ", 1, score) +
                                              " HTTP/1.0\r\nX-Forwarded-For: " + forwarded + "\r\n\r\n"));
         };
         // The rightmost address that is not a trusted proxy is the client.
         const int a = via("198.51.100.7, 203.0.113.5, 127.0.0.2", 10), b = via("203.0.113.6", 20),
                   again = via("203.0.113.5", 30);
         usleep(200000);
         const std::string log = ReadText(c.log);
         if (a != 200 || b != 200 || again != 429) {
           return "statuses " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(again);
         }
         if (log.find(" 203.0.113.5 GET /Scores.php 200 ") == std::string::npos) return "log: " + log;
         return std::string();
       }},
      {"X-Forwarded-For from an untrusted address", {"--trusted-proxy", "127.0.0.1", "--rate", "1"}, [&](Ctx& c) -> std::string {
         auto from2 = [&](const char* forwarded, int score) {
           return Status(Talk(Connect(c.port, "127.0.0.2"), "GET " + Submit(tvserver::kId1, "JOE          ", 1, score) +
                                                               " HTTP/1.0\r\nX-Forwarded-For: " + forwarded + "\r\n\r\n"));
         };
         const int a = from2("203.0.113.5", 10), b = from2("203.0.113.6", 20);
         usleep(200000);
         const std::string log = ReadText(c.log);
         // Two different forwarded addresses still share one count. If the header were believed,
         // the second would get 200.
         if (a != 200 || b != 429) return "statuses " + std::to_string(a) + " " + std::to_string(b);
         // The log names the real peer, and the claimed address must not appear in it anywhere.
         if (log.find(" 127.0.0.2 GET /Scores.php 200 ") == std::string::npos || log.find("203.0.113") != std::string::npos) {
           return "log: " + log;
         }
         return std::string();
       }},
      {"an unchanged resend spends no rate", {"--rate", "1"}, [&](Ctx& c) -> std::string {
         const std::string first = Submit(tvserver::kId1, "JOE          ", 1, 10);
         std::string statuses;
         for (const std::string& target : {first, first, first, Submit(tvserver::kId1, "JOE          ", 1, 11)}) {
           statuses += std::to_string(Status(Exchange(c.port, Get(target)))) + " ";
         }
         // The first send uses up the rate of 1 and the two resends are free, so the first score
         // that would change the table is the one refused.
         return statuses == "200 200 200 429 " ? std::string() : "statuses " + statuses;
       }},
      {"/readyz on a store that cannot write", {}, [&](Ctx& c) -> std::string {
         if (Status(Exchange(c.port, Get("/readyz"))) != 200) return std::string("not ready at the start");
         DropTable();
         // The two answers must part here: the process is alive, so /healthz stays at 200, while
         // /readyz reports that a submission could not be stored.
         const int ready = Status(Exchange(c.port, Get("/readyz"))), alive = Status(Exchange(c.port, Get("/healthz")));
         usleep(200000);
         const std::string log = ReadText(c.log);
         if (ready != 503 || alive != 200) return "readyz " + std::to_string(ready) + ", healthz " + std::to_string(alive);
         if (log.find("readyz: the store cannot write: ") == std::string::npos) return "log: " + log;
         return std::string();
       }},
      {"an IPv6 client", {"--address", "::1"}, [&](Ctx& c) -> std::string {
         // No source address is given, since the IPv4 ones used in the other cases cannot reach
         // ::1.
         const int status = Status(Talk(Connect(c.port, nullptr, "::1"), Get("/healthz")));
         usleep(200000);
         const std::string log = ReadText(c.log);
         if (status != 200) return "status " + std::to_string(status);
         if (log.find(" ::1 GET /healthz 200 ") == std::string::npos) return "log: " + log;
         return std::string();
       }},
      {"headers on every reply", {}, [&](Ctx& c) -> std::string {
         // Pages that read the store may be kept for a few seconds and the style sheet for an
         // hour. Errors must not be kept at all, and /Scores.php without a query is one of them.
         const struct {
           const char* target;
           const char* cache;
         } replies[] = {{"/", "public, max-age=5"}, {"/api/scores?difficulty=1", "public, max-age=5"},
                        {"/nope", "no-store"}, {"/Scores.php", "no-store"}, {"/page.css", "public, max-age=3600"}};
         for (const auto& r : replies) {
           const std::string reply = Exchange(c.port, Get(r.target));
           // Only the head is searched, so the same words in a page's body cannot pass for a
           // header.
           const std::string head = reply.substr(0, reply.find("\r\n\r\n"));
           for (const std::string& want : {std::string("X-Content-Type-Options: nosniff"),
                                           std::string("Content-Security-Policy: default-src 'none'"),
                                           "Cache-Control: " + std::string(r.cache)}) {
             if (head.find(want) == std::string::npos) return std::string(r.target) + " lacks " + want + ": " + head;
           }
         }
         return std::string();
       }},
      {"the first game given is the page's", {"--game", "0518", "--game", "0517"}, [&](Ctx& c) -> std::string {
         // The page writes the game as a number, without the leading zero of the flag. The second
         // game given is still served when asked for by name.
         if (Body(Exchange(c.port, Get("/"))).find("data-game=\"518\"") == std::string::npos) return std::string("/");
         if (Body(Exchange(c.port, Get("/?game=0517"))).find("data-game=\"517\"") == std::string::npos) {
           return std::string("/?game=0517");
         }
         return std::string();
       }},
  };
  int n = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Earlier cases leave scores behind or drop the table, so each one starts on a fresh store. If
    // that fails, the test stops here.
    ASSERT_NO_FATAL_FAILURE(Renew());
    // The log path is needed to start the server and the port is known only after that, so the
    // port is filled in below.
    Ctx c{0, logDir.File("log" + std::to_string(n++))};
    ServerProcess server(db, k.flags, c.log);
    ASSERT_GT(server.Port(), 0);
    c.port = server.Port();
    // A case reports its fault as text, which becomes the failure message, and the remaining cases
    // still run.
    EXPECT_EQ(k.run(c), "");
  }
}

TEST_P(Service, SigtermFinishesWhatIsUnderWayAndStops) {
  const tv::TempDir logDir("tvserver");
  const std::string log = logDir.File("log");
  ServerProcess server(db, {}, log);
  ASSERT_GT(server.Port(), 0);
  EXPECT_EQ(Status(Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 5)))), 200);
  // A request under way when the signal comes still gets its reply.
  const int slow = Connect(server.Port());
  const std::string half = Get(Submit(tvserver::kId2, "ANN          ", 1, 6));
  // The first 20 bytes are "GET /Scores.php?Game", so the request is under way but cannot be
  // answered yet.
  send(slow, half.data(), 20, MSG_NOSIGNAL);
  // Stop returns the server's exit status, so it runs on a thread of its own while this one
  // completes the request. The signal goes out at about 200 ms and the rest of the request at
  // about 400 ms, so the server is already stopping when the rest arrives.
  std::thread stop([&server] {
    usleep(200000);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  });
  usleep(400000);
  send(slow, half.data() + 20, half.size() - 20, MSG_NOSIGNAL);
  // Reads until the server closes the connection, so the whole reply is in hand before it is
  // judged.
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = recv(slow, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
  close(slow);
  stop.join();
  EXPECT_EQ(Status(got), 200);
  // Both scores are there: the one sent before the signal and the one finished after it.
  EXPECT_EQ(Stored(1).size(), 2u);

  // One line per request, never the payload or the keyword.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" 127.0.0.1 GET /Scores.php 200 "), std::string::npos) << text.str();
  // The log line ends the target at the path, so no part of the query may turn up.
  EXPECT_EQ(text.str().find("Score="), std::string::npos);
  EXPECT_EQ(text.str().find("Owls"), std::string::npos);
}

// Submissions from a few clients while the server is killed with SIGKILL:
// after a restart every acknowledged score is there.
TEST_P(Service, KillNineLosesNoAcknowledgedScore) {
  const char* env = std::getenv("TAMVEX_KILL_ROUNDS");
  // Text that is no number gives 0 from atoi, and the lower bound of 1 keeps the test from passing
  // without a single round.
  const int rounds = env ? std::max(1, std::atoi(env)) : 1;
  enum { CLIENTS = 4, LEVELS = 10 };
  int totalAcked = 0, totalLost = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) {
      ASSERT_NO_FATAL_FAILURE(Renew());
    }
    std::mutex mutex;
    std::map<std::string, std::pair<int, int>> acked;  // id -> level, score
    std::atomic<int> sent{0};
    // Moves the moment of the kill from round to round, between 40 and 159 acknowledged scores:
    // 40, 77, 114, 151, then 68.
    const int killAfter = 40 + (round * 37) % 120;
    {
      ServerProcess server(db);
      ASSERT_GT(server.Port(), 0);
      std::atomic<bool> stop{false};
      std::vector<std::thread> clients;
      for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
          // The clients could send 1,000 scores in all, more than the highest kill point, so the
          // wait below can be met before they run out.
          for (int i = 0; !stop && i < 250; ++i) {
            char id[32];
            // Round, client and counter fill 3 + 2 + 12 = 17 digits, so no two submissions of a
            // round share an id and none replaces another.
            std::snprintf(id, sizeof id, "%03d%02d%012d", round % 1000, c, i);
            // Each client sends at most 25 scores to a level, so four clients make at most 100,
            // which is what a table holds. No acknowledged score can be pushed off and look lost.
            const int level = 1 + i % LEVELS, score = 1000 + c * 1000 + i;
            ++sent;
            const std::string reply = Exchange(server.Port(), Get(Submit(id, "LOAD         ", level, score)), 2000);
            // Only a 200 with a score table behind it counts as acknowledged. A reply cut off by
            // the kill before that point promises nothing.
            if (Status(reply) == 200 && Body(reply).rfind("OnlineScores", 0) == 0) {
              std::lock_guard<std::mutex> lock(mutex);
              acked[id] = {level, score};
            }
          }
        });
      }
      while (true) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          if (int(acked.size()) >= killAfter) break;
        }
        usleep(1000);
      }
      // The kill comes before the clients are told to stop, so it meets requests that are still
      // under way.
      server.Stop(SIGKILL);
      stop = true;
      for (std::thread& t : clients) t.join();
    }
    std::map<std::string, std::pair<int, int>> stored;
    {
      // The server has to start again on the database just as the kill left it, and the tables are
      // read while it runs.
      ServerProcess again(db);  // the restart opens the same database
      ASSERT_GT(again.Port(), 0);
      for (int level = 1; level <= LEVELS; ++level) {
        for (const tv_server::Entry& e : Stored(level)) stored[e.id] = {level, e.score};
      }
    }
    // More replies may arrive between the last count and the kill, so the number can be higher
    // than asked for.
    EXPECT_GE(int(acked.size()), killAfter);
    int lost = 0;
    // A score is lost when its id is missing or its level or score differs. An entry that was
    // stored but never acknowledged is no fault: the kill may fall between the write and the
    // reply.
    for (const auto& a : acked) lost += stored.count(a.first) == 0 || stored[a.first] != a.second;
    EXPECT_EQ(lost, 0) << acked.size() << " acknowledged of " << sent.load() << " sent";
    totalAcked += int(acked.size());
    totalLost += lost;
  }
  std::printf("kill -9 on %s: %d rounds, %d acknowledged scores, %d lost\n", GetParam(), rounds, totalAcked, totalLost);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Service, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, Service, ::testing::Values("postgres"));

// Two server processes on one PostgreSQL whose max_connections is 100
// (scripts/with-postgres.sh), 200 clients each, every one from a loopback
// address of its own: each process keeps to its small pool, so the
// database never runs out of connections, nothing deadlocks and every
// submission is answered.
TEST(PostgresPool, TwoServersWithManyClientsNeverExhaustTheDatabase) {
  // 400 clients at once are four times the connections the database allows, so one connection per
  // client could not work.
  enum { SERVERS = 2, CLIENTS = 200, EACH = 4 };
  tvserver::TestDir dir;
  std::string error;
  const std::string db = tvserver::FreshDb("postgres", &dir, &error);
  ASSERT_NE(db, "") << error;
  // The host in this address is a directory, and the database server keeps its log there.
  const std::string host = tv_server::QueryValue(db, "host");
  const std::string pgLog = host + "/server.log";
  // The log may hold text from earlier tests; only what is added after this point is searched at
  // the end.
  const size_t logBefore = ReadText(pgLog).size();
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int s = 0; s < SERVERS; ++s) {
    servers.push_back(std::make_unique<ServerProcess>(db));
    ASSERT_GT(servers.back()->Port(), 0);
  }
  std::mutex mutex;
  std::map<int, int> statuses;
  std::vector<std::thread> clients;
  for (int c = 0; c < SERVERS * CLIENTS; ++c) {
    clients.emplace_back([&, c] {
      char from[32], id[32];
      std::snprintf(from, sizeof from, "127.1.%d.%d", c / 250, 1 + c % 250);
      for (int i = 0; i < EACH; ++i) {
        // Client and counter make 10 + 7 = 17 digits, a different player for each submission.
        std::snprintf(id, sizeof id, "%010d%07d", c, i);
        const int port = servers[size_t(c % SERVERS)]->Port();
        // The wait of 20 s leaves room for requests that queue for one of the few database
        // connections; a slow answer is fine here, a missing one is not.
        const int status =
            Status(Talk(Connect(port, from), Get(Submit(id, "POOL         ", 1 + i % 3, 100 + c)), 20000));
        std::lock_guard<std::mutex> lock(mutex);
        ++statuses[status];
      }
    });
  }
  for (std::thread& t : clients) t.join();
  std::string seen;
  for (const auto& st : statuses) seen += std::to_string(st.first) + ": " + std::to_string(st.second) + " ";
  // All 1,600 submissions must get a 200. The text lists the count of every status seen, so a
  // failure shows what came in its place.
  EXPECT_EQ(statuses[200], SERVERS * CLIENTS * EACH) << seen;
  // Someone else still gets in.
  PGconn* pg = PQconnectdb(db.c_str());
  // Both servers are still running and hold their connections, so this shows that they leave room
  // for others.
  EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
  PQfinish(pg);
  const std::string log = ReadText(pgLog).substr(logBefore);
  EXPECT_EQ(log.find("too many clients"), std::string::npos) << log;
  EXPECT_EQ(log.find("deadlock detected"), std::string::npos) << log;
}
