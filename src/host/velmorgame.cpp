// The process entry (BBVelmorGame::Main): GLFW start, the host object, the
// program's main and the frame loop.
#include <GLFW/glfw3.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/glfwgame.h"

int argc = 0;
const char** argv = nullptr;

namespace {

void OnGlfwError(int code, const char* message) {
  std::fprintf(stderr, "GLFW Error: err=%i, msg=%s\n", code, message ? message : "");
  std::fflush(stderr);
}

}  // namespace

int BBVelmorGame::Main(int argCount, const char** args) {
  glfwSetErrorCallback(OnGlfwError);
  if (!glfwInit()) {
    bbPrintError("glfwInit failed");
    std::exit(-1);
  }
  // The one host object; it lives until the process ends.
  BBVelmorGame* game = new BBVelmorGame();
  try {
    ::argc = argCount;
    ::argv = args;
    InstallSignalHandlers();
    if (!std::setlocale(LC_CTYPE, "en_US.UTF-8")) std::setlocale(LC_CTYPE, "");
    bb_std_main(argCount, args);
    if (game->Delegate()) game->Run();
  } catch (const bbThrowable& ex) {
    glfwTerminate();
    game->Die(ex);
  }
  glfwTerminate();
  return 0;
}
