// replay_state.h - what a replay captures of the running game: the toolkit
// state it starts from and the world hash it is checked against.
//
// The start state is everything a game reads that starting it does not
// reset (settings, latches, controls, menu state, camera, random state, ...)
// and, from format 2 on, the score tables the screen shows during play. A
// replay stores its non-zero entries as they were at its first update
// (game/replay.h gives the file layout), so it depends neither on the
// loader's timing nor on the menus before the game.
//
// Used by the session (game/replay_session.h); main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "game/replay.h"

// The start state as snapshot entries (the non-zero ones).
std::vector<Replay::Entry> bb_replay_TakeStart();
// Sets every slot of the start state to the replay's (zero where it has
// none); the score tables only from format 2 on (an older replay leaves them).
void bb_replay_PutStart(const Replay& replay);

// The start state's arrays and scalars (not the score tables) as they are
// now, and put back: a render drawn in the window while a replay plays moves
// the camera, which the recorded run's renders did not.
std::vector<uint32_t> bb_replay_SaveToolkit();
void bb_replay_RestoreToolkit(const std::vector<uint32_t>& saved);

// The world hash the recorder stores: the players, objects, particles, stars,
// latches, controls, game flow and camera, and the grid (whole: all of it;
// else the 16 rows above and below the player: HASH_ROWS_AROUND).
uint64_t bb_replay_WorldHash(bool whole);
