// replay_folder.cpp - naming, writing and pruning the replay folder (see replay_folder.h).
#include "game/replay_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/files.h"
#include "game/world.h"
#include "host/bbstd.h"

namespace {

// The scan and the writer share this suffix. If it changes, files already in the folder under the
// old one are no longer listed, pruned or offered as best games.
const char* const kFileSuffix = ".tvr";
enum : int { MOST_SAME_NAMES = 99 };  // "-2" .. "-99" before a taken name gives up and overwrites

// The difficulties the menus start: 1 .. WORLD_DIFFICULTIES.
bool MenuDifficulty(int d) { return d >= 1 && d <= WORLD_DIFFICULTIES; }

// "YYYYMMDD-hhmmss-<difficulty>-<score>", the date and time in local time.
std::string FileName(const Replay& r) {
  // Slot 0 stands in for a difficulty outside the menus' range, so the index below stays inside
  // the table.
  static const char* const kDifficulty[] = {"", "easy", "normal", "hard"};
  static_assert(sizeof kDifficulty / sizeof kDifficulty[0] == WORLD_DIFFICULTIES + 1, "a name per difficulty");
  // Milliseconds become whole seconds, so two games of equal difficulty and score that end in the
  // same second get the same name; bb_replay_File then numbers the later one.
  const std::time_t t = static_cast<std::time_t>(r.recordedAt / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[96];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%s-%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, kDifficulty[MenuDifficulty(r.difficulty) ? r.difficulty : 0],
                r.finalScore);
  return name;
}

bool EndsWith(const std::string& s, const char* tail) {
  // The length test comes first because s.size() - n is unsigned and would wrap for a name shorter
  // than the tail.
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct Kept {
  std::string path;
  int version, difficulty, score;
  int64_t at;
};

// The folder's valid replays, newest first.
std::vector<Kept> FolderReplays(const std::string& folder) {
  std::vector<Kept> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Tested before loading, so other files are never opened and cannot reach the list that
      // pruning deletes from.
      if (!EndsWith(name, kFileSuffix)) continue;
      Replay r;
      const std::string path = folder + "/" + name;
      if (bb_replay_Load(path, &r) == REPLAY_OK)
        files.push_back({path, r.version, r.difficulty, r.finalScore, r.recordedAt});
    }
    ::closedir(dir);
  }
  // Equal times fall back to the path, so the order does not depend on how readdir lists the
  // folder.
  std::sort(files.begin(), files.end(), [](const Kept& a, const Kept& b) {
    return a.at != b.at ? a.at > b.at : a.path > b.path;
  });
  return files;
}

// Index in files (newest first) of difficulty d's best game of at least
// format `version` (highest score, the older on a tie), or -1.
int Best(const std::vector<Kept>& files, int d, int version) {
  int best = -1;
  // With scores 500, 700, 700 from newest to oldest, >= moves best from 0 to 1 to 2, the oldest of
  // the tied games.
  for (size_t i = 0; i < files.size(); ++i)  // the older one wins a tie: it comes later
    if (files[i].difficulty == d && files[i].version >= version &&
        (best < 0 || files[i].score >= files[static_cast<size_t>(best)].score))
      best = static_cast<int>(i);
  return best;
}

}  // namespace

std::string bb_replay_DefaultFolder() {
  const std::string state = bbToUtf8(BB_STATE_FILE);
  // Cuts at the last slash: "a/b/state" gives "a/b/replays", and a bare "state" gives "./replays".
  const size_t slash = state.rfind('/');
  return (slash == std::string::npos ? std::string(".") : state.substr(0, slash)) + "/replays";
}

std::string bb_replay_File(const std::string& folder, const Replay& replay) {
  if (!MenuDifficulty(replay.difficulty)) return "";
  const std::vector<uint8_t> bytes = bb_replay_Encode(replay);
  ::mkdir(folder.c_str(), 0777);
  const std::string base = folder + "/" + FileName(replay);
  std::string path = base;
  // The plain name is probed first, then "-2" and so on. If "-99" exists too, the loop stops with
  // that path, and that file is the one replaced.
  for (int n = 2; ::access((path + kFileSuffix).c_str(), F_OK) == 0 && n <= MOST_SAME_NAMES; ++n)
    path = base + "-" + std::to_string(n);
  path += kFileSuffix;
  const bool written = bb_files_ReplaceFile(path, std::string(bytes.begin(), bytes.end())) == BB_SAVE_OK;
  bb_replay_Prune(folder);
  return written ? path : "";
}

void bb_replay_Prune(const std::string& folder) {
  const std::vector<Kept> files = FolderReplays(folder);
  std::vector<bool> keep(files.size(), false);
  for (size_t i = 0; i < files.size() && i < static_cast<size_t>(REPLAY_KEEP_LAST); ++i) keep[i] = true;
  // Version 1 admits every format and REPLAY_VERSION only the current one. A version 1 game with
  // 900 points and a version 2 game with 700 are thus both kept.
  for (int d = 1; d <= WORLD_DIFFICULTIES; ++d)
    for (int version : {1, static_cast<int>(REPLAY_VERSION)}) {
      const int best = Best(files, d, version);
      if (best >= 0) keep[static_cast<size_t>(best)] = true;
    }
  for (size_t i = 0; i < files.size(); ++i)
    if (!keep[i]) ::unlink(files[i].path.c_str());
}

std::vector<std::string> bb_replay_BestGames(const std::string& folder) {
  const std::vector<Kept> files = FolderReplays(folder);
  std::vector<std::string> out;
  for (int d = 1; d <= WORLD_DIFFICULTIES; ++d) {
    // The same choice bb_replay_Prune makes, so a game listed here is one that pruning keeps.
    const int best = Best(files, d, REPLAY_VERSION);
    if (best >= 0) out.push_back(files[static_cast<size_t>(best)].path);
  }
  return out;
}
