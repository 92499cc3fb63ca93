// cmdline.cpp - parsing the game's command line and the texts it prints
// (see cmdline.h).
#include "host/cmdline.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "game/gameinfo.h"
#include "host/bbstd.h"

#ifndef TAMVEX_VERSION
#define TAMVEX_VERSION "0"  // the build passes the project's version
#endif

BBCommandLine bb_cmdline;

namespace {

// One flag. A switch sets `on`; a flag with a value stores it in `value` (and
// sets `on` too, when given). Flags with the same non-zero group exclude one
// another.
struct Flag {
  const char* name;
  const char* shortName;                // or nullptr
  const char* valueName;                // in the help ("FILE"); nullptr for a switch
  bool BBCommandLine::*on;              // or nullptr
  std::string BBCommandLine::*value;    // or nullptr (a switch)
  const char* help;                     // lines after the first start with "\n"
  int group;
};

enum : int { kAlone = 0, kReplayGroup = 1 };

const Flag kFlags[] = {
    {"--scores-server", nullptr, "HOST[:PORT]", &BBCommandLine::hasScoresServer, &BBCommandLine::scoresServer,
     "the online scoreboard's server (default " TAMVEX_SCORES_HOST ";\nalso TAMVEX_SCORES_SERVER in the environment)",
     kAlone},
    {"--replay", nullptr, "FILE", nullptr, &BBCommandLine::replay, "play a recorded game back", kReplayGroup},
    {"--verify-replay", nullptr, "FILE", nullptr, &BBCommandLine::verifyReplay,
     "check a recorded game without opening a window", kReplayGroup},
    {"--verify-worker", nullptr, nullptr, &BBCommandLine::verifyWorker, nullptr,
     "check replays sent on standard input, one JSON\nverdict line each (for a scores server)", kReplayGroup},
    {"--help", "-h", nullptr, &BBCommandLine::help, nullptr, "this text", kAlone},
    {"--version", nullptr, nullptr, &BBCommandLine::version, nullptr, "the version", kAlone},
};
constexpr int kFlagCount = static_cast<int>(sizeof kFlags / sizeof kFlags[0]);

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

// The row that arg names (its value, if inline, in *value); -1 if none.
int FindFlag(const char* arg, bool* inlineValue, const char** value) {
  for (int k = 0; k < kFlagCount; ++k) {
    const Flag& f = kFlags[k];
    if (f.shortName && std::strcmp(arg, f.shortName) == 0) {
      *inlineValue = false;
      return k;
    }
    if (!MatchFlag(arg, f.name, inlineValue, value)) continue;
    if (*inlineValue && !f.valueName) return -1;  // "--help=yes"
    return k;
  }
  return -1;
}

// "--flag VALUE" as the usage and the help show it.
std::string Shown(const Flag& f) { return std::string(f.name) + (f.valueName ? std::string(" ") + f.valueName : ""); }

// The rows that row k brings into the usage: its whole exclusive group (k
// first), or k alone; none when an earlier row of its group brought them.
std::vector<int> RowsFrom(int k) {
  const int group = kFlags[k].group;
  std::vector<int> rows;
  for (int j = 0; j < kFlagCount; ++j) {
    if (j != k && (group == kAlone || kFlags[j].group != group)) continue;
    if (j < k) return {};
    rows.push_back(j);
  }
  return rows;
}

// "--a, --b and --c exclude one another", for each group of flags that do.
std::vector<std::string> ExclusiveGroups() {
  std::vector<std::string> notes;
  for (int k = 0; k < kFlagCount; ++k) {
    const std::vector<int> rows = kFlags[k].group == kAlone ? std::vector<int>() : RowsFrom(k);
    if (rows.empty()) continue;
    std::string note;
    for (size_t i = 0; i < rows.size(); ++i)
      note += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::string(kFlags[rows[i]].name);
    notes.push_back(note + (rows.size() == 2 ? " exclude each other" : " exclude one another"));
  }
  return notes;
}

}  // namespace

bool bb_cmdline_Parse(int argc, const char* const* argv, BBCommandLine* out, std::string* error) {
  *out = BBCommandLine();
  int seen[kFlagCount] = {};
  int groupTaken[kFlagCount + 1];  // group -> row that took it, -1 when none
  for (int& g : groupTaken) g = -1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    bool inlineValue = false;
    const char* value = nullptr;
    const int k = FindFlag(arg, &inlineValue, &value);
    if (k < 0) {
      *error = std::string(arg[0] == '-' ? "unknown option " : "unexpected argument ") + "'" + arg + "'";
      return false;
    }
    const Flag& f = kFlags[k];
    if (seen[k]++) {
      *error = std::string(f.name) + " given twice";
      return false;
    }
    if (f.group != kAlone) {
      const int other = groupTaken[f.group];
      if (other >= 0) {
        *error = std::string(kFlags[other].name) + " and " + f.name + " cannot be used together";
        return false;
      }
      groupTaken[f.group] = k;
    }
    if (f.valueName) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          *error = std::string(f.name) + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      if (!*value) {
        *error = std::string(f.name) + " needs a value";
        return false;
      }
      out->*f.value = value;
    }
    if (f.on) out->*f.on = true;
  }
  return true;
}

int bb_cmdline_Run(int argc, const char* const* argv) {
  std::string error;
  if (!bb_cmdline_Parse(argc, argv, &bb_cmdline, &error)) {
    std::fprintf(stderr, BB_LINE_PREFIX "%s\n" BB_LINE_PREFIX "%s (tamvex --help says more)\n", error.c_str(),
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
  std::string u = "usage: tamvex";
  for (int k = 0; k < kFlagCount; ++k) {
    const std::vector<int> rows = RowsFrom(k);  // one pair of brackets per group
    if (rows.empty()) continue;
    for (size_t i = 0; i < rows.size(); ++i) u += (i == 0 ? " [" : " | ") + Shown(kFlags[rows[i]]);
    u += "]";
  }
  return u;
}

std::string bb_cmdline_Version() { return std::string("tamvex ") + TAMVEX_VERSION; }

std::string bb_cmdline_Help() {
  static const size_t kColumn = 31;  // where the help texts start
  std::string h;
  h += bb_cmdline_Usage() + "\n\n";
  h += "Tam Vex: climb a level that wraps around, collect pickups and shoot creatures\n"
       "while a hazard rises from below.\n\n";
  h += "Options:\n";
  for (const Flag& f : kFlags) {
    std::string line = "  " + (f.shortName ? std::string(f.shortName) + ", " : std::string()) + Shown(f);
    line.resize(line.size() + 2 > kColumn ? line.size() + 2 : kColumn, ' ');
    for (const char* p = f.help; *p; ++p) line += *p == '\n' ? "\n" + std::string(kColumn, ' ') : std::string(1, *p);
    h += line + "\n";
  }
  h += "\n";
  for (const std::string& note : ExclusiveGroups()) h += note + "; ";
  h += "no option may be\ngiven twice.\n\n";
  h += "Exit status:\n"
       "  0  the game was quit, the replay played to its end or verified\n"
       "  1  no display to open a window on, or the verified replay went\n"
       "     differently in this build\n"
       "  2  a command line that cannot be used, or a replay file that is\n"
       "     missing, damaged or from another version\n\n";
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
