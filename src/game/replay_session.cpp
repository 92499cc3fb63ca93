// replay_session.cpp - recording games and feeding recorded ones back (see replay_session.h).
//
// Index
//   session . . . . . Mode, Session, ClockTap
//   playback  . . . . StartPlayback, FeedUpdate, CheckUpdate, PlaybackDone
//   recording . . . . Field, Finish
//   hooks . . . . . . bb_replay_BeginUpdate ... bb_replay_AfterRender
//   control . . . . . bb_replay_SetFolder ... bb_replay_EndVerify
#include "game/replay_session.h"

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "game/replay_folder.h"
#include "game/replay_state.h"
#include "game/world.h"
#include "host/app.h"
#include "input/input.h"
#include "scores/nameentry.h"
#include "scores/online.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"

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
  Replay owned;              // the replay armed for the window (bb_replay_ArmPlayback)
  std::function<void(const Replay&, const ReplayCheck&)> atEnd;  // told when it has played to its end
  std::unique_ptr<ReplayCursor> cursor;  // reads source->stream; made anew when a playback starts
  ReplayUpdate fed;          // the update being played
  size_t clockNext = 0;
  uint32_t played = 0;
  ReplayCheck check;
  c_InputDevice* device = nullptr;      // the device the replayed game reads (made once, lives for the run)
  c_InputDevice* realDevice = nullptr;  // the window's, while swapped out
  std::vector<uint32_t> saved;          // toolkit state kept across a drawn render
  // What a verification puts back.
  Mode modeBefore = Mode::OFF;
  std::string folderBefore;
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

// --- Playback -----------------------------------------------------------------------

// Starts the replay's game: its start state, then KIVO_MODE_STARTING.
void StartPlayback() {
  Session& s = S();
  bb_replay_PutStart(*s.source);
  bb_kivo_KIVO_GameMode = KIVO_MODE_STARTING;
  bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
  bb_kivo_KIVO_Loader = 0;
  s.cursor = std::make_unique<ReplayCursor>(s.source->stream);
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
  if (s.check.leftAt == 0 && bb_kivo_KIVO_GameMode == KIVO_MODE_LEAVING) s.check.leftAt = s.played;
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

// --- Recording ----------------------------------------------------------------------

// Text for a fixed ASCII field of the file: units outside lo..hi become other.
std::string Field(const bbString& text, char lo, char hi, char other) {
  std::string out;
  for (char16_t u : text) out.push_back(u >= static_cast<char16_t>(lo) && u <= static_cast<char16_t>(hi) ? static_cast<char>(u) : other);
  return out;
}

// The recorded game has ended: completes its replay and files it.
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
  const std::string path = bb_replay_File(s.folder, r);
  if (!path.empty()) s.lastWritten = path;
}

}  // namespace

// --- Hooks ------------------------------------------------------------------------

void bb_replay_BeginUpdate() {
  Session& s = S();
  // A game that starts while another is being recorded replaces it (the
  // other one never reached its end).
  if ((s.mode == Mode::OFF || s.mode == Mode::RECORD) && !s.folder.empty() && bb_kivo_KIVO_GameMode == KIVO_MODE_STARTING &&
      bb_kivo_KIVO_Loader == 0 && bb_kivo_KIVO_OptCred == KIVO_SUB_NONE && bb_input_device) {
    s.mode = Mode::RECORD;
    s.replay = Replay();
    s.replay.snapshot = bb_replay_TakeStart();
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
    if (bb_kivo_KIVO_GameMode == KIVO_MODE_LEAVING) Finish();
    else if (s.writer.Updates() >= REPLAY_MAX_UPDATES) s.mode = Mode::OFF, bb_app__clockTap = nullptr;
    return;
  }
  CheckUpdate();
  if (s.mode == Mode::PLAY && PlaybackDone()) {
    if (s.atEnd) s.atEnd(*s.source, s.check);
    bb_app_EndApp();
  }
}

void bb_replay_BeforeRender() {
  Session& s = S();
  if (s.mode == Mode::RECORD) ++s.renders;
  if (s.mode != Mode::PLAY) return;
  // The window draws the replayed game, but the replay's own renders move its camera.
  s.saved = bb_replay_SaveToolkit();
}

void bb_replay_AfterRender() {
  Session& s = S();
  if (s.mode != Mode::PLAY || s.saved.empty()) return;
  bb_replay_RestoreToolkit(s.saved);
}

// --- Control ------------------------------------------------------------------------

void bb_replay_SetFolder(const std::string& folder) {
  Session& s = S();
  if (s.mode != Mode::PLAY_PENDING && s.mode != Mode::PLAY) s.folder = folder;
}
std::string bb_replay_Folder() { return S().folder; }
std::string bb_replay_LastWritten() { return S().lastWritten; }
bool bb_replay_Recording() { return S().mode == Mode::RECORD; }
int bb_replay_PlayedUpdates() { return S().mode == Mode::PLAY ? static_cast<int>(S().played) : 0; }

void bb_replay_ArmPlayback(Replay replay, std::function<void(const Replay&, const ReplayCheck&)> atEnd) {
  Session& s = S();
  s.owned = std::move(replay);
  s.atEnd = std::move(atEnd);
  s.source = &s.owned;
  s.mode = Mode::PLAY_PENDING;
  s.folder.clear();
}

void bb_replay_BeginVerify(const Replay& replay) {
  Session& s = S();
  s.modeBefore = s.mode;
  s.folderBefore = s.folder;
  s.folder.clear();  // a checked game is not recorded again
  s.mode = Mode::VERIFY;
  s.source = &replay;
  StartPlayback();
}

bool bb_replay_VerifyPlaying() {
  const Session& s = S();
  return !PlaybackDone() && !s.cursor->AtEnd();
}

ReplayCheck bb_replay_EndVerify() {
  Session& s = S();
  const ReplayCheck result = s.check;
  s.cursor.reset();
  s.source = nullptr;
  s.mode = s.modeBefore == Mode::VERIFY ? Mode::OFF : s.modeBefore;
  s.folder = s.folderBefore;
  bb_app__clockTap = nullptr;
  return result;
}
