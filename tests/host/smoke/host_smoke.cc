// host_smoke - the host on its own: a real window, the frame loop and the
// application layer with an application that clears the window and reports
// what it is called for on standard output ("update <n>", "suspend",
// "resume"). Driven by smoke.sh under an X display.
//
// (A .cc file, so the test binary's glob leaves this program's main out.)
#include <GL/gl.h>

#include <string>

#include "host/app.h"
#include "host/glfwgame.h"

namespace {

class SmokeApp : public c_App {
 public:
  int updates = 0;
  int p_OnCreate() override {
    bb_app_SetUpdateRate(60);
    bbPrint("created " + std::to_string(bb_app_DeviceWidth()) + "x" + std::to_string(bb_app_DeviceHeight()));
    return 0;
  }
  int p_OnUpdate() override {
    bbPrint("update " + std::to_string(++updates));
    return 0;
  }
  int p_OnRender() override {
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return 0;
  }
  int p_OnSuspend() override {
    bbPrint("suspend");
    return 0;
  }
  int p_OnResume() override {
    bbPrint("resume");
    return 0;
  }
};

}  // namespace

int bb_std_main(int, const char**) {
  (new SmokeApp())->m_new();
  return 0;
}

int main(int argCount, char** args) {
  BBVelmorGame::Main(argCount, const_cast<const char**>(args));
  return 0;
}
