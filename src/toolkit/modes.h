// modes.h - the game modes, the sub-screens and the menu-state entries that
// several files share: what the numbers in bb_kivo_KIVO_GameMode,
// bb_kivo_KIVO_OptCred and bb_kivo_KIVO_MenuPos (toolkit/kivo_globals.h)
// mean, and who writes each entry.
//
// The one list of these numbers: a screen names its entries here, not in an
// enum of its own, so that two files never give one entry two names (a test
// may still address an entry by number where it pins the layout). Like the
// slots beside it (toolkit/slots.h), the numbers are part of the recorded
// start state of every replay (game/replay_state.cpp): renumbering one
// changes what old replays mean.
#pragma once

// bb_kivo_KIVO_GameMode. The game's update (game/mygame.cpp) runs one of
// them each update while no sub-screen is open.
enum : int {
  KIVO_MODE_TITLE = 0,      // the title and its menus (the loading screen runs before it)
  KIVO_MODE_LEAVING = 1,    // a game's end screen hands back to the title: the game is filed
  KIVO_MODE_PLAYING = 10,   // a game
  KIVO_MODE_STARTING = 11,  // a game starts: the difficulty was chosen (or a replay begins)
};

// bb_kivo_KIVO_OptCred: the full screen open over the title (toolkit/screens.h).
enum : int {
  KIVO_SUB_NONE = 0,
  KIVO_SUB_OPTIONS = 1,  // bb_kivo_Options
  KIVO_SUB_CREDITS = 2,  // bb_kivo_Credits
  KIVO_SUB_NAME = 3,     // bb_kivo_EnterName
};

// bb_kivo_KIVO_MenuPos entries, by the screen that owns them. Entries not
// listed are unused.
enum : int {
  // The title's menus (game/menus.cpp; game/mygame.cpp sets the first page,
  // difficulty and panel at start-up, bb_kivo_Goto may set the page).
  KIVO_MENU_PAGE = 0,        // KIVO_PAGE_*
  KIVO_MENU_CURSOR = 1,      // main page cursor, 0-based item
  KIVO_MENU_DIFFICULTY = 2,  // difficulty list cursor, 0-based (the score boards show its row)
  KIVO_MENU_PANEL = 5,       // panel offset, units: 0 (in) .. the virtual width (out)
  KIVO_MENU_INTRO = 10,      // title intro counter, KIVO_INTRO_START .. KIVO_INTRO_END (the loader and
                             // every mode but the title restart it)
  KIVO_MENU_ITEMS = 12,      // items of the difficulty list
  // The pause screen (toolkit/pause.cpp; toolkit/draw.cpp and
  // toolkit/ingame.cpp ready it for its next opening).
  KIVO_PAUSE_SELECT = 40,    // KIVO_PAUSE_QUIT .. KIVO_PAUSE_OPTIONS
  KIVO_PAUSE_COLUMN = 41,    // the button column's x, KIVO_PAUSE_COLUMN_MIN..MAX (toolkit/pause.h)
  KIVO_PAUSE_IDLE = 42,      // updates without input, 0..KIVO_PAUSE_IDLE_MAX (toolkit/pause.h)
  KIVO_PAUSE_TURN = 43,      // the Options button's turn while selected, degrees 0..359
  // The options screen (toolkit/options.cpp).
  KIVO_OPT_VELOCITY = 46,    // scroll velocity, -8..8 units per update
  // Entry 47 belongs to whichever sub-screen the title opened last, and the
  // title sets it on opening: the options screen's scroll target (y of entry
  // 0; 128 on opening) or the name entry's cursor (0..12; 0 on opening, any
  // other value read as 0).
  KIVO_SUBSCREEN_ENTRY = 47,
  KIVO_OPT_TARGET = KIVO_SUBSCREEN_ENTRY,
  KIVO_NAME_CURSOR = KIVO_SUBSCREEN_ENTRY,
  KIVO_OPT_SHOWN = 48,       // scroll position shown (y of entry 0)
  KIVO_OPT_SELECT = 49,      // selected entry index
};

// Values of the entries above.
enum : int {
  KIVO_PAGE_MAIN = 1,         // KIVO_MENU_PAGE: the main page
  KIVO_PAGE_DIFFICULTY = 2,   // ... the difficulty list
  KIVO_INTRO_START = -64,     // KIVO_MENU_INTRO when the title animates in afresh,
  KIVO_INTRO_END = 140,       // ... and when it has come to rest
  KIVO_PAUSE_QUIT = 0,        // KIVO_PAUSE_SELECT: the buttons
  KIVO_PAUSE_RESUME = 1,
  KIVO_PAUSE_OPTIONS = 2,
};
