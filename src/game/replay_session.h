// replay_session.h - the replay session: recording every game, and feeding a
// recorded one back to the game update by update (the file format is
// game/replay.h).
//
// Recording: while a replay folder is set (bb_std_main sets the default,
// "replays" beside the state file), every game is recorded from the update
// that starts it (game mode KIVO_MODE_STARTING, toolkit/modes.h) to the update
// in which its end screen hands back to the title (KIVO_MODE_LEAVING). It is filed then
// (game/replay_folder.h: written atomically, the folder pruned). A game the
// process leaves unfinished (F4, the window's close button) is not kept.
//
// Playing back: the session sets the replay's start state
// (game/replay_state.h), then at each update gives the game the recorded
// window size, input and clock readings, stands in for the recorded run's
// renders with bb_kivo_RenderBookkeeping, and compares the world hashes
// (ReplayCheck). Two ways: in the window after the loading screen
// (bb_replay_ArmPlayback, for --replay), or driven update by update by a
// headless check (bb_replay_BeginVerify ... bb_replay_EndVerify, for
// bb_replay_Check in game/replay_check.h).
//
// Hooks: c_MyGame::p_OnUpdate brackets each update with bb_replay_BeginUpdate
// and bb_replay_EndUpdate, p_OnRender each render with bb_replay_BeforeRender
// and bb_replay_AfterRender. Outside a recording or a playback they cost a
// test of one flag.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/replay.h"

// What a played replay came to beside what it recorded.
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

// --- Recording -----------------------------------------------------------------
// Folder that finished games are filed in; "" (the default) records
// nothing. Ignored while a replay plays back (it is not recorded again).
void bb_replay_SetFolder(const std::string& folder);
// The recording folder ("" while nothing is recorded).
std::string bb_replay_Folder();
// Path of the last replay filed ("" before the first).
std::string bb_replay_LastWritten();
// True while a game is being recorded.
bool bb_replay_Recording();

// --- Playing back --------------------------------------------------------------
// Arms playback of `replay` for the game the host starts next (after the
// loading screen); recording stops. Escape ends the program during it; so
// does the replay's end, after `atEnd` has been told the outcome.
void bb_replay_ArmPlayback(Replay replay, std::function<void(const Replay&, const ReplayCheck&)> atEnd);
// Updates of the replay played back in the window so far, 0 before it starts.
int bb_replay_PlayedUpdates();

// A headless check drives the game itself: BeginVerify starts the replay's
// game (start state, KIVO_MODE_STARTING) with recording off, the
// caller runs updates while VerifyPlaying, and EndVerify returns the outcome
// and puts the session back as it was. `replay` must outlive the check.
void bb_replay_BeginVerify(const Replay& replay);
bool bb_replay_VerifyPlaying();  // false once every recorded update was played
ReplayCheck bb_replay_EndVerify();

// --- Hooks (game/mygame.cpp) -----------------------------------------------------
void bb_replay_BeginUpdate();
void bb_replay_EndUpdate();
void bb_replay_BeforeRender();
void bb_replay_AfterRender();
