// glfwgame.h - the GLFW host: window, fixed-rate frame loop, events, timing.
//
// Who defines what (one class, several files):
//   host/glfwgame.cpp . . window creation, frame loop, focus, timing, paths,
//                         close request, display modes, OpenUrl
//   host/velmorgame.cpp . BBVelmorGame::Main (process start)
//   host/signals.cpp  . . BBVelmorGame::InstallSignalHandlers
//   input/glfwinput.cpp . OnKey, OnChar, OnMouseButton, OnCursorPos, TransKey,
//                         KeyToChar, CountJoysticks, PollJoystick, SetMouseVisible
//   graphics/ . . . . . . LoadImageData (stb_image)
//   audio/  . . . . . . . LoadAudioData (WAV reader, stb_vorbis)
//
// Threads: everything here runs on the main thread; GLFW callbacks run only
// inside glfwPollEvents/glfwWaitEvents in the loop's event step.
//
// Seams: the loop reads time and sleeps through a BBClock, and asks the
// window side (close flag, buffer swap, event processing, focus) through a
// BBWindowPort, so tests can drive whole loop passes with a fake clock and a
// fake window. The defaults are GLFW's clock and the host's GLFW window.
//
// The frame loop, one pass (RunPass): close flag -> RenderGame + swap ->
// sleep until the next update is due -> events and focus (UpdateEvents) ->
// unless suspended: the updates that are due (RunUpdates), at most
// BB_MAX_CATCHUP per pass; a longer backlog is dropped and the schedule
// restarts from the current time.
#pragma once

#include "host/bbgame.h"

struct GLFWwindow;
struct GLFWvidmode;

// Time source and sleeper used by the frame loop.
class BBClock {
 public:
  virtual ~BBClock() = default;
  virtual double Now() = 0;              // seconds, monotonic
  virtual void Sleep(double seconds) = 0;  // blocks the calling thread
};

// The window-system side of one loop pass.
class BBWindowPort {
 public:
  virtual ~BBWindowPort() = default;
  virtual bool ShouldClose() = 0;  // the window's close flag
  virtual void SwapBuffers() = 0;
  virtual void PollEvents() = 0;   // runs the callbacks of pending events, never blocks
  virtual void WaitEvents() = 0;   // blocks until at least one event arrived
  virtual bool Focused() = 0;      // the window has input focus now
};

enum : int {
  BB_MAX_CATCHUP = 4,         // most updates one loop pass runs
  BB_FIRST_WINDOW_WIDTH = 640,
  BB_FIRST_WINDOW_HEIGHT = 480,
  BB_FIRST_WINDOW_FLAGS = 6,  // windowed, resizable, decorated
  BB_LAST_GLFW_KEY = 348,     // highest GLFW key code released before a window change
  BB_EXIT_NO_DISPLAY = 1,     // exit status when no display or window can be opened
};

// SetDeviceWindow flag bits.
enum : int {
  BB_WINDOW_FULLSCREEN = 1,
  BB_WINDOW_RESIZABLE = 2,
  BB_WINDOW_DECORATED = 4,
  BB_WINDOW_FLOATING = 8,
  BB_WINDOW_DEPTH32 = 16,
  BB_WINDOW_SINGLEBUFFER = 32,
  BB_WINDOW_SECOND_MONITOR = 64,
};

extern const char* const BB_WINDOW_TITLE;  // "Tam Vex"

extern int glfwGraphicsSeq;

// Whether url is an http:// or https:// address without spaces or control
// characters (the only addresses OpenUrl opens).
bool bb_host_IsWebUrl(const std::string& url);  // windows created so far; surfaces compare it

// The command line as the process received it (kept by BBVelmorGame::Main).
extern int argc;
extern const char** argv;

class BBGlfwGame : public BBGame {
 public:
  // GLFW's error callback: GLFW's own texts are meant for developers, so the
  // last one is only kept, for the message of a failure it explains.
  static void KeepGlfwError(int code, const char* message);
  static const std::string& LastGlfwError();  // "" before any
  BBGlfwGame();
  ~BBGlfwGame() override;

  static BBGlfwGame* _glfwGame;

  void SetUpdateRate(int hertz) override;
  int Millisecs() override;
  int CountJoysticks(bool update) override;
  bool PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons) override;
  // Hands http:// and https:// addresses to xdg-open as one argument (no
  // shell); anything else, or one with spaces or control characters, is ignored.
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

  // Opens the first window, starts the game and loops until the close flag
  // (in the browser: hands the loop to the page and never returns).
  void Run();
  // The browser's loop (host/webhost.cpp): RunInBrowser installs BrowserPass
  // as the page's frame callback; a pass renders, then runs the updates due.
  // PageHidden suspends the game when the tab is hidden. A browser shows a
  // pad only once one of its buttons has been pressed on the page, so
  // PadsChanged (a pad came or went) has the joystick list built again at
  // the next poll.
  void RunInBrowser();
  void BrowserPass();
  void PageHidden();
  void PadsChanged();
  // Polls events (waits for one while suspended), then suspends or resumes
  // from the window's focus attribute; a window never focused since its
  // creation does not suspend the game.
  void UpdateEvents();
  double GetTime();            // seconds on the loop's clock
  void Sleep(double seconds);  // whole milliseconds, truncated; nothing under 1 ms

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
  void SetWindowPort(BBWindowPort* port);  // nullptr restores the GLFW window (not owned)

  // One pass of the frame loop; false when the close flag ended the loop.
  bool RunPass();
  // The updates due in this pass (update rate not 0, not suspended).
  void RunUpdates();

  // Top-left corner that centres a width x height window on the desktop.
  static void CentredPosition(int desktopWidth, int desktopHeight, int width, int height, int* x,
                              int* y);
  // The modes a monitor offers that refresh at 0 (unknown) or 60 Hz, in order.
  static std::vector<BBDisplayMode> KeepDisplayModes(const GLFWvidmode* modes, int count);

 protected:
  BBDisplayMode _desktopMode;   // primary monitor's mode at construction; all 0 if none
  bool _haveDesktopMode = false;
  GLFWwindow* _window = nullptr;
  int _width = 0, _height = 0;  // drawable size, pixels
  int _swapInterval = 1;        // <0 leaves the driver's default
  bool _focusSeen = true;       // window observed focused since its creation
  double _updatePeriod = 0;     // seconds, 1 / update rate
  double _nextUpdate = 0;       // seconds on the clock; 0 = not scheduled
  BBClock* _clock = nullptr;     // the loop's clock (GLFW's unless a test sets one)
  BBWindowPort* _port = nullptr; // the loop's window side (GLFW's unless a test sets one)
  BBWindowPort* _glfwPort = nullptr;  // the GLFW window side (owned)

  // Data folders, computed at first use (files).
  bbString _programDir;
  bbString _internalDir;
  bool _dataFolderChecked = false;  // the missing-data-folder line is printed once

  // Joystick list: up to 4 GLFW joystick ids in the order found.
  int _joysticks[4] = {0, 0, 0, 0};
  int _joystickCount = 0;
  bool _joysticksBuilt = false;
};

class BBVelmorGame : public BBGlfwGame {
 public:
  // GLFW start, the host object, signal handler and locale, bb_std_main,
  // Run if a delegate was installed, GLFW end. Without a display: one line
  // ("tamvex: no display; set DISPLAY to play") and status BB_EXIT_NO_DISPLAY.
  // GLFW's error texts are kept quiet until one stops the game.
  static int Main(int argc, const char** argv);
  // The C library's heap settings for a game process (called by Main).
  static void SetUpHeap();
  // SIGSEGV, SIGILL and SIGFPE print "tamvex: Velmor Runtime Error : " with what
  // happened and the call stack, and end the process with status -1.
  static void InstallSignalHandlers();
};
