// screens.h - the toolkit's full screens shown over the game: options,
// credits and name entry, and the full-screen switch.
//
// Each screen function runs one update of its screen (drawing through the
// draw list and reading the controls); the game's update calls the one
// chosen by bb_kivo_KIVO_OptCred (KIVO_SUB_*, toolkit/modes.h).
// Main thread only.
#pragma once

#include "host/bbstd.h"

int bb_kivo_Options();         // one update of the options screen
int bb_kivo_Credits();         // one update of the credits roll
int bb_kivo_EnterName();       // one update of the name-entry screen
int bb_kivo_FullscreenFlip();  // toggles bb_kivo_KIVO_Fullscreen and resizes the window (F11)

// Credits records: a heading and four lines each, stored in bb_kivo_KIVO_Cred.
int bb_kivo_AddCredit(const bbString& heading, const bbString& line1, const bbString& line2,
                      const bbString& line3, const bbString& line4);
int bb_kivo_DefaultCredits();
