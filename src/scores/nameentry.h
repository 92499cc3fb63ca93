// nameentry.h - the player's name and identity as text, and the arcade-style
// name-entry screen.
//
// The name is kept as 16 character codes in bb_kivo_KIVO_Username; code c is
// the character with code unit c + 32 (0 space, 16..25 digits, 33..58 "A".."Z",
// 65..90 "a".."z", 94 "~"). Only codes 0..12 make up the name (13
// characters). The identity is two ints: A = YYYYMMDD and B = hhmmssrrr
// (bb_kivo_NewUser in record.h makes them).
//
// The entry screen (bb_kivo_EnterName, run while bb_kivo_KIVO_OptCred is 3)
// shows one box per character. Controls (bb_kivo_PlayKey over all sources):
//   up (slot 0) / down (8), or the arrows above and below the box under the
//       cursor: step the character; held, it repeats after 30 updates, then
//       15, then every 2;
//   left (3) / right (5): move the cursor, wrapping from box 12 to 0 and back;
//   slot 10 (not the Enter key): advance; a blank box takes a copy of the
//       character left behind;
//   slot 11: blank the box and move one box left (stopping at box 0);
//   slot 13, back (20), the Enter key or the finish button: finish.
// A pointer press on a box moves the cursor there. Finishing sets
// bb_kivo_KIVO_ForceSend = 1 (the game then sends the scores under the new
// name), closes the screen, locks every latch and saves the record
// (bb_kivo_Save). There is no cancel: the boxes are the name.
//
// State: the cursor is bb_kivo_KIVO_MenuPos[KIVO_NAME_CURSOR] (toolkit/modes.h;
// 0..12, the menu sets 0 on opening, any other value is taken as 0); the key
// latch is bb_kivo_kdis[0], the repeat countdown bb_kivo_kdis[1] and the
// repeat interval bb_kivo_kdis[2] (updates). No state of its own.
//
// Threads: main thread only.
#pragma once

#include "host/bbstd.h"
#include "toolkit/modes.h"

enum : int {
  KIVO_NAME_LEN = 13,         // characters of the name (codes 0..12)
  KIVO_NAME_CODE_MAX = 94,    // "~": the screen produces codes 0..94 only
  KIVO_NAME_LATCH = 0,        // bb_kivo_kdis entries: key latch,
  KIVO_NAME_COUNTDOWN = 1,    //   repeat countdown,
  KIVO_NAME_INTERVAL = 2,     //   repeat interval
  KIVO_NAME_REPEAT_FIRST = 30,  // updates before the first repeat
  KIVO_NAME_REPEAT_STEP = 15,   // the interval shrinks by this per repeat ...
  KIVO_NAME_REPEAT_MIN = 2,     // ... down to this
  KIVO_USERID_A_DIGITS = 8,
  KIVO_USERID_B_DIGITS = 9,
};

// The name as exactly 13 characters; "Enter Name   " while it is still the
// default "Name" followed by nine spaces.
bbString bb_kivo_MyName();
// The identity as 17 digits: A zero-padded to 8, then B zero-padded to 9.
bbString bb_kivo_MyUserID();
// Sets bb_kivo_KIVO_AllowName (1: the menu offers name entry and scores are sent).
int bb_kivo_AllowName(int flag);

// One update of the name-entry screen (draws and handles input).
int bb_kivo_EnterName();

// The code after one step up or down (the order of the entry screen's
// character wheel). Codes outside 0..94 step as a space does.
int bb_kivo_NameCodeUp(int code);
int bb_kivo_NameCodeDown(int code);
