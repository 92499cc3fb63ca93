// bbgame.h - the platform-neutral host object and the delegate it calls.
//
// Exactly one host object exists (BBGame::_game); the GLFW host
// (host/glfwgame.h) derives from it. The base versions of the platform
// operations do nothing or return zero, false, an empty list or no object, so
// a test may install a plain BBGame (or a subclass of its own) as the host.
// Main thread only.
//
// Ownership: blocks returned by LoadData, LoadImageData and LoadAudioData
// belong to the caller and are released with free().
#pragma once

#include <cstdio>
#include <vector>

#include "host/bbstd.h"

class BBGameDelegate {
 public:
  virtual ~BBGameDelegate() = default;
  virtual void StartGame() {}
  virtual void SuspendGame() {}
  virtual void ResumeGame() {}
  virtual void UpdateGame() {}
  virtual void RenderGame() {}
  virtual void KeyEvent(int event, int data) { (void)event, (void)data; }
  virtual void MouseEvent(int event, int data, float x, float y) { (void)event, (void)data, (void)x, (void)y; }
  virtual void TouchEvent(int event, int data, float x, float y) { (void)event, (void)data, (void)x, (void)y; }
  virtual void MotionEvent(int event, int data, float x, float y, float z) {
    (void)event, (void)data, (void)x, (void)y, (void)z;
  }
  virtual void DiscardGraphics() {}
};

// A display mode as the host reports it (further fields stay 0 here).
struct BBDisplayMode {
  int width = 0;
  int height = 0;
  int depth = 0;
  int hertz = 0;
  int flags = 0;
};

class BBGame {
 public:
  BBGame();
  virtual ~BBGame();

  static BBGame* _game;  // the one host object, set by the constructor

  virtual void SetDelegate(BBGameDelegate* delegate);
  virtual BBGameDelegate* Delegate();
  virtual void SetKeyboardEnabled(bool enabled);
  virtual bool KeyboardEnabled();
  virtual void SetUpdateRate(int hertz);
  virtual int UpdateRate();
  virtual bool Started();
  virtual bool Suspended();
  virtual int Millisecs();
  virtual void GetDate(int* date, int length);
  virtual int SaveState(const bbString& state);
  virtual bbString LoadState();
  // Copies the state file over the state file's name + ".rejected", for a
  // record that failed its checks. BB_SAVE_OK or another SaveState code.
  virtual int KeepRejectedState();
  virtual bbString LoadString(const bbString& path);
  virtual int CountJoysticks(bool update);
  // Fills stickX[2], stickY[2], trigger[2] and buttons[32]; false when the port has no joystick.
  virtual bool PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons);
  virtual void OpenUrl(const bbString& url);
  virtual void SetMouseVisible(bool visible);
  virtual int GetDeviceWidth();
  virtual int GetDeviceHeight();
  virtual void SetDeviceWindow(int width, int height, int flags);
  virtual std::vector<BBDisplayMode> GetDisplayModes();
  // False when no desktop mode is known; otherwise fills mode.
  virtual bool GetDesktopMode(BBDisplayMode* mode);
  virtual void SetSwapInterval(int interval);
  virtual bbString PathToFilePath(const bbString& path);
  virtual FILE* OpenFile(const bbString& path, const bbString& mode);
  // Whole file, malloc'd; nullptr when it cannot be opened.
  virtual unsigned char* LoadData(const bbString& path, int* size);
  // Decoded pixels (depth 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA), malloc'd; nullptr on failure.
  virtual unsigned char* LoadImageData(const bbString& path, int* width, int* height, int* depth);
  // Decoded PCM (length in sample frames, format in bytes per sample), malloc'd; nullptr on failure.
  virtual unsigned char* LoadAudioData(const bbString& path, int* length, int* channels, int* format,
                                       int* hertz);
  // Prints "Velmor Runtime Error : Uncaught Velmor Exception" and the call
  // stack, then ends the process with status -1.
  [[noreturn]] virtual void Die(const bbThrowable& ex);

  // Guarded calls into the delegate: StartGame only once; Suspend/Resume only
  // when started and the state changes (the flag changes first); UpdateGame
  // only when started and not suspended; the rest only when started. A
  // bbThrowable escaping the delegate goes to Die.
  virtual void StartGame();
  virtual void SuspendGame();
  virtual void ResumeGame();
  virtual void UpdateGame();
  virtual void RenderGame();
  virtual void KeyEvent(int event, int data);
  virtual void MouseEvent(int event, int data, float x, float y);
  virtual void TouchEvent(int event, int data, float x, float y);
  virtual void MotionEvent(int event, int data, float x, float y, float z);
  virtual void DiscardGraphics();
  // UpdateGame calls that got past the guards so far (the browser's page
  // reads it to see that a hidden tab runs none).
  long long UpdatesRun() const { return _updatesRun; }

 protected:
  BBGameDelegate* _delegate = nullptr;  // receives all application calls (not owned)
  bool _keyboardEnabled = false;
  int _updateRate = 0;                  // updates per second; 0: one per loop pass
  bool _started = false;
  bool _suspended = false;
  long long _updatesRun = 0;            // see UpdatesRun
};

// The program's main: creates the application object (defined by the game).
int bb_std_main(int argc, const char** argv);
