// tamvex_replayshot - a picture of the real game that is the same on every
// build: the game runs in its 640 x 480 window on a clock that advances
// exactly one update (1000/60 ms) per update, with no keyboard, mouse or
// network, and the picture is read back after a chosen update.
//
//   tamvex_replayshot title OUT.png              the title, once loading has
//                                                finished and it has settled
//   tamvex_replayshot play REPLAY UPDATE OUT.png a moment of a recorded game:
//                                                after UPDATE of its updates
//
// Needs an X display (tools/screenshot/screenshot.sh starts an Xvfb) and the
// data folder beside the binary, like the game. Run it in a scratch folder:
// the game reads and writes its record in the folder it starts in. Exit 0
// when the picture was written, 1 on failure, 2 on a bad command line.
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/replay_check.h"
#include "graphics/graphics.h"
#include "host/glfwgame.h"
#include "scores/online.h"
#include "toolkit/kivo_globals.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

int bb_std_main(int argc, const char** argv);

namespace {

constexpr int kTitleSettleUpdates = 120;  // after loading: everything has slid into place
constexpr int kMostLoadingUpdates = 3000;
constexpr double kUpdateMs = 1000.0 / 60.0;

// The game's own GLFW host, on a clock of whole updates.
class ShotHost : public BBGlfwGame {
 public:
  int Millisecs() override { return static_cast<int>(std::floor(clock_)); }
  void Step() {
    clock_ += kUpdateMs;
    UpdateGame();
    RenderGame();
  }
  bool Save(const char* path) {
    const int w = GetDeviceWidth(), h = GetDeviceHeight();
    const std::vector<unsigned char> rgba = bb_graphics_ReadRgba(w, h);
    return !rgba.empty() && stbi_write_png(path, w, h, 4, rgba.data(), w * 4) != 0;
  }

 private:
  double clock_ = 1000.0;
};

int Usage() {
  std::fputs("usage: tamvex_replayshot title OUT.png | play REPLAY UPDATE OUT.png\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool title = argc == 3 && std::strcmp(argv[1], "title") == 0;
  const bool play = argc == 5 && std::strcmp(argv[1], "play") == 0;
  if (!title && !play) return Usage();
  const int shotAt = play ? std::atoi(argv[3]) : 0;
  if (play && shotAt <= 0) return Usage();
  const char* out = argv[argc - 1];

  setenv("ALSOFT_DRIVERS", "null", 1);  // sound plays no part in the picture
  if (!glfwInit()) {
    std::fputs("replayshot: no display\n", stderr);
    return 1;
  }
  ShotHost* host = new ShotHost();
  const char* gameArgs[] = {"tamvex", nullptr};
  bb_std_main(1, gameArgs);
  bb_replay_SetFolder("");       // nothing is recorded here
  bb_kivo_SetScoresHost(u"");    // nor sent: the online board stays off
  if (play) {
    // The playback ends the program at the replay's end: UPDATE must come before.
    Replay replay;
    if (bb_replay_Load(argv[2], &replay) == REPLAY_OK && replay.updates <= static_cast<uint32_t>(shotAt)) {
      std::fprintf(stderr, "replayshot: %s has only %u updates\n", argv[2], replay.updates);
      return 1;
    }
    if (tv_PlayReplay(argv[2]) != REPLAY_EXIT_OK) return 1;
  }

  host->SetDeviceWindow(BB_FIRST_WINDOW_WIDTH, BB_FIRST_WINDOW_HEIGHT, BB_FIRST_WINDOW_FLAGS);
  host->StartGame();
  int loading = 0;
  for (; bb_kivo_KIVO_Loader > 0 && loading < kMostLoadingUpdates; ++loading) host->Step();
  if (bb_kivo_KIVO_Loader > 0) {
    std::fputs("replayshot: the loading did not finish\n", stderr);
    return 1;
  }
  if (title) {
    for (int i = 0; i < kTitleSettleUpdates; ++i) host->Step();
  } else {
    while (bb_replay_PlayedUpdates() < shotAt) host->Step();  // each step ends with its render
  }
  if (!host->Save(out)) {
    std::fprintf(stderr, "replayshot: could not write %s\n", out);
    return 1;
  }
  std::_Exit(0);  // as the game ends: no teardown of the devices
}
