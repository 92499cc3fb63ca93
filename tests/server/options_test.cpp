// The scores server's command line: --help from the settings table, values
// refused with the flag named and exit status 2 (numbers are digits only,
// within their range), flags over environment variables, and a repeated
// flag's list replacing the environment's.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/manpage.h"
#include "harness/tempdir.h"
#include "server_fixtures.h"

namespace {

using tvserver::Body;
using tvserver::Exchange;
using tvserver::Get;
using tvserver::ServerProcess;

struct Outcome {
  int status = -1;     // the exit status; -1 when it had to be killed
  std::string output;  // standard output and error together
};

// tamvex-scores-server with args, and env ("NAME=value") added to ours. A
// server that is still running after 10 s took the options: it is killed.
Outcome RunServer(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> envStore(env);
  for (char** e = environ; *e; ++e) envStore.push_back(*e);  // ours after: the first of a name wins
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome run;
  int out = -1;
  const pid_t pid = tvserver::SpawnServer(args, envp.data(), true, &out);
  const bool spawned = pid > 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool killed = false;
  while (spawned) {
    pollfd p{out, POLLIN, 0};
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) break;
    run.output.append(buf, size_t(n));
  }
  if (out >= 0) close(out);
  int status = 0;
  if (spawned && waitpid(pid, &status, 0) == pid && !killed && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(ServerOptions, HelpListsEachSettingWithItsVariableRangeAndDefault) {
  const Outcome run = RunServer({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* row : {
           "  --port N (0..65535)\n      TCP port, 0 for any free one [TAMVEX_SCORES_PORT] default: 8080\n",
           "  --game NNNN\n      a game number served; repeat or comma-separate for several; the first is the "
           "page's [TAMVEX_SCORES_GAME] default: 0517\n",
           "  --time-limit-ms N (100..600000)\n",
           "  --board verified|open\n",
           "  --help\n      this text\n",
       }) {
    EXPECT_NE(run.output.find(row), std::string::npos) << row;
  }
}

// The manual page is written by hand: every setting --help lists (made from
// the settings table) must be under its OPTIONS.
TEST(ServerOptions, TheManualPageNamesEverySetting) {
  const std::string section = tv::ManualSection("dist/tamvex-scores-server.8.in", "OPTIONS");
  ASSERT_FALSE(section.empty()) << "dist/tamvex-scores-server.8.in";
  const Outcome help = RunServer({"--help"});
  int flags = 0;
  const std::string& text = help.output;
  for (size_t at = text.find("\n  --"); at != std::string::npos; at = text.find("\n  --", at + 1), ++flags) {
    const size_t from = at + 3;
    const std::string flag = text.substr(from, text.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", from) - from);
    EXPECT_NE(section.find(flag), std::string::npos) << flag << " under OPTIONS";
  }
  EXPECT_GT(flags, 0) << text;
}

TEST(ServerOptions, BadValuesAreRefusedNamingTheFlag) {
  const tv::TempDir dir("tvoptions");
  ASSERT_TRUE(dir.Made());
  // Every case starts from a command line that would serve, so a value
  // taken by mistake shows as a server that runs.
  const std::vector<std::string> base = {"--port", "0", "--db", "sqlite:" + dir.File("scores.db"), "--verifiers", "0"};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* said;
  } cases[] = {
      {"port past its range", {"--port", "65536"}, {}, "bad value for --port: 65536"},
      {"threads below their range", {"--threads", "0"}, {}, "bad value for --threads: 0"},
      {"a number past 64 bits", {"--rate", "18446744073709551617"}, {}, "bad value for --rate: 18446744073709551617"},
      {"a sign", {"--port", "+80"}, {}, "bad value for --port: +80"},
      {"a minus zero", {"--rate", "-0"}, {}, "bad value for --rate: -0"},
      {"a leading space", {"--port", " 80"}, {}, "bad value for --port:  80"},
      {"a unit", {"--time-limit-ms", "500ms"}, {}, "bad value for --time-limit-ms: 500ms"},
      {"an empty number", {"--port", ""}, {}, "bad value for --port: "},
      {"a game past four digits", {"--game", "10000"}, {}, "bad value for --game: 10000"},
      {"game zero", {"--game", "0"}, {}, "bad value for --game: 0"},
      {"a bad game in a list", {"--game", "0517,abc"}, {}, "bad value for --game: 0517,abc"},
      {"a choice not offered", {"--durability", "fast"}, {}, "bad value for --durability: fast"},
      {"a network too wide", {"--trusted-proxy", "10.0.0.0/33"}, {}, "bad value for --trusted-proxy: 10.0.0.0/33"},
      {"an empty database", {"--db", ""}, {}, "bad value for --db: "},
      {"an unknown flag", {"--nope", "1"}, {}, "unknown option --nope (see --help)"},
      {"a flag without its value", {"--port"}, {}, "--port needs a value (see --help)"},
      {"a short identity", {"remove-player", "123"}, {}, "an identity is 17 digits, not 123"},
      {"a bad environment value", {}, {"TAMVEX_SCORES_PORT=abc"}, "bad value for --port: abc"},
      {"a bad environment value under a good flag", {"--port", "0"}, {"TAMVEX_SCORES_RATE=-1"},
       "bad value for --rate: -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = base;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = RunServer(args, c.env);
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_EQ(run.output, "tamvex-scores-server: " + std::string(c.said) + "\n");
  }
}

// An environment variable of this process (so of the servers it starts)
// while the object lives.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : m_name(name) { setenv(name, value, 1); }
  ~EnvVar() { unsetenv(m_name); }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* m_name;
};

// The game whose page "/" shows.
std::string PageGame(const ServerProcess& server) {
  const std::string page = Body(Exchange(server.Port(), Get("/")));
  const size_t at = page.find("data-game=\"");
  return at == std::string::npos ? "" : page.substr(at + 11, page.find('"', at + 11) - at - 11);
}

// The environment gives settings; flags win; a repeated flag's list replaces
// the environment's list rather than adding to it.
TEST(ServerOptions, FlagsWinOverTheEnvironment) {
  const tv::TempDir dir("tvoptions");
  ASSERT_TRUE(dir.Made());
  const std::string db = "sqlite:" + dir.File("scores.db");
  const EnvVar games("TAMVEX_SCORES_GAME", "0518,0520");
  {
    ServerProcess fromEnv(db);
    ASSERT_GT(fromEnv.Port(), 0);
    EXPECT_EQ(PageGame(fromEnv), "518");
    EXPECT_EQ(tvserver::Status(Exchange(fromEnv.Port(), Get("/?game=0520"))), 200);
  }
  {
    ServerProcess fromFlags(db, {"--game", "0519", "--game", "0517"});
    ASSERT_GT(fromFlags.Port(), 0);
    EXPECT_EQ(PageGame(fromFlags), "519");
    EXPECT_EQ(tvserver::Status(Exchange(fromFlags.Port(), Get("/?game=0517"))), 200);
    EXPECT_EQ(tvserver::Status(Exchange(fromFlags.Port(), Get("/?game=0518"))), 404)
        << "the flags' list replaces the environment's";
  }
}

}  // namespace
