// ingame.h - the in-game overlay (pause control, pause icon, corner tap) and
// the 160-update end sequence that closes every level.
//
// bb_kivo_EndGame(reason) starts the sequence (ignored while one runs);
// bb_kivo_GameOver() advances it one update: banners and words slide in over
// 40 updates, music stops at 60, the jingle (sound 96) plays at 70, game
// mode 1 (back to the menu, which files the score) is selected at 90, the
// overlay slides out from 121 and the sequence ends after 160.
// Reasons: 1 "Level" "Complete", 2 "Quit" "Game", 3 "You Got" "Cuddled",
// 4 "Out Of" "Time", 5 "!Well" "Done!", anything else "Game" "Over".
//
// Main thread only; everything drawn goes to the toolkit's draw list.
#pragma once

#include "host/bbstd.h"
#include "toolkit/slots.h"

enum : int {
  KIVO_END_LENGTH = 160,      // updates of the end sequence
  KIVO_END_MENU_AT = 90,      // step that hands over to the menu
  KIVO_END_MUSIC_AT = 60,     // step that stops the music
  KIVO_END_JINGLE_AT = 70,    // step that plays the end jingle
  KIVO_END_JINGLE_SFX = KIVO_SFX_JINGLE,   // sound slot of the end jingle
  KIVO_PAUSE_CORNER = 48,     // tap radius of the pause corner, units
  KIVO_PAUSE_SLOT = 20,       // control slot of back/pause
};

// One update of the overlay; called by the game in mode 10, also while paused.
int bb_kivo_InGame();
// Starts the end sequence with `reason` unless one is already running.
int bb_kivo_EndGame(int reason);
// One step of the end sequence; called while bb_kivo_KIVO_EndofGame > 0.
int bb_kivo_GameOver();

// The two words shown for an end reason.
bbString bb_kivo_EndWord(int reason, int which);  // which: 0 first, 1 second
// Slide of end-sequence step n (after its increment): banner shift a and word
// offset (both 0 when fully shown, negative while sliding).
void bb_kivo_EndSlide(int n, int* bannerShift, int* wordOffset);
