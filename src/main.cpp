// Process entry: everything happens inside the host (src/host/).
#include "host/glfwgame.h"
#include "scores/online.h"

int main(int argCount, char** args) {
  // --scores-server / TAMVEX_SCORES_SERVER: a bad value leaves the online board off.
  tv_ConfigureScoresServer(argCount, args);
  BBVelmorGame::Main(argCount, const_cast<const char**>(args));
  return 0;
}
