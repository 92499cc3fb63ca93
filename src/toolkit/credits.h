// credits.h - the credits roll.
//
// What it does: bb_kivo_Credits runs one update of the credits screen while
// bb_kivo_KIVO_OptCred is 2: one credit record (a heading and four lines)
// at a time pops up over four spinning rings, stays about six seconds and
// shrinks away before the next; a fixed frame names the author and the tools,
// the lower left lists the coming headings and the top right shows the games
// played (bb_kivo_KIVO_Set[5]) and the device size. Any fresh press of an
// action button (slots 10..12), the back control or the pointer closes it.
//
// Records: bb_kivo_KIVO_Cred holds five strings per record (heading, four
// lines) from entry 0 on; bb_kivo_KIVO_Creds counts the entries in use. The
// page clock bb_kivo_KIVO_CredTickA (degrees, about -90..270 per page) and the
// page index bb_kivo_KIVO_CredTickB (entry of the heading on show) live on
// between openings. The roll never shows the last record as a page: the game
// ends the list with an empty record.
//
// Threads: main thread only. Nothing here fails: a missing font or image
// draws nothing.
#pragma once

#include "host/bbstd.h"
#include "toolkit/screens.h"

enum : int {
  KIVO_CRED_FIELDS = 5,         // entries per record
  KIVO_CRED_RECORDS_MAX = 204,  // records bb_kivo_KIVO_Cred has room for
  KIVO_CRED_DEFAULTS = 13,      // records bb_kivo_DefaultCredits adds
  KIVO_CRED_PAGE_END = 270,     // page clock value that turns the page
  KIVO_CRED_TURN = 360,         // degrees the clock goes back at a turn
  KIVO_CRED_STEP = 1,           // clock step per update
  KIVO_CRED_STEP_FAST = 5,      // ... while a direction is held
  KIVO_CRED_LIST_LINES = 17,    // headings in the lower-left list
  KIVO_CRED_LATCH = 38,         // bb_kivo_kdis entry of the close control
};

// The name the frame gives as the game's author, and the web site of the
// language it names; also used by the default records.
extern const char* const KIVO_CRED_AUTHOR;
extern const char* const KIVO_CRED_LANGUAGE_SITE;

// int bb_kivo_AddCredit(heading, line1, line2, line3, line4) (screens.h):
// stores one record at entry bb_kivo_KIVO_Creds and adds 5. A record that
// would not fit in the 204 records of room is dropped and not counted.
// int bb_kivo_DefaultCredits() (screens.h): adds the thirteen default records.
