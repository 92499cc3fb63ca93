// The game's command line: which arguments are understood, where their
// values go, and what --help, --version and a bad command line print and
// end with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cmdline.h"

namespace {

struct Parsed {
  bool ok;
  BBCommandLine line;
  std::string error;
};

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tamvex");
  Parsed p;
  p.ok = bb_cmdline_Parse(static_cast<int>(args.size()), args.data(), &p.line, &p.error);
  return p;
}

TEST(CommandLine, FlagsAndTheirValues) {
  const struct {
    const char* name;
    std::vector<const char*> args;
    bool help, version;
    const char* server;
    const char* replay;
    const char* verify;
  } cases[] = {
      {"nothing", {}, false, false, "", "", ""},
      {"help", {"--help"}, true, false, "", "", ""},
      {"short help", {"-h"}, true, false, "", "", ""},
      {"version", {"--version"}, false, true, "", "", ""},
      {"server, separate value", {"--scores-server", "example.net:9000"}, false, false, "example.net:9000", "", ""},
      {"server after =", {"--scores-server=10.0.0.2"}, false, false, "10.0.0.2", "", ""},
      {"replays", {"--replay", "a.rep", "--verify-replay=b c.rep"}, false, false, "", "a.rep", "b c.rep"},
      {"a value that looks like a flag", {"--replay", "--help"}, false, false, "", "--help", ""},
      {"the last one counts", {"--scores-server", "a", "--scores-server", "b"}, false, false, "b", "", ""},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.ok) << c.name << ": " << p.error;
    EXPECT_EQ(p.line.help, c.help) << c.name;
    EXPECT_EQ(p.line.version, c.version) << c.name;
    EXPECT_EQ(p.line.scoresServer, c.server) << c.name;
    EXPECT_EQ(p.line.hasScoresServer, *c.server != '\0') << c.name;
    EXPECT_EQ(p.line.replay, c.replay) << c.name;
    EXPECT_EQ(p.line.verifyReplay, c.verify) << c.name;
  }
}

TEST(CommandLine, VerifyWorkerIsASwitch) {
  EXPECT_FALSE(Parse({}).line.verifyWorker);
  const Parsed p = Parse({"--verify-worker", "--scores-server", "h"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.line.verifyWorker);
}

TEST(CommandLine, ArgumentsItDoesNotUnderstand) {
  const struct {
    const char* name;
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {"unknown flag", {"--fullscreen"}, "unknown option '--fullscreen'"},
      {"prefix of a flag", {"--scores"}, "unknown option '--scores'"},
      {"flag with a tail", {"--replayx", "f"}, "unknown option '--replayx'"},
      {"plain argument", {"level.txt"}, "unexpected argument 'level.txt'"},
      {"missing value at the end", {"--replay"}, "--replay needs a value"},
      {"empty value", {"--scores-server="}, "--scores-server needs a value"},
      {"value flag on a flag without one", {"--help=yes"}, "unknown option '--help=yes'"},
      {"worker and a replay", {"--verify-worker", "--replay", "a"}, "--verify-worker cannot go with --replay"},
      {"worker and a check", {"--verify-replay=b", "--verify-worker"}, "--verify-worker cannot go with --verify-replay"},
      {"worker with a value", {"--verify-worker=1"}, "unknown option '--verify-worker=1'"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok) << c.name;
    EXPECT_EQ(p.error, c.error) << c.name;
  }
}

TEST(CommandLine, RunPrintsAndGivesTheExitStatus) {
  const char* help[] = {"tamvex", "--help"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(bb_cmdline_Run(2, help), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, bb_cmdline_Help());
  for (const char* part : {"--scores-server", "TAMVEX_SCORES_SERVER", "--replay", "--verify-replay", "F2 hides",
                           ".velmorstate", "./replays/", "XDG_DATA_HOME", "joystick"})
    EXPECT_NE(text.find(part), std::string::npos) << part;

  const char* version[] = {"tamvex", "--version"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(bb_cmdline_Run(2, version), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), bb_cmdline_Version() + "\n");
  EXPECT_EQ(bb_cmdline_Version().rfind("tamvex ", 0), 0u);

  const char* bad[] = {"tamvex", "--nope"};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(bb_cmdline_Run(2, bad), BB_CMDLINE_USAGE);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(bb_cmdline_Usage()), std::string::npos) << err;

  const char* play[] = {"tamvex", "--scores-server", "h:1"};
  EXPECT_EQ(bb_cmdline_Run(3, play), BB_CMDLINE_RUN);
  EXPECT_EQ(bb_cmdline.scoresServer, "h:1") << "the values of this run are kept for the game";
  bb_cmdline = BBCommandLine();
}

}  // namespace
