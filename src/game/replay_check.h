// replay_check.h - checking a recorded game: headless (--verify-replay, the
// verify worker, tests) or played back in the window (--replay).
//
// Both play the replay through the session (game/replay_session.h) and end
// in the same verdict line: "<file>: verified: ..." or "<file>: DIFFERS: ...",
// with the score, the end and how many world hashes matched.
//
// Main thread only.
#pragma once

#include <functional>

#include "game/replay.h"
#include "game/replay_session.h"

enum : int {
  REPLAY_EXIT_OK = 0,      // every hash, the score and the end reason matched
  REPLAY_EXIT_DIFFERS = 1, // a valid replay that this build plays differently
  REPLAY_EXIT_BAD = 2,     // the file is missing, truncated, corrupted, foreign or newer
};

// --- Entry points (the command line) ---------------------------------------------
// --verify-replay FILE: plays the game headless as fast as it runs (no
// window, GL behind the null driver, no audio device) and prints the verdict
// line. Returns REPLAY_EXIT_*.
int tv_VerifyReplay(const char* path);
// --replay FILE: loads the file and arms playback for the game the host
// starts next: after the loading screen the recorded game runs at normal
// speed in the window, with its pictures and sounds; Escape or the close
// button ends it, and so does its end (after the verdict line). Returns
// REPLAY_EXIT_OK when armed, REPLAY_EXIT_BAD (message printed) when the file
// cannot be used. A replayed game files nothing and sends nothing.
int tv_PlayReplay(const char* path);

// --- Verification --------------------------------------------------------------
// Runs a parsed replay headless in this process and compares. Needs no
// window and no data folder; must not run while another game object lives
// (the game and its devices are process globals). Leaves the toolkit's
// globals reset. afterUpdate, when given, runs after each played update, while
// the game's globals still hold that update's state (tests read the world there).
ReplayCheck bb_replay_Check(const Replay& replay, const std::function<void()>& afterUpdate = nullptr);
