// cmdline.cpp - parsing the game's command line and the texts it prints
// (see cmdline.h).
#include "host/cmdline.h"

#include <cstdio>
#include <cstring>

#include "game/gameinfo.h"

#ifndef TAMVEX_VERSION
#define TAMVEX_VERSION "0"  // the build passes the project's version
#endif

BBCommandLine bb_cmdline;

namespace {

// A flag that takes a value, and where the value goes.
struct ValueFlag {
  const char* name;
  std::string BBCommandLine::*value;
};

const ValueFlag kValueFlags[] = {
    {"--scores-server", &BBCommandLine::scoresServer},
    {"--replay", &BBCommandLine::replay},
    {"--verify-replay", &BBCommandLine::verifyReplay},
};

// "--flag=value" -> true with *value set; "--flag" alone -> true, *inlineValue false.
bool MatchFlag(const char* arg, const char* name, bool* inlineValue, const char** value) {
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0) return false;
  if (arg[n] == '\0') {
    *inlineValue = false;
    return true;
  }
  if (arg[n] != '=') return false;
  *inlineValue = true;
  *value = arg + n + 1;
  return true;
}

}  // namespace

bool bb_cmdline_Parse(int argc, const char* const* argv, BBCommandLine* out, std::string* error) {
  *out = BBCommandLine();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
      out->help = true;
      continue;
    }
    if (std::strcmp(arg, "--version") == 0) {
      out->version = true;
      continue;
    }
    if (std::strcmp(arg, "--verify-worker") == 0) {
      out->verifyWorker = true;
      continue;
    }
    bool known = false;
    for (const ValueFlag& flag : kValueFlags) {
      bool inlineValue = false;
      const char* value = nullptr;
      if (!MatchFlag(arg, flag.name, &inlineValue, &value)) continue;
      if (!inlineValue) {
        if (i + 1 >= argc) {
          *error = std::string(flag.name) + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      if (!*value) {
        *error = std::string(flag.name) + " needs a value";
        return false;
      }
      out->*flag.value = value;
      if (flag.value == &BBCommandLine::scoresServer) out->hasScoresServer = true;
      known = true;
      break;
    }
    if (!known) {
      *error = std::string(arg[0] == '-' ? "unknown option " : "unexpected argument ") + "'" + arg + "'";
      return false;
    }
  }
  if (out->verifyWorker && (!out->replay.empty() || !out->verifyReplay.empty())) {
    *error = std::string("--verify-worker cannot go with ") + (out->replay.empty() ? "--verify-replay" : "--replay");
    return false;
  }
  return true;
}

int bb_cmdline_Run(int argc, const char* const* argv) {
  std::string error;
  if (!bb_cmdline_Parse(argc, argv, &bb_cmdline, &error)) {
    std::fprintf(stderr, "tamvex: %s\n%s\nTry 'tamvex --help' for more.\n", error.c_str(),
                 bb_cmdline_Usage().c_str());
    std::fflush(stderr);
    return BB_CMDLINE_USAGE;
  }
  if (bb_cmdline.help) {
    std::fputs(bb_cmdline_Help().c_str(), stdout);
  } else if (bb_cmdline.version) {
    std::printf("%s\n", bb_cmdline_Version().c_str());
  } else {
    return BB_CMDLINE_RUN;
  }
  std::fflush(stdout);
  return 0;
}

std::string bb_cmdline_Usage() {
  return "usage: tamvex [--scores-server HOST[:PORT]] [--replay FILE | --verify-replay FILE | --verify-worker] "
         "[--help] [--version]";
}

std::string bb_cmdline_Version() { return std::string("tamvex ") + TAMVEX_VERSION; }

std::string bb_cmdline_Help() {
  std::string h;
  h += bb_cmdline_Usage() + "\n\n";
  h += "Tam Vex: climb a level that wraps around, collect pickups and shoot creatures\n"
       "while a hazard rises from below.\n\n";
  h += "Options:\n"
       "  --scores-server HOST[:PORT]  the online scoreboard's server (default ";
  h += GAME_SCORES_HOST;
  h += ";\n"
       "                               also TAMVEX_SCORES_SERVER in the environment)\n"
       "  --replay FILE                play a recorded game back\n"
       "  --verify-replay FILE         check a recorded game without opening a window\n"
       "  --verify-worker              check replays sent on standard input, one JSON\n"
       "                               verdict line each (for a scores server)\n"
       "  -h, --help                   this text\n"
       "  --version                    the version\n\n";
  h += "Controls:\n"
       "  keyboard  arrow keys or WASD move; Z, Space or Enter jump and choose;\n"
       "            X or Ctrl shoot; Escape or Backspace pause and go back\n"
       "  joystick  left stick or d-pad move; button A jumps and chooses, B shoots;\n"
       "            Back or Start pauses\n"
       "  mouse     click the menus and the pause icon; in play drag to move\n"
       "  F1 frame rate, F2 hides the score, hearts, score targets and pause icon,\n"
       "  F11 full screen, F4 quits\n\n";
  h += "Files:\n"
       "  <program folder>/data/   pictures, sounds and music\n"
       "  ./.velmorstate           settings, name and scores, in the folder the game\n"
       "                           starts in; the installed 'tamvex' starts in\n"
       "                           $XDG_DATA_HOME/tamvex (~/.local/share/tamvex)\n"
       "  ./.velmorstate.rejected  copy of a record that failed its checks at start\n"
       "  ./replays/               recorded games: each difficulty's best and the\n"
       "                           latest ones (--replay, --verify-replay)\n\n";
  h += "Settings (options screen, kept in the record): music and sound volume,\n"
       "inverted stick axes, frame-rate display.\n";
  return h;
}
