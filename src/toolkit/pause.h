// pause.h - the pause screen: a button column (Quit, Resume, Options) at the
// left edge and, on the right, a ring-and-ball toy turned by the movement
// controls, whose every return adds a coloured ray.
//
// State: the bb_kivo_KIVO_MenuPos entries KIVO_PAUSE_* (toolkit/modes.h):
// the selection, the column's x, the idle counter and the Options button's
// turn; the toy lives in bb_kivo_paused (slots in
// KIVO_TOY_* below; return k stores its angle, drift and hue at 5k+10..12).
// bb_kivo_InGame calls bb_kivo_Pause_Menu every update while paused.
//
// Main thread only; everything drawn goes to the toolkit's draw list.
#pragma once

enum : int {
  KIVO_TOY_ANGLE = 0,     // bat angle, degrees
  KIVO_TOY_X = 1,         // ball position
  KIVO_TOY_Y = 2,
  KIVO_TOY_VX = 3,        // ball velocity, units per update
  KIVO_TOY_VY = 4,
  KIVO_TOY_SPEED = 5,     // base speed: 3 at each serve, +0.1 per return
  KIVO_TOY_COOLDOWN = 6,  // 20 after touching the bat, counting down; -1 idle
  KIVO_TOY_SPIN = 7,      // -4..4
  KIVO_TOY_RETURNS = 8,   // returns in the current rally
  KIVO_TOY_BEST = 9,      // best rally since the screen opened
  KIVO_TOY_RAYS = 10,     // 5k+10 angle, 5k+11 drift, 5k+12 hue of return k
  KIVO_TOY_MAX_RAYS = 899,
  KIVO_TOY_RADIUS = 196,  // ring radius, units
  KIVO_PAUSE_IDLE_MAX = 600,
  KIVO_PAUSE_COLUMN_MIN = -64,  // the button column's x: hidden off the left edge ...
  KIVO_PAUSE_COLUMN_MAX = 64,   // ... and all in
};

// One update of the pause screen.
int bb_kivo_Pause_Menu();
