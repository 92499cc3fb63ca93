// kivo_globals.h - every global of the game toolkit ("kivo") and the random module.
//
// The toolkit keeps its state, and much of the game's, in module-level
// globals: scalars and fixed-size arrays created once at program start and
// never resized. Every toolkit module and the game read and write them
// directly. Main thread only; nothing here is locked.
//
// bbInit() sets every global to its initial value; tests call
// bb_kivo_ResetGlobals() (the same thing) before each case so that no state
// leaks from one test into the next. Neither frees the images or sounds a
// slot held: slots are simply emptied.
//
// Index (array sizes in elements):
//   virtual screen and camera . . bb_kivo_jscrw ... bb_kivo_KIVO_ScreenshotMode
//   draw list and style . . . . . bb_kivo_KIVO_Draw[150000] ... bb_kivo_KIVO_DrawStyle[50]
//   images and font . . . . . . . bb_kivo_KIVO_Img[150] ... bb_kivo_overscan
//   controls  . . . . . . . . . . bb_kivo_KIVO_Control[500] ... bb_kivo_HasQuit
//   sound . . . . . . . . . . . . bb_kivo_KIVO_SFX[100] ... bb_kivo_KIVO_LastTune
//   effects . . . . . . . . . . . bb_kivo_part[2600], bb_kivo_astar[2600]
//   screens . . . . . . . . . . . bb_kivo_KIVO_EndofGame ... bb_kivo_KIVO_CredTickB
//   game flow and world . . . . . bb_kivo_KIVO_GameMode ... bb_kivo_KIVO_Seed, bb_random_Seed
//   settings, identity, scores  . bb_kivo_KIVO_Set[256] ... bb_kivo_KIVO_Levels
#pragma once

#include <cstdint>

#include "host/bbstd.h"

class c_Image;
class c_Sound;

// Array sizes: the one source of truth for every toolkit array length.
enum : int {
  KIVO_DATA_LEN = 50,
  KIVO_DRAW_LEN = 150000,        // floats; 20 per record, so 7,500 records of room
  KIVO_DRAWSTYLE_LEN = 50,
  KIVO_IMG_SLOTS = 150,
  KIVO_FONTKERN_LEN = 112,
  KIVO_CONTROL_LEN = 500,
  KIVO_TOUCH_LEN = 128,
  KIVO_LATCH_LEN = 50,
  KIVO_JOYDISABLE_LEN = 10,
  KIVO_SFX_SLOTS = 100,
  KIVO_PART_LEN = 2600,
  KIVO_ASTAR_LEN = 2600,
  KIVO_PAUSED_LEN = 5200,
  KIVO_CRED_LEN = 1024,
  KIVO_MENUPOS_LEN = 50,
  KIVO_GRID_LEN = 5500000,
  KIVO_PLR_LEN = 1024,
  KIVO_OBJ_LEN = 10240,
  KIVO_SET_LEN = 256,
  KIVO_SCORE_LEN = 10000,
  KIVO_USERNAME_LEN = 16,
  KIVO_ONSCORE_LEN = 10000,
  KIVO_SCRAMBLE_LEN = 64,
};

// Virtual screen, camera and display.
extern int bb_kivo_jscrw;                 // virtual screen width, units (800 at start)
extern int bb_kivo_jscrh;                 // virtual screen height, units (600 at start)
extern int bb_kivo_KIVO_TargetSize;       // units along the device's longer side (800)
extern float bb_kivo_KIVO_Scale;          // device pixels per virtual unit
extern int bb_kivo_KIVO_Orientation;      // 1 while taller than wide
extern int bb_kivo_RealW, bb_kivo_RealH;  // device size, pixels
extern int bb_kivo_WRealW, bb_kivo_WRealH;
extern float bb_kivo_scrx, bb_kivo_scry;  // camera position, world pixels
extern float bb_kivo_aimx, bb_kivo_aimy;  // camera target
extern float bb_kivo_KIVO_ScrollX, bb_kivo_KIVO_ScrollY;  // camera step of the last render
extern float bb_kivo_KIVO_ScrollSpeedX, bb_kivo_KIVO_ScrollSpeedY;  // easing divisor (8)
extern float bb_kivo_KIVO_Data[KIVO_DATA_LEN];  // frame statistics
extern int bb_kivo_KIVO_DebugMode;              // 1 shows the statistics overlay
extern int bb_kivo_KIVO_ScreenshotMode;         // 1 hides on-screen control icons

// Draw list and style.
extern float bb_kivo_KIVO_Draw[KIVO_DRAW_LEN];    // records of the current update
extern int bb_kivo_Sprtup;                        // records in KIVO_Draw
extern float bb_kivo_KIVO_Buffer[KIVO_DRAW_LEN];  // records replayed by the render
extern int bb_kivo_Bufferup;                      // records in KIVO_Buffer
extern float bb_kivo_KIVO_DrawStyle[KIVO_DRAWSTYLE_LEN];  // the style block

// Images and font.
extern c_Image* bb_kivo_KIVO_Img[KIVO_IMG_SLOTS];  // image slots (not owned: live for the run)
extern float bb_kivo_KIVO_ImgW[KIVO_IMG_SLOTS];    // frame width given at load
extern float bb_kivo_KIVO_ImgH[KIVO_IMG_SLOTS];    // frame height given at load
extern int bb_kivo_KIVO_ImgD[KIVO_IMG_SLOTS];      // frame count
extern int bb_kivo_KIVO_Font;                      // image slot of the font, 0 for none
extern int bb_kivo_KIVO_FontKern[KIVO_FONTKERN_LEN];  // advance of glyph 32 + index
extern int bb_kivo_overscan;                       // extra culling margin for text

// Controls.
extern float bb_kivo_KIVO_Control[KIVO_CONTROL_LEN];
extern float bb_kivo_KIVO_Touch[KIVO_TOUCH_LEN];
extern int bb_kivo_kdis[KIVO_LATCH_LEN];
extern int bb_kivo_mdis[KIVO_LATCH_LEN];
extern int bb_kivo_Joy_Disable[KIVO_JOYDISABLE_LEN];
extern int bb_kivo_mdAll, bb_kivo_mx, bb_kivo_my, bb_kivo_mPadcx, bb_kivo_mPadcy;
extern int bb_kivo_mwx, bb_kivo_mwy, bb_kivo_msx, bb_kivo_msy, bb_kivo_KeyPadMouse;
extern float bb_kivo_mPadx, bb_kivo_mPady;
extern int bb_kivo_KIVO_MixControls;        // 1
extern int bb_kivo_KIVO_AllowMouseControl;  // 1
extern int bb_kivo_isOuya;
extern int bb_kivo_HasQuit;

// Sound.
extern c_Sound* bb_kivo_KIVO_SFX[KIVO_SFX_SLOTS];
extern int bb_kivo_KIVO_LChan;
extern int bb_kivo_KIVO_MusicPlaying;
extern bbString bb_kivo_KIVO_LastTune;

// Effects.
extern float bb_kivo_part[KIVO_PART_LEN];
extern int bb_kivo_KIVO_Partto;
extern float bb_kivo_astar[KIVO_ASTAR_LEN];

// Screens.
extern int bb_kivo_KIVO_EndofGame;
extern int bb_kivo_KIVO_EndReason;
extern int bb_kivo_KIVO_Paused;
extern float bb_kivo_paused[KIVO_PAUSED_LEN];
extern int bb_kivo_KIVO_Fullscreen;
extern bbString bb_kivo_KIVO_Cred[KIVO_CRED_LEN];
extern int bb_kivo_KIVO_Creds;
extern int bb_kivo_KIVO_CredTickA, bb_kivo_KIVO_CredTickB;

// Game flow and world.
extern int bb_kivo_KIVO_GameMode;  // KIVO_MODE_* (toolkit/modes.h)
extern int bb_kivo_KIVO_OptCred;   // sub-screen open over the title, KIVO_SUB_* (toolkit/modes.h)
extern int bb_kivo_KIVO_Loader;    // asset loader stage, 0 when done (1 at start)
extern int bb_kivo_KIVO_MenuPos[KIVO_MENUPOS_LEN];  // menu state; entries and owners: toolkit/modes.h
extern int bb_kivo_KIVO_GameType;  // 1 Easy, 2 Normal, 3 Hard
extern float bb_kivo_grid[KIVO_GRID_LEN];  // cells of 10 floats, 64 cells a row
extern float bb_kivo_plr[KIVO_PLR_LEN];    // player records of 100 floats
extern float bb_kivo_obj[KIVO_OBJ_LEN];
extern int bb_kivo_KIVO_Seed;              // 123456
extern uint32_t bb_random_Seed;            // generator state, 1234 at start

// Settings, identity and scores.
extern int bb_kivo_KIVO_Set[KIVO_SET_LEN];
extern int bb_kivo_KIVO_Score[KIVO_SCORE_LEN];
extern int bb_kivo_KIVO_LastRank, bb_kivo_KIVO_LastPlay;
extern int bb_kivo_KIVO_Username[KIVO_USERNAME_LEN];
extern int bb_kivo_KIVO_UserIDA, bb_kivo_KIVO_UserIDB;
extern int bb_kivo_KIVO_AllowName;
extern int bb_kivo_KIVO_OnScore[KIVO_ONSCORE_LEN];
extern bbString bb_kivo_KIVO_OnName[KIVO_ONSCORE_LEN];
extern int bb_kivo_KIVO_OnlineBoard;
// 1 where the online entry of the same index is verified by the server (its
// place token carries the mark, scores/online_codec.h), else 0.
extern int bb_kivo_KIVO_OnVerified[KIVO_ONSCORE_LEN];
extern int bb_kivo_KIVO_Scramble[KIVO_SCRAMBLE_LEN];
extern bbString bb_kivo_KIVO_Keyword;  // scrambler keyword; a placeholder until the game sets its own
extern int bb_kivo_KIVO_GameNum;
extern int bb_kivo_KIVO_WebQueue;
extern bbString bb_kivo_KIVO_WebReceived;
extern int bb_kivo_KIVO_ForceSend;
extern int bb_kivo_KIVO_CanSend;      // 1
extern int bb_kivo_KIVO_GameVersion;  // 1
extern int bb_kivo_KIVO_Levels;       // 3

// Sets every global above to its initial value (the program calls it once at
// start; tests call it before each case).
void bbInit();
void bb_kivo_ResetGlobals();

// Zeroes `bytes` at `table` by giving its whole pages back to the system:
// they read as zero and take no memory until written again, so the rows a
// level never reaches cost nothing. With bb_kivo_KeepTablesResident(true)
// it writes zeros in place instead: a process that plays many games in a row
// (the replay verifier) keeps its pages and pays no page faults for them.
void bb_kivo_ClearTable(void* table, size_t bytes);
// Sets how bb_kivo_ClearTable clears; returns the previous setting (false,
// give pages back, at start). A process setting, not a toolkit global:
// bbInit leaves it alone.
bool bb_kivo_KeepTablesResident(bool keep);
