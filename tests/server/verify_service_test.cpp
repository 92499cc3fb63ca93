// The verified board through the real server, on each store: a forged
// score never ranks while a replayed one does, with its mark and its
// replay; a table of bad replays is refused verdict by verdict and none
// enters the board (on PostgreSQL with two servers and a verify-only
// process sharing the queue); a worker that crashes or overruns rejects
// its job and the service goes on; kill -9 of the server during uploads
// loses no job and counts none twice; and the operator's remove-player.
//
// The verifier is the game binary beside the server (build/tamvex); the
// fault cases run the test-only worker build/tests/tamvex_fault_worker.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "files/sha256.h"
#include "game/replay_session.h"
#include "game/verify.h"
#include "harness/replay_fixtures.h"
#include "harness/scripted_play.h"
#include "fresh_store.h"
#include "server_fixtures.h"
#include "service.h"

namespace {

using tvserver::Body;
using tvserver::Exchange;
using tvserver::Get;
using tvserver::JsonField;
using tvserver::ServerProcess;
using tvserver::Status;

constexpr int kSettleMs = 120000 * tvserver::kSlowdown;  // the longest wait for a verdict

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
std::string Id(const std::string& bytes) { return bb_sha256_HexOf(bytes.data(), bytes.size()); }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Uploads bytes; the reply.
std::string Upload(int port, const std::string& bytes) {
  return Exchange(port, tvserver::Post("/api/replays", bytes), 10000 * tvserver::kSlowdown);
}

// The replay's status JSON once it is no longer queued ("" when the wait ends first).
std::string Settled(int port, const std::string& id, int waitMs = kSettleMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < end) {
    const std::string json = Body(Exchange(port, Get("/api/replays/" + id)));
    if (!json.empty() && JsonField(json, "status") != "queued") return json;
    usleep(50000);
  }
  return "";
}

std::string ScoresJson(int port, int level) {
  return Body(Exchange(port, Get("/api/scores?difficulty=" + std::to_string(level))));
}

// The game's reply to a submission (the board it shows).
std::vector<std::string> ReplyTokens(int port, const char* id, const char* name13, int level, int score) {
  return tvserver::Tokens(Body(Exchange(port, Get(tvserver::Submit(id, name13, level, score)))));
}

// The database of a fresh store of the test's kind, and a temporary folder for logs.
class VerifiedBoard : public tvserver::FreshStoreTest {
 protected:
  void SetUp() override {
    FreshStoreTest::SetUp();
    ASSERT_TRUE(logs.Made());
  }
  std::string Log(const std::string& name) const { return logs.File(name); }
  // A number the database answers (-1 when it does not).
  long long QueryNumber(const char* query) const {
    long long n = -1;
    if (Postgres()) {
      PGconn* pg = PQconnectdb(db.c_str());
      PGresult* r = PQexec(pg, query);
      if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) n = std::atoll(PQgetvalue(r, 0, 0));
      PQclear(r);
      PQfinish(pg);
    } else {
      sqlite3* s = nullptr;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_open(dir->File("scores.db").c_str(), &s) == SQLITE_OK &&
          sqlite3_prepare_v2(s, query, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        n = sqlite3_column_int64(st, 0);
      }
      sqlite3_finalize(st);
      sqlite3_close(s);
    }
    return n;
  }
  const tv::TempDir logs{"tvserver"};
};

}  // namespace

TEST_P(VerifiedBoard, AForgedScoreNeverRanksAndAReplayedOneDoes) {
  ServerProcess server(db, {"--board", "verified", "--verifiers", "1", "--web", logs.path()}, Log("server"));
  ASSERT_GT(server.Port(), 0);
  const int port = server.Port();
  // A hand-made submission of 999,999,999: answered as ever, ranked nowhere.
  std::vector<std::string> t = ReplyTokens(port, tvserver::kId1, "FORGER       ", 1, 999999999);
  ASSERT_GT(t.size(), size_t(tv_online::PlaceToken(1, 0)));
  EXPECT_EQ(t[size_t(tv_online::ScoreToken(1, 0))], "") << "the game's reply";

  const Replay game = tvreplay::Current(1);
  const std::string bytes = Text(tvreplay::Bytes(game)), id = Id(bytes);
  const std::string up = Upload(port, bytes);
  EXPECT_EQ(Status(up), 202) << up;
  EXPECT_EQ(JsonField(Body(up), "id"), id);
  EXPECT_EQ(JsonField(Body(up), "status"), "queued");
  const std::string settled = Settled(port, id);
  EXPECT_EQ(JsonField(settled, "status"), "verified") << settled;
  EXPECT_EQ(JsonField(settled, "score"), std::to_string(game.finalScore));
  EXPECT_EQ(JsonField(settled, "difficulty"), "1");
  EXPECT_EQ(JsonField(settled, "length"), std::to_string(game.updates));
  EXPECT_EQ(JsonField(settled, "name"), "JOE");
  const std::string file = Exchange(port, Get("/api/replays/" + id + ".tvr"));
  EXPECT_EQ(Body(file), bytes) << "the file as uploaded";
  EXPECT_NE(file.find("Content-Type: application/octet-stream"), std::string::npos);

  // The reply, the JSON and the page: the verifier's score with its mark, never the forged one.
  t = ReplyTokens(port, tvserver::kId2, "ANN          ", 1, 5);
  EXPECT_EQ(t[size_t(tv_online::ScoreToken(1, 0))], std::to_string(game.finalScore));
  EXPECT_EQ(t[size_t(tv_online::ScoreToken(1, 0) - 1)], "JOE");
  EXPECT_EQ(t[size_t(tv_online::PlaceToken(1, 0))], "1V") << "the verified mark";
  EXPECT_EQ(t[size_t(tv_online::ScoreToken(1, 1))], "") << "ANN's claim does not rank either";
  const std::string json = ScoresJson(port, 1);
  EXPECT_NE(json.find("\"name\":\"JOE\",\"score\":" + std::to_string(game.finalScore)), std::string::npos) << json;
  EXPECT_NE(json.find("\"verified\":true,\"id\":\"" + id + "\""), std::string::npos) << json;
  EXPECT_EQ(json.find("999999999"), std::string::npos) << json;
  EXPECT_EQ(Count(json, "\"rank\""), 1u);
  const std::string page = Body(Exchange(port, Get("/")));
  EXPECT_NE(page.find(tv_server::GroupDigits(game.finalScore)), std::string::npos);
  EXPECT_EQ(page.find("999,999,999"), std::string::npos);
  EXPECT_NE(page.find("href=\"/api/replays/" + id + ".tvr\""), std::string::npos);
  EXPECT_NE(page.find("href=\"/play/?replay=/api/replays/" + id + ".tvr\""), std::string::npos) << "the watch link";
  EXPECT_NE(page.find("&#10003;"), std::string::npos) << "the mark";

  // The open board on the same database: every claim, the verified entry marked.
  ServerProcess open(db, {"--board", "open"});
  const std::string all = ScoresJson(open.Port(), 1);
  EXPECT_NE(all.find("\"name\":\"FORGER\",\"score\":999999999,\"events\":1,\"verified\":false,\"id\":null"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("\"verified\":true,\"id\":\"" + id + "\""), std::string::npos) << all;
  t = ReplyTokens(open.Port(), tvserver::kId2, "ANN          ", 1, 5);
  EXPECT_EQ(t[size_t(tv_online::PlaceToken(1, 0))], "1") << "the forger's claim, unmarked";

  // The operator takes a player off the board and bars the identity.
  const std::string cmd = std::string(TAMVEX_BINARY_DIR) + "/tamvex-scores-server --db '" + db +
                          "' remove-player " + tvreplay::kIdentity + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string said;
  char buf[512];
  while (p && std::fgets(buf, sizeof buf, p)) said += buf;
  EXPECT_EQ(p ? pclose(p) : -1, 0) << said;
  EXPECT_NE(said.find("removed 1 entries of " + std::string(tvreplay::kIdentity)), std::string::npos) << said;
  usleep((tv_server::READ_CACHE_MS + 200) * 1000);
  EXPECT_EQ(Count(ScoresJson(port, 1), "\"rank\""), 0u);
  const std::string hard = Text(tvreplay::Bytes(tvreplay::Current(3)));
  EXPECT_EQ(Status(Upload(port, hard)), 202);
  EXPECT_EQ(JsonField(Settled(port, Id(hard)), "code"), "barred");
  EXPECT_EQ(Count(ScoresJson(port, 3), "\"rank\""), 0u);

  const std::string log = ReadText(Log("server"));
  EXPECT_EQ(Count(log, " verdict " + id + " verified game 517 difficulty 1 score " + std::to_string(game.finalScore)), 1u)
      << log;
  EXPECT_EQ(Count(log, " verdict " + Id(hard) + " rejected barred: "), 1u) << log;
}

// Every upload route fault answered with its status, nothing queued.
TEST_P(VerifiedBoard, TheUploadRouteIsStrict) {
  ServerProcess server(db, {"--board", "verified", "--upload-limit", "5000", "--rate", "2", "--time-limit-ms", "1500"},
                       Log("server"));
  ASSERT_GT(server.Port(), 0);
  const int port = server.Port();
  const std::string small(4000, 'x');
  const struct {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"over the limit", tvserver::Post("/api/replays", std::string(5001, 'x')), 413},
      {"a 64 MB body announced", "POST /api/replays HTTP/1.1\r\nHost: h\r\nContent-Length: 67108864\r\n\r\n", 413},
      {"no length", "POST /api/replays HTTP/1.0\r\nHost: h\r\n\r\n", 411},
      {"an empty body", tvserver::Post("/api/replays", ""), 400},
      {"chunked", "POST /api/replays HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 400},
      {"two lengths", "POST /api/replays HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello", 400},
      {"a body that never comes whole", "POST /api/replays HTTP/1.0\r\nContent-Length: 100\r\n\r\nonly this", 408},
      {"a body elsewhere", tvserver::Post("/api/scores", "hello"), 400},
      {"GET of the upload route", Get("/api/replays"), 405},
      {"POST elsewhere", "POST /api/scores HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 405},
      {"an id in capitals", Get("/api/replays/" + std::string(64, 'A')), 400},
      {"a short id", Get("/api/replays/abc"), 400},
      {"a path in the id", Get("/api/replays/../../etc/passwd"), 400},
      {"an unknown id", Get("/api/replays/" + std::string(64, '0')), 404},
      {"an unknown file", Get("/api/replays/" + std::string(64, '0') + ".tvr"), 404},
      {"the first upload", tvserver::Post("/api/replays", small + "1"), 202},
      {"the second", tvserver::Post("/api/replays", small + "2"), 202},
      {"beyond the rate", tvserver::Post("/api/replays", small + "3"), 429},
      {"the same bytes again, beyond the rate", tvserver::Post("/api/replays", small + "1"), 200},
  };
  for (const auto& c : cases) {
    const std::string reply = Exchange(port, c.request, 4000);
    EXPECT_EQ(Status(reply), c.status) << c.name << ": " << reply.substr(0, 120);
  }
  // A client that waits for "100 Continue" before its body gets it.
  const int fd = tvserver::Connect(port);
  const std::string known = small + "1";
  const std::string head = "POST /api/replays HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: " +
                           std::to_string(known.size()) + "\r\nConnection: close\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  // (its body: bytes already kept, so the spent rate does not refuse them)
  EXPECT_EQ(tvserver::ReadAll(fd, 1000).rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u);
  EXPECT_EQ(Status(tvserver::Talk(fd, known)), 200);
  EXPECT_EQ(Status(Exchange(port, Get("/healthz"))), 200);
}

// The bad replays of tvreplay::BadReplays(), a stolen replay and one sent
// twice, through the server: each gets its verdict, none enters the board.
// On PostgreSQL two servers and a verify-only process share the queue.
TEST_P(VerifiedBoard, BadReplaysNeverEnterTheBoard) {
  std::vector<std::unique_ptr<ServerProcess>> servers;
  const int serving = Postgres() ? 2 : 1;
  for (int s = 0; s < serving; ++s) {
    servers.push_back(std::make_unique<ServerProcess>(
        db, std::vector<std::string>{"--board", "verified", "--verifiers", "1"}, Log("server" + std::to_string(s))));
    ASSERT_GT(servers.back()->Port(), 0);
  }
  if (Postgres()) {
    servers.push_back(std::make_unique<ServerProcess>(
        db, std::vector<std::string>{"--role", "verifier", "--verifiers", "2"}, Log("verifier")));
    ASSERT_TRUE(servers.back()->Started());
  }
  const auto port = [&](size_t i) { return servers[i % size_t(serving)]->Port(); };

  // The genuine games first: the board's only entries.
  const Replay easy = tvreplay::Current(1), hard = tvreplay::Current(3);
  struct Row {
    std::string name;
    std::string bytes;
    int upload;        // the upload's status
    std::string code;  // the verdict's code ("" when never queued)
  };
  std::vector<Row> rows = {
      {"genuine easy", Text(tvreplay::Bytes(easy)), 202, "verified"},
      {"genuine hard", Text(tvreplay::Bytes(hard)), 202, "verified"},
  };
  for (const tvreplay::BadReplay& b : tvreplay::BadReplays()) {
    const std::string bytes = Text(b.bytes);
    if (bytes.size() > tv_server::DEFAULT_UPLOAD_LIMIT) {
      rows.push_back({b.name, bytes, 413, ""});
    } else if (bytes.empty()) {
      rows.push_back({b.name, bytes, 400, ""});
    } else {
      rows.push_back({b.name, bytes, 202, bb_replay_VerifyCode(b.status)});
    }
  }
  Replay stolen = hard;
  stolen.identity = "19990101000000000";
  stolen.name = "THIEF        ";
  rows.push_back({"a stolen replay with another identity", Text(tvreplay::Bytes(stolen)), 202, "copy"});
  rows.push_back({"the same file twice", Text(tvreplay::Bytes(easy)), 200, "verified"});
  ASSERT_GE(rows.size(), 17u);

  std::map<std::string, std::string> codes;  // id -> code
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    const std::string reply = r.bytes.size() > tv_server::DEFAULT_UPLOAD_LIMIT
                                  ? Exchange(port(i), "POST /api/replays HTTP/1.0\r\nContent-Length: " +
                                                          std::to_string(r.bytes.size()) + "\r\n\r\n")
                                  : Upload(port(i), r.bytes);
    EXPECT_EQ(Status(reply), r.upload) << reply.substr(0, 120);
    if (r.code.empty()) continue;
    const std::string id = Id(r.bytes);
    EXPECT_EQ(JsonField(Body(reply), "id"), id);
    if (i < 2 || r.code == "copy") {  // the originals settle before their copy comes
      EXPECT_EQ(JsonField(Settled(port(i), id), "code"), r.code);
    }
    codes[id] = r.code;
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].code.empty()) continue;
    SCOPED_TRACE(rows[i].name);
    const std::string json = Settled(port(i + 1), Id(rows[i].bytes));
    EXPECT_EQ(JsonField(json, "code"), rows[i].code) << json;
    EXPECT_EQ(JsonField(json, "status"), rows[i].code == "verified" ? "verified" : "rejected");
    EXPECT_NE(JsonField(json, "reason"), "");
  }

  // The board: the two genuine games, with the verifier's scores, on every server.
  for (int s = 0; s < serving; ++s) {
    usleep((tv_server::READ_CACHE_MS + 200) * 1000);
    const int p = servers[size_t(s)]->Port();
    for (int level = 1; level <= 3; ++level) {
      const std::string json = ScoresJson(p, level);
      const Replay* genuine = level == 1 ? &easy : level == 3 ? &hard : nullptr;
      EXPECT_EQ(Count(json, "\"rank\""), genuine ? 1u : 0u) << json;
      if (genuine) {
        EXPECT_NE(json.find("\"score\":" + std::to_string(genuine->finalScore) + ","), std::string::npos);
      }
    }
    EXPECT_EQ(Status(Exchange(p, Get("/healthz"))), 200) << "the service stays up";
  }
  // Each replay settled once, by one of the processes.
  std::string log;
  for (const char* name : {"server0", "server1", "verifier"}) log += ReadText(Log(name));
  for (const auto& c : codes) EXPECT_EQ(Count(log, " verdict " + c.first + " "), 1u) << c.second;
  if (Postgres()) {
    std::printf("verdicts by process: server0 %zu, server1 %zu, verifier %zu\n",
                Count(ReadText(Log("server0")), " verdict "), Count(ReadText(Log("server1")), " verdict "),
                Count(ReadText(Log("verifier")), " verdict "));
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, VerifiedBoard, ::testing::Values("sqlite"));
INSTANTIATE_TEST_SUITE_P(Postgres, VerifiedBoard, ::testing::Values("postgres"));

namespace {

// The server with the test-only worker, on SQLite.
class Verifier : public VerifiedBoard {};

}  // namespace

// A worker that crashes, hangs, spins, runs out of memory or answers
// nonsense rejects its job with the cause; the worker is replaced and the
// next job is verified. The sandbox report shows what a worker inherits.
TEST_P(Verifier, CrashesAndOverrunsRejectTheirJobsAndTheServiceGoesOn) {
  // Two servers, each with a database of its own (so neither takes the
  // other's jobs): a patient one for every limit but the wall time (a busy
  // machine never turns a CPU overrun into a wall-time one), and a hasty one
  // for the worker that hangs.
  const std::string fault = std::string(TAMVEX_BINARY_DIR) + "/tests/tamvex_fault_worker";
  const std::vector<std::string> flags = {"--board", "verified", "--verifiers", "1", "--verifier-program", fault,
                                          "--verify-cpu-seconds", std::to_string(tvserver::kSlowdown), "--verify-memory-mb",
                                          tvserver::kSlowdown > 1 ? "0" : "256"};
  std::vector<std::string> patientFlags = flags, hastyFlags = flags;
  patientFlags.insert(patientFlags.end(), {"--verify-time-limit-ms", "600000"});
  hastyFlags.insert(hastyFlags.end(), {"--verify-time-limit-ms", "1500"});
  ServerProcess patient(db, patientFlags, Log("patient"));
  ServerProcess hasty("sqlite:" + dir->File("hasty.db"), hastyFlags, Log("hasty"));
  ASSERT_GT(patient.Port(), 0);
  ASSERT_GT(hasty.Port(), 0);
  struct Case {
    const char* word;
    const ServerProcess* server;
    const char* code;
    const char* reason;  // a part of it
  };
  std::vector<Case> cases = {
      {"crash", &patient, "crash", "signal 11"},
      {"hang", &hasty, "time-limit", "time limit of 1500 ms"},
      {"spin", &patient, "cpu-limit", tvserver::kSlowdown > 1 ? "CPU limit of 4 s" : "CPU limit of 1 s"},
      {"nonsense", &patient, "worker", "not a verdict"},
      {"sandbox", &patient, "malformed",
       tvserver::kSlowdown > 1 ? "fds=0,1,2 files=0 core=0 cpu=4 as=-1" : "fds=0,1,2 files=0 core=0 cpu=1 as=256"},
  };
  if (tvserver::kSlowdown == 1) cases.push_back({"hog", &patient, "crash", "signal 6"});  // sanitizers: no AS limit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string bytes = std::string("TVFAULT ") + c.word;
    const int port = c.server->Port();
    ASSERT_EQ(Status(Upload(port, bytes)), 202);
    const std::string json = Settled(port, Id(bytes));
    EXPECT_EQ(JsonField(json, "status"), "rejected") << json;
    EXPECT_EQ(JsonField(json, "code"), c.code) << json;
    EXPECT_NE(JsonField(json, "reason").find(c.reason), std::string::npos) << json;
    EXPECT_EQ(Status(Exchange(port, Get("/healthz"))), 200);
  }
  const std::string good = Text(tvreplay::Bytes(tvreplay::Current(1)));
  ASSERT_EQ(Status(Upload(patient.Port(), good)), 202);
  EXPECT_EQ(JsonField(Settled(patient.Port(), Id(good)), "status"), "verified") << "a new worker verifies the next job";

  // The game's own worker over a wall-time limit no game can meet.
  ServerProcess tight("sqlite:" + dir->File("tight.db"),
                      {"--board", "verified", "--verifiers", "1", "--verify-time-limit-ms", "10"});
  const std::string other = Text(tvreplay::Bytes(tvreplay::Current(2)));
  ASSERT_EQ(Status(Upload(tight.Port(), other)), 202);
  EXPECT_EQ(JsonField(Settled(tight.Port(), Id(other)), "code"), "time-limit");

  const std::string log = ReadText(Log("patient")) + ReadText(Log("hasty"));
  EXPECT_EQ(Count(log, " rejected crash: the verifier crashed (signal 11"), 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Verifier, ::testing::Values("sqlite"));

namespace {

// Genuine games of their own, each another play (tv::PlayScripted's
// variants) by another player: `count` files, played once per process.
std::vector<std::string> GenuineGames(int count) {
  static std::vector<std::string> made;
  const tv::TempDir folder("tvserver");
  for (int i = int(made.size()); i < count; ++i) {
    tv::Harness::Options o;
    o.renderEachUpdate = true;
    tv::Harness h(o);
    bb_kivo_KIVO_UserIDA = 30000000 + i, bb_kivo_KIVO_UserIDB = 100000000 + i;
    for (int k = 0; k < KIVO_USERNAME_LEN; ++k) bb_kivo_KIVO_Username[k] = k < 4 ? 33 + (i + k) % 26 : 0;
    bb_replay_SetFolder(folder.path());
    tv::Tally tally;
    tv::PlayScripted(h, 1 + i % 3, &tally, 1 + i / 3);
    bb_replay_SetFolder("");
    made.push_back(ReadText(bb_replay_LastWritten()));
  }
  return std::vector<std::string>(made.begin(), made.begin() + count);
}

}  // namespace

// The same game under another player (a copy: verified by the worker,
// then refused by the board unless it came first).
std::string AsPlayer(const std::string& game, int player) {
  Replay r;
  EXPECT_EQ(bb_replay_Parse(reinterpret_cast<const uint8_t*>(game.data()), game.size(), &r), REPLAY_OK);
  char id[24];
  std::snprintf(id, sizeof id, "4%016d", player);
  r.identity = id;
  return Text(bb_replay_Encode(r));
}

// Uploads from a few clients, each at a bounded pace, while the server is
// killed with SIGKILL (TAMVEX_VERIFY_KILL_ROUNDS times, default 20) and
// started again at once: once the queue has drained, every acknowledged
// upload has its verdict, none was settled twice, and each game is on the
// board once, whichever of its copies came first.
TEST_P(VerifiedBoard, KillNineLosesNoJobAndCountsNoneTwice) {
  const char* env = std::getenv("TAMVEX_VERIFY_KILL_ROUNDS");
  const int rounds = env ? std::max(1, std::atoi(env)) : 20;
  enum { GAMES = 12, COPIES = 8, CLIENTS = 3, PAUSE_MS = 800 };  // uploads over most of the rounds
  const std::vector<std::string> games = GenuineGames(GAMES);
  std::vector<std::pair<int, std::string>> uploads;  // game, bytes
  for (int c = 0; c < COPIES; ++c) {
    for (int g = 0; g < GAMES; ++g) uploads.emplace_back(g, c == 0 ? games[size_t(g)] : AsPlayer(games[size_t(g)], c * GAMES + g));
  }
  std::mutex mutex;  // guards what follows
  std::map<std::string, int> acked;  // id -> game
  std::vector<pid_t> killed;
  std::deque<size_t> waiting;        // uploads not acknowledged yet
  for (size_t i = 0; i < uploads.size(); ++i) waiting.push_back(i);
  const std::vector<std::string> flags = {"--board", "verified", "--verifiers", "2", "--lease-ms", "600"};
  for (int round = 0; round < rounds; ++round) {
    ServerProcess server(db, flags, Log("round" + std::to_string(round)));
    ASSERT_GT(server.Port(), 0);
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
      clients.emplace_back([&] {
        while (!stop) {
          size_t i;
          {
            std::lock_guard<std::mutex> lock(mutex);
            if (waiting.empty()) break;
            i = waiting.front();
            waiting.pop_front();
          }
          const std::string reply = Upload(server.Port(), uploads[i].second);
          {
            std::lock_guard<std::mutex> lock(mutex);
            if (Status(reply) == 202 || Status(reply) == 200) {
              acked[Id(uploads[i].second)] = uploads[i].first;
            } else {
              waiting.push_back(i);  // sent again
            }
          }
          usleep(PAUSE_MS * 1000);
        }
      });
    }
    // 1 to 3 s, another each round: long enough for a few verdicts, so no
    // replay is killed at every one of its attempts.
    usleep(useconds_t(1000 + (round * 733) % 2000) * 1000 * tvserver::kSlowdown);
    // Then just after an upload is taken, while its verifier is likely on it.
    const auto ackedNow = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      return acked.size();
    };
    const size_t before = ackedNow();
    for (int wait = 0; wait < 200 && ackedNow() == before; ++wait) usleep(10000);
    usleep(useconds_t(20 + (round % 4) * 15) * 1000);
    killed.push_back(server.Pid());
    server.Stop(SIGKILL);
    stop = true;
    for (std::thread& t : clients) t.join();
  }
  // A last server drains the queue (the dead ones' leases run out first).
  ServerProcess last(db, flags, Log("last"));
  ASSERT_GT(last.Port(), 0);
  std::map<int, int> verified;  // game -> copies verified
  std::map<std::string, int> codes;
  for (const auto& a : acked) {
    const std::string json = Settled(last.Port(), a.first);
    ++codes[JsonField(json, "code")];
    if (JsonField(json, "status") == "verified") ++verified[a.second];
    EXPECT_NE(JsonField(json, "status"), "") << "a job was lost";
  }
  std::string log;
  for (int round = 0; round < rounds; ++round) log += ReadText(Log("round" + std::to_string(round)));
  log += ReadText(Log("last"));
  for (const auto& a : acked) EXPECT_LE(Count(log, " verdict " + a.first + " "), 1u) << "settled twice";
  // The killed servers' workers' folders went when the last one started.
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path())) {
    const std::string name = e.path().filename().string();
    for (pid_t pid : killed) EXPECT_NE(name.rfind("tamvex-verify-" + std::to_string(pid) + "-", 0), 0u) << name;
  }
  for (const auto& v : verified) EXPECT_EQ(v.second, 1) << "game " << v.first << " verified for two players";
  int entries = 0;
  for (int level = 1; level <= 3; ++level) entries += int(Count(ScoresJson(last.Port(), level), "\"verified\":true"));
  EXPECT_EQ(entries, int(verified.size())) << "one entry per game";
  EXPECT_EQ(codes["verified"] + codes["copy"], int(acked.size())) << "nothing else: no job worn out";
  std::printf("kill -9 during verification: %d rounds, %zu uploads acknowledged, %d verified, %d copies, %d entries, "
              "%lld claimed again after a kill\n",
              rounds, acked.size(), codes["verified"], codes["copy"], entries,
              QueryNumber("SELECT count(*) FROM replays WHERE attempts > 1"));
}
