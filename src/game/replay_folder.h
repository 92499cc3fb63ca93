// replay_folder.h - the replay folder: where finished games are filed, under
// which names, and which of them are kept.
//
// A game is filed as "YYYYMMDD-hhmmss-<difficulty>-<score>.tvr" (local time
// of its end; "-2", "-3", ... before the suffix when the name is taken),
// written atomically, and the folder is pruned at once to each difficulty's
// best game and the REPLAY_KEEP_LAST most recent ones. Files that are not
// valid replays are left alone. The file format is game/replay.h; the
// session that records (game/replay_session.h) hands its games here.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "game/replay.h"

enum : int {
  REPLAY_KEEP_LAST = 10,  // most recent games kept besides each difficulty's best
};

// "replays" in the state file's folder.
std::string bb_replay_DefaultFolder();
// Writes a finished game into `folder` (made if missing), then prunes the
// folder. The path written, or "" when the game's difficulty is not one the
// menus start (nothing is written or pruned then) or the write failed.
std::string bb_replay_File(const std::string& folder, const Replay& replay);
// Deletes every replay of the folder except each difficulty's best (highest
// score, the older on a tie), each difficulty's best of the current format
// (the one the scores server is sent, game/uploads.h) and the
// REPLAY_KEEP_LAST most recent.
void bb_replay_Prune(const std::string& folder);
// Each difficulty's best game of the current format in the folder, Easy first
// (a difficulty without one is left out).
std::vector<std::string> bb_replay_BestGames(const std::string& folder);
