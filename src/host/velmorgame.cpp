// The process entry (BBVelmorGame::Main): GLFW start, the host object, the
// program's main and the frame loop.
#include <GLFW/glfw3.h>
#ifndef __EMSCRIPTEN__
#include <malloc.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "host/glfwgame.h"

int argc = 0;
const char** argv = nullptr;

namespace {

#ifndef __EMSCRIPTEN__
// Blocks from this size up get pages of their own and give them back when
// freed. glibc's default threshold slides up to 32 MB after the first large
// free, after which decoded pictures and music (several MB each, freed once
// uploaded) would stay resident in the heap and raise the peak.
constexpr int kOwnPagesFrom = 1 << 20;
#endif

void OnGlfwError(int code, const char* message) {
  std::fprintf(stderr, "GLFW Error: err=%i, msg=%s\n", code, message ? message : "");
  std::fflush(stderr);
}

}  // namespace

int BBVelmorGame::Main(int argCount, const char** args) {
#ifndef __EMSCRIPTEN__
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
#endif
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
