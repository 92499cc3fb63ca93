// replay.h - the replay file: one recorded game, from the update that starts
// it to the update in which its end screen hands back to the title.
//
// What it holds: everything that can differ between two runs of the same
// game (the input device's state at each update, every clock reading the
// update takes, how many renders ran before it, the window size, and the
// toolkit state at the start: random state, settings, latches, controls,
// camera), plus what the run must come to (difficulty, final score, end
// reason, a world hash every REPLAY_HASH_EVERY updates and at the end).
// This header is the file format and its codec only (no globals, no files),
// so tests and the fuzzer drive it on bytes. The rest goes by job:
// game/replay_state.h (the start state and the world hash),
// game/replay_session.h (recording and feeding a replay back),
// game/replay_folder.h (naming, writing and pruning the files) and
// game/replay_check.h (verifying headless, playing back in the window).
//
// File layout, all integers little-endian. Version 2 adds the fields marked
// v2 after the fixed header (a version 1 file has none; its snapshot starts
// at offset 48, and it holds neither the score tables nor the player):
//   offset size
//        0    4  magic "TVRP" (REPLAY_MAGIC)
//        4    2  version (REPLAY_VERSION; a reader refuses anything newer)
//        6    2  flags, 0
//        8    1  difficulty 1..3
//        9    1  end reason (bb_kivo_KIVO_EndReason, 0..5)
//       10    2  updates between two world hashes (REPLAY_HASH_EVERY)
//       12    4  final score (signed)
//       16    4  updates recorded
//       20    4  snapshot bytes (S)
//       24    4  update-stream bytes (U)
//       28    4  world hashes in the hash table (= updates / hash interval)
//       32    8  world hash after the last update
//       40    8  recorded at, Unix milliseconds (for ordering; never checked)
//  v2   48    4  game number (bb_kivo_KIVO_GameNum when the game started)
//  v2   52    4  rules version (GAME_RULES_VERSION of the build that recorded)
//  v2   56   17  player identity, 17 ASCII digits (bb_kivo_MyUserID)
//  v2   73   13  player name, 13 ASCII characters 32..126 (bb_kivo_MyName)
//  v2   86    2  zero
//        H    S  snapshot (H = 48 in version 1, 88 in version 2): entries
//                  until S is used up, each u8 array id, varint count, then
//                  count times (varint index step, u32 value bits); the
//                  first index step is the index itself, later ones add to
//                  the last index + 1. Version 2 adds the score tables the
//                  screen reads during play: the local and the online
//                  scores as u32 arrays, the online names as one entry per
//                  character (index = place * 16 + position, bits = code unit)
//      H+S    U  update stream: one record per update (below)
//    H+S+U  8*N  world hashes, one per hash interval
//     end-4   4  CRC-32 (IEEE) of every byte before it
//
// One update record:
//   u8 tag: bits 0-1 renders before this update (3: a varint count follows),
//           bit 2 the window size changed (varint width, height follow),
//           bit 3 the input changed (an input block follows),
//           bits 4-5 clock form, bits 6-7 zero.
//   Clock forms, against the last reading of the previous update (the first
//   update's base is 0) and the previous update's reading count:
//     0 same count, every reading = base + 16;  1 the same with + 17;
//     2 same count, every reading = base + zigzag varint;
//     3 varint count, then each reading as a zigzag varint step from the one before.
//   Input block: items until a 0 byte; each item replaces part of the state
//   the previous update had:
//     1 keys that went down or up: varint n, n varint codes
//     2 hits this update, in order: varint n, n varint codes (absent: none)
//     3 characters this update: varint n, n varint characters (absent: none)
//     4 mouse: f32 x, f32 y           5 touch: u8 finger, f32 x, f32 y
//     6 joystick: u8 port, f32 x[2], y[2], z[2], u32 buttons
//     7 acceleration: f32 x, y, z
//
// Every reader check ends in one REPLAY_ status; nothing is trusted before
// the CRC matches, and every count is bounded, so no input crashes or hangs.
// Main thread only (no shared state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/input.h"

enum : int {
  REPLAY_VERSION = 2,
  REPLAY_HEADER_BYTES_V1 = 48,       // the fixed header of every version
  REPLAY_HEADER_BYTES = 88,          // with the version 2 fields
  REPLAY_IDENTITY_LEN = 17,
  REPLAY_NAME_LEN = 13,
  REPLAY_CRC_BYTES = 4,
  REPLAY_HASH_EVERY = 60,            // updates between two world hashes (one second)
  REPLAY_MAX_UPDATES = 60 * 60 * 60 * 24,  // one day of play: a larger count is refused
  REPLAY_MAX_READINGS = 4096,        // clock readings one update may take
  REPLAY_MAX_RENDERS = 100000,       // renders between two updates
  REPLAY_MAX_SIZE = 1 << 16,         // window side, pixels
  REPLAY_MAX_FILE_BYTES = 64 << 20,  // a longer file is refused unread
};

constexpr uint32_t REPLAY_MAGIC = 0x50525654u;  // "TVRP" read as a little-endian u32

// Reader results.
enum ReplayStatus : int {
  REPLAY_OK = 0,
  REPLAY_TRUNCATED,   // shorter than its header says
  REPLAY_FOREIGN,     // not a replay (wrong magic)
  REPLAY_NEWER,       // a version this program does not know
  REPLAY_CORRUPTED,   // checksum or content wrong
  REPLAY_UNREADABLE,  // the file could not be read
};

// One line for a status ("the file is cut short", ...).
const char* bb_replay_StatusText(int status);

// The input device's state as the game reads it during one update.
struct ReplayInput {
  bool keyDown[KEY_CODES] = {};
  int hits = 0;                          // codes hit this update, in order
  int hitCodes[KEY_HIT_QUEUE_LEN] = {};
  int chars = 0;                         // characters typed this update
  int charCodes[CHAR_QUEUE_LEN] = {};
  float mouseX = 0, mouseY = 0;
  float touchX[TOUCH_FINGERS] = {}, touchY[TOUCH_FINGERS] = {};
  c_JoyState joy[JOY_PORTS];
  float accel[3] = {};

  void Capture(const c_InputDevice& device);  // from a device at the start of an update
  void Apply(c_InputDevice* device) const;    // makes the device read exactly this
};

// Everything one update consumes besides the game's own state.
struct ReplayUpdate {
  int renders = 0;                 // renders since the previous update
  int width = 0, height = 0;       // window size, pixels
  ReplayInput input;
  std::vector<int> clock;          // readings in the order the update took them
};

// A whole replay file, decoded except for the update stream, which is
// checked in full by bb_replay_Parse and decoded update by update with a
// ReplayCursor.
struct Replay {
  int version = REPLAY_VERSION;
  int difficulty = 0;
  int endReason = 0;
  int finalScore = 0;
  uint32_t updates = 0;
  uint64_t finalHash = 0;
  int64_t recordedAt = 0;
  // Version 2 (0 and empty in a version 1 file).
  int gameNumber = 0;
  int rulesVersion = 0;
  std::string identity;  // 17 digits
  std::string name;      // 13 characters
  struct Entry {
    int array;
    uint32_t index;
    uint32_t bits;
  };
  std::vector<Entry> snapshot;
  std::vector<uint8_t> stream;
  std::vector<uint64_t> hashes;
};

// Encoder: appends update records to a stream (the recorder keeps one).
class ReplayWriter {
 public:
  void Add(const ReplayUpdate& update);
  const std::vector<uint8_t>& Stream() const { return stream_; }
  uint32_t Updates() const { return updates_; }

 private:
  std::vector<uint8_t> stream_;
  ReplayUpdate prev_;
  uint32_t updates_ = 0;
};

// Decoder over a stream; Next() is false at the end or on a malformed record.
class ReplayCursor {
 public:
  explicit ReplayCursor(const std::vector<uint8_t>& stream) : data_(stream.data()), size_(stream.size()) {}
  bool Next(ReplayUpdate* out);
  bool AtEnd() const { return pos_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  ReplayUpdate prev_;
};

// The file's bytes for a replay (header, sections, CRC).
std::vector<uint8_t> bb_replay_Encode(const Replay& replay);
// Decodes and checks a whole file (CRC, ranges, every update record).
int bb_replay_Parse(const uint8_t* data, size_t size, Replay* out);
// Reads a file and parses it.
int bb_replay_Load(const std::string& path, Replay* out);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
uint32_t bb_replay_Crc32(const uint8_t* data, size_t size);
