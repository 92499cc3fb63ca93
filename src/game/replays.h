// replays.h - recording every game, playing a replay back in the window and
// verifying one headless (the file format is game/replay.h).
//
// Recording: while a replay folder is set (bb_std_main sets the default,
// "replays" beside the state file), every game is recorded from the update
// that starts it (game mode 11) to the update in which its end screen hands
// back to the title (mode 1). The file is written then, atomically, and the
// folder is pruned to the best game of each difficulty and the last
// REPLAY_KEEP_LAST games. A game the process leaves unfinished (F4, the
// window's close button) is not kept.
//
// Hooks: c_MyGame::p_OnUpdate brackets each update with bb_replay_BeginUpdate
// and bb_replay_EndUpdate, p_OnRender each render with bb_replay_BeforeRender
// and bb_replay_AfterRender. Outside a recording or a playback they cost a
// test of one flag.
//
// A replay starts from the toolkit state captured at its first update, so
// it depends neither on the loader's timing nor on the menus before the
// game; the renders of the recorded run are stood in for by
// bb_kivo_RenderBookkeeping, so it does not depend on the renderer either.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/replay.h"

enum : int {
  REPLAY_KEEP_LAST = 10,   // most recent games kept besides each difficulty's best
  REPLAY_EXIT_OK = 0,      // every hash, the score and the end reason matched
  REPLAY_EXIT_DIFFERS = 1, // a valid replay that this build plays differently
  REPLAY_EXIT_BAD = 2,     // the file is missing, truncated, corrupted, foreign or newer
};

// --- Entry points (the command line) ---------------------------------------------
// --verify-replay FILE: plays the game headless as fast as it runs (no
// window, GL behind the null driver, no audio device) and prints the final
// score, the end reason and whether every hash matched. Returns REPLAY_EXIT_*.
int tv_VerifyReplay(const char* path);
// --replay FILE: loads the file and arms playback for the game the host
// starts next: after the loading screen the recorded game runs at normal
// speed in the window, with its pictures and sounds; Escape or the close
// button ends it, and so does its end. Returns REPLAY_EXIT_OK when armed,
// REPLAY_EXIT_BAD (message printed) when the file cannot be used.
int tv_PlayReplay(const char* path);

// --- Recording -----------------------------------------------------------------
// Folder that finished games are written to; "" (the default) records
// nothing. Ignored while a replay plays back (it is not recorded again).
void bb_replay_SetFolder(const std::string& folder);
// "replays" in the state file's folder.
std::string bb_replay_DefaultFolder();
// Deletes every replay of the folder except each difficulty's best (highest
// score, the older on a tie), each difficulty's best of the current format
// (the one the scores server is sent, game/uploads.h) and the
// REPLAY_KEEP_LAST most recent. Files that are not valid replays are left alone.
void bb_replay_Prune(const std::string& folder);
// Updates of the replay played back so far (--replay), 0 before it starts.
int bb_replay_PlayedUpdates();
// Each difficulty's best game of the current format in the folder, Easy first
// (a difficulty without one is left out).
std::vector<std::string> bb_replay_BestGames(const std::string& folder);
// The recording folder ("" while nothing is recorded).
std::string bb_replay_Folder();
// Path of the last replay written ("" before the first).
std::string bb_replay_LastWritten();
// True while a game is being recorded.
bool bb_replay_Recording();

// --- Hooks (game/mygame.cpp) -----------------------------------------------------
void bb_replay_BeginUpdate();
void bb_replay_EndUpdate();
void bb_replay_BeforeRender();
void bb_replay_AfterRender();

// --- Verification --------------------------------------------------------------
struct ReplayCheck {
  int score = 0;            // final score of this build's run
  int endReason = 0;        // its end reason
  int hashesMatched = 0;    // interval hashes equal to the recording's
  int hashesTotal = 0;
  bool finalMatched = false;  // the hash after the last update
  bool clockMatched = true;   // every update took as many clock readings as recorded
  uint32_t leftAt = 0;        // the update after which the game first handed back to the title (0: never)
  int difficulty = 0;         // the difficulty the game was played at
  bool Ok(const Replay& r) const {
    return hashesMatched == hashesTotal && finalMatched && clockMatched && score == r.finalScore &&
           endReason == r.endReason;
  }
};
// Runs a parsed replay headless in this process and compares. Needs no
// window and no data folder; must not run while another game object lives
// (the game and its devices are process globals). Leaves the toolkit's
// globals reset. afterUpdate, when given, runs after each played update, while
// the game's globals still hold that update's state (tests read the world there).
ReplayCheck bb_replay_Check(const Replay& replay, const std::function<void()>& afterUpdate = nullptr);
// The world hash the recorder stores (whole: the full grid, else the rows around the player).
uint64_t bb_replay_WorldHash(bool whole);
