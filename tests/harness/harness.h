// harness.h - the headless play harness: the whole game under a fake clock
// and scripted input, one update at a time.
//
// What it does
//   tv::Harness builds the real game (bbInit, c_MyGame, the delegate and its
//   devices) on a host whose millisecond clock is a counter the harness
//   advances by 1000/60 ms per update, whose window is just a size, whose data
//   folder is the generated build/data and whose state file lives in memory
//   (tests never touch ./.velmorstate). Input is pushed into the real input
//   device (c_InputDevice) as the GLFW callbacks would push it; each update
//   runs through the host's UpdateGame, i.e. the delegate's begin update,
//   p_OnUpdate and end update. After any update the committed draw list
//   (bb_kivo_KIVO_Buffer) and every toolkit global can be inspected.
//
//   Rendering: by default the graphics device draws into gxtkNullGL (no GL at
//   all), so Render() exercises the whole replay without a display. With
//   Options::realGL the harness opens a hidden GLFW window (needs a display:
//   run under Xvfb) and Render() draws with the real driver; SavePng() and
//   Pixel() read the picture back.
//
// Typical use
//   tv::Harness h;                 // game created, p_OnCreate run
//   h.SkipLoading();               // the 61 loading updates
//   h.Hold(KEY_DOWN); h.Run(1); h.Release(KEY_DOWN); h.Run(1);
//   EXPECT_EQ(bb_kivo_KIVO_MenuPos[1], 1);
//
// Limits: one Harness at a time (the game and its devices are process
//   globals); construct it inside each test. Main thread only. The
//   constructor resets every toolkit global (bb_kivo_ResetGlobals); the
//   destructor frees the game, its devices and the images in the slots.
#pragma once

#include <string>
#include <vector>

#include "host/bbstd.h"

class c_MyGame;
class gxtkGL;
class HarnessHost;

namespace tv {

// One committed draw record, unpacked.
struct DrawRecord {
  float alpha, r, g, b;    // 0..1, 0..255
  float sizeX, sizeY;      // image and text scale
  float rot;               // degrees
  float skewX, skewY;
  int kind;                // 1 image, 2 rectangle, 4 triangle, 5 line, 101 skew
  int slot;                // image slot (kind 1)
  float p[6];              // shape: x, y, frame (image); x, y, w, h (rect); x1..y3 (triangle)
};

class Harness {
 public:
  struct Options {
    int width = 800;        // window size in pixels
    int height = 600;
    bool realGL = false;    // hidden GLFW window and the real GL driver (needs a display)
    gxtkGL* gl = nullptr;   // GL driver when realGL is false (nullptr: a null driver)
    bool create = true;     // run the game's start (StartGame -> p_OnCreate) in the constructor
    // Render after every update, as the host's loop does at 60 frames a second.
    // The render is where the virtual screen follows the window size and the
    // camera eases toward its target: turn this on for play scenes, for any
    // window other than 800 x 600, and for pictures. Off, the virtual screen
    // stays 800 x 600 and the camera stays put unless Render() is called.
    bool renderEachUpdate = false;
    std::string state;      // initial contents of the in-memory state file
    std::string dataDir;    // data folder ("" : DataDir())
    int startMs = 1000;     // clock at construction
    // Scoreboard server for the game's submissions ("" turns them off, so a
    // test never reaches the network unless it names a server of its own).
    std::string scoresHost;
  };

  Harness();
  explicit Harness(const Options& options);
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  c_MyGame* Game() const { return game_; }

  // --- Time and updates ------------------------------------------------------
  void Start();               // StartGame through the host (when Options::create was false)
  // Advances the clock and runs updates through the host, each followed by a
  // render unless Options::renderEachUpdate is false.
  void Run(int updates = 1);
  // Runs updates until pred() is true (checked after each); false if it was
  // not true within maxUpdates.
  template <typename Pred>
  bool RunUntil(Pred pred, int maxUpdates) {
    for (int i = 0; i < maxUpdates; ++i) {
      Run(1);
      if (pred()) return true;
    }
    return false;
  }
  void SkipLoading();         // runs updates until the loader stage is 0
  int Millisecs() const;      // the fake clock
  void AdvanceClock(int ms);  // moves the clock without an update
  int Updates() const { return updates_; }

  // --- Input (takes effect at the next update) -------------------------------
  void Hold(int key);         // key down (KEY_ codes of input/input.h)
  void Release(int key);      // key up
  void Tap(int key);          // down before the next update, up after it
  void ReleaseAll();          // every held key and the pointer up
  // Main pointer (the mouse) in virtual units, mapped with the current scale.
  void PointerDown(float vx, float vy);
  void PointerMove(float vx, float vy);
  void PointerUp();
  void Resize(int width, int height);  // the window's new size

  // --- Render and pictures ---------------------------------------------------
  void Render();              // one render through the host (delegate, device, p_OnRender)
  // Renders and writes the window to a PNG (realGL only); false on failure.
  bool SavePng(const std::string& path);
  // The last rendered picture's pixel at window (x, y) as 0xAARRGGBB (realGL only).
  unsigned int Pixel(int x, int y);
  std::vector<unsigned int> ReadWindow();  // width*height pixels, top row first (realGL only)

  // --- The draw list ---------------------------------------------------------
  std::vector<DrawRecord> Committed() const;  // bb_kivo_KIVO_Buffer[0 .. Bufferup)
  // Committed records of a kind (and image slot / frame when >= 0).
  int CountCommitted(int kind, int slot = -1, int frame = -1) const;

  // --- Files -----------------------------------------------------------------
  std::string State() const;  // the in-memory state file (UTF-8)
  static std::string DataDir();  // the data folder the host reads ("" when none was found)

 private:
  Options opt_;
  HarnessHost* host_ = nullptr;
  c_MyGame* game_ = nullptr;
  struct GLWindow;
  GLWindow* window_ = nullptr;
  gxtkGL* previousGL_ = nullptr;
  gxtkGL* ownedGL_ = nullptr;
  std::vector<int> taps_;
  double clock_ = 0;  // milliseconds, fractional
  int updates_ = 0;
  float pointerX_ = 0, pointerY_ = 0;
  bool pointerDown_ = false;
};

// Unpacks record i of a draw array.
DrawRecord UnpackRecord(const float* list, int i);

}  // namespace tv
