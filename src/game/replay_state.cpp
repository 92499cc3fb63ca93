// replay_state.cpp - the start state a replay carries and the world hash it
// is checked against (see replay_state.h).
//
// Index
//   start state . . . kBlocks, kScalars, kTables, bb_replay_TakeStart, bb_replay_PutStart,
//                     bb_replay_SaveToolkit, bb_replay_RestoreToolkit
//   world hash  . . . Hasher, bb_replay_WorldHash
#include "game/replay_state.h"

#include <algorithm>
#include <cstring>

#include "game/world.h"
#include "host/app.h"
#include "toolkit/kivo_globals.h"

namespace {

enum : int {
  HASH_ROWS_AROUND = 16,  // grid rows above and below the player in an interval hash
  SCALARS_ID = 100,       // snapshot array id of kScalars
  LOCAL_SCORES_ID = 101,  // snapshot array ids of the score tables (version 2)
  ONLINE_SCORES_ID = 102,
  ONLINE_NAMES_ID = 103,
  NAME_SLOT = 16,         // code units of an online name in the snapshot
};

// --- Start state ---------------------------------------------------------------------
// Everything a game reads that starting it does not reset: the arrays and
// scalars below, 4 bytes each. A replay stores their non-zero entries as
// they were at its first update. Keep in sync with toolkit/kivo_globals.h
// when a global that play reads is added there.

struct Block {
  int id;
  void* base;
  int count;
};

const Block kBlocks[] = {
    {1, bb_kivo_KIVO_Set, KIVO_SET_LEN},          {2, bb_kivo_kdis, KIVO_LATCH_LEN},
    {3, bb_kivo_mdis, KIVO_LATCH_LEN},            {4, bb_kivo_Joy_Disable, KIVO_JOYDISABLE_LEN},
    {5, bb_kivo_KIVO_Control, KIVO_CONTROL_LEN},  {6, bb_kivo_KIVO_Touch, KIVO_TOUCH_LEN},
    {7, bb_kivo_KIVO_MenuPos, KIVO_MENUPOS_LEN},  {8, bb_kivo_KIVO_DrawStyle, KIVO_DRAWSTYLE_LEN},
    {9, bb_kivo_paused, KIVO_PAUSED_LEN},         {10, bb_kivo_KIVO_ImgW, KIVO_IMG_SLOTS},
    {11, bb_kivo_KIVO_ImgH, KIVO_IMG_SLOTS},      {12, bb_kivo_KIVO_ImgD, KIVO_IMG_SLOTS},
    {13, bb_kivo_KIVO_FontKern, KIVO_FONTKERN_LEN}, {14, bb_kivo_KIVO_Data, KIVO_DATA_LEN},
};

void* const kScalars[] = {
    &bb_kivo_jscrw, &bb_kivo_jscrh, &bb_kivo_KIVO_TargetSize, &bb_kivo_KIVO_Scale, &bb_kivo_KIVO_Orientation,
    &bb_kivo_RealW, &bb_kivo_RealH, &bb_kivo_WRealW, &bb_kivo_WRealH, &bb_kivo_scrx, &bb_kivo_scry,
    &bb_kivo_aimx, &bb_kivo_aimy, &bb_kivo_KIVO_ScrollX, &bb_kivo_KIVO_ScrollY, &bb_kivo_KIVO_ScrollSpeedX,
    &bb_kivo_KIVO_ScrollSpeedY, &bb_kivo_KIVO_DebugMode, &bb_kivo_KIVO_ScreenshotMode, &bb_kivo_KIVO_Font,
    &bb_kivo_overscan, &bb_kivo_mdAll, &bb_kivo_mx, &bb_kivo_my, &bb_kivo_mPadcx, &bb_kivo_mPadcy,
    &bb_kivo_mwx, &bb_kivo_mwy, &bb_kivo_msx, &bb_kivo_msy, &bb_kivo_KeyPadMouse, &bb_kivo_mPadx,
    &bb_kivo_mPady, &bb_kivo_KIVO_MixControls, &bb_kivo_KIVO_AllowMouseControl, &bb_kivo_isOuya,
    &bb_kivo_HasQuit, &bb_kivo_KIVO_LChan, &bb_kivo_KIVO_MusicPlaying, &bb_kivo_KIVO_Partto,
    &bb_kivo_KIVO_Paused, &bb_kivo_KIVO_Fullscreen, &bb_kivo_KIVO_GameType, &bb_kivo_KIVO_Seed,
    &bb_random_Seed, &bb_kivo_KIVO_LastRank, &bb_kivo_KIVO_LastPlay, &bb_kivo_Sprtup, &bb_kivo_Bufferup,
    &bb_app__devWidth, &bb_app__devHeight,
};
constexpr int kScalarCount = static_cast<int>(sizeof kScalars / sizeof kScalars[0]);

uint32_t Bits(const void* slot) {
  uint32_t v;
  std::memcpy(&v, slot, 4);
  return v;
}

void SetBits(void* slot, uint32_t v) { std::memcpy(slot, &v, 4); }

void* Slot(const Block& b, int i) { return static_cast<char*>(b.base) + 4 * static_cast<size_t>(i); }

// What the screen reads during play besides the state above: the score
// targets come from the local and online tables (version 2 on). Play does
// not depend on them; a replay carries them so that it shows what the
// player saw.
const Block kTables[] = {
    {LOCAL_SCORES_ID, bb_kivo_KIVO_Score, KIVO_SCORE_LEN},
    {ONLINE_SCORES_ID, bb_kivo_KIVO_OnScore, KIVO_ONSCORE_LEN},
};

void TakeBlock(const Block& b, std::vector<Replay::Entry>* out) {
  for (int i = 0; i < b.count; ++i)
    if (uint32_t v = Bits(Slot(b, i))) out->push_back({b.id, static_cast<uint32_t>(i), v});
}

}  // namespace

std::vector<Replay::Entry> bb_replay_TakeStart() {
  std::vector<Replay::Entry> out;
  for (const Block& b : kBlocks) TakeBlock(b, &out);
  for (int i = 0; i < kScalarCount; ++i)
    if (uint32_t v = Bits(kScalars[i])) out.push_back({SCALARS_ID, static_cast<uint32_t>(i), v});
  for (const Block& b : kTables) TakeBlock(b, &out);
  for (int i = 0; i < KIVO_ONSCORE_LEN; ++i) {
    const bbString& name = bb_kivo_KIVO_OnName[i];
    for (size_t k = 0; k < name.size() && k < NAME_SLOT; ++k)
      out.push_back({ONLINE_NAMES_ID, static_cast<uint32_t>(i * NAME_SLOT + static_cast<int>(k)), name[k]});
  }
  return out;
}

void bb_replay_PutStart(const Replay& replay) {
  for (const Block& b : kBlocks) std::memset(b.base, 0, 4 * static_cast<size_t>(b.count));
  for (void* s : kScalars) SetBits(s, 0);
  const bool tables = replay.version >= 2;
  if (tables) {
    for (const Block& b : kTables) std::memset(b.base, 0, 4 * static_cast<size_t>(b.count));
    for (bbString& name : bb_kivo_KIVO_OnName) name.clear();
  }
  for (const Replay::Entry& e : replay.snapshot) {
    if (e.array == SCALARS_ID) {
      if (e.index < static_cast<uint32_t>(kScalarCount)) SetBits(kScalars[e.index], e.bits);
      continue;
    }
    if (e.array == ONLINE_NAMES_ID) {
      const uint32_t place = e.index / NAME_SLOT, at = e.index % NAME_SLOT;
      if (!tables || place >= static_cast<uint32_t>(KIVO_ONSCORE_LEN) || e.bits > 0xFFFF) continue;
      bbString& name = bb_kivo_KIVO_OnName[place];
      if (name.size() <= at) name.resize(at + 1, u' ');
      name[at] = static_cast<char16_t>(e.bits);
      continue;
    }
    for (const Block& b : kBlocks)
      if (b.id == e.array && e.index < static_cast<uint32_t>(b.count)) SetBits(Slot(b, static_cast<int>(e.index)), e.bits);
    if (tables)
      for (const Block& b : kTables)
        if (b.id == e.array && e.index < static_cast<uint32_t>(b.count)) SetBits(Slot(b, static_cast<int>(e.index)), e.bits);
  }
}

std::vector<uint32_t> bb_replay_SaveToolkit() {
  std::vector<uint32_t> saved;
  for (const Block& b : kBlocks)
    for (int i = 0; i < b.count; ++i) saved.push_back(Bits(Slot(b, i)));
  for (void* v : kScalars) saved.push_back(Bits(v));
  return saved;
}

void bb_replay_RestoreToolkit(const std::vector<uint32_t>& saved) {
  size_t k = 0;
  for (const Block& b : kBlocks)
    for (int i = 0; i < b.count; ++i) SetBits(Slot(b, i), saved[k++]);
  for (void* v : kScalars) SetBits(v, saved[k++]);
}

// --- World hash ----------------------------------------------------------------------

namespace {

// Four independent multiply-xor lanes over 8-byte words (word k of the
// whole input goes to lane k mod 4): fast, and any change of a single bit
// changes the result. Whole rounds of four words run with the lanes in
// registers; the result is the same as word by word.
class Hasher {
 public:
  void Add(const void* data, size_t bytes) {
    const char* p = static_cast<const char*>(data);
    size_t i = 0;
    for (; i + 8 <= bytes && (n_ & 3) != 0; i += 8) Word(p + i);
    uint64_t l0 = lane_[0], l1 = lane_[1], l2 = lane_[2], l3 = lane_[3];
    const size_t rounds = (bytes - i) / 32;
    for (size_t r = 0; r < rounds; ++r, i += 32) {
      l0 = Mix(l0, Load(p + i));
      l1 = Mix(l1, Load(p + i + 8));
      l2 = Mix(l2, Load(p + i + 16));
      l3 = Mix(l3, Load(p + i + 24));
    }
    lane_[0] = l0, lane_[1] = l1, lane_[2] = l2, lane_[3] = l3;
    n_ += 4 * rounds;
    for (; i + 8 <= bytes; i += 8) Word(p + i);
    for (; i < bytes; ++i) Add64(static_cast<unsigned char>(p[i]));
  }
  void Add64(uint64_t w) { Add(&w, 8); }
  uint64_t Final() const {
    uint64_t h = 0xCBF29CE484222325ull ^ n_;
    for (uint64_t l : lane_) h = (h ^ l) * 0x100000001B3ull;
    return h ^ (h >> 31);
  }

 private:
  static uint64_t Load(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  static uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }
  void Word(const char* p) {
    uint64_t& h = lane_[n_++ & 3];
    h = Mix(h, Load(p));
  }
  uint64_t lane_[4] = {1, 2, 3, 4};
  uint64_t n_ = 0;
};

}  // namespace

uint64_t bb_replay_WorldHash(bool whole) {
  Hasher h;
  h.Add(bb_kivo_plr, sizeof bb_kivo_plr);
  h.Add(bb_kivo_obj, sizeof(float) * WORLD_OBJ_FLOATS);
  h.Add(bb_kivo_part, sizeof bb_kivo_part);
  h.Add(bb_kivo_astar, sizeof bb_kivo_astar);
  h.Add(bb_kivo_kdis, sizeof bb_kivo_kdis);
  h.Add(bb_kivo_KIVO_Control, sizeof bb_kivo_KIVO_Control);
  const int state[] = {static_cast<int>(bb_random_Seed), bb_kivo_KIVO_GameMode, bb_kivo_KIVO_EndofGame,
                       bb_kivo_KIVO_EndReason, bb_kivo_KIVO_Paused, bb_kivo_KIVO_Partto, bb_kivo_KIVO_OptCred};
  h.Add(state, sizeof state);
  const float camera[] = {bb_kivo_scrx, bb_kivo_scry, bb_kivo_aimx, bb_kivo_aimy};
  h.Add(camera, sizeof camera);
  constexpr int kRowFloats = WORLD_COLS * WORLD_CELL;
  int first = 0, last = WORLD_GRID_ROWS;
  if (!whole) {
    const float row = bb_kivo_plr[PLR_CELLY];
    const int r = row > 0 && row < WORLD_GRID_ROWS ? static_cast<int>(row) : 0;
    first = std::max(0, r - HASH_ROWS_AROUND);
    last = std::min(static_cast<int>(WORLD_GRID_ROWS), r + HASH_ROWS_AROUND + 1);
  }
  h.Add(bb_kivo_grid + static_cast<size_t>(first) * kRowFloats,
        sizeof(float) * kRowFloats * static_cast<size_t>(last - first));
  return h.Final();
}
