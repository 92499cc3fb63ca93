// store.h - the scores server's tables and the file that keeps them.
//
// One table per game number (1..9999) and difficulty (1..MAX_LEVELS): each
// player (17-digit identity) holds at most one entry per table, their best
// score; entries are ranked by score, highest first, and an entry only goes
// above another with a strictly greater score. A table keeps its best
// MAX_ENTRIES entries; at most MAX_GAMES games are kept.
//
// The file is text, one line per entry after a header:
//   TAMVEX-SCORES 1
//   E <game> <difficulty> <score> <events> <identity> <name>
// (the name is the rest of the line). Lines that fail any check are skipped
// on loading. Saving writes a temporary file beside it, flushes it to disk
// and renames it over the old one, so a crash never leaves half a file.
//
// Threads: one thread at a time.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tv_server {

enum : int {
  MAX_LEVELS = 10,     // difficulties per game
  MAX_ENTRIES = 100,   // entries kept per table
  MAX_GAMES = 100,     // games kept
  ID_DIGITS = 17,
  NAME_MAX = 13,
  MAX_FILE_BYTES = 16 << 20,
};

struct Entry {
  std::string id;    // 17 digits
  std::string name;  // 1..13 printable characters, no "{", trailing spaces cut
  int score = 0;     // > 0
  int events = 0;    // >= 0, the score-event count sent with the score
};

// A name as stored and sent: printable ASCII (32..126) without "{", at most
// 13 characters, trailing spaces cut, not empty.
bool ValidName(const std::string& name);
bool ValidId(const std::string& id);

class Store {
 public:
  // Records a player's best of one difficulty; returns whether a table changed.
  // Also gives every entry of that player in that game the name given.
  bool Submit(int game, int level, const Entry& entry);
  // Renames every entry of a player in a game; returns whether anything changed.
  bool Rename(int game, const std::string& id, const std::string& name);
  // The table of a game and difficulty, best first (empty when none).
  const std::vector<Entry>& Table(int game, int level) const;

  // Loads the file (a missing file gives empty tables). Returns the number of
  // lines skipped, or -1 when the file cannot be read or is not a score file.
  int Load(const std::string& path);
  // Saves atomically; false when it could not be written (the old file stays).
  bool Save(const std::string& path) const;

 private:
  std::map<int, std::map<int, std::vector<Entry>>> m_games;  // game -> difficulty -> table
};

}  // namespace tv_server
