// input_probe - a real window for the input tests.
//
// Runs the GLFW host's frame loop with a tiny application whose update is the
// toolkit's per-update work (bb_kivo_UpdateWorld, which runs the control
// pass) and whose render is the toolkit's replay. After every update whose
// controls differ from the previous one it prints one line:
//
//   ctl right=<f> act=<f> back=<f> ax=<f> ptr=<down> x=<f> y=<f> t0=<down> scale=<f>
//
// right, act and back are the keyboard block's slots 5, 10 and 20, ax its
// slot 21; ptr, x, y the main pointer (bb_kivo_KIVO_Touch[100..102]); t0
// the first touch record's down flag. A
// first line "ready" tells the driver the game has started. F4 ends it.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/app.h"
#include "host/glfwgame.h"
#include "toolkit/kivo.h"

namespace {

class c_ProbeApp : public c_App {
 public:
  int p_OnCreate() override {
    bb_app_SetUpdateRate(60);
    bbPrint("ready");
    return 0;
  }
  int p_OnUpdate() override {
    bb_kivo_Sprtup = 0;
    bb_kivo_ResetDraw();
    bb_kivo_UpdateWorld();
    char line[256];
    std::snprintf(line, sizeof line, "ctl right=%g act=%g back=%g ax=%.2f ptr=%g x=%.1f y=%.1f t0=%g scale=%g",
                  bb_kivo_PlayKey(KIVO_CTL_RIGHT, KIVO_PAD_KEYBOARD), bb_kivo_PlayKey(KIVO_CTL_ACTION, KIVO_PAD_KEYBOARD),
                  bb_kivo_PlayKey(KIVO_CTL_BACK, KIVO_PAD_KEYBOARD), bb_kivo_PlayKey(KIVO_CTL_AX, KIVO_PAD_KEYBOARD),
                  bb_kivo_KIVO_Touch[KIVO_TOUCH_MAIN], bb_kivo_KIVO_Touch[KIVO_TOUCH_MAIN + 1],
                  bb_kivo_KIVO_Touch[KIVO_TOUCH_MAIN + 2], bb_kivo_KIVO_Touch[0], bb_kivo_KIVO_Scale);
    if (last_ != line) {
      last_ = line;
      bbPrint(line);
    }
    return 0;
  }
  int p_OnRender() override {
    bb_kivo_RenderWorld();
    return 0;
  }

 private:
  std::string last_;
};

}  // namespace

int main() {
  if (!glfwInit()) {
    bbPrint("glfwInit failed");
    return -1;
  }
  BBGlfwGame* game = new BBGlfwGame();
  bbInit();
  (new c_ProbeApp())->m_new();
  game->Run();
  glfwTerminate();
  return 0;
}
