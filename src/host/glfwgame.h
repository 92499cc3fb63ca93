// glfwgame.h - the GLFW host: window, fixed-rate frame loop, events, timing.
//
// Who defines what (one class, several files):
//   host/glfwgame.cpp . . window creation, frame loop, focus, timing, paths,
//                         close request, display modes
//   input/glfwinput.cpp . OnKey, OnChar, OnMouseButton, OnCursorPos, TransKey,
//                         KeyToChar, CountJoysticks, PollJoystick, SetMouseVisible
//   graphics/ . . . . . . LoadImageData (stb_image)
//   audio/  . . . . . . . LoadAudioData (WAV reader, stb_vorbis)
//
// Threads: everything here runs on the main thread; GLFW callbacks run only
// inside glfwPollEvents/glfwWaitEvents in the loop's event step.
//
// Clock seam: the loop reads time and sleeps through a BBClock, so tests can
// drive it with a fake clock. The default clock is GLFW's.
#pragma once

#include "host/bbgame.h"

struct GLFWwindow;

// Time source and sleeper used by the frame loop.
class BBClock {
 public:
  virtual ~BBClock() = default;
  virtual double Now() = 0;              // seconds, monotonic
  virtual void Sleep(double seconds) = 0;  // blocks the calling thread
};

extern int glfwGraphicsSeq;  // windows created so far; surfaces compare it

class BBGlfwGame : public BBGame {
 public:
  BBGlfwGame();
  ~BBGlfwGame() override;

  static BBGlfwGame* _glfwGame;

  void SetUpdateRate(int hertz) override;
  int Millisecs() override;
  int CountJoysticks(bool update) override;
  bool PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons) override;
  void OpenUrl(const bbString& url) override;
  void SetMouseVisible(bool visible) override;
  int GetDeviceWidth() override;
  int GetDeviceHeight() override;
  void SetDeviceWindow(int width, int height, int flags) override;
  std::vector<BBDisplayMode> GetDisplayModes() override;
  bool GetDesktopMode(BBDisplayMode* mode) override;
  void SetSwapInterval(int interval) override;
  bbString PathToFilePath(const bbString& path) override;
  unsigned char* LoadImageData(const bbString& path, int* width, int* height, int* depth) override;
  unsigned char* LoadAudioData(const bbString& path, int* length, int* channels, int* format,
                               int* hertz) override;

  void Run();
  void UpdateEvents();
  double GetTime();
  void Sleep(double seconds);

  static int TransKey(int glfwKey);
  static int KeyToChar(int code);

  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void OnChar(GLFWwindow* window, unsigned int codepoint);
  static void OnMouseButton(GLFWwindow* window, int button, int action, int mods);
  static void OnCursorPos(GLFWwindow* window, double x, double y);
  static void OnWindowClose(GLFWwindow* window);
  static void OnWindowSize(GLFWwindow* window, int width, int height);

  GLFWwindow* GetGLFWwindow() { return _window; }
  void SetClock(BBClock* clock);  // nullptr restores the GLFW clock (not owned)

 protected:
  BBDisplayMode _desktopMode;   // primary monitor's mode at construction; all 0 if none
  bool _haveDesktopMode = false;
  GLFWwindow* _window = nullptr;
  int _width = 0, _height = 0;  // drawable size, pixels
  int _swapInterval = 1;        // <0 leaves the driver's default
  bool _focusSeen = true;       // window observed focused since its creation
  double _updatePeriod = 0;     // seconds, 1 / update rate
  double _nextUpdate = 0;       // seconds on the clock; 0 = not scheduled
  BBClock* _clock = nullptr;

  // Data folders, computed at first use (files).
  bbString _programDir;
  bbString _internalDir;

  // Joystick list: up to 4 GLFW joystick ids in the order found.
  int _joysticks[4] = {0, 0, 0, 0};
  int _joystickCount = 0;
  bool _joysticksBuilt = false;
};

class BBVelmorGame : public BBGlfwGame {
 public:
  static int Main(int argc, const char** argv);
};
