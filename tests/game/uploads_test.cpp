// Replay uploads against a small fake scores server on 127.0.0.1: each
// difficulty's best game of the current format goes up byte for byte, one
// request at a time; the next round asks for the verdicts and files the
// settled ones in confirmed.txt; a failed request ends the round and is
// tried again next time; a server without the route is not asked again
// until the game starts again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/sha256.h"
#include "game/replay.h"
#include "game/replay_folder.h"
#include "game/replay_session.h"
#include "game/uploads.h"
#include "net/asyncevent.h"
#include "net/loopback.h"
#include "scores/online.h"
#include "toolkit/kivo_globals.h"

namespace {

struct Request {
  std::string method, target, body;
};
struct Reply {
  int status;
  std::string body;
};

// Accepts connections one after another on its own thread; reads each whole
// request (head, then Content-Length bytes) and answers with handler's reply.
// Counts requests that overlap (a second connection while one is open).
class FakeServer {
 public:
  explicit FakeServer(std::function<Reply(const Request&)> handler) : handler_(std::move(handler)) {
    listen_ = tvnet::ListenLoopback(&port_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  int Port() const { return port_; }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int Overlaps() const { return overlaps_; }

 private:
  bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  void Serve() {
    while (!stop_) {
      if (!Readable(listen_, 20)) continue;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string got;
      char buf[4096];
      size_t head = std::string::npos, want = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < end) {
        if (head != std::string::npos && got.size() >= head + 4 + want) break;
        if (!Readable(fd, 20)) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        if (head == std::string::npos && (head = got.find("\r\n\r\n")) != std::string::npos) {
          const size_t cl = got.find("Content-Length: ");
          if (cl != std::string::npos && cl < head) want = std::strtoul(got.c_str() + cl + 16, nullptr, 10);
        }
      }
      if (Readable(listen_, 0)) ++overlaps_;  // another request came while this one was open
      Request r;
      const size_t sp1 = got.find(' '), sp2 = got.find(' ', sp1 + 1);
      if (sp2 != std::string::npos && head != std::string::npos) {
        r.method = got.substr(0, sp1);
        r.target = got.substr(sp1 + 1, sp2 - sp1 - 1);
        r.body = got.substr(head + 4);
      }
      const Reply reply = handler_(r);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(r);
      }
      const std::string out = "HTTP/1.0 " + std::to_string(reply.status) + " X\r\nContent-Type: application/json\r\n\r\n" +
                              reply.body;
      ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }
  std::function<Reply(const Request&)> handler_;
  int listen_ = -1, port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> overlaps_{0};
  std::mutex mutex_;
  std::vector<Request> requests_;
};

// A valid replay file of the given format, difficulty and score.
std::vector<uint8_t> Game(int version, int difficulty, int score, int64_t at) {
  Replay r;
  r.version = version;
  r.difficulty = difficulty;
  r.finalScore = score;
  r.recordedAt = at;
  if (version >= 2) r.gameNumber = 517, r.rulesVersion = 1, r.identity = "20261213154500123", r.name = "JOE";
  ReplayWriter w;
  ReplayUpdate u;
  u.width = 640, u.height = 480;
  for (int i = 0; i < REPLAY_HASH_EVERY; ++i) {
    u.clock = {1000 + 17 * i, 255 + i};  // readings whose bytes include 0x00 and 0xFF
    w.Add(u);
  }
  r.stream = w.Stream();
  r.updates = w.Updates();
  r.hashes = {0xFF00FF00FF00FF00ull};
  return bb_replay_Encode(r);
}

std::string Id(const std::vector<uint8_t>& b) { return bb_sha256_HexOf(b.data(), b.size()); }

class Uploads : public ::testing::Test {
 protected:
  void SetUp() override {
    bb_kivo_ResetGlobals();
    bb_upload_Reset();
    dir_ = std::filesystem::temp_directory_path() / ("tvuploads" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    bb_replay_SetFolder(dir_.string());
    // Each difficulty's best of format 2, a better old-format game and a lower one.
    best_ = {Game(2, 1, 500, 1000), Game(2, 2, 800, 2000), Game(2, 3, 300, 3000)};
    Write("easy.tvr", best_[0]);
    Write("normal.tvr", best_[1]);
    Write("hard.tvr", best_[2]);
    Write("old.tvr", Game(1, 1, 9000, 500));
    Write("lower.tvr", Game(2, 2, 100, 4000));
  }
  void TearDown() override {
    bb_upload_Reset();
    bb_replay_SetFolder("");
    bb_kivo_ResetOnline();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Write(const char* name, const std::vector<uint8_t>& b) {
    std::ofstream((dir_ / name).string(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // One round, pumped until no request is in flight.
  void Round(const FakeServer& server) {
    ASSERT_TRUE(bb_kivo_SetScoresHost(u"127.0.0.1:" + bbIntToStr(server.Port())));
    bb_upload_AfterSubmission();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bb_upload_Busy() && std::chrono::steady_clock::now() < end) {
      bb_asyncevent_UpdateAsyncEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(bb_upload_Busy()) << "a request never completed";
  }
  std::filesystem::path dir_;
  std::vector<std::vector<uint8_t>> best_;
};

TEST_F(Uploads, BestGamesGoUpOneAtATimeAndTheVerdictsAreFiled) {
  FakeServer server([&](const Request& r) -> Reply {
    if (r.method == "POST" && r.target == "/api/replays")
      return {202, "{\"id\": \"" + bb_sha256_HexOf(r.body.data(), r.body.size()) + "\", \"status\": \"queued\"}"};
    if (r.method == "GET" && r.target == "/api/replays/" + Id(best_[0])) return {200, "{\"status\": \"verified\"}"};
    if (r.method == "GET" && r.target == "/api/replays/" + Id(best_[1])) return {200, "{\"status\": \"rejected\"}"};
    return {200, "{\"status\": \"queued\"}"};
  });
  Round(server);
  std::vector<Request> seen = server.Requests();
  ASSERT_EQ(seen.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].method, "POST");
    EXPECT_EQ(seen[i].target, "/api/replays");
    EXPECT_EQ(seen[i].body, std::string(best_[i].begin(), best_[i].end())) << "difficulty " << i + 1 << " byte for byte";
  }
  EXPECT_EQ(server.Overlaps(), 0);
  EXPECT_TRUE(bb_upload_Settled(dir_.string()).empty());

  Round(server);  // the verdicts: easy verified, normal rejected, hard still queued
  seen = server.Requests();
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(seen[i].method, "GET");
  EXPECT_EQ(bb_upload_Settled(dir_.string()), (std::vector<std::string>{Id(best_[0]), Id(best_[1])}));

  Round(server);  // only the unsettled one is asked about
  seen = server.Requests();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[6].target, "/api/replays/" + Id(best_[2]));
}

TEST_F(Uploads, AFailedRequestEndsTheRoundAndIsTriedAgain) {
  int failures = 1;
  FakeServer server([&](const Request&) -> Reply {
    if (failures > 0) return --failures, Reply{500, ""};
    return {202, "{\"id\": \"x\", \"status\": \"queued\"}"};
  });
  Round(server);
  EXPECT_EQ(server.Requests().size(), 1u);
  Round(server);
  EXPECT_EQ(server.Requests().size(), 4u) << "the three best games again";
}

TEST_F(Uploads, AServerWithoutTheRouteIsNotAskedAgainUntilRestart) {
  FakeServer server([](const Request&) { return Reply{404, "not found"}; });
  Round(server);
  EXPECT_TRUE(bb_upload_RouteMissing());
  Round(server);
  EXPECT_EQ(server.Requests().size(), 1u);
  bb_upload_Reset();  // the game started again
  Round(server);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(Uploads, TheFolderKeepsEachDifficultysBestOfTheCurrentFormat) {
  // Enough newer games to push the format-2 best out of the last ten.
  for (int i = 0; i < REPLAY_KEEP_LAST + 2; ++i)
    Write(("later" + std::to_string(i) + ".tvr").c_str(), Game(2, 2, 10 + i, 10000 + i));
  bb_replay_Prune(dir_.string());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "normal.tvr"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "old.tvr")) << "the best of any format stays too";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "lower.tvr"));
}

}  // namespace
