// The browser host: the frame loop as the page's animation-frame callback,
// suspension while the tab is hidden, touches, pads that appear after the
// start, and web addresses opened in a new tab. Everything else (window,
// keys, mouse, joysticks through the gamepad API, timing) is the GLFW host's
// own code on Emscripten's GLFW. The page may read tamvex_updates_run().
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>

#include <string>

#include "host/glfwgame.h"
#include "input/input.h"

namespace {

// The page draws what the callback drew once it returns: nothing to swap,
// no events to fetch (the browser delivers them between frames), and the
// window counts as focused while the page is visible.
class PagePort : public BBWindowPort {
 public:
  bool ShouldClose() override { return false; }
  void SwapBuffers() override {}
  void PollEvents() override {}
  void WaitEvents() override {}
  bool Focused() override { return !EM_ASM_INT({ return document.hidden ? 1 : 0; }); }
};

PagePort g_pagePort;

// Browser touch identifiers, kept in the lowest free finger slots.
long g_fingerIds[TOUCH_FINGERS];
bool g_fingerUsed[TOUCH_FINGERS];

int FingerOf(long id, bool take) {
  for (int f = 0; f < TOUCH_FINGERS; ++f) {
    if (g_fingerUsed[f] && g_fingerIds[f] == id) return f;
  }
  if (!take) return -1;
  for (int f = 0; f < TOUCH_FINGERS; ++f) {
    if (!g_fingerUsed[f]) {
      g_fingerUsed[f] = true;
      g_fingerIds[f] = id;
      return f;
    }
  }
  return -1;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
  BBGlfwGame* host = static_cast<BBGlfwGame*>(user);
  double cssWidth = 0, cssHeight = 0;
  emscripten_get_element_css_size("#canvas", &cssWidth, &cssHeight);
  const double sx = cssWidth > 0 ? host->GetDeviceWidth() / cssWidth : 1.0;
  const double sy = cssHeight > 0 ? host->GetDeviceHeight() / cssHeight : 1.0;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    const bool down = type == EMSCRIPTEN_EVENT_TOUCHSTART;
    const bool up = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
    const int finger = FingerOf(t.identifier, down);
    if (finger < 0) continue;
    const float x = static_cast<float>(t.targetX * sx), y = static_cast<float>(t.targetY * sy);
    host->TouchEvent(down ? EVENT_TOUCH_DOWN : up ? EVENT_TOUCH_UP : EVENT_TOUCH_MOVE, finger, x, y);
    if (up) g_fingerUsed[finger] = false;
  }
  return EM_TRUE;  // no mouse events made up from the touches
}

EM_BOOL OnVisibility(int type, const EmscriptenVisibilityChangeEvent* e, void* user) {
  (void)type;
  if (e->hidden) static_cast<BBGlfwGame*>(user)->PageHidden();
  return EM_FALSE;
}

EM_BOOL OnPad(int type, const EmscriptenGamepadEvent* e, void* user) {
  (void)type, (void)e;
  static_cast<BBGlfwGame*>(user)->PadsChanged();
  return EM_FALSE;
}

void Pass(void* user) { static_cast<BBGlfwGame*>(user)->BrowserPass(); }

}  // namespace

// The updates the game has run since the page started (BBGame::UpdatesRun).
extern "C" EMSCRIPTEN_KEEPALIVE double tamvex_updates_run() {
  return BBGame::_game ? static_cast<double>(BBGame::_game->UpdatesRun()) : 0.0;
}

void BBGlfwGame::RunInBrowser() {
  SetWindowPort(&g_pagePort);
  emscripten_set_visibilitychange_callback(this, EM_FALSE, OnVisibility);
  emscripten_set_touchstart_callback("#canvas", this, EM_FALSE, OnTouch);
  emscripten_set_touchmove_callback("#canvas", this, EM_FALSE, OnTouch);
  emscripten_set_touchend_callback("#canvas", this, EM_FALSE, OnTouch);
  emscripten_set_touchcancel_callback("#canvas", this, EM_FALSE, OnTouch);
  emscripten_set_gamepadconnected_callback(this, EM_FALSE, OnPad);
  emscripten_set_gamepaddisconnected_callback(this, EM_FALSE, OnPad);
  // Never returns: the page calls Pass once a display frame.
  emscripten_set_main_loop_arg(Pass, this, 0, 1);
}

void BBGlfwGame::BrowserPass() {
  RenderGame();
  UpdateEvents();
  if (_suspended) return;
  if (_updateRate == 0) {
    UpdateGame();
    return;
  }
  // Due within half a period counts as due, so a display running at the
  // update rate runs one update a frame rather than none, then two.
  if (_nextUpdate != 0 && _nextUpdate - GetTime() > _updatePeriod * 0.5) return;
  RunUpdates();
}

void BBGlfwGame::PageHidden() {
  // No frame runs while the tab is hidden: suspend now, not at the next frame.
  if (_suspended) return;
  SuspendGame();
  _nextUpdate = 0;
}

void BBGlfwGame::PadsChanged() { _joysticksBuilt = false; }

void BBGlfwGame::OpenUrl(const bbString& url) {
  const std::string narrow = bbToUtf8(url);
  if (!bb_host_IsWebUrl(narrow)) return;
  EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, narrow.c_str());
}
#endif  // __EMSCRIPTEN__
