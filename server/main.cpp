// main.cpp - tamvex-scores-server: settings, the store, then the service
// (or, with --role verifier, only the verifiers; or one operator command).
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "digits.h"
#include "scores/online_codec.h"
#include "service.h"
#include "store.h"

namespace {

enum : int { MAX_KEYWORD = 1024, MAX_PORT = 65535 };

const char kDefaultDb[] = "sqlite:tamvex-scores.db";

// Holds the defaults until ParseOptions writes over them through the settings' apply functions. A
// non-empty importFile or removePlayer turns the run into one job that exits; an empty keywordFile
// keeps the keyword main put into service.
struct Options {
  tv_server::ServiceConfig service;
  tv_server::StoreOptions store;
  std::string db = kDefaultDb;
  std::string keywordFile;
  std::string importFile;
  bool verifierOnly = false;   // --role verifier
  std::string removePlayer;    // the remove-player command's identity
};

// The default number of verifiers: one per core.
int Cores() { return std::max(1, int(std::thread::hardware_concurrency())); }

// A number lo..hi: decimal digits only (no sign or space).
bool ParseNumber(const std::string& s, int lo, int hi, int* out) {
  // hi goes in as the reader's maximum, so a long run of digits is refused there and cannot
  // overflow; only lo is left to check. With hi 65535, "65536" stops at its last digit, since 6553
  // is more than (65535 - 6) / 10 = 6552. Leading zeros pass: "0517" gives 517. On false *out
  // keeps its value.
  int v = 0;
  if (!tv_server::ReadDigits(s, hi, &v) || v < lo) return false;
  *out = v;
  return true;
}

// Comma-separated items into *out.
std::vector<std::string> Items(const std::string& s) {
  // Empty items are kept so that the callers can judge them: "517," gives "517" and "", and ""
  // gives one empty item.
  std::vector<std::string> items;
  size_t from = 0;
  // The test is <= because after a trailing comma `from` equals the size and one last empty item
  // is due; substr allows that position. After the final item `from` is size + 1, which ends the
  // loop.
  while (from <= s.size()) {
    size_t comma = s.find(',', from);
    if (comma == std::string::npos) comma = s.size();
    items.push_back(s.substr(from, comma - from));
    from = comma + 1;
  }
  return items;
}

// "0517", "517,518": every number 1..9999, each once, in the order given.
bool ParseGames(const std::string& s, std::vector<int>* games) {
  // Adds to what *games already holds, which lets repeated flags build one list. On a bad item the
  // earlier ones stay in the list, and the false return ends the program through Apply and
  // ParseOptions.
  for (const std::string& item : Items(s)) {
    int g = 0;
    if (!ParseNumber(item, 1, tv_server::MAX_GAME, &g)) return false;
    // Compared as numbers and against earlier flags too: "517,0517" files one game. Keeping the
    // order matters because the first game is the page's.
    if (std::find(games->begin(), games->end(), g) == games->end()) games->push_back(g);
  }
  return true;
}

// "10.0.0.1,10.1.0.0/16": networks of trusted proxies.
bool ParseList(const std::string& s, std::vector<std::string>* networks) {
  // Adds up over repeated flags as ParseGames does, but keeps duplicates.
  for (const std::string& item : Items(s)) {
    if (!tv_server::ValidNetwork(item)) return false;
    networks->push_back(item);
  }
  return true;
}

// The settings: each one a flag, an environment variable, its values, its
// default and what it does. Parsing, the range checks and the usage text
// (--help) all come from here; a new setting is one more row. `apply` takes
// a value (already within lo..hi for a number) and says whether it is good.
// A setting with `clear` adds up over its flags; the first flag clears the
// list the environment gave, so flags replace it.
struct Setting {
  // Written without the leading dashes. Apply compares it with the argument after its "--" is cut
  // off, and uses it as the key that remembers which lists were cleared.
  const char* flag;
  const char* env;
  const char* values;  // "N" for a number lo..hi, else the value's shape
  // Read only when values is "N"; the other rows put 0, 0 here.
  int lo, hi;
  // Only printed by --help and never applied. The value in force is what Options and main hold
  // before parsing, so a changed default has to be changed in both places.
  std::string fallback;  // the default, as shown
  const char* help;
  // Gets the raw text and, for an "N" row, the parsed number; in other rows the number is 0. False
  // makes Apply print the bad-value message.
  std::function<bool(Options*, const std::string&, int)> apply;
  std::function<void(Options*)> clear = nullptr;  // null: one value, the last one given wins
};

// Builds the whole table anew on each call, once for parsing and once more for the usage text. The
// order of the rows is the order of --help and the order in which the environment is read.
std::vector<Setting> Settings() {
  using namespace tv_server;
  char game[8];
  // Padded to four digits, so that 517 shows as 0517. The row's fallback is a std::string and
  // takes a copy, so this buffer may end with the function.
  std::snprintf(game, sizeof game, "%04d", DEFAULT_GAME);
  const auto number = [](int n) { return std::to_string(n); };
  // Many rows use the comma operator: (field = v, true) stores the value and then yields true.
  // Where !v.empty() && stands in front, an empty value is refused before anything is stored.
  return {
      {"address", "TAMVEX_SCORES_ADDRESS", "ADDR", 0, 0, DEFAULT_ADDRESS, "IPv4 or IPv6 address to listen on",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->service.address = v, true); }},
      {"port", "TAMVEX_SCORES_PORT", "N", 0, MAX_PORT, number(DEFAULT_PORT), "TCP port, 0 for any free one",
       [](Options* o, const std::string&, int n) { return o->service.port = n, true; }},
      {"db", "TAMVEX_SCORES_DB", "URL", 0, 0, kDefaultDb, "sqlite:PATH or postgresql://...",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->db = v, true); }},
      {"db-connections", "TAMVEX_SCORES_DB_CONNECTIONS", "N", 1, MAX_DB_CONNECTIONS, number(DEFAULT_DB_CONNECTIONS),
       "PostgreSQL connections this process opens at most (unused ones close)",
       [](Options* o, const std::string&, int n) { return o->store.connections = n, true; }},
      {"durability", "TAMVEX_SCORES_DURABILITY", "full|normal", 0, 0, "normal",
       "SQLite: full survives power cuts, normal only a killed process",
       [](Options* o, const std::string& v, int) {
         // Stored before the value is checked: a wrong word sets false here, but the return below
         // then refuses it and the program ends before the store is opened.
         o->store.fullDurability = v == "full";
         return v == "full" || v == "normal";
       }},
      {"keyword-file", "TAMVEX_SCORES_KEYWORD_FILE", "FILE", 0, 0, "the game's built-in keyword",
       "first line: the scrambler keyword",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->keywordFile = v, true); }},
      {"game", "TAMVEX_SCORES_GAME", "NNNN", 0, 0, game,
       "a game number served; repeat or comma-separate for several; the first is the page's",
       [](Options* o, const std::string& v, int) { return ParseGames(v, &o->service.games); },
       [](Options* o) { o->service.games.clear(); }},
      {"assets", "TAMVEX_SCORES_ASSETS", "DIR", 0, 0, "data/server beside the binary",
       "folder with logo.png and palette.css for the page",
       [](Options* o, const std::string& v, int) { return o->service.assetsDir = v, true; }},
      {"web", "TAMVEX_SCORES_WEB", "DIR", 0, 0, "none", "serve the browser build (scripts/build-web.sh) at /play/",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->service.webDir = v, true); }},
      {"rate", "TAMVEX_SCORES_RATE", "N", 0, 1000000, number(DEFAULT_RATE_PER_MINUTE),
       "submissions and uploads a minute per client address, 0: no limit (resends that change nothing are free)",
       [](Options* o, const std::string&, int n) { return o->service.ratePerMinute = n, true; }},
      {"trusted-proxy", "TAMVEX_SCORES_TRUSTED_PROXY", "ADDR[/BITS]", 0, 0, "none",
       "a reverse proxy whose X-Forwarded-For names the client; repeat or comma-separate",
       [](Options* o, const std::string& v, int) { return ParseList(v, &o->service.trustedProxies); },
       [](Options* o) { o->service.trustedProxies.clear(); }},
      {"per-address-connections", "TAMVEX_SCORES_PER_ADDRESS_CONNECTIONS", "N", 0, 100000,
       number(DEFAULT_PER_ADDRESS), "connections open at once from one address, 0: no cap (proxies: none)",
       [](Options* o, const std::string&, int n) { return o->service.perAddress = n, true; }},
      {"max-connections", "TAMVEX_SCORES_MAX_CONNECTIONS", "N", 1, 100000, number(DEFAULT_MAX_CONNECTIONS),
       "connections open at once (more are closed)",
       [](Options* o, const std::string&, int n) { return o->service.maxConnections = n, true; }},
      {"threads", "TAMVEX_SCORES_THREADS", "N", 1, 4096, number(DEFAULT_THREADS),
       "connections served at once",
       [](Options* o, const std::string&, int n) { return o->service.threads = n, true; }},
      {"time-limit-ms", "TAMVEX_SCORES_TIME_LIMIT_MS", "N", 100, 600000, number(DEFAULT_TIME_LIMIT_MS),
       "time for one request to arrive and be answered",
       [](Options* o, const std::string&, int n) { return o->service.timeLimitMs = n, true; }},
      {"import", "TAMVEX_SCORES_IMPORT", "FILE", 0, 0, "none",
       "file the old server's score file into the database, then exit",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->importFile = v, true); }},
      {"board", "TAMVEX_SCORES_BOARD", "verified|open", 0, 0, "verified",
       "verified: rank only scores proven by their replays; open: every score sent, verified ones marked",
       [](Options* o, const std::string& v, int) {
         // Any word but "open" selects VERIFIED for the moment; the next line refuses all but the
         // two known ones.
         o->store.board = v == "open" ? BoardKind::OPEN : BoardKind::VERIFIED;
         return v == "verified" || v == "open";
       }},
      {"role", "TAMVEX_SCORES_ROLE", "server|verifier", 0, 0, "server",
       "verifier: only verify queued replays (no HTTP), beside servers sharing a PostgreSQL database",
       [](Options* o, const std::string& v, int) {
         // As with the two rows above that take fixed words, the field is set first and the check
         // that follows decides whether the run goes on.
         o->verifierOnly = v == "verifier";
         return v == "server" || v == "verifier";
       }},
      {"upload-limit", "TAMVEX_SCORES_UPLOAD_LIMIT", "N", 1, MAX_UPLOAD_LIMIT, number(DEFAULT_UPLOAD_LIMIT),
       "bytes of one uploaded replay (more: 413)",
       [](Options* o, const std::string&, int n) { return o->service.uploadLimit = size_t(n), true; }},
      {"verifiers", "TAMVEX_SCORES_VERIFIERS", "N", 0, MAX_VERIFIERS, "the number of cores",
       "replays verified at once (each by a worker process of the game); 0: none in this process",
       [](Options* o, const std::string&, int n) { return o->service.verify.workers = n, true; }},
      {"verifier-program", "TAMVEX_SCORES_VERIFIER_PROGRAM", "FILE", 0, 0,
       "tamvex beside the server, else ../lib/tamvex/tamvex from its folder, else /usr/lib/tamvex/tamvex",
       "the game binary that verifies replays (run as FILE --verify-worker)",
       [](Options* o, const std::string& v, int) { return !v.empty() && (o->service.verify.program = v, true); }},
      {"verify-cpu-seconds", "TAMVEX_SCORES_VERIFY_CPU_SECONDS", "N", 1, 3600, number(DEFAULT_VERIFY_CPU_SECONDS),
       "CPU time a worker may spend on one replay",
       [](Options* o, const std::string&, int n) { return o->service.verify.cpuSeconds = n, true; }},
      {"verify-time-limit-ms", "TAMVEX_SCORES_VERIFY_TIME_LIMIT_MS", "N", 10, 3600000,
       number(DEFAULT_VERIFY_TIME_LIMIT_MS), "wall time a worker may spend on one replay",
       [](Options* o, const std::string&, int n) { return o->service.verify.wallMs = n, true; }},
      {"verify-memory-mb", "TAMVEX_SCORES_VERIFY_MEMORY_MB", "N", 0, 65536, number(DEFAULT_VERIFY_MEMORY_MB),
       "address space of a worker, MB; 0: no limit (sanitizer builds need none)",
       [](Options* o, const std::string&, int n) { return o->service.verify.memoryMb = n, true; }},
      {"lease-ms", "TAMVEX_SCORES_LEASE_MS", "N", 300, 3600000, number(DEFAULT_LEASE_MS),
       "a claimed replay's lease, renewed while it is verified (a dead verifier's replay waits this long)",
       [](Options* o, const std::string&, int n) { return o->service.verify.leaseMs = n, true; }},
  };
}

void PrintUsage() {
  std::printf(
      "usage: tamvex-scores-server [options]\n"
      "       tamvex-scores-server [options] remove-player IDENTITY\n"
      "The online scoreboard of Tam Vex: takes the game's submissions and replays,\n"
      "plays each replay again with the game's own code, and serves the board to\n"
      "the game, as a web page (/) and as JSON (/api/scores).\n"
      "remove-player removes every entry of the 17-digit identity from the board\n"
      "and bars it (its scores and replays are no longer ranked), then exits.\n\n");
  // Walks the same table the parser uses, so a new row appears here without further work.
  for (const Setting& s : Settings()) {
    std::string shape = s.values;
    // A number row shows its range after the N: --port reads "N (0..65535)".
    if (shape == "N") shape += " (" + std::to_string(s.lo) + ".." + std::to_string(s.hi) + ")";
    std::printf("  --%s %s\n      %s [%s] default: %s\n", s.flag, shape.c_str(), s.help, s.env, s.fallback.c_str());
  }
  std::printf("  --help\n      this text\nFlags win over environment variables. SIGTERM stops the service gracefully.\n");
}

// Applies one setting by its flag name; false with a message when bad.
bool Apply(const std::vector<Setting>& settings, const std::string& name, const std::string& value, Options* o,
           std::set<std::string>* replaced) {
  // The first row with this flag decides the result; the loop runs to its end only for an unknown
  // name.
  for (const Setting& s : settings) {
    if (name != s.flag) continue;
    int n = 0;
    const bool number = std::string(s.values) == "N";
    // insert reports true only the first time a name is added, so "--game 517 --game 518" clears
    // the list once and ends with both. The clearing must come before apply, or it would drop the
    // value just added.
    if (s.clear && replaced->insert(name).second) s.clear(o);
    // ParseNumber runs first and only for number rows, so apply never sees a number outside
    // lo..hi.
    if ((number && !ParseNumber(value, s.lo, s.hi, &n)) || !s.apply(o, value, n)) {
      std::fprintf(stderr, "tamvex-scores-server: bad value for --%s: %s\n", s.flag, value.c_str());
      return false;
    }
    return true;
  }
  std::fprintf(stderr, "tamvex-scores-server: unknown option --%s (see --help)\n", name.c_str());
  return false;
}

// 0: go on; otherwise the exit status (-1: done, 0).
int ParseOptions(int argc, char** argv, Options* o) {
  // One table serves both passes. The environment goes first and the command line second, so a
  // flag overwrites what a variable set.
  const std::vector<Setting> settings = Settings();
  std::set<std::string> replaced;
  for (const Setting& s : settings) {
    const char* v = std::getenv(s.env);
    // A variable that is set but empty still counts as given, and rows that need text refuse it. A
    // bad value ends the program here, before any argument is read, --help included.
    if (v && !Apply(settings, s.flag, v, o, &replaced)) return 2;
  }
  replaced.clear();  // a flag of a repeating setting replaces the environment's list
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      PrintUsage();
      // Not 0, because 0 tells main to carry on; main turns this into exit status 0.
      return -1;
    }
    // The command may stand anywhere among the options, but only once: a second one fails the
    // empty() test and ends in the error below, as does one with no identity after it.
    if (a == "remove-player" && i + 1 < argc && o->removePlayer.empty()) {
      o->removePlayer = argv[++i];
      if (tv_server::ValidId(o->removePlayer)) continue;
      std::fprintf(stderr, "tamvex-scores-server: an identity is 17 digits, not %s\n", o->removePlayer.c_str());
      return 2;
    }
    // rfind with position 0 can match only at the start, which makes it a prefix test. Every
    // option takes its value from the next argument, so an option that stands last is refused.
    if (a.rfind("--", 0) != 0 || i + 1 >= argc) {
      std::fprintf(stderr, "tamvex-scores-server: %s needs a value (see --help)\n", a.c_str());
      return 2;
    }
    // substr(2) cuts the dashes off. Names and values are split only between arguments:
    // "--port=80" would be looked up as "port=80" and found unknown.
    if (!Apply(settings, a.substr(2), argv[++i], o, &replaced)) return 2;
  }
  return 0;
}

// First line of the file, printable ASCII, 1..MAX_KEYWORD characters.
bool ReadKeyword(const std::string& path, std::u16string* keyword) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Also false for an empty file, where getline reads nothing.
  if (!in || !std::getline(in, line)) return false;
  // getline drops the LF only; a file with CRLF line ends would otherwise leave a CR, which the
  // check below refuses.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.size() > MAX_KEYWORD) return false;
  for (char c : line) {
    if (c < 32 || c > 126) return false;
  }
  // Each character is ASCII by now, so widening them one by one gives the right UTF-16 text.
  keyword->assign(line.begin(), line.end());
  return true;
}

// data/server beside the running binary.
std::string DefaultAssets() {
  const std::string dir = tv_server::ExecutableDir();
  // An unknown folder gives "" and not "/data/server", which would point to the root of the file
  // system.
  return dir.empty() ? "" : dir + "/data/server";
}

}  // namespace

// Runs in a fixed order: defaults, options, signals, store, then exactly one job. Its own exit
// statuses are 0 for a finished job, 1 when the store or the import fails and 2 for bad settings
// or an unreadable keyword; a running service or verifier supplies its own.
int main(int argc, char** argv) {
  // Into a pipe or a file stdout would be fully buffered and its lines would show up late. setvbuf
  // has to come before the first output.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  // The defaults that must be computed are set before ParseOptions, so that variables and flags
  // can replace them.
  o.service.keyword = tv_online::DefaultKeyword();
  o.service.assetsDir = DefaultAssets();
  o.service.verify.workers = Cores();
  o.store.board = tv_server::BoardKind::VERIFIED;
  if (const int status = ParseOptions(argc, argv, &o)) return status < 0 ? 0 : status;
  // Copied only after parsing, when the list of games is final.
  o.service.verify.games = o.service.games;
  // Looked up only when no setting named a program.
  if (o.service.verify.program.empty()) o.service.verify.program = tv_server::DefaultVerifierProgram();
  // A keyword file that was asked for but cannot be used stops the start; carrying on would
  // quietly use the built-in keyword.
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
  // New threads inherit the mask of the thread that makes them, so this has to stay ahead of
  // OpenStore and the service. A blocked mask also survives exec, so a child process starts with
  // it unless it is reset.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // By default a write to a connection the peer has closed would kill the whole process; ignored,
  // the write fails with EPIPE.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  // main owns the store and lends the plain pointer to whichever job runs below, so it outlives
  // each of them.
  std::unique_ptr<tv_server::Store> store = tv_server::OpenStore(o.db, &error, o.store);
  if (!store) {
    std::fprintf(stderr, "tamvex-scores-server: %s\n", error.c_str());
    return 1;
  }
  // Tested first, so an import takes precedence over remove-player and --role when several are
  // given.
  if (!o.importFile.empty()) {
    int skipped = 0;
    const int filed = tv_server::ImportScoreFile(o.importFile, store.get(), &skipped, &error);
    // Only a negative count is a failure. Skipped lines are reported and still end with status 0.
    if (filed < 0) {
      std::fprintf(stderr, "tamvex-scores-server: %s\n", error.c_str());
      return 1;
    }
    std::printf("tamvex-scores-server: imported %d entries from %s (%d lines skipped)\n", filed, o.importFile.c_str(),
                skipped);
    return 0;
  }
  // Comes before the role is looked at, so with this command neither the service nor the verifiers
  // start.
  if (!o.removePlayer.empty()) {
    int removed = 0;
    if (!store->RemovePlayer(o.removePlayer, &removed)) {
      std::fprintf(stderr, "tamvex-scores-server: the store failed; %s is not removed\n", o.removePlayer.c_str());
      return 1;
    }
    std::printf("tamvex-scores-server: removed %d entries of %s and barred it from the board\n", removed,
                o.removePlayer.c_str());
    return 0;
  }
  if (o.verifierOnly) return tv_server::RunVerifiersOnly(o.service, store.get());
  return tv_server::RunService(o.service, store.get());
}
