// particles.h - particles, score pop-ups, the starfield and the world resets.
//
// Particles: a ring of 250 records of 10 floats in bb_kivo_part (record n at
// element 10 * n; kind 0 = free). Throwing takes the record after
// bb_kivo_KIVO_Partto, so a full ring overwrites its oldest particle. The
// toolkit moves and draws them once per update (bb_kivo_DoParticles, called by
// the draw-list commit) so they lie above everything else.
//
// Stars: 251 records of 10 floats in bb_kivo_astar, in screen units; the game
// moves and draws them behind the level with bb_kivo_DoStars.
//
// Both take their random numbers from the shared generator (game/random.h)
// and draw through the draw list: nothing here touches a device. No
// allocation. Main thread only.
#pragma once

#include <cstddef>

// Layout of the two effect tables.
enum : int {
  PART_RECORD = 10,      // floats per particle record
  PART_RING = 250,       // records used by the ring (0 .. 249)
  PART_VISIT = 251,      // records visited by the update (record 250 stays empty)
  STAR_RECORD = 10,      // floats per star record
  STAR_COUNT = 251,      // stars
  PART_OFFSCREEN = 128,  // units beyond the screen at which particles and stars leave
};

// Particle record slots.
enum : int {
  PART_KIND = 0,     // 0 free
  PART_X = 1,        // world units
  PART_Y = 2,
  PART_VX = 3,       // units per update
  PART_VY = 4,
  PART_ROT = 5,      // degrees
  PART_ROTSPEED = 6, // degrees per update
  PART_LIFE = 7,     // 1 when thrown, fades to 0
  PART_EXTRA = 8,    // kind 3: bounce floor y; kind 10: number shown; else unused
  PART_COLOUR = 9,   // 1 .. 9 palette of bb_kivo_Ink, anything else grey
};

// Star record slots.
enum : int {
  STAR_FRAME = 0,     // frame of image slot 74, 0 .. 15
  STAR_X = 1,         // screen units
  STAR_Y = 2,
  STAR_DEPTH = 3,     // 0.25 .. 0.9: parallax factor and brightness
  STAR_ROT = 5,       // degrees
  STAR_ROTSPEED = 6,  // degrees per update, -2 .. 2
};

// Sentinel for bb_kivo_Gimme's x: award the points without a pop-up.
constexpr float GIMME_NO_POPUP = -3717.0f;

// Throws one particle of the given kind at world (x, y); angle 0 is straight
// up, 90 to the right. Kind 3 bounces at y + R(-16, 16).
int bb_kivo_ThrowParticle(float x, float y, int kind, int colour, float angle, float speed);
// Adds value to the score (slot 50) and 1 to the score-event count (slot 52)
// of player 1..7 and, unless x is GIMME_NO_POPUP, shows the number at (x, y).
// Draws no random numbers.
int bb_kivo_Gimme(int value, float x, float y, int player);
// Moves and draws every live particle; called once per update by the commit.
int bb_kivo_DoParticles();

// Reseeds the shared generator from the clock and scatters the stars.
int bb_kivo_ResetStars();
// Moves the stars by (dx, dy) times their depth (plus the last camera step
// when withCamera is 1), wraps them round the screen and draws them at size.
int bb_kivo_DoStars(float dx, float dy, int withCamera, float size);

// World resets.
int bb_kivo_ResetParticles();  // zeroes the particle ring
int bb_kivo_ResetGrid();       // zeroes the level's 5,000,000 grid floats
// Writes the next `bytes` of the level's rows back unchanged, a byte a page,
// so that their pages are resident before the first game clears and fills
// them (the grid starts with no pages of its own). Returns the bytes left.
size_t bb_kivo_WarmGrid(size_t bytes);
int bb_kivo_ResetPlrs();       // zeroes the player table
int bb_kivo_ResetObjs();       // zeroes the first 5,100 object floats
// Runs ResetGrid / ResetPlrs / ResetObjs for each argument equal to 1, then
// always resets particles and stars and clears the end-of-game flags.
int bb_kivo_FlushGame(int grid, int players, int objects);
