// The process entry (BBVelmorGame::Main): GLFW start, the host object, the
// program's main and the frame loop.
#include <GLFW/glfw3.h>
#ifndef __EMSCRIPTEN__
#include <malloc.h>
#endif

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// Fixing the threshold above also stops glibc from raising its trim
// threshold, which then stays at 128 kB: the software GL driver's per-frame
// blocks (64 kB and up, below kOwnPagesFrom) were handed back to the system at
// the top of the heap and faulted in again on the next frame, hundreds of
// page faults a frame in some runs and none in others, depending on where the
// heap's top happened to lie. The heap keeps this much free at its top.
constexpr int kKeepFreeAtTop = 16 << 20;
#endif

bool IsSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

void BBVelmorGame::SetUpHeap() {
#ifndef __EMSCRIPTEN__
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_TRIM_THRESHOLD, kKeepFreeAtTop);
#endif
}

int BBVelmorGame::Main(int argCount, const char** args) {
  SetUpHeap();
  glfwSetErrorCallback(KeepGlfwError);
  if (!glfwInit()) {
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
      bbPrintError("no display; set DISPLAY to play");
    } else {
      bbPrintError("cannot open the display (" + LastGlfwError() + ")");
    }
    std::exit(BB_EXIT_NO_DISPLAY);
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
