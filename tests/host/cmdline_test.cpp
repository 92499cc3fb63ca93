// The game's command line: which arguments are understood, where their
// values go, and what --help, --version and a bad command line print and
// end with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/manpage.h"
#include "host/cmdline.h"

namespace {

// Result of one parse. A test looks at ok first, since line holds the expected values only after a
// success and error the message only after a failure.
struct Parsed {
  bool ok;
  BBCommandLine line;
  std::string error;
};

// Puts the program name in front because the tables list only what follows it: {"-h"} goes to the
// parser as a count of 2. Each call fills a new BBCommandLine, so the values of one row cannot
// carry over into the next.
Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "tamvex");
  Parsed p;
  p.ok = bb_cmdline_Parse(static_cast<int>(args.size()), args.data(), &p.line, &p.error);
  return p;
}

// Each row gives the whole expected result, so a flag that also set a neighbour's field would
// fail. A value option takes the next argument whatever it looks like: in {"--replay", "--help"}
// the replay is "--help" and help stays false.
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
      {"replay", {"--replay", "a.rep"}, false, false, "", "a.rep", ""},
      {"verify, a value with a space", {"--verify-replay=b c.rep"}, false, false, "", "", "b c.rep"},
      {"server and replay", {"--replay=a.rep", "--scores-server", "h"}, false, false, "h", "a.rep", ""},
      {"a value that looks like a flag", {"--replay", "--help"}, false, false, "", "--help", ""},
      {"help with other flags", {"--scores-server=h", "--help"}, true, false, "h", "", ""},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    ASSERT_TRUE(p.ok) << c.name << ": " << p.error;
    EXPECT_EQ(p.line.help, c.help) << c.name;
    EXPECT_EQ(p.line.version, c.version) << c.name;
    EXPECT_EQ(p.line.scoresServer, c.server) << c.name;
    // Presence can be derived from the expected text because a given but empty server is refused
    // as an error, so "" here can only mean that the option was absent.
    EXPECT_EQ(p.line.hasScoresServer, *c.server != '\0') << c.name;
    EXPECT_EQ(p.line.replay, c.replay) << c.name;
    EXPECT_EQ(p.line.verifyReplay, c.verify) << c.name;
  }
}

// The switch must not swallow the argument after it. If it took "--scores-server" as its value,
// "h" would be left over as a plain argument and the parse would fail.
TEST(CommandLine, VerifyWorkerIsASwitch) {
  EXPECT_FALSE(Parse({}).line.verifyWorker);
  const Parsed p = Parse({"--verify-worker", "--scores-server", "h"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_TRUE(p.line.verifyWorker);
}

// Every command line that cannot be used: its one error line, and through
// bb_cmdline_Run, status 2 with that line and the usage on standard error and
// nothing on standard output.
TEST(CommandLine, ErrorsAndTheirExitStatus) {
  // Where two options exclude each other, the message names the one given first, so one pair is
  // listed in both orders. -h is reported under its long name, and a flag that takes no value is
  // quoted whole when it has one, as in '--help=yes'.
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
      {"value on a flag without one", {"--help=yes"}, "unknown option '--help=yes'"},
      {"value flag twice", {"--verify-replay", "a", "--verify-replay", "b"}, "--verify-replay given twice"},
      {"twice, once after =", {"--scores-server", "a", "--scores-server=b"}, "--scores-server given twice"},
      {"switch twice", {"--version", "--version"}, "--version given twice"},
      {"short and long help", {"-h", "--help"}, "--help given twice"},
      {"verify, then replay", {"--verify-replay", "a", "--replay", "b"},
       "--verify-replay and --replay cannot be used together"},
      {"replay, then verify", {"--replay=a", "--verify-replay=b"}, "--replay and --verify-replay cannot be used together"},
      {"worker and a replay", {"--verify-worker", "--replay", "a"}, "--verify-worker and --replay cannot be used together"},
      {"check and a worker", {"--verify-replay=b", "--verify-worker"},
       "--verify-replay and --verify-worker cannot be used together"},
      {"worker with a value", {"--verify-worker=1"}, "unknown option '--verify-worker=1'"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok) << c.name;
    EXPECT_EQ(p.error, c.error) << c.name;

    // Parse added the program name to its own copy, so the arguments are put together again here
    // for bb_cmdline_Run.
    std::vector<const char*> argv = c.args;
    argv.insert(argv.begin(), "tamvex");
    // googletest allows one capture per stream at a time, so each row must collect both before the
    // next row starts them again.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bb_cmdline_Run(static_cast<int>(argv.size()), argv.data()), BB_CMDLINE_USAGE) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("tamvex: ") + c.error + "\ntamvex: " + bb_cmdline_Usage() + " (tamvex --help says more)\n")
        << c.name;
  }
  // bb_cmdline_Run works with the global bb_cmdline; the defaults go back so that no later test in
  // this process starts with values from these rows.
  bb_cmdline = BBCommandLine();
}

// The exact text also feeds the next test, which finds the flags by searching this line for "--".
TEST(CommandLine, UsageShowsEveryFlagAndWhichExcludeEachOther) {
  EXPECT_EQ(bb_cmdline_Usage(),
            "usage: tamvex [--scores-server HOST[:PORT]] [--replay FILE | --verify-replay FILE | --verify-worker] [--help] "
            "[--version]");
}

// The manual page is written by hand: every flag of the usage line (made
// from the flag table) must be in its synopsis and in its list of options.
TEST(CommandLine, TheManualPageNamesEveryFlag) {
  const std::string synopsis = tv::ManualSection("dist/tamvex.6.in", "SYNOPSIS");
  const std::string options = tv::ManualSection("dist/tamvex.6.in", "OPTIONS");
  // An empty section stops the test here with the file's name, instead of failing once for each
  // flag below.
  ASSERT_FALSE(synopsis.empty()) << "dist/tamvex.6.in";
  ASSERT_FALSE(options.empty()) << "dist/tamvex.6.in";
  const std::string usage = bb_cmdline_Usage();
  int flags = 0;
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2), ++flags) {
    // The name ends at the first character that is neither a small letter nor a hyphen: "--replay
    // FILE" gives "--replay" and "--help]" gives "--help". A flag with a digit or capital in its
    // name would need a wider set.
    const std::string flag = usage.substr(at, usage.find_first_not_of("-abcdefghijklmnopqrstuvwxyz", at) - at);
    EXPECT_NE(synopsis.find(flag), std::string::npos) << flag << " in the synopsis";
    EXPECT_NE(options.find(flag), std::string::npos) << flag << " under OPTIONS";
  }
  // With no flag found the loop would check nothing and the test would still pass.
  EXPECT_GT(flags, 0) << usage;
}

TEST(CommandLine, RunPrintsAndGivesTheExitStatus) {
  const char* help[] = {"tamvex", "--help"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(bb_cmdline_Run(2, help), 0);
  const std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text, bb_cmdline_Help());
  for (const char* part : {"--scores-server", "TAMVEX_SCORES_SERVER", "--replay", "--verify-replay", "F2 hides",
                           ".velmorstate", "./replays/", "XDG_DATA_HOME", "joystick", "Exit status:\n  0  ",
                           "\n  1  ", "\n  2  "})
    EXPECT_NE(text.find(part), std::string::npos) << part;

  const char* version[] = {"tamvex", "--version"};
  testing::internal::CaptureStdout();
  EXPECT_EQ(bb_cmdline_Run(2, version), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), bb_cmdline_Version() + "\n");
  // rfind with position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(bb_cmdline_Version().rfind("tamvex ", 0), 0u);

  const char* play[] = {"tamvex", "--scores-server", "h:1"};
  // A usable line without --help or --version gives BB_CMDLINE_RUN rather than an exit status, and
  // its values stay in bb_cmdline.
  EXPECT_EQ(bb_cmdline_Run(3, play), BB_CMDLINE_RUN);
  EXPECT_EQ(bb_cmdline.scoresServer, "h:1") << "the values of this run are kept for the game";
  bb_cmdline = BBCommandLine();
}

}  // namespace
