// cmdline.h - the game's command line: the flags it knows, their values, and
// the texts of --help, --version and the usage line.
//
// BBVelmorGame::Main parses the command line before GLFW starts, so --help
// (the help text on standard output, status 0) and --version ("tamvex
// <version>", status 0) work without a display. The flags, their fields
// below and their help lines are one table, kFlags in cmdline.cpp; the
// parser, the usage line and --help are made from it. Values are kept as
// given. A value may follow its flag as the next argument or after "=". Anything
// else (an unknown flag, a flag without its value, a plain argument, a flag
// given twice, two flags that exclude each other) prints what is wrong and the
// usage line on standard error and ends with status 2. Exit statuses are
// listed in the help text.
//
// A new flag is one row of the table (flag, field, value, help text,
// exclusive group) and a field here. Parsing
// only records what was asked; each subsystem reads the value it needs from
// bb_cmdline. Main thread only.
#pragma once

#include <string>

enum : int {
  BB_CMDLINE_RUN = -1,   // bb_cmdline_Parse: go on and start the game
  BB_CMDLINE_USAGE = 2,  // exit status after a command line that cannot be used
};

struct BBCommandLine {
  bool help = false;           // -h / --help
  bool version = false;        // --version
  bool hasScoresServer = false;
  std::string scoresServer;    // --scores-server value, "host[:port]" as given
  std::string replay;          // --replay FILE, empty if not given
  std::string verifyReplay;    // --verify-replay FILE, empty if not given
  bool verifyWorker = false;   // --verify-worker: verdicts on replays read from standard input (game/verify.h)
};

// The command line of this run, filled by bb_cmdline_Run (all defaults until then).
extern BBCommandLine bb_cmdline;

// Parses argv[1..argc-1] into *out. Returns true when every argument was
// understood; otherwise false with *error naming the first bad argument.
bool bb_cmdline_Parse(int argc, const char* const* argv, BBCommandLine* out, std::string* error);

// Parses into bb_cmdline and acts on --help, --version and errors. Returns
// BB_CMDLINE_RUN when the game should start, else the exit status (the text
// has been printed).
int bb_cmdline_Run(int argc, const char* const* argv);

std::string bb_cmdline_Usage();    // one line, no newline
std::string bb_cmdline_Help();     // usage, options, exit statuses, controls, files, settings; ends with a newline
std::string bb_cmdline_Version();  // "tamvex <version>"
