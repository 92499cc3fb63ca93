// harness.cpp - the headless play harness (see harness.h).
#include "harness/harness.h"

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "game/mygame.h"
#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/glfwgame.h"
#include "input/input.h"
#include "scores/online.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// The host the harness installs: a GLFW host without a window whose clock,
// window size, data folder and state file are the harness's.
class HarnessHost : public BBGlfwGame {
 public:
  int ms = 0;                // the fake clock
  int width = 800, height = 600;
  std::string dataDir;       // folder that "velmor://data/" names
  bbString state;            // the state file
  bbString rejected;         // the copy a record that failed its checks leaves

  int Millisecs() override { return ms; }
  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
  // Records the requested size, which GetDeviceWidth and GetDeviceHeight then report. No real
  // window changes here, and the flags are ignored.
  void SetDeviceWindow(int w, int h, int flags) override {
    (void)flags;
    width = w;
    height = h;
  }
  int CountJoysticks(bool update) override {
    (void)update;
    return 0;
  }
  bool PollJoystick(int, float*, float*, float*, bool*) override { return false; }
  void SetMouseVisible(bool) override {}
  void SetSwapInterval(int) override {}
  std::vector<BBDisplayMode> GetDisplayModes() override {
    BBDisplayMode m;
    m.width = 1920;
    m.height = 1080;
    return {m};
  }
  bool GetDesktopMode(BBDisplayMode* mode) override {
    mode->width = 1920;
    mode->height = 1080;
    return true;
  }
  bbString PathToFilePath(const bbString& path) override {
    static const bbString kData = u"velmor://data/";
    if (path.compare(0, kData.size(), kData) == 0) return bbStr(dataDir) + u"/" + path.substr(kData.size());
    if (path.compare(0, 7, u"velmor:") == 0) return bbString();
    return path;
  }
  bbString LoadState() override { return state; }
  // Copies the record aside in memory and leaves state as it was, so a later LoadState still
  // returns the same text.
  int KeepRejectedState() override {
    rejected = state;
    return 0;
  }
  int SaveState(const bbString& s) override {
    state = s;
    return 0;
  }
};

namespace tv {

namespace {

// Kept as a fraction so that rounding does not build up over many updates; only the host's copy of
// the clock is cut to whole milliseconds.
constexpr double kUpdateMs = 1000.0 / 60.0;
// The game and its framework keep their state in globals, so two harnesses alive together would
// overwrite each other's.
const Harness* g_live = nullptr;  // the one harness in existence

// The appended "/." resolves only if the path is a directory, so a plain file of the same name is
// refused.
bool IsDir(const std::string& path) { return !path.empty() && access((path + "/.").c_str(), F_OK) == 0; }

}  // namespace

struct Harness::GLWindow {
  GLFWwindow* window = nullptr;
};

// Tries the two environment variables first, then the folders above the executable. A variable
// that names no existing folder is passed over, and an empty string means nothing was found.
std::string Harness::DataDir() {
  if (const char* env = std::getenv("TAMVEX_DATA_DIR")) {
    if (IsDir(env)) return env;
  }
  if (const char* bin = std::getenv("TAMVEX_BINARY_DIR")) {
    if (IsDir(std::string(bin) + "/data")) return std::string(bin) + "/data";
  }
  // Test binaries live in <build>/tests; the data folder is <build>/data.
  char exe[4096];
  // readlink writes no terminating zero, so one byte is held back for the one added below.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    std::string dir(exe);
    // For /b/tests/t the loop tries /b/tests/data, then /b/data, and last /data.
    for (int up = 0; up < 3; ++up) {
      const size_t slash = dir.rfind('/');
      if (slash == std::string::npos) break;
      dir.erase(slash);
      if (IsDir(dir + "/data")) return dir + "/data";
    }
  }
  return "";
}

// Records lie end to end, KIVO_REC_FLOATS floats apart. The index is not checked here, so callers
// must keep it below the number of committed records.
DrawRecord UnpackRecord(const float* list, int i) {
  const float* r = list + i * KIVO_REC_FLOATS;
  DrawRecord d;
  d.alpha = r[KIVO_STYLE_ALPHA];
  d.r = r[KIVO_STYLE_RED];
  d.g = r[KIVO_STYLE_RED + 1];
  d.b = r[KIVO_STYLE_RED + 2];
  d.sizeX = r[KIVO_STYLE_SIZEX];
  d.sizeY = r[KIVO_STYLE_SIZEY];
  d.rot = r[KIVO_STYLE_ROT];
  d.skewX = r[KIVO_STYLE_SKEWX];
  d.skewY = r[KIVO_STYLE_SKEWY];
  d.kind = static_cast<int>(r[KIVO_REC_KIND]);
  d.slot = static_cast<int>(r[KIVO_REC_SLOT]);
  for (int k = 0; k < 6; ++k) d.p[k] = r[KIVO_REC_SHAPE + k];
  return d;
}

Harness::Harness() : Harness(Options()) {}

Harness::Harness(const Options& options) : opt_(options) {
  if (g_live) {
    std::fprintf(stderr, "tv::Harness: a second harness while one exists (one at a time)\n");
    std::abort();
  }
  g_live = this;
  // The final 0 keeps a value that is already set, so the environment can still choose another
  // driver.
  setenv("ALSOFT_DRIVERS", "null", 0);  // no sound card needed
  // Globals outlive any one harness, so they are reset here as well as in the destructor, before
  // the options are applied on top.
  bb_kivo_ResetGlobals();
  bb_kivo_ResetOnline();
  bb_kivo_SetScoresHost(bbStr(opt_.scoresHost));

  if (opt_.realGL) {
    window_ = new GLWindow;
    if (glfwInit()) {
      glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
      glfwWindowHint(GLFW_RED_BITS, 8);
      glfwWindowHint(GLFW_GREEN_BITS, 8);
      glfwWindowHint(GLFW_BLUE_BITS, 8);
      glfwWindowHint(GLFW_ALPHA_BITS, 0);
      window_->window = glfwCreateWindow(opt_.width, opt_.height, "Tam Vex test", nullptr, nullptr);
      if (window_->window) {
        glfwMakeContextCurrent(window_->window);
        ++glfwGraphicsSeq;
      }
    }
    // The driver that was installed before is remembered so the destructor can put it back.
    previousGL_ = gxtkSetGL(nullptr);  // the real driver
  } else {
    // A GL passed in the options remains the caller's; only the null one made here is deleted by
    // the destructor.
    if (!opt_.gl) ownedGL_ = new gxtkNullGL;
    previousGL_ = gxtkSetGL(opt_.gl ? opt_.gl : ownedGL_);
  }

  host_ = new HarnessHost;
  host_->width = opt_.width;
  host_->height = opt_.height;
  host_->dataDir = opt_.dataDir.empty() ? DataDir() : opt_.dataDir;
  host_->state = bbStr(opt_.state);
  clock_ = opt_.startMs;
  host_->ms = opt_.startMs;

  bbInit();
  game_ = new c_MyGame;
  game_->m_new();
  // With create off, the game object exists but is not started until the caller uses Start().
  if (opt_.create) Start();
}

Harness::~Harness() {
  // Iterating by reference lets the loop null the global slots themselves, leaving no pointer to a
  // deleted image.
  for (c_Image*& img : bb_kivo_KIVO_Img) {
    delete img;
    img = nullptr;
  }
  for (c_Sound*& s : bb_kivo_KIVO_SFX) {  // before the audio device: each gives its buffer back to it
    delete s;
    s = nullptr;
  }
  c_GameDelegate* delegate = bb_app__delegate;
  // The devices are detached from the input and audio modules before the delegate's objects are
  // deleted, so neither module is left holding a freed device.
  bb_input_SetInputDevice(nullptr);
  bb_audio_SetAudioDevice(nullptr);
  bb_graphics_ResetGlobals();
  if (delegate) {
    delete delegate->m__input;
    delete delegate->m__graphics;
    delete delegate->m__audio;
    delete delegate;
  }
  delete game_;
  bb_app__app = nullptr;
  bb_app__delegate = nullptr;
  bb_app__game = nullptr;
  for (c_DisplayMode* m : bb_app__displayModes) delete m;
  bb_app__displayModes.clear();
  delete bb_app__desktopMode;
  bb_app__desktopMode = nullptr;
  bb_app__devWidth = bb_app__devHeight = 0;
  delete host_;
  // The earlier driver goes back in before ownedGL_ is deleted, so the installed pointer does not
  // refer to freed memory.
  gxtkSetGL(previousGL_);
  delete ownedGL_;
  if (window_) {
    if (window_->window) glfwDestroyWindow(window_->window);
    delete window_;
  }
  bb_kivo_ResetGlobals();
  bb_kivo_ResetOnline();
  g_live = nullptr;
}

void Harness::Start() { host_->StartGame(); }

// Each queued tap is pressed before the first update and released after it, so the key is down for
// exactly one update. With a count of zero nothing runs and the taps stay queued.
void Harness::Run(int updates) {
  for (int i = 0; i < updates; ++i) {
    clock_ += kUpdateMs;
    // Starting from 0, two updates show the game 16 and then 33, where adding a truncated 16 each
    // time would give 32.
    host_->ms = static_cast<int>(std::floor(clock_));
    for (int key : taps_) host_->KeyEvent(EVENT_KEY_DOWN, key);
    host_->UpdateGame();
    for (int key : taps_) host_->KeyEvent(EVENT_KEY_UP, key);
    taps_.clear();
    ++updates_;
    if (opt_.renderEachUpdate) host_->RenderGame();
  }
}

void Harness::SkipLoading() {
  // The cap of 1000 updates ends the loop even if loading does not finish. Nothing reports that
  // case, so a caller who depends on it must check KIVO_Loader.
  for (int i = 0; i < 1000 && bb_kivo_KIVO_Loader > 0; ++i) Run(1);
}

int Harness::Millisecs() const { return host_->ms; }

// Moves time on without running an update; the game sees the jump at its next clock reading.
void Harness::AdvanceClock(int ms) {
  clock_ += ms;
  host_->ms = static_cast<int>(std::floor(clock_));
}

void Harness::Hold(int key) { host_->KeyEvent(EVENT_KEY_DOWN, key); }
void Harness::Release(int key) { host_->KeyEvent(EVENT_KEY_UP, key); }
void Harness::Tap(int key) { taps_.push_back(key); }

// Sends key-up only for keys the input module reports as down. Taps still queued are not dropped
// and will fire in the next Run.
void Harness::ReleaseAll() {
  for (int key = 1; key < KEY_CODES; ++key)
    if (bb_input_KeyDown(key)) host_->KeyEvent(EVENT_KEY_UP, key);
  PointerUp();
}

namespace {
// Pointer positions are given in units of which KIVO_TargetSize span the longer side of the
// window. In an 800 by 600 window, half of KIVO_TargetSize along x lands on pixel 400. Both axes
// share this one factor.
float PixelsPerUnit(const HarnessHost* host) {
  const int longer = host->width > host->height ? host->width : host->height;
  return static_cast<float>(longer) / static_cast<float>(bb_kivo_KIVO_TargetSize);
}
}  // namespace

void Harness::PointerDown(float vx, float vy) {
  // The move comes first because it converts the position and stores the pixels that the press
  // below sends.
  PointerMove(vx, vy);
  host_->MouseEvent(EVENT_MOUSE_DOWN, 0, pointerX_, pointerY_);
  pointerDown_ = true;
}

void Harness::PointerMove(float vx, float vy) {
  const float s = PixelsPerUnit(host_);
  pointerX_ = vx * s;
  pointerY_ = vy * s;
  host_->MouseEvent(EVENT_MOUSE_MOVE, 0, pointerX_, pointerY_);
}

void Harness::PointerUp() {
  // A release without an earlier press sends nothing, which lets ReleaseAll call this
  // unconditionally. The event carries the last position moved to.
  if (pointerDown_) host_->MouseEvent(EVENT_MOUSE_UP, 0, pointerX_, pointerY_);
  pointerDown_ = false;
}

void Harness::Resize(int width, int height) {
  host_->width = width;
  host_->height = height;
  if (window_ && window_->window) glfwSetWindowSize(window_->window, width, height);
}

void Harness::Render() { host_->RenderGame(); }

// Returns one value per pixel, width times height of them, or an empty vector when there is no
// real window or graphics device.
std::vector<unsigned int> Harness::ReadWindow() {
  std::vector<unsigned int> pixels;
  if (!window_ || !window_->window || !bb_graphics_device) return pixels;
  pixels.resize(static_cast<size_t>(host_->width) * host_->height);
  bb_graphics_device->ReadPixels(reinterpret_cast<int*>(pixels.data()), 0, 0, host_->width, host_->height, 0,
                                 host_->width);
  return pixels;
}

unsigned int Harness::Pixel(int x, int y) {
  // This 0 cannot be told apart from a pixel that reads as 0.
  if (!window_ || !window_->window || !bb_graphics_device) return 0;
  int p = 0;
  bb_graphics_device->ReadPixels(&p, x, y, 1, 1, 0, 1);
  return static_cast<unsigned int>(p);
}

bool Harness::SavePng(const std::string& path) {
  // Drawn before the window check, so a frame is rendered even when the call then returns false.
  Render();
  if (!window_ || !window_->window) return false;
  const std::vector<unsigned char> rgba = bb_graphics_ReadRgba(host_->width, host_->height);
  if (rgba.empty()) return false;
  return stbi_write_png(path.c_str(), host_->width, host_->height, 4, rgba.data(), host_->width * 4) != 0;
}

std::vector<DrawRecord> Harness::Committed() const {
  std::vector<DrawRecord> out;
  out.reserve(static_cast<size_t>(bb_kivo_Bufferup));
  for (int i = 0; i < bb_kivo_Bufferup; ++i) out.push_back(UnpackRecord(bb_kivo_KIVO_Buffer, i));
  return out;
}

// A negative slot or frame matches any value. The frame is compared with the third shape value cut
// to a whole number, so 3.7 counts as frame 3.
int Harness::CountCommitted(int kind, int slot, int frame) const {
  int n = 0;
  for (int i = 0; i < bb_kivo_Bufferup; ++i) {
    const DrawRecord d = UnpackRecord(bb_kivo_KIVO_Buffer, i);
    if (d.kind != kind) continue;
    if (slot >= 0 && d.slot != slot) continue;
    if (frame >= 0 && static_cast<int>(d.p[2]) != frame) continue;
    ++n;
  }
  return n;
}

// Gives the text last saved, or the state from the options if nothing was saved. Passing it as the
// next harness's state option imitates a restart.
std::string Harness::State() const { return bbToUtf8(host_->state); }

}  // namespace tv
