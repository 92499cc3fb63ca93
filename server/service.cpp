// service.cpp - the scores service: its routes, the rate limit and the read
// cache they share, and the run (RunService, RunVerifiersOnly). Connections,
// deadlines and the log line are the connection layer's (connection.h).
//
// [SECTION] limits and caches: the rate per address, the page's reads
// [SECTION] route helpers: the page's game, the assets, the signal waiter
// [SECTION] routes
#include "service.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <tuple>

#include "connection.h"
#include "digits.h"
#include "files/sha256.h"
#include "page.h"
#include "scores/online_codec.h"
#include "webgame.h"

namespace tv_server {

namespace {

using Clock = std::chrono::steady_clock;

enum : size_t { LEVEL_DIGITS = 2 };  // ?difficulty=1 .. 10 (or 01)

// [SECTION] limits and caches

// Submissions per address: a bucket of `perMinute` tokens refilled evenly.
class RateLimit {
 public:
  explicit RateLimit(int perMinute) : m_perMinute(perMinute) {}
  // Whether the address has a submission left; Spend() takes it.
  bool Has(const std::string& address) { return Tokens(address, 0) >= 1.0; }
  void Spend(const std::string& address) { Tokens(address, 1); }

 private:
  enum : size_t { MAX_TRACKED = 100000 };
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double Tokens(const std::string& address, int spend) {
    if (m_perMinute <= 0) return 1.0;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buckets.size() > MAX_TRACKED) Forget(now);
    Bucket& b = m_buckets.try_emplace(address, Bucket{double(m_perMinute), now}).first->second;
    const double minutes = std::chrono::duration<double>(now - b.at).count() / 60.0;
    b.tokens = std::min(double(m_perMinute), b.tokens + minutes * m_perMinute);
    b.at = now;
    b.tokens = std::max(0.0, b.tokens - spend);
    return b.tokens;
  }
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
// another process sharing the database shows within that time). When an
// entry is missing or old, one request reads the store and the others
// asking for it meanwhile wait for that read.
class ReadCache {
 public:
  explicit ReadCache(Store* store) : m_store(store) {}
  bool Top(int game, int level, int limit, std::vector<Entry>* out) {
    const Key key{game, level, limit};
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      Kept& k = m_kept[key];
      if (k.fresh && Clock::now() - k.at < std::chrono::milliseconds(READ_CACHE_MS)) {
        *out = k.entries;
        return true;
      }
      if (!k.loading) break;
      m_loaded.wait(lock);
    }
    m_kept[key].loading = true;
    lock.unlock();
    const Clock::time_point at = Clock::now();
    const bool ok = m_store->Top(game, level, limit, out);
    lock.lock();
    Kept& k = m_kept[key];
    k.loading = false;
    if (ok) {
      k = {at, *out, true, false};
    }
    m_loaded.notify_all();
    return ok;
  }
  void Forget(int game) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& k : m_kept) {
      if (std::get<0>(k.first) == game) k.second.fresh = false;
    }
  }

 private:
  using Key = std::tuple<int, int, int>;
  struct Kept {
    Clock::time_point at;
    std::vector<Entry> entries;
    bool fresh = false;
    bool loading = false;
  };
  Store* m_store;
  std::mutex m_mutex;
  std::condition_variable m_loaded;
  std::map<Key, Kept> m_kept;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : std::string();
}

// [SECTION] route helpers

// A game number from ?game= (digits only, as sent), or the first served;
// 0 when not served.
bool Served(const ServiceConfig& config, int game) {
  return std::count(config.games.begin(), config.games.end(), game) > 0;
}

int PageGame(const Request& req, const ServiceConfig& config) {
  const std::string g = QueryValue(req.head.target, "game");
  if (g.empty()) return config.games.front();
  int n = 0;
  if (!ReadDigits(g, MAX_GAME, &n, GAME_DIGITS)) return 0;
  return Served(config, n) ? n : 0;
}

// The page's assets, with a warning for each one missing.
std::string Asset(const ServiceConfig& config, const char* name) {
  const std::string text = config.assetsDir.empty() ? "" : ReadFile(config.assetsDir + "/" + name);
  if (text.empty()) {
    std::fprintf(stderr, "tamvex-scores-server: warning: no %s in the assets folder \"%s\" (--assets): the page goes without it\n",
                 name, config.assetsDir.c_str());
  }
  return text;
}

std::string MaxAge(int seconds) { return "public, max-age=" + std::to_string(seconds); }

const char kReplaysPath[] = "/api/replays";
const char kReplayFileSuffix[] = ".tvr";

// Blocks until SIGTERM or SIGINT (blocked in every thread), then calls stop.
// SIGUSR1 at the thread ends the wait without a stop (the caller is done).
std::thread Stopper(std::function<void()> stop) {
  return std::thread([stop] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    int sig = 0;
    sigwait(&set, &sig);
    if (sig != SIGUSR1) stop();
  });
}

void EndStopper(std::thread* stopper) {
  pthread_kill(stopper->native_handle(), SIGUSR1);
  stopper->join();
}

}  // namespace

int RunVerifiersOnly(const ServiceConfig& config, Store* store) {
  Verifiers verifiers(config.verify, store, nullptr);
  verifiers.Start();
  std::printf("tamvex-scores-server verifying with %d workers\n", config.verify.workers);
  std::fflush(stdout);
  std::mutex mutex;
  std::condition_variable stopped;
  bool stop = false;
  std::thread stopper = Stopper([&] {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    stopped.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    stopped.wait(lock, [&] { return stop; });
  }
  stopper.join();
  verifiers.Stop();
  std::printf("tamvex-scores-server stopped\n");
  return 0;
}

int RunService(const ServiceConfig& config, Store* store) {
  Server server(config);
  const int port = server.Listen();
  if (port == 0) return 1;
  RateLimit rate(config.ratePerMinute);
  ReadCache cache(store);
  Verifiers verifiers(config.verify, store, [&cache](const Verdict& v) { cache.Forget(v.game); });
  const std::string logo = Asset(config, "logo.png");
  const std::string palette = Asset(config, "palette.css");
  const std::string style = BoardStyle();
  const std::string pageCache = MaxAge(PAGE_CACHE_SECONDS), assetCache = MaxAge(ASSET_CACHE_SECONDS);

  // [SECTION] routes
  std::vector<Route> routes;
  routes.push_back({"/Scores.php", [&](const Request& req, Reply& res) {
    Submission s;
    if (DecodeTarget(req.head.target, config.keyword, &s) != Target::SUBMISSION) {
      // A well-formed game number that is not served is "not here", whatever
      // else is wrong with the query.
      int g = 0;
      if (ReadGame(QueryValue(req.head.target, "Game"), &g) && !Served(config, g)) {
        return Text(res, 404, "No such game\n");
      }
      return Text(res, 400, "Bad submission\n");
    }
    if (!Served(config, s.game)) return Text(res, 404, "No such game\n");
    // Without a submission left, only a resend that changes nothing is answered.
    Board tables;
    const int levels = std::max<int>(MIN_REPLY_LEVELS, int(s.levels.size()));
    const Filed filed = store->Submit(s, levels, &tables, rate.Has(req.client));
    if (filed == Filed::REFUSED) return Text(res, 429, "Too many submissions\n");
    if (filed == Filed::FAILED) return Text(res, 503, "Scores unavailable\n");
    if (filed == Filed::STORED) {
      rate.Spend(req.client);
      cache.Forget(s.game);
    } else {
      // Nothing new: the board as the page shows it (this server's own
      // submissions at once, other servers' within READ_CACHE_MS).
      tables.assign(size_t(levels), {});
      for (int r = 1; r <= levels; ++r) {
        std::vector<Entry>& t = tables[size_t(r - 1)];
        if (!cache.Top(s.game, r, BOARD_PAGE_ENTRIES, &t)) return Text(res, 503, "Scores unavailable\n");
        if (t.size() > size_t(tv_online::PLACES)) t.resize(size_t(tv_online::PLACES));
      }
    }
    Text(res, 200, BuildReply(s.game, tables));
  }, kNoStore});
  routes.push_back({"/", [&](const Request& req, Reply& res) {
    const int game = PageGame(req, config);
    if (game == 0) return Text(res, 404, "No such game\n");
    Board tables(MIN_REPLY_LEVELS);
    for (int r = 1; r <= MIN_REPLY_LEVELS; ++r) {
      if (!cache.Top(game, r, BOARD_PAGE_ENTRIES, &tables[size_t(r - 1)])) return Text(res, 503, "Scores unavailable\n");
    }
    res.type = "text/html; charset=utf-8";
    res.body = BoardPage(game, tables, !logo.empty(), !config.webDir.empty());
  }, pageCache});
  routes.push_back({kReplaysPath, [&](const Request& req, Reply& res) {
    if (req.body.empty()) return Text(res, req.head.Field("content-length").empty() ? 411 : 400, "A replay file as the body\n");
    const std::string id = bb_sha256_HexOf(req.body.data(), req.body.size());
    std::string status;
    Kept kept = Kept::KNOWN;
    if (rate.Has(req.client)) {
      kept = store->AddReplay(id, req.body, &status);
    } else {
      // Without an upload left, only bytes already kept are answered.
      ReplayRow row;
      const Found found = store->FindReplay(id, &row, nullptr);
      if (found == Found::NONE) return Text(res, 429, "Too many uploads\n");
      if (found == Found::FAILED) kept = Kept::FAILED;
      status = row.status;
    }
    if (kept == Kept::FAILED) return Text(res, 503, "Replays unavailable\n");
    res.status = 200;
    if (kept == Kept::ADDED) {
      rate.Spend(req.client);
      verifiers.Wake();
      res.status = 202;
      status = "queued";
    }
    res.type = "application/json";
    res.body = "{\"id\": \"" + id + "\", \"status\": \"" + status + "\"}\n";
  }, kNoStore, false, true});
  routes.push_back({std::string(kReplaysPath) + "/", [&](const Request& req, Reply& res) {
    std::string id = req.path.substr(sizeof kReplaysPath);
    const size_t suffix = sizeof kReplayFileSuffix - 1;
    const bool file = id.size() > suffix && id.compare(id.size() - suffix, suffix, kReplayFileSuffix) == 0;
    if (file) id.resize(id.size() - suffix);
    if (!ValidHash(id)) return Text(res, 400, "A replay id is 64 lower-case hex digits\n");
    ReplayRow row;
    std::string bytes;
    const Found found = store->FindReplay(id, &row, file ? &bytes : nullptr);
    if (found == Found::FAILED) return Text(res, 503, "Replays unavailable\n");
    if (found == Found::NONE) return Text(res, 404, "No such replay\n");
    if (file) {
      res.type = REPLAY_FILE_TYPE;
      res.body = std::move(bytes);
      res.headers = "Content-Disposition: attachment; filename=\"" + id + kReplayFileSuffix + "\"\r\n";
      res.cache = MaxAge(REPLAY_CACHE_SECONDS) + ", immutable";  // named by its contents
      return;
    }
    res.type = "application/json";
    res.body = ReplayJson(row);
  }, kNoStore, true});
  routes.push_back({"/api/scores", [&](const Request& req, Reply& res) {
    const int game = PageGame(req, config);
    int level = 0;
    if (game == 0) return Text(res, 404, "No such game\n");
    if (!ReadDigits(QueryValue(req.head.target, "difficulty"), MAX_LEVELS, &level, LEVEL_DIGITS) || level < 1) {
      return Text(res, 400, "difficulty must be 1.." + std::to_string(MAX_LEVELS) + "\n");
    }
    std::vector<Entry> table;
    if (!cache.Top(game, level, BOARD_PAGE_ENTRIES, &table)) return Text(res, 503, "Scores unavailable\n");
    res.type = "application/json";
    res.body = BoardJson(game, level, table);
  }, pageCache});
  routes.push_back({"/healthz", [&](const Request&, Reply& res) {
    if (store->Ping()) return Text(res, 200, "ok\n");
    Text(res, 503, "store unavailable\n");
  }, kNoStore});
  routes.push_back({"/readyz", [&](const Request&, Reply& res) {
    std::string cause;
    if (store->CanWrite(&cause)) return Text(res, 200, "ready\n");
    std::printf("readyz: the store cannot write: %s\n", LogSafe(cause, MAX_LOG_PATH).c_str());
    Text(res, 503, "store cannot write\n");
  }, kNoStore});
  routes.push_back({"/page.css", [&](const Request&, Reply& res) {
    res.type = "text/css";
    res.body = style;
  }, assetCache});
  routes.push_back({"/logo.png", [&](const Request&, Reply& res) {
    if (logo.empty()) return Text(res, 404, "Not found\n");
    res.type = "image/png";
    res.body = logo;
  }, assetCache});
  routes.push_back({"/palette.css", [&](const Request&, Reply& res) {
    res.type = "text/css";
    res.body = palette;
  }, assetCache});
  if (!config.webDir.empty()) {
    routes.push_back({WEB_GAME_PATH, [&](const Request& req, Reply& res) {
      WebGameReply game = ServeWebGame(config.webDir, req.path);
      res.status = game.status;
      res.type = game.type;
      res.body = std::move(game.body);
      res.policy = WEB_GAME_CSP;
      res.headers = WEB_GAME_HEADERS;
      if (!game.location.empty()) res.headers += "Location: " + game.location + "\r\n";
    }, "no-cache", true});
  }

  std::printf("tamvex-scores-server listening on %s:%d\n", config.address.c_str(), port);
  std::fflush(stdout);

  // SIGTERM / SIGINT (blocked in every thread) end the service gracefully:
  // no new connections, requests under way finish, the verifiers give
  // back the jobs under way.
  verifiers.Start();
  std::thread stopper = Stopper([&server] { server.Stop(); });
  server.Run(std::move(routes));
  EndStopper(&stopper);
  verifiers.Stop();
  std::printf("tamvex-scores-server stopped\n");
  return 0;
}

}  // namespace tv_server
