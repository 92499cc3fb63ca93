// verify_drain - the scores server's verifiers draining a queue of replays,
// with the page read all the while:
//   build/bench/verify_drain [--replays N] [--games G] [--verifiers V] [--db URL]
// Makes G genuine games of a minute or more with the tests' scripted player
// (kept in build/bench/verify-games/ for the next run), and N uploads of
// them: game i % G under player i / G, so every upload is another replay
// that the worker plays in full (copies of a game are then refused by the
// board's rule, all but the first). A server with no verifiers takes the
// uploads; then a server with V verifiers (default: one per core) drains
// the queue while one client reads the page (GET /) in a loop. Prints the
// drain's time and games verified a second; the CPU time the server and its
// workers spent (so games a second per core, whatever else the machine
// runs); the verdicts; and the page's read times (p50, p99, max).
//
// --db: sqlite:PATH (default: a fresh file in a temporary folder) or a
// PostgreSQL URI, whose tables are emptied first (scripts/with-postgres.sh
// gives one: TAMVEX_TEST_PG_URI). Defaults: 1000 replays, 50 games.
// Needs a build with -DTAMVEX_TESTS=ON -DTAMVEX_BENCH=ON.
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/sha256.h"
#include "game/replay.h"
#include "game/replay_session.h"
#include "harness/scripted_play.h"
#include "server/server_fixtures.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Game g (difficulty 1 + g % 3, the scripted player's variant 1 + g / 3),
// made once and kept in folder.
std::string Game(int g, const std::string& folder) {
  const std::string path = folder + "/game-" + std::to_string(g) + ".tvr";
  std::string bytes = ReadFile(path);
  if (!bytes.empty()) return bytes;
  const std::string scratch = folder + "/scratch";
  std::filesystem::create_directories(scratch);
  {
    tv::Harness::Options o;
    o.renderEachUpdate = true;
    tv::Harness h(o);
    bb_kivo_KIVO_UserIDA = 50000000 + g, bb_kivo_KIVO_UserIDB = 100000000 + g;
    for (int k = 0; k < KIVO_USERNAME_LEN; ++k) bb_kivo_KIVO_Username[k] = k < 5 ? 33 + (g + k) % 26 : 0;
    bb_replay_SetFolder(scratch);
    tv::Tally tally;
    tv::PlayScripted(h, 1 + g % 3, &tally, 1 + g / 3);
    bb_replay_SetFolder("");
  }
  std::filesystem::rename(bb_replay_LastWritten(), path);
  std::filesystem::remove_all(scratch);
  return ReadFile(path);
}

// The game under another player.
std::string AsPlayer(const std::string& game, int player) {
  Replay r;
  if (bb_replay_Parse(reinterpret_cast<const uint8_t*>(game.data()), game.size(), &r) != REPLAY_OK) return "";
  char id[24];
  std::snprintf(id, sizeof id, "6%016d", player);
  r.identity = id;
  const std::vector<uint8_t> b = bb_replay_Encode(r);
  return std::string(b.begin(), b.end());
}

// How many replays of the database have a status (-1 when it cannot say).
long long CountStatus(const std::string& db, const char* status) {
  const std::string query = std::string("SELECT count(*) FROM replays WHERE status = '") + status + "'";
  long long n = -1;
  if (db.rfind("sqlite:", 0) == 0) {
    sqlite3* s = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(db.substr(7).c_str(), &s, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(s, query.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(s);
  } else {
    PGconn* pg = PQconnectdb(db.c_str());
    PGresult* r = PQexec(pg, query.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) n = std::atoll(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(pg);
  }
  return n;
}

// CPU seconds of this process's children that have ended (and of theirs).
double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int replays = 1000, games = 50;
  int verifiers = std::max(1, int(std::thread::hardware_concurrency()));
  std::string db;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--replays") replays = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--games") games = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--verifiers") verifiers = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--db") db = value;
    else return std::fprintf(stderr, "verify_drain: unknown option %s\n", flag.c_str()), 2;
  }
  tvserver::TestDir temp;  // a fresh database's folder
  std::string error;
  if (db.empty()) {
    db = tvserver::FreshDb("sqlite", &temp, &error);
  } else if (db.rfind("postgres", 0) == 0) {
    setenv("TAMVEX_TEST_PG_URI", db.c_str(), 1);
    db = tvserver::FreshDb("postgres", &temp, &error);
  }
  if (db.empty()) return std::fprintf(stderr, "verify_drain: %s\n", error.c_str()), 1;

  const std::string folder = std::string(TAMVEX_BINARY_DIR) + "/bench/verify-games";
  std::filesystem::create_directories(folder);
  std::vector<std::string> made;
  const auto makeStart = Clock::now();
  for (int g = 0; g < games; ++g) made.push_back(Game(g, folder));
  std::printf("verify_drain: %d games ready (%.1f s)\n", games,
              std::chrono::duration<double>(Clock::now() - makeStart).count());

  {
    tvserver::ServerProcess filler(db, {"--board", "verified", "--verifiers", "0"});
    if (filler.Port() <= 0) return std::fprintf(stderr, "verify_drain: the server did not start\n"), 1;
    for (int i = 0; i < replays; ++i) {
      const std::string& game = made[size_t(i % games)];
      const std::string bytes = i < games ? game : AsPlayer(game, i);
      const int status = tvserver::Status(tvserver::Exchange(filler.Port(), tvserver::Post("/api/replays", bytes)));
      if (status != 202) return std::fprintf(stderr, "verify_drain: upload %d answered %d\n", i, status), 1;
    }
  }
  std::printf("verify_drain: %lld replays queued on %s\n", CountStatus(db, "queued"),
              db.rfind("sqlite:", 0) == 0 ? "SQLite" : "PostgreSQL");

  const double cpuBefore = ChildrenCpuSeconds();
  const auto start = Clock::now();
  auto serverProcess = std::make_unique<tvserver::ServerProcess>(
      db, std::vector<std::string>{"--board", "verified", "--verifiers", std::to_string(verifiers)});
  tvserver::ServerProcess& server = *serverProcess;
  if (server.Port() <= 0) return std::fprintf(stderr, "verify_drain: the server did not start\n"), 1;
  std::atomic<bool> draining{true};
  std::vector<double> reads;
  int failed = 0;
  std::thread reader([&] {
    while (draining) {
      const auto at = Clock::now();
      const int status = tvserver::Status(tvserver::Exchange(server.Port(), tvserver::Get("/"), 5000));
      reads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
      failed += status != 200;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  while (CountStatus(db, "queued") != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  draining = false;
  reader.join();
  const long long verified = CountStatus(db, "verified"), rejected = CountStatus(db, "rejected");
  serverProcess.reset();  // its workers' CPU time and its own are counted once it has ended
  const double cpu = ChildrenCpuSeconds() - cpuBefore;
  std::printf("verify_drain: %d replays drained in %.1f s by %d verifiers on %u cores: %.1f games/s\n", replays,
              seconds, verifiers, std::thread::hardware_concurrency(), replays / seconds);
  std::printf("verify_drain: the server and its workers used %.1f CPU seconds: %.1f games a second per core\n", cpu,
              replays / cpu);
  std::printf("verify_drain: verdicts: %lld verified, %lld rejected (copies of a game already verified)\n", verified,
              rejected);
  std::printf("verify_drain: page reads during the drain: %zu, p50 %.1f ms, p99 %.1f ms, max %.1f ms, %d not 200\n",
              reads.size(), Percentile(reads, 0.5), Percentile(reads, 0.99), Percentile(reads, 1.0), failed);
  return 0;
}
