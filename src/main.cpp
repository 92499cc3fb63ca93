// Process entry: the command line first (--help, --version and a bad command
// line need no display), then everything happens inside the host (src/host/),
// except verifying replays, which needs no window.
#include "game/replay_check.h"
#include "game/verify.h"
#include "host/cmdline.h"
#include "host/glfwgame.h"
#include "scores/online.h"

int main(int argCount, char** args) {
  const char** argv = const_cast<const char**>(args);
  const int status = bb_cmdline_Run(argCount, argv);
  if (status != BB_CMDLINE_RUN) return status;
  if (!bb_cmdline.verifyReplay.empty()) return tv_VerifyReplay(bb_cmdline.verifyReplay.c_str());
  if (bb_cmdline.verifyWorker) return tv_VerifyWorker(stdin, stdout);
  // --scores-server / TAMVEX_SCORES_SERVER: a bad value leaves the online board off.
  tv_ConfigureScoresServer(bb_cmdline.hasScoresServer ? bb_cmdline.scoresServer.c_str() : nullptr);
  if (!bb_cmdline.replay.empty()) {
    const int replayStatus = tv_PlayReplay(bb_cmdline.replay.c_str());
    if (replayStatus != REPLAY_EXIT_OK) return replayStatus;
  }
  BBVelmorGame::Main(argCount, argv);
  return 0;
}
