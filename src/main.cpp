// Process entry: everything happens inside the host (src/host/), except
// verifying a replay, which needs no window.
#include <cstring>

#include "game/replays.h"
#include "host/glfwgame.h"

int main(int argCount, char** args) {
  if (argCount == 3 && std::strcmp(args[1], "--verify-replay") == 0) return tv_VerifyReplay(args[2]);
  if (argCount == 3 && std::strcmp(args[1], "--replay") == 0) {
    const int status = tv_PlayReplay(args[2]);
    if (status != REPLAY_EXIT_OK) return status;
  }
  BBVelmorGame::Main(argCount, const_cast<const char**>(args));
  return 0;
}
