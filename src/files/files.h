// files.h - data paths, whole-file reads, text decoding and the state file.
//
// Plain functions that the host object's file operations call (BBGame's
// OpenFile, LoadData, LoadString, SaveState, LoadState and BBGlfwGame's
// PathToFilePath), so they can be used and tested without a window.
//
// Paths: assets are named "velmor://data/<rest>" (see bb_data_FixDataPath);
// "velmor://internal/" and "velmor://external/" name two more folders beside
// the program. Every other path is a plain file-system path. Text paths are
// 16-bit code units; they reach the operating system as UTF-8 bytes.
//
// The state file "./.velmorstate" (relative to the working directory) holds
// the state text as each code unit encoded on its own (1 to 3 bytes, see
// bbToUtf8), nothing else. A save never truncates the old file in place: the
// bytes go to a temporary file in the same folder, are flushed to disk and
// the temporary file is renamed over the old one, so a crash, a kill or a full
// disk during a save leaves the previous record whole.
//
// Ownership: blocks returned by bb_files_LoadData are malloc'd and belong to
// the caller (free()). Main thread only; every file is opened and closed
// within one call.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "host/bbstd.h"

// The state file, relative to the working directory (never mapped).
extern const char16_t* const BB_STATE_FILE;  // u"./.velmorstate"
// Appended to the state file's name for the copy of a record that failed its
// checks at load (the newest such copy is kept).
extern const char16_t* const BB_REJECTED_SUFFIX;  // u".rejected"

// Size of one read when a whole file is loaded.
enum : int { BB_FILES_READ_PIECE = 4096 };

// SaveState result codes.
enum : int {
  BB_SAVE_OK = 0,
  BB_SAVE_CANNOT_OPEN = -1,  // the file (or its temporary) could not be created or replaced
  BB_SAVE_SHORT_WRITE = -2,  // fewer bytes reached the disk than were encoded
};

// "velmor://data/" + path, unless path already starts with a scheme or drive
// ("x:/..."), "./" or "/".
bbString bb_data_FixDataPath(const bbString& path);

// Folder of a program file: backslashes become "/", everything from the last
// "/" on is dropped ("D:\Games\TV\game.exe" -> "D:/Games/TV").
bbString bb_files_FolderOf(const bbString& programFile);

// Folder of the running program (from /proc/self/exe); empty if unknown.
bbString bb_files_ProgramFolder();
// True for a "velmor://data/" path.
bool bb_files_IsDataPath(const bbString& path);
// The data folder beside a program folder ("<folder>/data"): where
// "velmor://data/" paths lead.
bbString bb_files_DataFolder(const bbString& programFolder);
// True when fsPath names an existing folder.
bool bb_files_IsFolder(const bbString& fsPath);
// A path as a message shows it: "./name" becomes "<working folder>/name".
std::string bb_files_Describe(const bbString& fsPath);

// Maps a "velmor:" path to a file-system path below programFolder. The
// internal folder is set to programFolder + "/internal" the first time it is
// needed (pass the same string on every call). Other paths come back
// unchanged; an unknown "velmor:" prefix maps to the empty string.
bbString bb_files_MapPath(const bbString& path, const bbString& programFolder,
                          bbString* internalFolder);

// Opens a file-system path with a C mode ("rb", "wb"); nullptr when the path
// is empty or the file cannot be opened.
FILE* bb_files_Open(const bbString& fsPath, const bbString& mode);

// Reads the rest of an open file in pieces of BB_FILES_READ_PIECE bytes until
// a read comes back short. Does not close the file.
std::vector<unsigned char> bb_files_ReadAll(FILE* file);

// Reads the rest of an open file into a malloc'd block (at least one byte is
// allocated, so an empty file gives a valid block of size 0). Does not close
// the file. nullptr only when memory runs out.
unsigned char* bb_files_ReadBlock(FILE* file, int* size);

// Text of a file's bytes: UTF-16 with a byte-order mark (FE FF or FF FE),
// otherwise UTF-8 (a leading EF BB BF skipped); invalid UTF-8 is taken as one
// code unit per byte.
bbString bb_files_DecodeText(const unsigned char* bytes, size_t size);

// Reads and decodes a whole file; the empty string if it cannot be opened.
bbString bb_files_LoadText(const bbString& fsPath);

// The bytes a state text is stored as (each code unit on its own).
std::string bb_files_EncodeState(const bbString& state);

// Replaces the file at fsPath with bytes: temporary file in the same folder,
// one write, flush to disk, rename over fsPath. Returns BB_SAVE_OK,
// BB_SAVE_CANNOT_OPEN or BB_SAVE_SHORT_WRITE; on failure the old file is
// untouched and the temporary file is removed.
int bb_files_ReplaceFile(const bbString& fsPath, const std::string& bytes);
// The same at a file-system path given in UTF-8.
int bb_files_ReplaceFile(const std::string& path, const std::string& bytes);

// bb_files_ReplaceFile with the encoded state.
int bb_files_SaveStateFile(const bbString& fsPath, const bbString& state);

// Copies the file at from over the file at to (bb_files_ReplaceFile).
// BB_SAVE_CANNOT_OPEN also when from cannot be read.
int bb_files_CopyFile(const bbString& from, const bbString& to);
