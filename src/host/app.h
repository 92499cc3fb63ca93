// app.h - the application layer between the host and the game.
//
// c_App is the base the game derives from; constructing it creates the
// c_GameDelegate and installs it in the host. The delegate creates the
// graphics, audio and input devices when the host starts the game, brackets
// every update with the input device's begin/end steps and every render with
// the graphics device's begin/end, and routes suspend/resume and the close
// (432) and back (416) keys. Main thread only.
//
// Ownership: the delegate and the display modes belong to this module; the
// devices live from StartGame to the end of the process. A second c_App is a
// fatal runtime error ("App has already been created").
#pragma once

#include <vector>

#include "host/bbgame.h"

class gxtkGraphics;
class gxtkAudio;
class c_InputDevice;

class c_App {
 public:
  c_App* m_new();
  virtual ~c_App() = default;
  virtual int p_OnCreate() { return 0; }
  virtual int p_OnResume() { return 0; }
  virtual int p_OnUpdate() { return 0; }
  virtual int p_OnRender() { return 0; }
  virtual int p_OnSuspend() { return 0; }
  virtual int p_OnResize() { return 0; }
  virtual int p_OnLoading() { return 0; }
  virtual int p_OnClose();  // ends the application (bb_app_EndApp)
  virtual int p_OnBack();   // ends the application (bb_app_EndApp)
};

class c_GameDelegate : public BBGameDelegate {
 public:
  gxtkGraphics* m__graphics = nullptr;  // created by StartGame; lives to process end
  gxtkAudio* m__audio = nullptr;
  c_InputDevice* m__input = nullptr;

  c_GameDelegate* m_new() { return this; }
  void StartGame() override;
  void SuspendGame() override;
  void ResumeGame() override;
  void UpdateGame() override;
  void RenderGame() override;
  void KeyEvent(int event, int data) override;
  void MouseEvent(int event, int data, float x, float y) override;
  void TouchEvent(int event, int data, float x, float y) override;
  void MotionEvent(int event, int data, float x, float y, float z) override;
  void DiscardGraphics() override;
};

class c_DisplayMode {
 public:
  int m__width = 0;
  int m__height = 0;
  c_DisplayMode* m_new(int width, int height) {
    m__width = width;
    m__height = height;
    return this;
  }
  int p_Width() const { return m__width; }
  int p_Height() const { return m__height; }
};

extern c_App* bb_app__app;
extern c_GameDelegate* bb_app__delegate;
extern BBGame* bb_app__game;
extern int bb_app__updateRate;
extern int bb_app__devWidth, bb_app__devHeight;
extern std::vector<c_DisplayMode*> bb_app__displayModes;
extern c_DisplayMode* bb_app__desktopMode;
extern bool bb_app__saveFailed;  // the last save failed and said so (cleared by a save that works)
// Replays record and play back the game's clock readings
// (game/replay_session.cpp) and keep a replayed game from touching the
// stored record (game/replay_check.cpp):
extern int (*bb_app__clockTap)(int ms);  // when set, every bb_app_Millisecs() reading passes through it
extern bool bb_app__stateReadOnly;       // true: bb_app_SaveState writes nothing

int bb_app_SetUpdateRate(int hertz);
int bb_app_UpdateRate();
int bb_app_Millisecs();
int bb_app_DeviceWidth();
int bb_app_DeviceHeight();
int bb_app_ValidateDeviceWindow(bool notifyApp);
int bb_app_SetDeviceWindow(int width, int height, int flags);
c_DisplayMode* bb_app_DesktopMode();
std::vector<c_DisplayMode*> bb_app_DisplayModes();
int bb_app_EnumDisplayModes();
void bb_app_GetDate(int* date, int length);
std::vector<int> bb_app_GetDate2();  // seven entries
[[noreturn]] void bb_app_EndApp();
// The stored record (./.velmorstate). SaveState gives the game no result
// code; the first save that fails after one that worked (or after the start)
// prints one line on standard error naming the file.
bbString bb_app_LoadState();
int bb_app_SaveState(const bbString& state);
// For a record that failed its checks (problems names which): copies the
// state file aside (BBGame::KeepRejectedState) and prints one line on
// standard error naming the file, what failed and where the copy is.
void bb_app_RejectState(const std::string& problems);

// Puts every bb_app__ global back to its start value (for tests): frees the
// delegate (not the devices it made, not the application object) and the
// display modes, and takes the delegate out of the host.
void bb_app_ResetGlobals();
