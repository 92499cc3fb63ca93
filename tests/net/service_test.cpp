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
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "server_fixtures.h"

namespace {

using tvserver::Connect;
using tvserver::GameScore;
using tvserver::Payload;
using tvserver::ServerProcess;

// Sends the bytes (in pieces with pauses when asked), then reads until the
// server closes or waitMs pass.
std::string Exchange(int port, const std::string& bytes, int waitMs = 3000, int pieceBytes = 0, int pauseMs = 0) {
  // A failed connection returns a text that Status reads as 0, so the caller's check fails with a
  // readable message.
  const int fd = Connect(port);
  if (fd < 0) return "<no connection>";
  // Without a piece size the whole request goes out in one step.
  const size_t step = pieceBytes > 0 ? size_t(pieceBytes) : bytes.size();
  for (size_t at = 0; at < bytes.size(); at += step) {
    if (at > 0 && pauseMs > 0) usleep(unsigned(pauseMs) * 1000);
    // The server may answer and close before everything is sent. MSG_NOSIGNAL turns the SIGPIPE
    // that would end the test into an error, and the loop stops but the reply is still read below.
    if (send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) < 0) break;
  }
  std::string got = tvserver::ReadAll(fd, waitMs);
  close(fd);
  // Cuts the "<closed>" mark and what follows it, so that callers see only the bytes of the reply.
  const size_t closed = got.rfind("<closed>");
  return closed == std::string::npos ? got : got.erase(closed);
}

int Status(const std::string& reply) {
  // In "HTTP/1.0 200 OK" the status starts at offset 9. Anything shorter or different gives 0,
  // which equals none of the expected statuses.
  return reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

std::string Body(const std::string& reply) {
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

std::string Get(const std::string& target, const char* version = "HTTP/1.0") {
  return "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n";
}

// A submission of one player: `score` on difficulty `level` (1..10).
std::string Submit(const std::string& id, const char* name13, int level, int score, int game = 517) {
  std::string pairs;
  // Writes at least three pairs, and more when the level is higher. Level 2 with score 77 gives
  // "0{0{77{1{0{0{"; a zero best is not ranked, so only the chosen level gets an entry.
  for (int r = 1; r <= std::max(level, 3); ++r) pairs += r == level ? std::to_string(score) + "{1{" : "0{0{";
  char g[8];
  std::snprintf(g, sizeof g, "%04d", game);
  const std::string tail = std::string(g) + "{0001{0000{" + pairs + "KIVO{";
  // The game number goes into the address, the payload and the key alike, so a submission for game
  // 518 is consistent in itself and differs only in its game.
  return std::string("/Scores.php?Game=") + g + "&Score=" + GameScore(Payload(id.c_str(), name13, tail.c_str()), game);
}

// The parameter names the kind of store, and each test starts on a fresh database of that kind.
// The server process and the Stored helper open it separately through the same db string.
class Service : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string error;
    db = tvserver::FreshDb(GetParam(), &dir, &error);
    ASSERT_NE(db, "") << error;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  // Entries of a table as the store sees them (a second reader of the same database).
  std::vector<tv_server::Entry> Stored(int level, int game = 517) {
    std::string error;
    std::unique_ptr<tv_server::Store> store = tv_server::OpenStore(db, &error);
    std::vector<tv_server::Entry> t;
    // When the store does not open, the && skips Top and the failure is recorded here, so an empty
    // result cannot pass for an empty table unnoticed.
    EXPECT_TRUE(store && store->Top(game, level, 1000, &t)) << error;
    return t;
  }
  // Breaks the store under the server: its table goes.
  void DropTable() {
    // GetParam returns a char pointer; wrapping it in a string compares the text and not the
    // address.
    if (std::string(GetParam()) == "postgres") {
      PGconn* pg = PQconnectdb(db.c_str());
      PQclear(PQexec(pg, "DROP TABLE scores"));
      PQfinish(pg);
    } else {
      sqlite3* s = nullptr;
      // sqlite3_open creates a missing file without complaint, so this name has to match the
      // database the server uses. Otherwise the DROP would hit an empty file and the server would
      // carry on untouched.
      sqlite3_open((dir / "scores.db").string().c_str(), &s);
      // Waits up to 5 seconds for a lock the server may hold, instead of giving up at once.
      sqlite3_busy_timeout(s, 5000);
      sqlite3_exec(s, "DROP TABLE scores", nullptr, nullptr, nullptr);
      sqlite3_close(s);
    }
  }
  std::string db;
  std::filesystem::path dir;
};

}  // namespace

TEST_P(Service, HostileRequestsGetAClearStatusAndStoreNothing) {
  // The time limit of 1.5 s is well below the 4 s that Exchange waits, so a 408 arrives before the
  // client stops reading.
  ServerProcess server(db, {"--time-limit-ms", "1500"});
  ASSERT_GT(server.Port(), 0);
  const std::string good = Submit(tvserver::kId1, "JOE          ", 1, 500);
  // Takes the scrambled value back out of a valid submission, so that the cases below can damage
  // it in one spot.
  const std::string score = tv_server::QueryValue(good, "Score");
  struct Case {
    const char* name;
    std::string request;
    int status;
    // Used by "slow headers": its 75 bytes go out 4 at a time with 200 ms between pieces, about
    // 3.6 s in all. No single pause reaches the 1.5 s limit, so the 408 shows that the limit
    // covers the whole request and not only silence.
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
      {"POST", "POST " + good + " HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 404},
      {"path traversal", Get("/../../etc/passwd"), 404},
      {"unknown path", Get("/admin"), 404},
      {"garbage line", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 408},
      {"no version", "GET /healthz\r\n\r\n", 400},
      {"oversized head", Get("/Scores.php?Game=0517&Score=" + std::string(20000, 'a')), 431},
      {"too many headers", "GET /healthz HTTP/1.0\r\n" + [] {
         // Two thousand short headers add up to nearly 21 kB, so the head is too large although no
         // single line is.
         std::string h;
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
    EXPECT_EQ(Body(reply).rfind("OnlineScores", 0), std::string::npos) << c.name;
  }
  // A client that never reads its replies: many requests written, none read.
  const int greedy = Connect(server.Port());
  std::string many;
  // HTTP/1.1 keeps the connection open by default, so all 200 requests count and their replies
  // pile up unread. The socket is closed only after the health check, which shows that one such
  // client does not block others.
  for (int i = 0; i < 200; ++i) many += "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  send(greedy, many.data(), many.size(), MSG_NOSIGNAL);

  // These are the three levels that the valid submission above carries pairs for; game 518 is
  // checked separately.
  for (int level = 1; level <= 3; ++level) EXPECT_TRUE(Stored(level).empty()) << "level " << level;
  EXPECT_TRUE(Stored(1, 518).empty());
  EXPECT_EQ(Status(Exchange(server.Port(), Get("/healthz"))), 200) << "the service stays up";
  close(greedy);

  // A name that looks like SQL is only a name.
  const std::string reply = Exchange(server.Port(), Get(Submit(tvserver::kId2, "x');DROP--{  ", 2, 77)));
  EXPECT_EQ(Status(reply), 200);
  // "{" separates tokens in the game's reply, so it is shown there as "(". The store and the JSON
  // keep the real character, and the HTML page escapes the quote as &#39;.
  EXPECT_EQ(tvserver::Tokens(Body(reply))[tv_online::ScoreToken(2, 0) - 1], "x');DROP--(");
  ASSERT_EQ(Stored(2).size(), 1u);
  EXPECT_EQ(Stored(2)[0].name, "x');DROP--{");
  EXPECT_NE(Body(Exchange(server.Port(), Get("/api/scores?difficulty=2"))).find("\"name\":\"x');DROP--{\""),
            std::string::npos);
  EXPECT_NE(Body(Exchange(server.Port(), Get("/"))).find("x&#39;);DROP--{"), std::string::npos);
}

TEST_P(Service, RateLimitsAndFailingStoresAreNeverAcknowledged) {
  // Allows three submissions, so the fourth below must get 429. The scores rise from 100 to 102,
  // and finding 102 rather than 999 shows that the refused one never reached the store.
  ServerProcess server(db, {"--rate", "3"});
  ASSERT_GT(server.Port(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Status(Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 100 + i)))), 200);
  }
  const std::string limited = Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 999)));
  EXPECT_EQ(Status(limited), 429);
  EXPECT_EQ(Stored(1)[0].score, 102) << "a refused submission stores nothing";
  EXPECT_EQ(Status(Exchange(server.Port(), Get("/api/scores?difficulty=1"))), 200) << "reads are not limited";

  // A second server on the same database without the low rate, because the first has used up its
  // allowance and would answer 429 instead of showing the store failure.
  ServerProcess open(db);
  ASSERT_GT(open.Port(), 0);
  // The table goes after the server has opened the store, so the failure comes up in the middle of
  // a request. A submission, the JSON and the page must each report 503 instead of an empty
  // success.
  DropTable();
  EXPECT_EQ(Status(Exchange(open.Port(), Get(Submit(tvserver::kId2, "ANN          ", 1, 5)))), 503);
  EXPECT_EQ(Status(Exchange(open.Port(), Get("/api/scores?difficulty=1"))), 503);
  EXPECT_EQ(Status(Exchange(open.Port(), Get("/"))), 503);
}

TEST_P(Service, IdleConnectionsDoNotDelayARealClient) {
  // Idle connections may stay for 3 s, longer than the one second allowed below before kSlowdown
  // is applied, so they are still open while the real client is timed.
  ServerProcess server(db, {"--time-limit-ms", "3000"});
  ASSERT_GT(server.Port(), 0);
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    const int fd = Connect(server.Port());
    if (fd >= 0) idle.push_back(fd);
    if (i % 2) send(fd, "GET /", 5, MSG_NOSIGNAL);  // half of them start a request
  }
  EXPECT_EQ(idle.size(), 200u);
  // Gives the server a moment to take in the 200 connections before the clock starts.
  usleep(100000);
  const auto start = std::chrono::steady_clock::now();
  const std::string reply = Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 5)));
  EXPECT_EQ(Status(reply), 200);
  // The fault this guards against kept clients waiting 13 s and more.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1) * tvserver::kSlowdown);
  for (int fd : idle) close(fd);
}

TEST_P(Service, SigtermFinishesWhatIsUnderWayAndStops) {
  // The log has a temporary directory of its own, outside the fixture's, and so the end of the
  // test removes it by the parent path.
  const std::string log = (tvserver::TempDir() / "log").string();
  ServerProcess server(db, {}, log);
  ASSERT_GT(server.Port(), 0);
  EXPECT_EQ(Status(Exchange(server.Port(), Get(Submit(tvserver::kId1, "JOE          ", 1, 5)))), 200);
  // A request under way when the signal comes still gets its reply.
  const int slow = Connect(server.Port());
  const std::string half = Get(Submit(tvserver::kId2, "ANN          ", 1, 6));
  // The first 20 bytes are "GET /Scores.php?Game", so the server has begun a request that it
  // cannot answer yet.
  send(slow, half.data(), 20, MSG_NOSIGNAL);
  // Stop also returns the exit code, so it runs on its own thread while this one finishes the
  // request. The signal goes out after about 200 ms and the rest of the request after about 400
  // ms, which puts the signal in between.
  std::thread stop([&server] {
    usleep(200000);
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  });
  usleep(400000);
  send(slow, half.data() + 20, half.size() - 20, MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = recv(slow, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
  close(slow);
  // The server has ended once this returns, so the table and the log read below are final.
  stop.join();
  EXPECT_EQ(Status(got), 200);
  EXPECT_EQ(Stored(1).size(), 2u);

  // One line per request, never the payload or the keyword.
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  // The logged path has no query, which is how the payload stays out of the log.
  EXPECT_NE(text.str().find(" 127.0.0.1 GET /Scores.php 200 "), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("Score="), std::string::npos);
  EXPECT_EQ(text.str().find("Owls"), std::string::npos);
  std::filesystem::remove_all(std::filesystem::path(log).parent_path());
}

// Submissions from a few clients while the server is killed with SIGKILL:
// after a restart every acknowledged score is there.
TEST_P(Service, KillNineLosesNoAcknowledgedScore) {
  const char* env = std::getenv("TAMVEX_KILL_ROUNDS");
  // Text that is no number reads as 0 and is raised to 1, so at least one round always runs.
  const int rounds = env ? std::max(1, std::atoi(env)) : 1;
  enum { CLIENTS = 4, LEVELS = 10 };
  int totalAcked = 0, totalLost = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string error;
    if (round > 0) {
      // SetUp and TearDown run once per test and not per round, so later rounds replace the
      // database by hand.
      TearDown();
      db = tvserver::FreshDb(GetParam(), &dir, &error);
      ASSERT_NE(db, "") << error;
    }
    std::mutex mutex;
    std::map<std::string, std::pair<int, int>> acked;  // id -> level, score
    std::atomic<int> sent{0};
    // Moves the kill to another point each round: 40 acknowledged scores in round 0, 77 in round
    // 1, 114 in round 2, then 151 and 68.
    const int killAfter = 40 + (round * 37) % 120;
    {
      ServerProcess server(db);
      ASSERT_GT(server.Port(), 0);
      std::atomic<bool> stop{false};
      std::vector<std::thread> clients;
      for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
          // Four clients with up to 250 submissions each can send 1000, far more than the 159 at
          // most that the kill waits for, so load is still running when it comes.
          for (int i = 0; !stop && i < 250; ++i) {
            char id[32];
            // Three, two and twelve digits make the required 17. Round, client and counter are all
            // in the id, so each submission is a new player and no later score can replace an
            // acknowledged one.
            std::snprintf(id, sizeof id, "%03d%02d%012d", round % 1000, c, i);
            // Client 2 with i = 13 plays level 4 and scores 3013. Since i stays below 250, no two
            // clients share a score, and a mixed-up entry would show.
            const int level = 1 + i % LEVELS, score = 1000 + c * 1000 + i;
            ++sent;
            const std::string reply = Exchange(server.Port(), Get(Submit(id, "LOAD         ", level, score)), 2000);
            // Only a full success counts as acknowledged. A reply cut off by the kill is left out,
            // whether or not its score reached the store.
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
      // The kill comes before stop is set, so the clients are still submitting at that moment;
      // setting stop first would let the load run dry.
      server.Stop(SIGKILL);
      stop = true;
      // After the join no thread touches acked any more, so it is read below without the lock.
      for (std::thread& t : clients) t.join();
    }
    std::map<std::string, std::pair<int, int>> stored;
    {
      ServerProcess again(db);  // the restart opens the same database
      ASSERT_GT(again.Port(), 0);
      for (int level = 1; level <= LEVELS; ++level) {
        // At most 100 submissions go to each level, well within the 1000 entries that Stored asks
        // for, so no score is missing just because the list was cut.
        for (const tv_server::Entry& e : Stored(level)) stored[e.id] = {level, e.score};
      }
    }
    EXPECT_GE(int(acked.size()), killAfter);
    int lost = 0;
    // The count test comes first because stored[...] would insert a missing id. A score is lost if
    // its id is absent or if level or score differ; stored scores that were never acknowledged are
    // ignored.
    for (const auto& a : acked) lost += stored.count(a.first) == 0 || stored[a.first] != a.second;
    EXPECT_EQ(lost, 0) << acked.size() << " acknowledged of " << sent.load() << " sent";
    totalAcked += int(acked.size());
    totalLost += lost;
  }
  std::printf("kill -9 on %s: %d rounds, %d acknowledged scores, %d lost\n", GetParam(), rounds, totalAcked, totalLost);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Service, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, Service, ::testing::Values("postgres"));
