// main.cpp - tamvex-scores-server: settings, the store, then the service.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "scores/online_codec.h"
#include "service.h"
#include "store.h"

namespace {

enum : int { MAX_KEYWORD = 1024, MAX_PORT = 65535 };

const char kDefaultDb[] = "sqlite:tamvex-scores.db";

void PrintUsage() {
  using namespace tv_server;
  std::printf(
      "usage: tamvex-scores-server [options]\n"
      "The online scoreboard of Tam Vex: takes the game's submissions and serves\n"
      "the board to the game, as a web page (/) and as JSON (/api/scores).\n"
      "\n"
      "  --address ADDR      IPv4 address to listen on [TAMVEX_SCORES_ADDRESS] 127.0.0.1\n"
      "  --port N            TCP port, 0 for any free one [TAMVEX_SCORES_PORT] %d\n"
      "  --db URL            sqlite:PATH or postgresql://... [TAMVEX_SCORES_DB] %s\n"
      "  --keyword-file FILE first line: the scrambler keyword [TAMVEX_SCORES_KEYWORD_FILE]\n"
      "                      (the game's built-in keyword when not given)\n"
      "  --game NNNN         a game number served; repeat or comma-separate for several\n"
      "                      [TAMVEX_SCORES_GAME] %04d\n"
      "  --assets DIR        folder with logo.png and palette.css for the page\n"
      "                      [TAMVEX_SCORES_ASSETS] data/server beside the binary\n"
      "  --web DIR           serve the browser build (scripts/build-web.sh) at /play/\n"
      "  --rate N            submissions a minute per address, 0: no limit [TAMVEX_SCORES_RATE] %d\n"
      "  --time-limit-ms N   time for one request to arrive and be answered: %d\n"
      "  --threads N         connections served at once: %d\n"
      "  --max-connections N connections open at once (more are closed): %d\n"
      "  --import FILE       file the old server's score file into the database, then exit\n"
      "  --help              this text\n"
      "Flags win over environment variables. SIGTERM stops the service gracefully.\n",
      DEFAULT_PORT, kDefaultDb, DEFAULT_GAME, DEFAULT_RATE_PER_MINUTE, DEFAULT_TIME_LIMIT_MS, DEFAULT_THREADS,
      DEFAULT_MAX_CONNECTIONS);
}

struct Options {
  tv_server::ServiceConfig service;
  std::string db = kDefaultDb;
  std::string keywordFile;
  std::string importFile;
};

bool ParseNumber(const std::string& s, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno || s.empty() || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

// "0517", "517,518": every number 1..9999.
bool ParseGames(const std::string& s, std::set<int>* games) {
  size_t from = 0;
  while (from <= s.size()) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    int g = 0;
    if (!ParseNumber(s.substr(from, comma - from), 1, tv_server::MAX_GAME, &g)) return false;
    games->insert(g);
    from = comma + 1;
  }
  return true;
}

// Applies one setting by its flag name; false with a message when bad.
bool Apply(const std::string& name, const std::string& value, Options* o, bool* gamesSet) {
  tv_server::ServiceConfig& c = o->service;
  bool ok = true;
  if (name == "address") {
    c.address = value;
  } else if (name == "port") {
    ok = ParseNumber(value, 0, MAX_PORT, &c.port);
  } else if (name == "db") {
    o->db = value;
  } else if (name == "keyword-file") {
    o->keywordFile = value;
  } else if (name == "game") {
    if (!*gamesSet) c.games.clear();
    *gamesSet = true;
    ok = ParseGames(value, &c.games);
  } else if (name == "assets") {
    c.assetsDir = value;
  } else if (name == "web") {
    c.webDir = value;
  } else if (name == "rate") {
    ok = ParseNumber(value, 0, 1000000, &c.ratePerMinute);
  } else if (name == "time-limit-ms") {
    ok = ParseNumber(value, 100, 600000, &c.timeLimitMs);
  } else if (name == "threads") {
    ok = ParseNumber(value, 1, 4096, &c.threads);
  } else if (name == "max-connections") {
    ok = ParseNumber(value, 1, 100000, &c.maxConnections);
  } else if (name == "import") {
    o->importFile = value;
  } else {
    std::fprintf(stderr, "tamvex-scores-server: unknown option --%s (see --help)\n", name.c_str());
    return false;
  }
  if (!ok) std::fprintf(stderr, "tamvex-scores-server: bad value for --%s: %s\n", name.c_str(), value.c_str());
  return ok;
}

// 0: go on; otherwise the exit status.
int ParseOptions(int argc, char** argv, Options* o) {
  struct Env {
    const char* var;
    const char* name;
  };
  const Env kEnv[] = {{"TAMVEX_SCORES_ADDRESS", "address"}, {"TAMVEX_SCORES_PORT", "port"},
                      {"TAMVEX_SCORES_DB", "db"},           {"TAMVEX_SCORES_KEYWORD_FILE", "keyword-file"},
                      {"TAMVEX_SCORES_GAME", "game"},       {"TAMVEX_SCORES_ASSETS", "assets"},
                      {"TAMVEX_SCORES_RATE", "rate"}};
  bool envGames = false;
  for (const Env& e : kEnv) {
    const char* v = std::getenv(e.var);
    if (v && !Apply(e.name, v, o, &envGames)) return 2;
  }
  bool flagGames = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
      return -1;
    }
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "tamvex-scores-server: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    if (!Apply(a.substr(2), argv[++i], o, &flagGames)) return 2;
  }
  return 0;
}

// First line of the file, printable ASCII, 1..MAX_KEYWORD characters.
bool ReadKeyword(const std::string& path, std::u16string* keyword) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.size() > MAX_KEYWORD) return false;
  for (char c : line) {
    if (c < 32 || c > 126) return false;
  }
  keyword->assign(line.begin(), line.end());
  return true;
}

// data/server beside the running binary.
std::string DefaultAssets() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string dir(exe, size_t(n));
  return dir.substr(0, dir.rfind('/')) + "/data/server";
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  o.service.keyword = tv_online::DefaultKeyword();
  o.service.assetsDir = DefaultAssets();
  if (const int status = ParseOptions(argc, argv, &o)) return status < 0 ? 0 : status;
  if (!o.keywordFile.empty() && !ReadKeyword(o.keywordFile, &o.service.keyword)) {
    std::fprintf(stderr, "tamvex-scores-server: cannot read a keyword from %s\n", o.keywordFile.c_str());
    return 2;
  }
  // Every thread made from here on leaves these signals to the service's stopper.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  std::unique_ptr<tv_server::Store> store = tv_server::OpenStore(o.db, &error);
  if (!store) {
    std::fprintf(stderr, "tamvex-scores-server: %s\n", error.c_str());
    return 1;
  }
  if (!o.importFile.empty()) {
    int skipped = 0;
    const int filed = tv_server::ImportScoreFile(o.importFile, store.get(), &skipped, &error);
    if (filed < 0) {
      std::fprintf(stderr, "tamvex-scores-server: %s\n", error.c_str());
      return 1;
    }
    std::printf("tamvex-scores-server: imported %d entries from %s (%d lines skipped)\n", filed, o.importFile.c_str(),
                skipped);
    return 0;
  }
  return tv_server::RunService(o.service, store.get());
}
