// The application layer: c_App, the delegate that creates the devices and
// brackets every update and render, and the bb_app_ module functions.
#include "host/app.h"

#include <GLFW/glfw3.h>

#include <unordered_set>

#include "audio/audio.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "host/glfwgame.h"
#include "input/input.h"

// Connects the host's events to a single application object through globals that the delegate and
// the free functions share. c_App::m_new has to run first, because it fills the application, host
// and delegate pointers. When the host starts the game, the delegate's StartGame makes the
// devices, records the window size, lists the display modes and then calls p_OnCreate. After that,
// updates, renders, key events and suspends travel from the host through the delegate to the
// devices and the application. The free functions go the other way, asking the host for the time,
// date, window and stored state.
c_App* bb_app__app = nullptr;
c_GameDelegate* bb_app__delegate = nullptr;
BBGame* bb_app__game = nullptr;
int bb_app__updateRate = 0;
int bb_app__devWidth = 0;
int bb_app__devHeight = 0;
std::vector<c_DisplayMode*> bb_app__displayModes;
c_DisplayMode* bb_app__desktopMode = nullptr;
bool bb_app__saveFailed = false;
int (*bb_app__clockTap)(int ms) = nullptr;
bool bb_app__stateReadOnly = false;

namespace {

// kDateFields matches the seven values BBGame::GetDate can write.
enum : int { kFirstFontChar = 32, kDateFields = 7 };

// The host object: the one the application was created with, else the current one.
BBGame* Host() { return bb_app__game ? bb_app__game : BBGame::_game; }

// Deletes the mode objects themselves, so pointers handed out earlier by bb_app_DisplayModes or
// bb_app_DesktopMode become invalid. The emptied list and null pointer make a repeated call
// harmless.
void FreeDisplayModes() {
  for (c_DisplayMode* m : bb_app__displayModes) delete m;
  bb_app__displayModes.clear();
  delete bb_app__desktopMode;
  bb_app__desktopMode = nullptr;
}

// The mode lists live as long as the process. Defined after the globals, so it
// runs before the list itself is destroyed and leaves nothing unreachable.
struct DisplayModesAtExit {
  ~DisplayModesAtExit() { FreeDisplayModes(); }
} displayModesAtExit;

void StoreDeviceSize(int width, int height) {
  if (width != bb_app__devWidth || height != bb_app__devHeight) {
    bb_app__devWidth = width;
    bb_app__devHeight = height;
  }
}

}  // namespace

// ---- c_App -------------------------------------------------------------------

c_App* c_App::m_new() {
  // Tested before any global changes, so the first application keeps its pointers.
  if (bb_app__app) bbError("App has already been created");
  bb_app__app = this;
  // May be null when no host exists yet. The delegate is then not installed, though Host() still
  // finds a host created later.
  bb_app__game = BBGame::_game;
  bb_app__delegate = (new c_GameDelegate())->m_new();
  if (bb_app__game) bb_app__game->SetDelegate(bb_app__delegate);
  return this;
}

// Needs no return statement because bb_app_EndApp is declared [[noreturn]].
int c_App::p_OnClose() {
  bb_app_EndApp();
}

int c_App::p_OnBack() {
  bb_app_EndApp();
}

// ---- c_GameDelegate ------------------------------------------------------------

void c_GameDelegate::StartGame() {
  int width = Host() ? Host()->GetDeviceWidth() : 0;
  int height = Host() ? Host()->GetDeviceHeight() : 0;
  // With a GLFW window, its size replaces the host's figures. GLFW reports it in screen
  // coordinates, which can differ from framebuffer pixels.
  if (BBGlfwGame::_glfwGame && BBGlfwGame::_glfwGame->GetGLFWwindow()) {
    glfwGetWindowSize(BBGlfwGame::_glfwGame->GetGLFWwindow(), &width, &height);
  }
  m__graphics = new gxtkGraphics(width, height);
  bb_graphics_SetGraphicsDevice(m__graphics);
  bb_graphics_SetFont(nullptr, kFirstFontChar);
  m__audio = new gxtkAudio();
  bb_audio_SetAudioDevice(m__audio);
  m__input = (new c_InputDevice())->m_new();
  bb_input_SetInputDevice(m__input);
  // Must precede bb_app_EnumDisplayModes, which uses the stored size as the desktop mode when the
  // host knows none.
  bb_app_ValidateDeviceWindow(false);
  bb_app_EnumDisplayModes();
  // Comes last so that p_OnCreate finds the devices, window size and mode lists ready.
  bb_app__app->p_OnCreate();
}

void c_GameDelegate::SuspendGame() {
  if (m__audio) m__audio->Suspend();
  bb_app__app->p_OnSuspend();
}

void c_GameDelegate::ResumeGame() {
  // Audio resumes before the application is told, so p_OnResume runs after the device has been
  // woken.
  if (m__audio) m__audio->Resume();
  bb_app__app->p_OnResume();
}

void c_GameDelegate::UpdateGame() {
  // Refreshes the stored size first, so p_OnUpdate reads the current one.
  bb_app_ValidateDeviceWindow(true);
  if (m__input) m__input->p_BeginUpdate();
  bb_app__app->p_OnUpdate();
  if (m__input) m__input->p_EndUpdate();
}

void c_GameDelegate::RenderGame() {
  bb_app_ValidateDeviceWindow(true);
  if (m__graphics) {
    // The steps nest: the device opens first and closes last, with the graphics module's begin and
    // end inside. p_OnRender runs even without a device.
    m__graphics->BeginRender();
    bb_graphics_BeginRender();
  }
  bb_app__app->p_OnRender();
  if (m__graphics) {
    bb_graphics_EndRender();
    m__graphics->EndRender();
  }
}

void c_GameDelegate::KeyEvent(int event, int data) {
  // The input device gets each key event, including close and back, before the application can end
  // the process. Events other than key-down stop after this step.
  if (m__input) m__input->p_KeyEvent(event, data);
  if (event != EVENT_KEY_DOWN) return;
  if (data == KEY_CLOSE) bb_app__app->p_OnClose();
  if (data == KEY_BACK) bb_app__app->p_OnBack();
}

void c_GameDelegate::MouseEvent(int event, int data, float x, float y) {
  if (m__input) m__input->p_MouseEvent(event, data, x, y);
}

void c_GameDelegate::TouchEvent(int event, int data, float x, float y) {
  if (m__input) m__input->p_TouchEvent(event, data, x, y);
}

void c_GameDelegate::MotionEvent(int event, int data, float x, float y, float z) {
  if (m__input) m__input->p_MotionEvent(event, data, x, y, z);
}

void c_GameDelegate::DiscardGraphics() {
  if (m__graphics) m__graphics->DiscardGraphics();
}

// ---- module functions ------------------------------------------------------------

int bb_app_SetUpdateRate(int hertz) {
  // Kept even without a host, so bb_app_UpdateRate returns the rate last requested here, not one
  // read from the host.
  bb_app__updateRate = hertz;
  if (Host()) Host()->SetUpdateRate(hertz);
  return 0;
}

int bb_app_UpdateRate() { return bb_app__updateRate; }

int bb_app_Millisecs() {
  const int ms = Host() ? Host()->Millisecs() : 0;
  // The tap's result replaces the reading: if the host says 500 and the tap returns 480, the
  // caller gets 480. Without a host the tap receives 0.
  return bb_app__clockTap ? bb_app__clockTap(ms) : ms;
}

int bb_app_DeviceWidth() { return bb_app__devWidth; }
int bb_app_DeviceHeight() { return bb_app__devHeight; }

int bb_app_ValidateDeviceWindow(bool notifyApp) {
  (void)notifyApp;  // the size is all that is kept; nobody is told here
  if (Host()) StoreDeviceSize(Host()->GetDeviceWidth(), Host()->GetDeviceHeight());
  return 0;
}

int bb_app_SetDeviceWindow(int width, int height, int flags) {
  if (!Host()) return 0;
  Host()->SetDeviceWindow(width, height, flags);
  // Reads the size back instead of storing the request, since the host decides the outcome. A
  // plain BBGame ignores a request for 640 by 480 and reports 0 by 0, so 0 by 0 is stored.
  StoreDeviceSize(Host()->GetDeviceWidth(), Host()->GetDeviceHeight());
  return 0;
}

c_DisplayMode* bb_app_DesktopMode() { return bb_app__desktopMode; }

// The vector is a copy but its pointers are shared. The module still owns the modes, and the next
// bb_app_EnumDisplayModes frees them.
std::vector<c_DisplayMode*> bb_app_DisplayModes() { return bb_app__displayModes; }

int bb_app_EnumDisplayModes() {
  const std::vector<BBDisplayMode> modes = Host() ? Host()->GetDisplayModes() : std::vector<BBDisplayMode>();
  std::vector<c_DisplayMode*> result;
  std::unordered_set<long long> seen;
  for (const BBDisplayMode& m : modes) {
    // Packs a size into one number: 1920 by 1080 gives 1920 * 65536 + 1080 = 125830200. Keys are
    // unique for heights from 0 to 65535. Widening before the multiplication avoids int overflow
    // from width 32768 up.
    const long long key = static_cast<long long>(m.width) * 65536 + m.height;
    // Modes differing only in depth or hertz collapse into one, as c_DisplayMode keeps just width
    // and height.
    if (!seen.insert(key).second) continue;  // the first of each size wins
    result.push_back((new c_DisplayMode())->m_new(m.width, m.height));
  }
  // Also deletes the old desktop mode; both branches below set a new one.
  FreeDisplayModes();
  bb_app__displayModes = result;
  BBDisplayMode desktop;
  if (Host() && Host()->GetDesktopMode(&desktop)) {
    bb_app__desktopMode = (new c_DisplayMode())->m_new(desktop.width, desktop.height);
  } else {
    bb_app__desktopMode = (new c_DisplayMode())->m_new(bb_app__devWidth, bb_app__devHeight);
  }
  return 0;
}

void bb_app_GetDate(int* date, int length) {
  if (Host()) Host()->GetDate(date, length);
}

std::vector<int> bb_app_GetDate2() {
  // Zeros remain in place when there is no host to fill them.
  std::vector<int> date(kDateFields, 0);
  bb_app_GetDate(date.data(), kDateFields);
  return date;
}

// bbError must not return, as callers rely on [[noreturn]].
void bb_app_EndApp() { bbError(bbString()); }

bbString bb_app_LoadState() { return Host() ? Host()->LoadState() : bbString(); }

int bb_app_SaveState(const bbString& state) {
  // A read-only run leaves before bb_app__saveFailed is touched, so skipped saves count neither as
  // failure nor success.
  if (!Host() || bb_app__stateReadOnly) return 0;
  const bool failed = Host()->SaveState(state) != BB_SAVE_OK;
  // Reports only the change from working to failing: for fail, fail, success, fail, the first and
  // fourth saves print a line.
  if (failed && !bb_app__saveFailed) {
    bbPrintError("cannot save settings and scores to " +
                 bb_files_Describe(Host()->PathToFilePath(BB_STATE_FILE)) +
                 " (is the folder writable?); this run's changes are not kept");
  }
  bb_app__saveFailed = failed;
  return 0;
}

void bb_app_RejectState(const std::string& problems) {
  if (!Host()) return;
  const std::string path = bb_files_Describe(Host()->PathToFilePath(BB_STATE_FILE));
  // The copy is attempted before the message is printed, so the line can report its outcome.
  // Putting defaults in place is left to the caller.
  const std::string kept = Host()->KeepRejectedState() == BB_SAVE_OK
                               ? "copied it to " + path + bbToUtf8(BB_REJECTED_SUFFIX)
                               : "could not copy it aside";
  bbPrintError("the record " + path + " failed its checks (" + problems +
               "); defaults stand in for what failed; " + kept);
}

void bb_app_ResetGlobals() {
  // Comparing with BBGame::_game first avoids calling into a host that has been destroyed, since
  // its destructor clears that pointer. The last test leaves a delegate installed by someone else
  // alone. This must precede the delete, or the host would keep a dangling pointer.
  if (bb_app__game && bb_app__game == BBGame::_game && bb_app__game->Delegate() == bb_app__delegate) {
    bb_app__game->SetDelegate(nullptr);
  }
  delete bb_app__delegate;
  FreeDisplayModes();
  bb_app__app = nullptr;
  bb_app__delegate = nullptr;
  bb_app__game = nullptr;
  bb_app__updateRate = 0;
  bb_app__devWidth = 0;
  bb_app__devHeight = 0;
  bb_app__saveFailed = false;
  bb_app__clockTap = nullptr;
  bb_app__stateReadOnly = false;
}
