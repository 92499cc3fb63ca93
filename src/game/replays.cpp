// replays.cpp - recording, playback and verification of games (see replays.h).
//
// Index
//   start state . . . kBlocks, kScalars, TakeStart, PutStart
//   world hash  . . . Hasher, bb_replay_WorldHash
//   session . . . . . Session, ClockTap, FeedUpdate
//   hooks . . . . . . bb_replay_BeginUpdate ... bb_replay_AfterRender
//   files . . . . . . Finish, bb_replay_Prune, bb_replay_DefaultFolder
//   entry points  . . bb_replay_Check, tv_VerifyReplay, tv_PlayReplay
#include "game/replays.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/files.h"
#include "game/mygame.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/bbgame.h"
#include "input/input.h"
#include "scores/nameentry.h"
#include "scores/online.h"
#include "toolkit/draw.h"
#include "toolkit/ingame.h"
#include "toolkit/kivo_globals.h"

namespace {

enum : int {
  MODE_LEAVING = 1,    // game modes (game/mygame.cpp)
  MODE_STARTING = 11,
  SUB_NONE = 0,
  HASH_ROWS_AROUND = 16,  // grid rows above and below the player in an interval hash
  SCALARS_ID = 100,       // snapshot array id of kScalars
  LOCAL_SCORES_ID = 101,  // snapshot array ids of the score tables (version 2)
  ONLINE_SCORES_ID = 102,
  ONLINE_NAMES_ID = 103,
  NAME_SLOT = 16,         // code units of an online name in the snapshot
};

const char* const kFileSuffix = ".tvr";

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

std::vector<Replay::Entry> TakeStart() {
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

// Sets every slot of the start state to the replay's (zero where it has
// none); from version 2 on the score tables too (an older replay leaves them).
void PutStart(const Replay& replay) {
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

// --- World hash ----------------------------------------------------------------------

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

namespace {

// --- Session ------------------------------------------------------------------------

enum class Mode { OFF, RECORD, PLAY_PENDING, PLAY, VERIFY };

struct Session {
  Mode mode = Mode::OFF;
  std::string folder;        // recording on when not empty
  std::string lastWritten;
  bool inUpdate = false;
  // Recording.
  Replay replay;
  ReplayWriter writer;
  ReplayUpdate update;       // the update being recorded
  int gameNumber = 0;        // the game and the player when it started
  std::string identity, name;
  int renders = 0;           // renders since the last update
  // Playback and verification.
  const Replay* source = nullptr;
  Replay owned;              // the replay tv_PlayReplay loaded
  std::string ownedPath;     // and the file it came from
  ReplayCursor* cursor = nullptr;
  ReplayUpdate fed;          // the update being played
  size_t clockNext = 0;
  uint32_t played = 0;
  ReplayCheck check;
  c_InputDevice* device = nullptr;      // the device the replayed game reads
  c_InputDevice* realDevice = nullptr;  // the window's, while swapped out
  std::vector<uint32_t> saved;          // toolkit state kept across a drawn render
};

Session& S() {
  static Session s;
  return s;
}

int ClockTap(int ms) {
  Session& s = S();
  if (!s.inUpdate) return ms;
  if (s.mode == Mode::RECORD) {
    s.update.clock.push_back(ms);
    return ms;
  }
  const std::vector<int>& c = s.fed.clock;
  if (s.clockNext < c.size()) return c[s.clockNext++];
  s.check.clockMatched = false;  // the game reads the clock more often than it did
  return c.empty() ? 0 : c.back();
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Starts the replay's game: its start state, then game mode 11.
void StartPlayback() {
  Session& s = S();
  PutStart(*s.source);
  bb_kivo_KIVO_GameMode = MODE_STARTING;
  bb_kivo_KIVO_OptCred = SUB_NONE;
  bb_kivo_KIVO_Loader = 0;
  delete s.cursor;
  s.cursor = new ReplayCursor(s.source->stream);
  s.played = 0;
  s.check = ReplayCheck();
  s.check.hashesTotal = static_cast<int>(s.source->hashes.size());
  if (!s.device) s.device = (new c_InputDevice())->m_new();
  bb_app__clockTap = ClockTap;
  s.mode = s.mode == Mode::PLAY_PENDING ? Mode::PLAY : s.mode;
}

// Makes the game see the recorded update: the renders before it, the window
// size, the input and the clock readings.
void FeedUpdate() {
  Session& s = S();
  if (!s.cursor->Next(&s.fed)) return;  // checked by the parser; cannot happen
  bb_app__devWidth = s.fed.width;
  bb_app__devHeight = s.fed.height;
  for (int i = 0; i < s.fed.renders; ++i) bb_kivo_RenderBookkeeping();
  s.fed.input.Apply(s.device);
  s.realDevice = bb_input_device;
  bb_input_device = s.device;
  s.clockNext = 0;
}

// After a played update: the clock count and the interval hash.
void CheckUpdate() {
  Session& s = S();
  bb_input_device = s.realDevice;
  if (s.clockNext != s.fed.clock.size()) s.check.clockMatched = false;
  ++s.played;
  if (s.check.leftAt == 0 && bb_kivo_KIVO_GameMode == MODE_LEAVING) s.check.leftAt = s.played;
  if (s.played % REPLAY_HASH_EVERY == 0) {
    const size_t k = s.played / REPLAY_HASH_EVERY - 1;
    if (k < s.source->hashes.size() && s.source->hashes[k] == bb_replay_WorldHash(false)) ++s.check.hashesMatched;
  }
  if (s.played == s.source->updates) {
    s.check.score = static_cast<int>(bb_kivo_plr[PLR_SCORE]);
    s.check.endReason = bb_kivo_KIVO_EndReason;
    s.check.difficulty = bb_kivo_KIVO_GameType;
    s.check.finalMatched = bb_replay_WorldHash(true) == s.source->finalHash;
  }
}

bool PlaybackDone() {
  const Session& s = S();
  return s.source && s.played >= s.source->updates;
}

std::string Describe(const Replay& r, const ReplayCheck& c) {
  char line[256];
  std::snprintf(line, sizeof line, "score %d (recorded %d), end \"%s %s\" (recorded \"%s %s\"), hashes %d of %d match%s%s",
                c.score, r.finalScore, bbToUtf8(bb_kivo_EndWord(c.endReason, 0)).c_str(),
                bbToUtf8(bb_kivo_EndWord(c.endReason, 1)).c_str(), bbToUtf8(bb_kivo_EndWord(r.endReason, 0)).c_str(),
                bbToUtf8(bb_kivo_EndWord(r.endReason, 1)).c_str(), c.hashesMatched, c.hashesTotal,
                c.finalMatched ? ", final hash matches" : ", final hash differs",
                c.clockMatched ? "" : ", clock readings differ");
  return line;
}

// The one verdict line on a played replay, for --verify-replay, --replay
// and the browser page alike.
std::string Verdict(const std::string& path, const Replay& r, const ReplayCheck& c) {
  return path + ": " + (c.Ok(r) ? "verified" : "DIFFERS") + ": " + Describe(r, c);
}

// --- Files ------------------------------------------------------------------------

std::string FileName(const Replay& r) {
  static const char* const kDifficulty[] = {"", "easy", "normal", "hard"};
  const std::time_t t = static_cast<std::time_t>(r.recordedAt / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char name[96];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%s-%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, kDifficulty[r.difficulty >= 1 && r.difficulty <= 3 ? r.difficulty : 0],
                r.finalScore);
  return name;
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Text for a fixed ASCII field of the file: units outside lo..hi become other.
std::string Field(const bbString& text, char lo, char hi, char other) {
  std::string out;
  for (char16_t u : text) out.push_back(u >= static_cast<char16_t>(lo) && u <= static_cast<char16_t>(hi) ? static_cast<char>(u) : other);
  return out;
}

void Finish() {
  Session& s = S();
  s.mode = Mode::OFF;
  bb_app__clockTap = nullptr;
  Replay& r = s.replay;
  r.difficulty = bb_kivo_KIVO_GameType;
  r.endReason = bb_kivo_KIVO_EndReason;
  r.finalScore = static_cast<int>(bb_kivo_plr[PLR_SCORE]);
  r.updates = s.writer.Updates();
  r.stream = s.writer.Stream();
  r.finalHash = bb_replay_WorldHash(true);
  r.recordedAt = NowMs();
  r.version = REPLAY_VERSION;
  r.gameNumber = s.gameNumber;
  r.rulesVersion = GAME_RULES_VERSION;
  r.identity = s.identity;
  r.name = s.name;
  if (r.difficulty < 1 || r.difficulty > 3) return;  // not a game the menus start
  const std::vector<uint8_t> bytes = bb_replay_Encode(r);
  ::mkdir(s.folder.c_str(), 0777);
  std::string path = s.folder + "/" + FileName(r);
  for (int n = 2; ::access((path + kFileSuffix).c_str(), F_OK) == 0 && n < 100; ++n)
    path = s.folder + "/" + FileName(r) + "-" + std::to_string(n);
  path += kFileSuffix;
  if (bb_files_ReplaceFile(path, std::string(bytes.begin(), bytes.end())) == BB_SAVE_OK) s.lastWritten = path;
  bb_replay_Prune(s.folder);
}

}  // namespace

// --- Hooks ------------------------------------------------------------------------

void bb_replay_BeginUpdate() {
  Session& s = S();
  // A game that starts while another is being recorded replaces it (the
  // other one never reached its end).
  if ((s.mode == Mode::OFF || s.mode == Mode::RECORD) && !s.folder.empty() && bb_kivo_KIVO_GameMode == MODE_STARTING &&
      bb_kivo_KIVO_Loader == 0 && bb_kivo_KIVO_OptCred == SUB_NONE && bb_input_device) {
    s.mode = Mode::RECORD;
    s.replay = Replay();
    s.replay.snapshot = TakeStart();
    s.gameNumber = bb_kivo_KIVO_GameNum;
    s.identity = Field(bb_kivo_MyUserID(), '0', '9', '0');
    s.name = Field(bb_kivo_MyName(), ' ', '~', '?');
    s.writer = ReplayWriter();
    s.update = ReplayUpdate();
    s.renders = 0;
    bb_app__clockTap = ClockTap;
  }
  if (s.mode == Mode::PLAY_PENDING && bb_kivo_KIVO_Loader == 0) StartPlayback();
  switch (s.mode) {
    case Mode::RECORD:
      s.update.renders = s.renders;
      s.renders = 0;
      s.update.width = bb_app_DeviceWidth();
      s.update.height = bb_app_DeviceHeight();
      s.update.input.Capture(*bb_input_device);
      s.update.clock.clear();
      break;
    case Mode::PLAY:
      if (bb_input_KeyHit(KEY_ESCAPE)) bb_app_EndApp();
      FeedUpdate();
      break;
    case Mode::VERIFY:
      FeedUpdate();
      break;
    default:
      return;
  }
  s.inUpdate = true;
}

void bb_replay_EndUpdate() {
  Session& s = S();
  if (!s.inUpdate) return;
  s.inUpdate = false;
  if (s.mode == Mode::RECORD) {
    s.writer.Add(s.update);
    if (s.writer.Updates() % REPLAY_HASH_EVERY == 0) s.replay.hashes.push_back(bb_replay_WorldHash(false));
    if (bb_kivo_KIVO_GameMode == MODE_LEAVING) Finish();
    else if (s.writer.Updates() >= REPLAY_MAX_UPDATES) s.mode = Mode::OFF, bb_app__clockTap = nullptr;
    return;
  }
  CheckUpdate();
  if (s.mode == Mode::PLAY && PlaybackDone()) {
    std::printf(BB_LINE_PREFIX "%s\n", Verdict(s.ownedPath, *s.source, s.check).c_str());
    std::fflush(stdout);
    bb_app_EndApp();
  }
}

void bb_replay_BeforeRender() {
  Session& s = S();
  if (s.mode == Mode::RECORD) ++s.renders;
  if (s.mode != Mode::PLAY) return;
  // The window draws the replayed game, but the replay's own renders move its camera.
  s.saved.clear();
  for (const Block& b : kBlocks)
    for (int i = 0; i < b.count; ++i) s.saved.push_back(Bits(Slot(b, i)));
  for (void* v : kScalars) s.saved.push_back(Bits(v));
}

void bb_replay_AfterRender() {
  Session& s = S();
  if (s.mode != Mode::PLAY || s.saved.empty()) return;
  size_t k = 0;
  for (const Block& b : kBlocks)
    for (int i = 0; i < b.count; ++i) SetBits(Slot(b, i), s.saved[k++]);
  for (void* v : kScalars) SetBits(v, s.saved[k++]);
}

void bb_replay_SetFolder(const std::string& folder) {
  Session& s = S();
  if (s.mode != Mode::PLAY_PENDING && s.mode != Mode::PLAY) s.folder = folder;
}
std::string bb_replay_LastWritten() { return S().lastWritten; }
int bb_replay_PlayedUpdates() { return S().mode == Mode::PLAY ? static_cast<int>(S().played) : 0; }
bool bb_replay_Recording() { return S().mode == Mode::RECORD; }

std::string bb_replay_DefaultFolder() {
  const std::string state = bbToUtf8(BB_STATE_FILE);
  const size_t slash = state.rfind('/');
  return (slash == std::string::npos ? std::string(".") : state.substr(0, slash)) + "/replays";
}

namespace {

struct Kept {
  std::string path;
  int version, difficulty, score;
  int64_t at;
};

// The folder's valid replays, newest first.
std::vector<Kept> FolderReplays(const std::string& folder) {
  std::vector<Kept> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (!EndsWith(name, kFileSuffix)) continue;
      Replay r;
      const std::string path = folder + "/" + name;
      if (bb_replay_Load(path, &r) == REPLAY_OK)
        files.push_back({path, r.version, r.difficulty, r.finalScore, r.recordedAt});
    }
    ::closedir(dir);
  }
  std::sort(files.begin(), files.end(), [](const Kept& a, const Kept& b) {
    return a.at != b.at ? a.at > b.at : a.path > b.path;
  });
  return files;
}

// Index in files (newest first) of difficulty d's best game of at least
// format `version` (highest score, the older on a tie), or -1.
int Best(const std::vector<Kept>& files, int d, int version) {
  int best = -1;
  for (size_t i = 0; i < files.size(); ++i)  // the older one wins a tie: it comes later
    if (files[i].difficulty == d && files[i].version >= version &&
        (best < 0 || files[i].score >= files[static_cast<size_t>(best)].score))
      best = static_cast<int>(i);
  return best;
}

}  // namespace

void bb_replay_Prune(const std::string& folder) {
  const std::vector<Kept> files = FolderReplays(folder);
  std::vector<bool> keep(files.size(), false);
  for (size_t i = 0; i < files.size() && i < static_cast<size_t>(REPLAY_KEEP_LAST); ++i) keep[i] = true;
  for (int d = 1; d <= 3; ++d)
    for (int version : {1, static_cast<int>(REPLAY_VERSION)}) {
      const int best = Best(files, d, version);
      if (best >= 0) keep[static_cast<size_t>(best)] = true;
    }
  for (size_t i = 0; i < files.size(); ++i)
    if (!keep[i]) ::unlink(files[i].path.c_str());
}

std::vector<std::string> bb_replay_BestGames(const std::string& folder) {
  const std::vector<Kept> files = FolderReplays(folder);
  std::vector<std::string> out;
  for (int d = 1; d <= 3; ++d) {
    const int best = Best(files, d, REPLAY_VERSION);
    if (best >= 0) out.push_back(files[static_cast<size_t>(best)].path);
  }
  return out;
}

std::string bb_replay_Folder() { return S().folder; }

// --- Entry points -------------------------------------------------------------------

namespace {

// The host of a headless check: no window, no state file, a clock at 0 (the
// replay supplies every reading the game takes).
class CheckHost : public BBGame {
 public:
  bbString LoadState() override { return bbString(); }
  int SaveState(const bbString&) override { return 0; }
  int GetDeviceWidth() override { return bb_app__devWidth; }
  int GetDeviceHeight() override { return bb_app__devHeight; }
  void SetDeviceWindow(int, int, int) override {}
};

}  // namespace

ReplayCheck bb_replay_Check(const Replay& replay, const std::function<void()>& afterUpdate) {
  Session& s = S();
  const Mode before = s.mode;
  const std::string folder = s.folder;
  s.folder.clear();  // a checked game is not recorded again

  CheckHost host;
  // A verifier plays game after game: the level's tables stay resident.
  const bool resident = bb_kivo_KeepTablesResident(true);
  gxtkNullGL gl;
  gxtkGL* previousGL = gxtkSetGL(&gl);
  bbInit();
  bb_kivo_ResetOnline();
  bb_kivo_SetScoresHost(bbString());
  const bool readOnly = bb_app__stateReadOnly;
  bb_app__stateReadOnly = true;
  c_InputDevice* idle = (new c_InputDevice())->m_new();
  bb_input_SetInputDevice(idle);

  c_MyGame* game = new c_MyGame;
  game->m_new();
  game->p_OnCreate();
  // The start queues the loading screen's pictures for the preload worker,
  // which decodes them through this function's host; a checked game never
  // shows them, and the host goes at the end: drop them now (a verifier
  // checks game after game, each with a host of its own).
  gxtkFinishPreloads();

  s.mode = Mode::VERIFY;
  s.source = &replay;
  StartPlayback();
  while (!PlaybackDone() && !s.cursor->AtEnd()) {
    game->p_OnUpdate();
    if (afterUpdate) afterUpdate();
  }
  const ReplayCheck result = s.check;

  delete s.cursor;
  s.cursor = nullptr;
  s.source = nullptr;
  s.mode = before == Mode::VERIFY ? Mode::OFF : before;
  s.folder = folder;
  bb_app__clockTap = nullptr;
  bb_app__stateReadOnly = readOnly;
  bb_app_ResetGlobals();
  delete game;
  bb_input_SetInputDevice(nullptr);
  delete idle;
  gxtkSetGL(previousGL);
  bbInit();
  bb_kivo_ResetOnline();
  bb_kivo_KeepTablesResident(resident);
  return result;
}

namespace {

int LoadOrSay(const char* path, Replay* out) {
  errno = 0;
  const int status = bb_replay_Load(path ? path : "", out);
  if (status != REPLAY_OK) {
    const std::string why = status == REPLAY_UNREADABLE && errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "";
    bbPrintError(std::string(path ? path : "") + ": " + bb_replay_StatusText(status) + why);
    return REPLAY_EXIT_BAD;
  }
  return REPLAY_EXIT_OK;
}

}  // namespace

int tv_VerifyReplay(const char* path) {
  Replay replay;
  if (LoadOrSay(path, &replay) != REPLAY_EXIT_OK) return REPLAY_EXIT_BAD;
  const ReplayCheck c = bb_replay_Check(replay);
  const bool ok = c.Ok(replay);
  std::printf(BB_LINE_PREFIX "%s\n", Verdict(path, replay, c).c_str());
  std::fflush(stdout);
  return ok ? REPLAY_EXIT_OK : REPLAY_EXIT_DIFFERS;
}

int tv_PlayReplay(const char* path) {
  Session& s = S();
  if (LoadOrSay(path, &s.owned) != REPLAY_EXIT_OK) return REPLAY_EXIT_BAD;
  s.source = &s.owned;
  s.ownedPath = path;
  s.mode = Mode::PLAY_PENDING;
  s.folder.clear();
  bb_app__stateReadOnly = true;  // a replayed game files nothing
  // ... and sends nothing: the screen shows the tables the replay carries.
  bb_kivo_SetScoresHost(bbString());
  return REPLAY_EXIT_OK;
}
