// replay_check.cpp - the headless check and the command line's entry points
// (see replay_check.h).
//
// Index
//   verdict . . . . . Describe, Verdict
//   headless check  . CheckHost, bb_replay_Check
//   entry points  . . LoadOrSay, tv_VerifyReplay, tv_PlayReplay
#include "game/replay_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "game/mygame.h"
#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/bbgame.h"
#include "input/input.h"
#include "scores/online.h"
#include "toolkit/ingame.h"
#include "toolkit/kivo_globals.h"

namespace {

// --- Verdict ------------------------------------------------------------------------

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

// --- Headless check ---------------------------------------------------------------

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
  bb_graphics_DropPreloads();

  bb_replay_BeginVerify(replay);
  while (bb_replay_VerifyPlaying()) {
    game->p_OnUpdate();
    if (afterUpdate) afterUpdate();
  }
  const ReplayCheck result = bb_replay_EndVerify();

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

// --- Entry points -------------------------------------------------------------------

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
  Replay replay;
  if (LoadOrSay(path, &replay) != REPLAY_EXIT_OK) return REPLAY_EXIT_BAD;
  const std::string file = path;
  bb_replay_ArmPlayback(std::move(replay), [file](const Replay& r, const ReplayCheck& c) {
    std::printf(BB_LINE_PREFIX "%s\n", Verdict(file, r, c).c_str());
    std::fflush(stdout);
  });
  bb_app__stateReadOnly = true;  // a replayed game files nothing
  // ... and sends nothing: the screen shows the tables the replay carries.
  bb_kivo_SetScoresHost(bbString());
  return REPLAY_EXIT_OK;
}
