// service.cpp - connections, limits, routes and the request log.
#include "service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "scores/online_codec.h"
#include "webgame.h"

namespace tv_server {

namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return ms < 0 ? 0 : int(ms);
}

// Waits up to ms for fd to be ready for `events`.
bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

// A socket stream whose every read and write ends at the request's deadline
// and whose reads stop after MAX_HEAD bytes of one request.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int fd, std::string ip, int port) : m_fd(fd), m_ip(std::move(ip)), m_port(port) {}
  void Start(Clock::time_point deadline) {
    m_deadline = deadline;
    m_taken = 0;
    m_fault = 0;
  }
  // Why reading the request stopped: 431 head too large, 408 too slow, 0 other.
  int Fault() const { return m_fault; }
  bool is_readable() const override { return m_at < m_len || WaitFor(m_fd, POLLIN, MsUntil(m_deadline)); }
  bool is_writable() const override { return WaitFor(m_fd, POLLOUT, MsUntil(m_deadline)); }
  ssize_t read(char* ptr, size_t size) override {
    if (m_at == m_len) {
      if (m_taken >= MAX_HEAD) {
        m_fault = 431;
        return -1;
      }
      if (!WaitFor(m_fd, POLLIN, MsUntil(m_deadline))) {
        if (m_taken > 0) m_fault = 408;
        return -1;
      }
      const ssize_t n = ::recv(m_fd, m_buf, sizeof m_buf, 0);
      if (n <= 0) return n;
      m_at = 0;
      m_len = size_t(n);
    }
    const size_t n = std::min({size, m_len - m_at, size_t(MAX_HEAD) - std::min<size_t>(m_taken, MAX_HEAD)});
    if (n == 0) {
      m_fault = 431;
      return -1;
    }
    std::memcpy(ptr, m_buf + m_at, n);
    m_at += n;
    m_taken += n;
    return ssize_t(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(m_fd, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = m_ip;
    port = m_port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "";
    port = 0;
  }
  socket_t socket() const override { return m_fd; }
  bool HasBuffered() const { return m_at < m_len; }

 private:
  int m_fd;
  std::string m_ip;
  int m_port;
  Clock::time_point m_deadline;
  size_t m_taken = 0;
  int m_fault = 0;
  char m_buf[4096];
  size_t m_at = 0, m_len = 0;
};

// A fixed set of worker threads with a cap on connections open (served or
// waiting). Beyond the cap the connection's job runs at once on the
// listening thread with t_reject set, which closes it.
thread_local bool t_reject = false;
thread_local Clock::time_point t_requestStart;
thread_local const DeadlineStream* t_stream = nullptr;  // the connection this thread serves

class Workers : public httplib::TaskQueue {
 public:
  Workers(int threads, int cap) : m_cap(cap) {
    for (int i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
  }
  void enqueue(std::function<void()> fn) override {
    if (m_open.load() >= m_cap) {
      t_reject = true;
      fn();
      t_reject = false;
      return;
    }
    ++m_open;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back(std::move(fn));
    }
    m_ready.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& t : m_threads) t.join();
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) return;
        fn = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      fn();
      --m_open;
    }
  }
  const int m_cap;
  std::atomic<int> m_open{0};
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

void LogLine(const httplib::Request& req, const httplib::Response& res) {
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t_requestStart).count();
  char when[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string path = req.path.substr(0, 200);
  for (char& c : path) {
    if (c < 33 || c > 126) c = '?';
  }
  std::printf("%s %s %s %s %d %.1fms\n", when, req.remote_addr.c_str(), req.method.substr(0, 16).c_str(), path.c_str(),
              res.status, ms);
}

class Server : public httplib::Server {
 public:
  explicit Server(int timeLimitMs) : m_timeLimit(timeLimitMs) {}
  // The library listens with a tiny backlog; a burst of clients needs more.
  void WidenBacklog() { ::listen(svr_sock_, LISTEN_BACKLOG); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    if (!t_reject) Serve(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }
  void Serve(int sock) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    char ip[INET_ADDRSTRLEN] = "?";
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
      inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
    }
    // A reply goes out in two writes (head, body): no waiting for an ack in between.
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    DeadlineStream strm(sock, ip, ntohs(peer.sin_port));
    t_stream = &strm;
    for (int n = 0; n < KEEP_ALIVE_MAX && is_running(); ++n) {
      if (n > 0 && !strm.HasBuffered() && !WaitNext(sock)) break;
      t_requestStart = Clock::now();
      strm.Start(t_requestStart + m_timeLimit);
      bool closed = false;
      const bool last = n + 1 == KEEP_ALIVE_MAX;
      if (!process_request(strm, last, closed, [&](httplib::Request& req) {
            req.remote_addr = ip;
            req.remote_port = ntohs(peer.sin_port);
          }) ||
          closed) {
        if (strm.Fault()) Refuse(strm, ip);
        break;
      }
    }
    t_stream = nullptr;
  }
  // The reply to a head that came too big or too slowly for the router.
  static void Refuse(DeadlineStream& strm, const char* ip) {
    httplib::Request req;
    httplib::Response res;
    req.remote_addr = ip;
    req.method = "-";
    req.path = "-";
    res.status = strm.Fault();
    const char* reason = res.status == 431 ? "Request Header Fields Too Large" : "Request Timeout";
    const std::string text = "HTTP/1.1 " + std::to_string(res.status) + " " + reason +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    strm.Start(Clock::now() + std::chrono::milliseconds(REFUSE_MS));
    strm.write(text.data(), text.size());
    LogLine(req, res);
  }
  // The next request of a keep-alive connection; false on a quiet or
  // closed connection or when the server stops.
  bool WaitNext(int sock) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(KEEP_ALIVE_MS);
    while (is_running()) {
      const int ms = std::min(MsUntil(end), 100);
      if (WaitFor(sock, POLLIN, ms)) {
        char c;
        return ::recv(sock, &c, 1, MSG_PEEK) > 0;
      }
      if (ms < 100) return false;
    }
    return false;
  }
  const std::chrono::milliseconds m_timeLimit;
};

// Submissions per address: a bucket of `perMinute` tokens refilled evenly.
class RateLimit {
 public:
  explicit RateLimit(int perMinute) : m_perMinute(perMinute) {}
  bool Allow(const std::string& address) {
    if (m_perMinute <= 0) return true;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buckets.size() > MAX_TRACKED) Forget(now);
    Bucket& b = m_buckets.try_emplace(address, Bucket{double(m_perMinute), now}).first->second;
    const double minutes = std::chrono::duration<double>(now - b.at).count() / 60.0;
    b.tokens = std::min(double(m_perMinute), b.tokens + minutes * m_perMinute);
    b.at = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
  }

 private:
  enum : size_t { MAX_TRACKED = 100000 };
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  // Drops the buckets that have filled up again (a full bucket is the default).
  void Forget(Clock::time_point now) {
    for (auto it = m_buckets.begin(); it != m_buckets.end();) {
      const bool full = now - it->second.at > std::chrono::minutes(1);
      it = full ? m_buckets.erase(it) : std::next(it);
    }
  }
  const int m_perMinute;
  std::mutex m_mutex;
  std::map<std::string, Bucket> m_buckets;
};

// Board reads for the page and the JSON, kept for up to READ_CACHE_MS (a
// submission served here drops its game's entries at once; one served by
// another process sharing the database shows within that time). The
// submission's own reply always reads the store.
class ReadCache {
 public:
  explicit ReadCache(Store* store) : m_store(store) {}
  bool Top(int game, int level, int limit, std::vector<Entry>* out) {
    const Key key{game, level, limit};
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_kept.find(key);
      if (it != m_kept.end() && now - it->second.at < std::chrono::milliseconds(READ_CACHE_MS)) {
        *out = it->second.entries;
        return true;
      }
    }
    if (!m_store->Top(game, level, limit, out)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept[key] = {now, *out};
    return true;
  }
  void Forget(int game) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_kept.begin(); it != m_kept.end();) it = std::get<0>(it->first) == game ? m_kept.erase(it) : std::next(it);
  }

 private:
  using Key = std::tuple<int, int, int>;
  struct Kept {
    Clock::time_point at;
    std::vector<Entry> entries;
  };
  Store* m_store;
  std::mutex m_mutex;
  std::map<Key, Kept> m_kept;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : std::string();
}

void Text(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "text/plain; charset=us-ascii");
}

// A game number from ?game= (digits only, as sent), or the first served;
// 0 when not served.
int PageGame(const httplib::Request& req, const ServiceConfig& config) {
  const std::string g = QueryValue(req.target, "game");
  if (g.empty()) return *config.games.begin();
  if (g.size() > 4 || g.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int n = std::atoi(g.c_str());
  return config.games.count(n) ? n : 0;
}


}  // namespace

int RunService(const ServiceConfig& config, Store* store) {
  Server server(config.timeLimitMs);
  server.new_task_queue = [&config] { return new Workers(config.threads, config.maxConnections); };
  RateLimit rate(config.ratePerMinute);
  const std::string logo = config.assetsDir.empty() ? "" : ReadFile(config.assetsDir + "/logo.png");
  const std::string palette = config.assetsDir.empty() ? "" : ReadFile(config.assetsDir + "/palette.css");

  ReadCache cache(store);
  // The board of a game (difficulties 1..levels); false when the store fails.
  auto board = [](auto* from, int game, int levels, int limit, std::vector<std::vector<Entry>>* tables) {
    tables->assign(size_t(levels), {});
    for (int r = 1; r <= levels; ++r) {
      if (!from->Top(game, r, limit, &(*tables)[size_t(r - 1)])) return false;
    }
    return true;
  };

  server.Get("/Scores.php", [&](const httplib::Request& req, httplib::Response& res) {
    Submission s;
    if (DecodeTarget(req.target, config.keyword, &s) != Target::SUBMISSION) {
      // A well-formed game number that is not served is "not here", whatever
      // else is wrong with the query.
      const std::string g = QueryValue(req.target, "Game");
      const bool number = g.size() == 4 && g.find_first_not_of("0123456789") == std::string::npos;
      if (number && !config.games.count(std::atoi(g.c_str()))) return Text(res, 404, "No such game\n");
      return Text(res, 400, "Bad submission\n");
    }
    if (!config.games.count(s.game)) return Text(res, 404, "No such game\n");
    if (!rate.Allow(req.remote_addr)) return Text(res, 429, "Too many submissions\n");
    std::vector<std::vector<Entry>> tables;
    const int levels = std::max<int>(MIN_REPLY_LEVELS, int(s.levels.size()));
    if (!store->Record(s)) return Text(res, 503, "Scores unavailable\n");
    cache.Forget(s.game);
    if (!board(store, s.game, levels, tv_online::PLACES, &tables)) return Text(res, 503, "Scores unavailable\n");
    Text(res, 200, BuildReply(s.game, tables));
  });
  server.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
    const int game = PageGame(req, config);
    if (game == 0) return Text(res, 404, "No such game\n");
    std::vector<std::vector<Entry>> tables;
    if (!board(&cache, game, MIN_REPLY_LEVELS, BOARD_PAGE_ENTRIES, &tables)) {
      return Text(res, 503, "Scores unavailable\n");
    }
    res.set_content(BoardPage(game, tables, !logo.empty()), "text/html; charset=utf-8");
  });
  server.Get("/api/scores", [&](const httplib::Request& req, httplib::Response& res) {
    const int game = PageGame(req, config);
    const std::string d = QueryValue(req.target, "difficulty");
    const int level = d.size() == 1 || d.size() == 2 ? std::atoi(d.c_str()) : 0;
    if (game == 0) return Text(res, 404, "No such game\n");
    if (d.find_first_not_of("0123456789") != std::string::npos || level < 1 || level > MAX_LEVELS) {
      return Text(res, 400, "difficulty must be 1.." + std::to_string(MAX_LEVELS) + "\n");
    }
    std::vector<Entry> table;
    if (!cache.Top(game, level, BOARD_PAGE_ENTRIES, &table)) return Text(res, 503, "Scores unavailable\n");
    res.set_content(BoardJson(game, level, table), "application/json");
  });
  server.Get("/healthz", [&](const httplib::Request&, httplib::Response& res) {
    if (store->Ping()) return Text(res, 200, "ok\n");
    Text(res, 503, "store unavailable\n");
  });
  server.Get("/logo.png", [&](const httplib::Request&, httplib::Response& res) {
    if (logo.empty()) return Text(res, 404, "Not found\n");
    res.set_content(logo, "image/png");
  });
  server.Get("/palette.css", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(palette, "text/css");
  });
  if (!config.webDir.empty()) ServeWebGame(server, config.webDir);
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // A head cut short by its size or its time limit says so.
    if (t_stream && t_stream->Fault()) res.status = t_stream->Fault();
    if (res.body.empty()) res.set_content(std::to_string(res.status) + "\n", "text/plain; charset=us-ascii");
  });
  server.set_logger(LogLine);
  server.set_payload_max_length(MAX_HEAD);
  server.set_keep_alive_max_count(KEEP_ALIVE_MAX);
  server.set_keep_alive_timeout(KEEP_ALIVE_MS / 1000);  // what the Keep-Alive header announces

  const int port = config.port == 0 ? server.bind_to_any_port(config.address)
                                    : (server.bind_to_port(config.address, config.port) ? config.port : -1);
  if (port < 0) {
    std::fprintf(stderr, "tamvex-scores-server: cannot listen on %s:%d\n", config.address.c_str(), config.port);
    return 1;
  }
  server.WidenBacklog();
  std::printf("tamvex-scores-server listening on %s:%d\n", config.address.c_str(), port);
  std::fflush(stdout);

  // SIGTERM / SIGINT (blocked in every thread) end the service gracefully:
  // no new connections, requests under way finish.
  std::thread stopper([&server] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
  });
  const bool ok = server.listen_after_bind();
  pthread_kill(stopper.native_handle(), SIGUSR1);
  stopper.join();
  std::printf("tamvex-scores-server stopped\n");
  return ok ? 0 : 1;
}

}  // namespace tv_server
