// record.h - the stored settings, identity and scores record.
//
// Everything the game remembers between runs (bb_kivo_KIVO_Set[0..200], the
// name codes, the two identity halves and the 10,000 score entries; the
// globals live in toolkit/kivo_globals.h) is written as one text record
// through bb_app_SaveState and read back through bb_app_LoadState:
//
//   "KIVO_v2.0|" then bar-terminated decimal fields:
//   201 settings | settings checksum | 16 name codes | id A | id B |
//   identity checksum | 10,000 scores with a group checksum after every
//   32nd score (312 group checksums; the last 16 scores have none).
//
// Every checksum is keyed by the game number G (bb_kivo_KIVO_GameNum), with
// signed 32-bit wrap-around and truncating "mod". Loading never fails:
// anything missing or damaged falls back to defaults group by group (a
// foreign header keeps the defaults; another game's record keeps only its
// settings; a bad settings checksum resets the default slots; a bad identity
// checksum makes a new identity; a bad group checksum clears its 32 scores).
//
// Main thread only. No function here allocates beyond the record text.
#pragma once

#include <string>

#include "host/bbstd.h"

// Header word of the record, and its field counts.
enum : int {
  KIVO_RECORD_SETTINGS = 201,     // slots 0..200 of bb_kivo_KIVO_Set are stored
  KIVO_RECORD_GROUP = 32,         // scores per group checksum
  KIVO_RECORD_TOKENS = 10535,     // tokens of a complete record split at "|"
  KIVO_SET_READONLY = -3717,      // bb_kivo_SetSet value that only reads
};
extern const char* const KIVO_RECORD_HEADER;  // "KIVO_v2.0"

// Settings slots with a fixed meaning.
enum : int {
  KIVO_SET_MUSIC = 0,        // music volume 0..10 (default 7)
  KIVO_SET_SFX = 1,          // sound-effect volume 0..10 (default 7)
  KIVO_SET_PLAYS = 5,        // games played
  KIVO_SET_GAMENUM = 6,      // game number the record belongs to
  KIVO_SET_INVERT_L = 11,    // invert left stick vertical (default 1)
  KIVO_SET_INVERT_R = 12,    // invert right stick vertical (default 1)
  KIVO_SET_OVERSCAN = 21,    // overscan 0..10, reset to 0 at load
  KIVO_SET_DEBUG = 22,       // frame-rate display, copy of KIVO_DebugMode
  KIVO_SET_SCREENSHOT = 23,  // screenshot mode, forced to 0 at load
  KIVO_SET_LOADED = 100,     // set by the asset loader's first step
};

// Builds the record from the current state (setting slot 6 to G first) and
// writes it with bb_app_SaveState. The write's result code is ignored.
int bb_kivo_Save();
// The record text bb_kivo_Save writes (also sets slot 6 to G).
bbString bb_kivo_SaveText();

// Checks a record can fail (bits of bb_kivo_LoadText's result).
enum : int {
  KIVO_RECORD_FOREIGN = 1,         // text present, but not our header word
  KIVO_RECORD_SETTINGS_SUM = 2,    // settings checksum wrong
  KIVO_RECORD_OTHER_GAME = 4,      // slot 6 is not the game number
  KIVO_RECORD_IDENTITY_SUM = 8,    // identity checksum wrong
  KIVO_RECORD_SCORES_SUM = 16,     // at least one score group's checksum wrong
  // Fewer fields than a whole record, or no bar after the last: the file was
  // cut short, or a bar inside it was overwritten (fields run together).
  KIVO_RECORD_SHORT = 32,
};

// Reads the record with bb_app_LoadState and applies it (bb_kivo_LoadText).
// A record that fails a check is first copied aside and reported
// (bb_app_RejectState); the fallbacks apply as they would without the copy.
int bb_kivo_Load();
// Applies one record text to the state, with every fallback. Any text is
// accepted: it never fails, never reads outside the text and runs in time
// linear in its length. Returns the KIVO_RECORD_ bits of the checks that
// failed (0 for a sound record and for an empty text).
int bb_kivo_LoadText(const bbString& text);
// The failed checks as words for a message ("score checksum, number of fields").
std::string bb_kivo_RecordProblems(int failed);

// Default slots: 0 and 1 to 7, 11 and 12 to 1, 21 and 22 to 0. Nothing else.
int bb_kivo_SetDefaults();
// Toolkit access to one settings slot: index (as unsigned) above 249 does
// nothing and returns 0; value -3717 returns the slot unchanged; any other
// value is stored (and returned).
int bb_kivo_SetSet(int index, int value);

// Default name (codes 0..3 become "Name") and a new identity from the local
// date and time: A = YYYYMMDD, B += hhmmss000 + a random 0..999 (B is
// increased, not replaced). Reseeds the shared generator from the clock.
int bb_kivo_NewUser();

// The record's checksums, exposed for tests and tools (G = game number).
int bb_kivo_RecordModulus(int g);        // G + 1000
int bb_kivo_GroupModulus(int g);         // G*23 + 1237
// Reads a field the way atoi does, from its first 63 code units (low 8 bits).
int bb_kivo_FieldValue(const bbString& token);
