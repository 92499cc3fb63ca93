// The host's real GLFW window under an X display (skipped without one).
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "audio/audio.h"
#include "graphics/graphics.h"
#include "host/app.h"
#include "host_fakes.h"
#include "input/input.h"

// From GLFW's native X11 access (its header wants the XRandR headers too).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace {

// Polls GLFW events until done() holds or two seconds pass.
bool PollUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // GLFW runs its callbacks from inside this call, so the state that done() reads changes here;
    // the 10 ms timeout wakes the loop for the deadline when no event comes.
    glfwWaitEventsTimeout(0.01);
  }
  return true;
}

bool Has(const std::vector<std::string>& calls, const std::string& call) {
  // Whole strings are compared, so "key 1 65" does not match "key 1 650", and the position in the
  // list does not matter.
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class RealWindow : public ::testing::Test {
 protected:
  // GLFW is started once for the suite; without DISPLAY the && stops before glfwInit, and SetUp
  // then skips the tests.
  static void SetUpTestSuite() { glfwReady = std::getenv("DISPLAY") && glfwInit(); }
  static void TearDownTestSuite() {
    if (glfwReady) glfwTerminate();
  }
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so host stays null and the test body is not run; TearDown
    // still runs, and deleting null does nothing.
    if (!glfwReady) GTEST_SKIP() << "no X display";
    host = new BBGlfwGame();
    delegate.host = host;
    host->SetDelegate(&delegate);
  }
  // The host goes while the delegate registered in SetUp is still alive, since members are
  // destroyed only after TearDown.
  void TearDown() override { delete host; }

  static bool glfwReady;
  BBGlfwGame* host = nullptr;
  RecordingDelegate delegate;
};

bool RealWindow::glfwReady = false;

TEST_F(RealWindow, FirstWindowIsCentredResizableDecoratedAndVisible) {
  const int seq = glfwGraphicsSeq;
  host->SetDeviceWindow(BB_FIRST_WINDOW_WIDTH, BB_FIRST_WINDOW_HEIGHT, BB_FIRST_WINDOW_FLAGS);
  GLFWwindow* w = host->GetGLFWwindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(glfwGraphicsSeq, seq + 1);
  EXPECT_EQ(host->GetDeviceWidth(), 640);
  EXPECT_EQ(host->GetDeviceHeight(), 480);
  int width = 0, height = 0, x = -1, y = -1;
  glfwGetWindowSize(w, &width, &height);
  glfwGetWindowPos(w, &x, &y);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  const GLFWvidmode* desktop = glfwGetVideoMode(glfwGetPrimaryMonitor());
  ASSERT_NE(desktop, nullptr);
  // On a 1280x1024 desktop the window would be expected at ((1280 - 640) / 2, (1024 - 480) / 2) =
  // (320, 272).
  EXPECT_EQ(x, (desktop->width - 640) / 2);
  EXPECT_EQ(y, (desktop->height - 480) / 2);
  EXPECT_TRUE(glfwGetWindowAttrib(w, GLFW_VISIBLE));
  EXPECT_TRUE(glfwGetWindowAttrib(w, GLFW_RESIZABLE));
  EXPECT_TRUE(glfwGetWindowAttrib(w, GLFW_DECORATED));
  EXPECT_FALSE(glfwGetWindowAttrib(w, GLFW_FLOATING));
  EXPECT_EQ(glfwGetCurrentContext(), w);
}

TEST_F(RealWindow, CloseButtonBecomesKey432AndKeepsTheLoopRunning) {
  host->SetDeviceWindow(640, 480, 6);
  host->StartGame();
  GLFWwindow* w = host->GetGLFWwindow();
  glfwSetWindowShouldClose(w, GLFW_TRUE);  // what GLFW does before the callback
  BBGlfwGame::OnWindowClose(w);
  EXPECT_FALSE(glfwWindowShouldClose(w));
  // The full list is compared: after the start, a close request must give one key down and one key
  // up, in this order, and no other recorded call.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"start", "key 1 432", "key 2 432"}));
}

TEST_F(RealWindow, SizeCallbackUpdatesTheDeviceSize) {
  host->SetDeviceWindow(640, 480, 6);
  glfwSetWindowSize(host->GetGLFWwindow(), 800, 600);
  EXPECT_TRUE(PollUntil([&] { return host->GetDeviceWidth() == 800; }));
  EXPECT_EQ(host->GetDeviceHeight(), 600);
}

TEST_F(RealWindow, HeldKeyIsReleasedBeforeTheWindowIsReplaced) {
  host->SetDeviceWindow(640, 480, 6);
  host->StartGame();
  GLFWwindow* w = host->GetGLFWwindow();
  const std::string id = std::to_string(static_cast<unsigned long>(glfwGetX11Window(w)));
  ASSERT_EQ(std::system(("xdotool windowfocus --sync " + id + " keydown a").c_str()), 0);
  // Stored and not asserted here, because a failing ASSERT would leave the test with the key still
  // held down in the X server.
  const bool held = PollUntil([&] { return glfwGetKey(w, GLFW_KEY_A) == GLFW_PRESS; });
  const int seq = glfwGraphicsSeq;
  if (held) host->SetDeviceWindow(640, 480, 6);
  ASSERT_EQ(std::system("xdotool keyup a"), 0);
  ASSERT_TRUE(held) << "the key never reached the window";
  EXPECT_EQ(glfwGraphicsSeq, seq + 1);
  EXPECT_TRUE(Has(delegate.calls, "key 1 65"));
  // The test polls no events after the keyup, so this release must come from replacing the window
  // and not from xdotool.
  EXPECT_EQ(delegate.calls.back(), "key 2 65");
}

TEST_F(RealWindow, FullScreenSwitchAndBack) {
  BBDisplayMode desktop;
  ASSERT_TRUE(host->GetDesktopMode(&desktop));
  host->SetDeviceWindow(640, 480, 6);
  host->SetDeviceWindow(desktop.width, desktop.height, BB_WINDOW_FULLSCREEN);
  // The handle is fetched again after each switch, since the earlier window may have been replaced
  // and its pointer is then dead.
  GLFWwindow* w = host->GetGLFWwindow();
  EXPECT_NE(glfwGetWindowMonitor(w), nullptr);
  EXPECT_EQ(host->GetDeviceWidth(), desktop.width);
  EXPECT_FALSE(glfwGetWindowAttrib(w, GLFW_RESIZABLE));

  host->SetDeviceWindow(640, 480, 6);
  w = host->GetGLFWwindow();
  EXPECT_EQ(glfwGetWindowMonitor(w), nullptr);
  int x = -1, y = -1;
  glfwGetWindowPos(w, &x, &y);
  EXPECT_EQ(x, (desktop.width - 640) / 2);
  EXPECT_EQ(y, (desktop.height - 480) / 2);
  EXPECT_EQ(host->GetDeviceWidth(), 640);
}

// Records what the devices look like from inside the application's calls.
class DeviceProbeApp : public c_App {
 public:
  int creates = 0, renders = 0;
  // -1 stands apart from the 0 and 1 expected below, so it shows that no update has run yet.
  int hitInUpdate = -1;
  bool devicesAtCreate = false;
  int p_OnCreate() override {
    ++creates;
    devicesAtCreate = bb_graphics_device && bb_audio_device && bb_input_device;
    return 0;
  }
  int p_OnUpdate() override {
    hitInUpdate = bb_input_KeyHit(KEY_A);
    return 0;
  }
  int p_OnRender() override { return ++renders, 0; }
};

TEST_F(RealWindow, DelegateCreatesTheDevicesAndBracketsUpdatesAndRenders) {
  bb_app_ResetGlobals();
  host->SetDeviceWindow(640, 480, 6);
  DeviceProbeApp app;
  app.m_new();
  // Creating the app has put the application layer's delegate in place of the recording one from
  // SetUp, so the host calls below reach app.
  ASSERT_EQ(host->Delegate(), bb_app__delegate);
  host->StartGame();
  EXPECT_EQ(app.creates, 1);
  EXPECT_TRUE(app.devicesAtCreate);
  EXPECT_EQ(bb_graphics_device, bb_app__delegate->m__graphics);
  EXPECT_EQ(bb_audio_device, bb_app__delegate->m__audio);
  EXPECT_EQ(bb_input_device, bb_app__delegate->m__input);
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
  EXPECT_EQ(bb_app_DeviceHeight(), 480);
  ASSERT_NE(bb_app_DesktopMode(), nullptr);

  // A key hit between updates is seen by exactly the next update.
  host->KeyEvent(EVENT_KEY_DOWN, KEY_A);
  host->UpdateGame();
  EXPECT_EQ(app.hitInUpdate, 1);
  // The update has ended: its hit is gone, while the key still counts as down because no key up
  // was sent.
  EXPECT_EQ(bb_input_KeyHit(KEY_A), 0);
  EXPECT_EQ(bb_input_KeyDown(KEY_A), 1);
  host->UpdateGame();
  EXPECT_EQ(app.hitInUpdate, 0);

  host->RenderGame();
  host->RenderGame();
  EXPECT_EQ(app.renders, 2);
  bb_app_ResetGlobals();
}

TEST_F(RealWindow, DisplayModesAndDesktopModeComeFromThePrimaryMonitor) {
  BBDisplayMode desktop;
  ASSERT_TRUE(host->GetDesktopMode(&desktop));
  const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
  EXPECT_EQ(desktop.width, mode->width);
  EXPECT_EQ(desktop.height, mode->height);
  // An empty list passes too; the sizes depend on the monitor, so they are only checked to be
  // positive.
  for (const BBDisplayMode& m : host->GetDisplayModes()) {
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
  }
}

}  // namespace
