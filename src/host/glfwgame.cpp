// The GLFW host: window creation, the frame loop, focus, timing, data paths,
// the close request and display modes. Keyboard, mouse and joystick callbacks
// live in input/glfwinput.cpp; image and audio decoding in graphics/ and audio/.
#include "host/glfwgame.h"

#include <GLFW/glfw3.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "files/files.h"
#include "input/input.h"

const char* const BB_WINDOW_TITLE = "Tam Vex";

// Goes up by one with each window made. Each window has its own GL context and shares nothing with
// the one before, so GL objects created under a lower number are gone.
int glfwGraphicsSeq = 0;
// GLFW's callbacks are plain functions without an object, so they reach the host through this
// pointer. It is null once that host is destroyed, which is why the callbacks test it.
BBGlfwGame* BBGlfwGame::_glfwGame = nullptr;

namespace {

enum : int { kModeRefreshAny = 0, kModeRefresh60 = 60 };

class GlfwClock : public BBClock {
 public:
  double Now() override { return glfwGetTime(); }
  void Sleep(double seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
};

// The window side of the loop on the host's current GLFW window.
class GlfwWindowPort : public BBWindowPort {
 public:
  explicit GlfwWindowPort(BBGlfwGame* host) : host_(host) {}
  bool ShouldClose() override { return host_->GetGLFWwindow() && glfwWindowShouldClose(host_->GetGLFWwindow()); }
  void SwapBuffers() override {
    if (host_->GetGLFWwindow()) glfwSwapBuffers(host_->GetGLFWwindow());
  }
  void PollEvents() override { glfwPollEvents(); }
  void WaitEvents() override { glfwWaitEvents(); }
  bool Focused() override {
    GLFWwindow* w = host_->GetGLFWwindow();
    if (!w) return false;
    // The window's iconified state is read alongside but plays no part.
    (void)glfwGetWindowAttrib(w, GLFW_ICONIFIED);
    return glfwGetWindowAttrib(w, GLFW_FOCUSED) != 0;
  }

 private:
  BBGlfwGame* host_;
};

GlfwClock g_glfwClock;

}  // namespace

bool bb_host_IsWebUrl(const std::string& url) {
  std::string scheme;
  for (char c : url) {
    if (c == ':') break;
    scheme.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  if (scheme != "http" && scheme != "https") return false;
  if (url.compare(scheme.size(), 3, "://") != 0) return false;
  for (unsigned char c : url) {
    if (c < 0x21 || c == 0x7F) return false;  // no spaces or control characters
  }
  return true;
}

// GLFW must be initialised first, or no monitor is found and the desktop mode stays unknown. The
// mode is read here, before this host opens a full-screen window that could change it, and is
// later used for centring and by GetDesktopMode.
BBGlfwGame::BBGlfwGame() {
  _glfwGame = this;
  _clock = &g_glfwClock;
  _glfwPort = new GlfwWindowPort(this);
  _port = _glfwPort;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
      _desktopMode.width = mode->width;
      _desktopMode.height = mode->height;
      _desktopMode.depth = mode->redBits + mode->greenBits + mode->blueBits;
      _desktopMode.hertz = mode->refreshRate;
      _haveDesktopMode = true;
    }
  }
}

BBGlfwGame::~BBGlfwGame() {
  if (_glfwGame == this) _glfwGame = nullptr;
  if (_window) glfwDestroyWindow(_window);
  delete _glfwPort;
}

// Null brings back the built-in clock. The host does not delete a clock or window port passed in,
// so the caller must keep it alive while it is in use.
void BBGlfwGame::SetClock(BBClock* clock) { _clock = clock ? clock : &g_glfwClock; }

void BBGlfwGame::SetWindowPort(BBWindowPort* port) { _port = port ? port : _glfwPort; }

// ---- timing ----------------------------------------------------------------

void BBGlfwGame::SetUpdateRate(int hertz) {
  BBGame::SetUpdateRate(hertz);
  if (hertz != 0) _updatePeriod = 1.0 / hertz;
  // Zero means "no schedule yet": RunUpdates then starts from the current time. A rate of 0 leaves
  // the old period in place, which does no harm because RunPass then updates once a pass without
  // using it.
  _nextUpdate = 0;
}

int BBGlfwGame::Millisecs() { return static_cast<int>(GetTime() * 1000.0); }

double BBGlfwGame::GetTime() { return _clock->Now(); }

void BBGlfwGame::Sleep(double seconds) {
  // Cuts to whole milliseconds, so 0.0167 s sleeps 16 ms and anything under 1 ms does not sleep.
  // The loop may thus update slightly early, but RunUpdates advances the schedule by whole
  // periods, so the error does not add up.
  const int ms = static_cast<int>(seconds * 1000.0);
  if (ms > 0) _clock->Sleep(ms / 1000.0);
}

// ---- window ----------------------------------------------------------------

void BBGlfwGame::CentredPosition(int desktopWidth, int desktopHeight, int width, int height, int* x,
                                 int* y) {
  *x = (desktopWidth - width) / 2;
  *y = (desktopHeight - height) / 2;
}

void BBGlfwGame::SetDeviceWindow(int width, int height, int flags) {
  // A new window may not have the focus yet. Until it has been seen focused once, UpdateEvents
  // does not take the lack of focus as a reason to suspend.
  _focusSeen = false;
  if (_window) {
    // No key may stay down across the change of window.
    for (int key = 0; key <= BB_LAST_GLFW_KEY; ++key) {
      const int code = TransKey(key);
      if (code != 0 && glfwGetKey(_window, key) == GLFW_PRESS) KeyEvent(EVENT_KEY_UP, code);
    }
    // The loop above asks this window for its key states, so it can only be destroyed afterwards.
    glfwDestroyWindow(_window);
    _window = nullptr;
  }

  const bool fullscreen = (flags & BB_WINDOW_FULLSCREEN) != 0;
  glfwWindowHint(GLFW_RED_BITS, 8);
  glfwWindowHint(GLFW_GREEN_BITS, 8);
  glfwWindowHint(GLFW_BLUE_BITS, 8);
  glfwWindowHint(GLFW_ALPHA_BITS, 0);
  glfwWindowHint(GLFW_DEPTH_BITS, (flags & BB_WINDOW_DEPTH32) ? 32 : 0);
  glfwWindowHint(GLFW_STENCIL_BITS, 0);
  glfwWindowHint(GLFW_SAMPLES, 0);
  glfwWindowHint(GLFW_REFRESH_RATE, 60);
  // A plain window stays hidden until it has been centred below, so it does not appear in one
  // place and jump to another.
  glfwWindowHint(GLFW_VISIBLE, fullscreen ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, (flags & BB_WINDOW_RESIZABLE) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, (flags & BB_WINDOW_DECORATED) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FLOATING, (flags & BB_WINDOW_FLOATING) ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_DOUBLEBUFFER, (flags & BB_WINDOW_SINGLEBUFFER) ? GLFW_FALSE : GLFW_TRUE);

  GLFWmonitor* monitor = nullptr;
  if (fullscreen) {
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    int index = (flags & BB_WINDOW_SECOND_MONITOR) ? 1 : 0;
    // With one monitor, a request for the second falls back to index 0. With none the index
    // becomes -1, monitor stays null and a plain window is tried instead.
    if (index > count - 1) index = count - 1;
    if (index >= 0) monitor = monitors[index];
  }
  _window = glfwCreateWindow(width, height, BB_WINDOW_TITLE, monitor, nullptr);
  if (!_window) {
    bbPrintError("cannot open a window (" + LastGlfwError() + ")");
    std::exit(BB_EXIT_NO_DISPLAY);
  }
  if (!monitor) {
    int x = 0, y = 0;
    // A 640x480 window on a 1920x1080 desktop lands at (640, 300). A window larger than the
    // desktop gets negative coordinates, so it overhangs equally on both sides.
    CentredPosition(_desktopMode.width, _desktopMode.height, width, height, &x, &y);
    glfwSetWindowPos(_window, x, y);
    glfwShowWindow(_window);
  }

  ++glfwGraphicsSeq;
  _width = width;
  _height = height;
  glfwMakeContextCurrent(_window);
  // The interval belongs to the current context, so it has to be set again for each new window,
  // and only after the context is made current. A negative value leaves the driver's default.
  if (_swapInterval >= 0) glfwSwapInterval(_swapInterval);

  // Callbacks go away with the window they were set on, so each new window needs them again.
  glfwSetKeyCallback(_window, OnKey);
  glfwSetCharCallback(_window, OnChar);
  glfwSetMouseButtonCallback(_window, OnMouseButton);
  glfwSetCursorPosCallback(_window, OnCursorPos);
  glfwSetWindowCloseCallback(_window, OnWindowClose);
  glfwSetWindowSizeCallback(_window, OnWindowSize);
}

namespace {
std::string g_lastGlfwError;
}  // namespace

void BBGlfwGame::KeepGlfwError(int code, const char* message) {
  // Copied because GLFW does not promise that the message outlives the callback. A later error
  // replaces it.
  g_lastGlfwError = "GLFW error " + std::to_string(code) + ": " + (message ? message : "");
}

const std::string& BBGlfwGame::LastGlfwError() { return g_lastGlfwError; }

int BBGlfwGame::GetDeviceWidth() { return _width; }
int BBGlfwGame::GetDeviceHeight() { return _height; }

// Without a window the value is only remembered, and SetDeviceWindow applies it when one is made.
void BBGlfwGame::SetSwapInterval(int interval) {
  _swapInterval = interval;
  if (interval >= 0 && _window) glfwSwapInterval(interval);
}

void BBGlfwGame::OnWindowSize(GLFWwindow* window, int width, int height) {
  (void)window;
  if (!_glfwGame) return;
  _glfwGame->_width = width;
  _glfwGame->_height = height;
}

void BBGlfwGame::OnWindowClose(GLFWwindow* window) {
  // The close button is a key: the application decides what it means.
  glfwSetWindowShouldClose(window, GLFW_FALSE);
  if (!_glfwGame) return;
  // GLFW has already set the close flag when it calls this; clearing it above keeps RunPass from
  // ending the loop. Down and up are sent together so that the key does not stay pressed.
  _glfwGame->KeyEvent(EVENT_KEY_DOWN, KEY_CLOSE);
  _glfwGame->KeyEvent(EVENT_KEY_UP, KEY_CLOSE);
}

// ---- frame loop --------------------------------------------------------------

void BBGlfwGame::Run() {
  // The window comes first so that a GL context is current when the game starts.
  SetDeviceWindow(BB_FIRST_WINDOW_WIDTH, BB_FIRST_WINDOW_HEIGHT, BB_FIRST_WINDOW_FLAGS);
  StartGame();
#ifdef __EMSCRIPTEN__
  RunInBrowser();
#else
  while (RunPass()) {
  }
#endif
}

// One pass draws, swaps, waits until the next update is due, handles events and then updates, so
// input is read just before the update that uses it. While suspended it still draws once a pass
// but skips the updates. False means the window port asked to close.
bool BBGlfwGame::RunPass() {
  if (_port->ShouldClose()) return false;
  RenderGame();
  _port->SwapBuffers();
  if (_nextUpdate != 0) {
    const double left = _nextUpdate - GetTime();
    if (left > 0) Sleep(left);
  }
  UpdateEvents();
  if (_suspended) return true;
  if (_updateRate == 0) {
    UpdateGame();
    return true;
  }
  RunUpdates();
  return true;
}

// Updates at least once, relying on RunPass to have waited, then repeats until the schedule is
// ahead of the clock. At 60 updates a second, due at 10.000 with the clock at 10.040, the due time
// moves to 10.017, 10.033 and 10.050: three updates, if BB_MAX_CATCHUP allows that many.
void BBGlfwGame::RunUpdates() {
  if (_nextUpdate == 0) _nextUpdate = GetTime();
  for (int i = 0; i < BB_MAX_CATCHUP; ++i) {
    UpdateGame();
    // Adding a period to the zero would give a time far in the past and set off a full catch-up
    // run.
    if (_nextUpdate == 0) return;  // the update rate was set again: fresh schedule
    _nextUpdate += _updatePeriod;
    if (_nextUpdate > GetTime()) return;
  }
  _nextUpdate = 0;  // still behind after the catch-up run: drop the backlog
}

void BBGlfwGame::UpdateEvents() {
  if (_suspended) {
    // Blocks until an event arrives, so a suspended game does not spin; regaining the focus is
    // such an event.
    _port->WaitEvents();
  } else {
    _port->PollEvents();
  }
  if (_port->Focused()) {
    _focusSeen = true;
    if (_suspended) {
      ResumeGame();
      // Drops the old schedule, so the time spent in the background is not made up with a burst of
      // updates.
      _nextUpdate = 0;
    }
  } else if (_focusSeen && !_suspended) {
    SuspendGame();
    _nextUpdate = 0;
  }
}

// ---- display modes -----------------------------------------------------------

std::vector<BBDisplayMode> BBGlfwGame::KeepDisplayModes(const GLFWvidmode* modes, int count) {
  std::vector<BBDisplayMode> kept;
  for (int i = 0; i < count; ++i) {
    // A size offered at 60 and 144 Hz is kept once, for the 60. Sizes offered only at other rates
    // are left out, and the list keeps GLFW's order.
    if (modes[i].refreshRate != kModeRefreshAny && modes[i].refreshRate != kModeRefresh60) continue;
    BBDisplayMode m;
    m.width = modes[i].width;
    m.height = modes[i].height;
    kept.push_back(m);
  }
  return kept;
}

std::vector<BBDisplayMode> BBGlfwGame::GetDisplayModes() {
  GLFWmonitor* monitor = glfwGetPrimaryMonitor();
  if (!monitor) return {};
  int count = 0;
  const GLFWvidmode* modes = glfwGetVideoModes(monitor, &count);
  if (!modes) return {};
  return KeepDisplayModes(modes, count);
}

bool BBGlfwGame::GetDesktopMode(BBDisplayMode* mode) {
  // On failure *mode is left untouched. On success only width and height are filled in; the other
  // fields keep their defaults.
  if (!_haveDesktopMode) return false;
  *mode = BBDisplayMode();
  mode->width = _desktopMode.width;
  mode->height = _desktopMode.height;
  return true;
}

// ---- paths and the system ------------------------------------------------------

bbString BBGlfwGame::PathToFilePath(const bbString& path) {
  if (_programDir.empty()) _programDir = bb_files_ProgramFolder();
  if (!_dataFolderChecked && bb_files_IsDataPath(path)) {
    // Said once: every asset then simply leaves its slot empty.
    _dataFolderChecked = true;
    const bbString data = bb_files_DataFolder(_programDir);
    if (!bb_files_IsFolder(data)) {
      bbPrintError("no data folder at " + bbToUtf8(data) + "; pictures and sounds will be missing");
    }
  }
  return bb_files_MapPath(path, _programDir, &_internalDir);
}

#ifndef __EMSCRIPTEN__
void BBGlfwGame::OpenUrl(const bbString& url) {
  std::string narrow;
  narrow.reserve(url.size());
  // Keeps the low byte of each unit, so the check must come after this step: U+0120 turns into a
  // space here and is then refused.
  for (char16_t u : url) narrow.push_back(static_cast<char>(u & 0xFF));
  // Only web addresses, and never through a shell: the address is one argument.
  if (!bb_host_IsWebUrl(narrow)) return;
  char opener[] = "xdg-open";
  char* const args[] = {opener, &narrow[0], nullptr};
  const pid_t child = ::fork();
  if (child < 0) return;
  // Both children leave through _exit, which skips the exit handlers and the stdio buffers
  // inherited from the game; a normal exit could write buffered output twice.
  if (child == 0) {
    // A grandchild runs the opener, so no zombie is left and we never wait on it.
    if (::fork() == 0) {
      ::execvp(opener, args);
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status = 0;
  // Waits only for the first child, which exits at once, and tries again if a signal interrupts
  // the wait. The status is not examined, so an opener that fails to start goes unreported.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}
#endif
