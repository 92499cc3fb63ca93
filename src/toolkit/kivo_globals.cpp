// kivo_globals.cpp - definitions and start-up values of the toolkit's globals (see kivo_globals.h).
#include "toolkit/kivo_globals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "toolkit/modes.h"

// Holds the toolkit's shared state as plain globals and gives it its start-up values. Static
// storage makes everything zero, null or empty at load, so non-zero defaults such as the 800 x 600
// virtual screen exist only once bbInit has run. bb_kivo_ResetGlobals goes through the same
// function, which makes a restart match a first start. Arrays are overwritten element by element,
// except the grid, which goes through bb_kivo_ClearTable so that its memory pages can be handed
// back to the system.
int bb_kivo_jscrw, bb_kivo_jscrh, bb_kivo_KIVO_TargetSize;
float bb_kivo_KIVO_Scale;
int bb_kivo_KIVO_Orientation;
int bb_kivo_RealW, bb_kivo_RealH, bb_kivo_WRealW, bb_kivo_WRealH;
float bb_kivo_scrx, bb_kivo_scry, bb_kivo_aimx, bb_kivo_aimy;
float bb_kivo_KIVO_ScrollX, bb_kivo_KIVO_ScrollY;
float bb_kivo_KIVO_ScrollSpeedX, bb_kivo_KIVO_ScrollSpeedY;
float bb_kivo_KIVO_Data[KIVO_DATA_LEN];
int bb_kivo_KIVO_DebugMode, bb_kivo_KIVO_ScreenshotMode;

// The draw list being built and, below, the committed copy that renders replay. Both share one
// length so a commit always fits; 5,001 records of 20 floats take 100,020 floats.
float bb_kivo_KIVO_Draw[KIVO_DRAW_LEN];
int bb_kivo_Sprtup;
float bb_kivo_KIVO_Buffer[KIVO_DRAW_LEN];
int bb_kivo_Bufferup;
float bb_kivo_KIVO_DrawStyle[KIVO_DRAWSTYLE_LEN];

// The image arrays run in parallel: one slot number indexes all four.
c_Image* bb_kivo_KIVO_Img[KIVO_IMG_SLOTS];
float bb_kivo_KIVO_ImgW[KIVO_IMG_SLOTS];
float bb_kivo_KIVO_ImgH[KIVO_IMG_SLOTS];
int bb_kivo_KIVO_ImgD[KIVO_IMG_SLOTS];
int bb_kivo_KIVO_Font;
int bb_kivo_KIVO_FontKern[KIVO_FONTKERN_LEN];
int bb_kivo_overscan;

float bb_kivo_KIVO_Control[KIVO_CONTROL_LEN];
float bb_kivo_KIVO_Touch[KIVO_TOUCH_LEN];
int bb_kivo_kdis[KIVO_LATCH_LEN];
int bb_kivo_mdis[KIVO_LATCH_LEN];
int bb_kivo_Joy_Disable[KIVO_JOYDISABLE_LEN];
int bb_kivo_mdAll, bb_kivo_mx, bb_kivo_my, bb_kivo_mPadcx, bb_kivo_mPadcy;
int bb_kivo_mwx, bb_kivo_mwy, bb_kivo_msx, bb_kivo_msy, bb_kivo_KeyPadMouse;
float bb_kivo_mPadx, bb_kivo_mPady;
int bb_kivo_KIVO_MixControls, bb_kivo_KIVO_AllowMouseControl, bb_kivo_isOuya, bb_kivo_HasQuit;

c_Sound* bb_kivo_KIVO_SFX[KIVO_SFX_SLOTS];
int bb_kivo_KIVO_LChan, bb_kivo_KIVO_MusicPlaying;
bbString bb_kivo_KIVO_LastTune;

float bb_kivo_part[KIVO_PART_LEN];
int bb_kivo_KIVO_Partto;
float bb_kivo_astar[KIVO_ASTAR_LEN];

// bb_kivo_KIVO_EndofGame is 0 outside the end sequence and otherwise its current step.
// bb_kivo_EndGame sets it to 1, bb_kivo_GameOver counts it up and returns it to 0 after step 160.
// While it is above 0, bb_kivo_InGame forces the pause off.
int bb_kivo_KIVO_EndofGame, bb_kivo_KIVO_EndReason, bb_kivo_KIVO_Paused;
float bb_kivo_paused[KIVO_PAUSED_LEN];
int bb_kivo_KIVO_Fullscreen;
bbString bb_kivo_KIVO_Cred[KIVO_CRED_LEN];
int bb_kivo_KIVO_Creds, bb_kivo_KIVO_CredTickA, bb_kivo_KIVO_CredTickB;

int bb_kivo_KIVO_GameMode, bb_kivo_KIVO_OptCred, bb_kivo_KIVO_Loader;
int bb_kivo_KIVO_MenuPos[KIVO_MENUPOS_LEN];
int bb_kivo_KIVO_GameType;
float bb_kivo_grid[KIVO_GRID_LEN];
float bb_kivo_plr[KIVO_PLR_LEN];
float bb_kivo_obj[KIVO_OBJ_LEN];
int bb_kivo_KIVO_Seed;
uint32_t bb_random_Seed;

int bb_kivo_KIVO_Set[KIVO_SET_LEN];
int bb_kivo_KIVO_Score[KIVO_SCORE_LEN];
int bb_kivo_KIVO_LastRank, bb_kivo_KIVO_LastPlay;
int bb_kivo_KIVO_Username[KIVO_USERNAME_LEN];
int bb_kivo_KIVO_UserIDA, bb_kivo_KIVO_UserIDB;
int bb_kivo_KIVO_AllowName;
int bb_kivo_KIVO_OnScore[KIVO_ONSCORE_LEN];
bbString bb_kivo_KIVO_OnName[KIVO_ONSCORE_LEN];
int bb_kivo_KIVO_OnlineBoard;
int bb_kivo_KIVO_OnVerified[KIVO_ONSCORE_LEN];
int bb_kivo_KIVO_Scramble[KIVO_SCRAMBLE_LEN];
bbString bb_kivo_KIVO_Keyword;
int bb_kivo_KIVO_GameNum, bb_kivo_KIVO_WebQueue;
bbString bb_kivo_KIVO_WebReceived;
int bb_kivo_KIVO_ForceSend, bb_kivo_KIVO_CanSend, bb_kivo_KIVO_GameVersion, bb_kivo_KIVO_Levels;

namespace {

// Advance of each glyph, character 32 + index, in font units.
const int kFontKern[KIVO_FONTKERN_LEN] = {
    // 32-47: space ! " # $ % & ' ( ) * + , - . /
    24, 9, 17, 22, 22, 22, 22, 9, 15, 15, 23, 22, 9, 22, 9, 22,
    // 48-63: 0-9 : ; < = > ?
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 9, 9, 22, 22, 22, 22,
    // 64-79: @ A-O
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
    // 80-95: P-Z [ \ ] ^ _
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 15, 22, 15, 22, 22,
    // 96-111: ` a-o
    9, 22, 22, 22, 22, 22, 22, 22, 22, 11, 18, 22, 9, 22, 22, 22,
    // 112-127: p-z { | } ~ 127
    22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 18, 9, 18, 22, 0,
    // 128-143
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Taking the array by reference lets the compiler deduce its length, so a bare pointer does not
// compile. T is deduced from both arguments and must agree exactly, hence 0.0f for float arrays
// and the cast on nullptr for pointer arrays.
template <typename T, size_t N>
void Fill(T (&a)[N], const T& v) {
  std::fill(a, a + N, v);
}

}  // namespace

namespace {
// Not touched by bbInit, so the choice survives a reset.
bool g_keepResident = false;
}  // namespace

// Returns the previous setting so that a caller can put it back afterwards.
bool bb_kivo_KeepTablesResident(bool keep) {
  const bool before = g_keepResident;
  g_keepResident = keep;
  return before;
}

// Zeroes a table, dropping its whole pages instead of writing to them when it can. Dropped pages
// read as zero only in private anonymous memory, such as a zero-initialised global; pages backed
// by a file would get the file's contents back. The result is the same on every path, only the
// memory held differs.
void bb_kivo_ClearTable(void* table, size_t bytes) {
  if (g_keepResident) {
    std::memset(table, 0, bytes);
    return;
  }
  // Asked for once and kept, since the page size cannot change while the process runs.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char* from = static_cast<unsigned char*>(table);
  unsigned char* to = from + bytes;
  // Rounds the start up and the end down to page boundaries, so no neighbouring data is dropped.
  // With 4096-byte pages, a table from 4100 to 20000 gives 8192 to 16384.
  const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
  unsigned char* start = reinterpret_cast<unsigned char*>(first);
  unsigned char* end = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(to) / page * page);
  // A table that covers no whole page never reaches madvise, and a refused call falls back to
  // clearing everything by hand.
  if (end <= start || madvise(start, static_cast<size_t>(end - start), MADV_DONTNEED) != 0) {
    std::memset(from, 0, bytes);
    return;
  }
  // The partial pages at both ends may be shared with other variables, so only the table's own
  // bytes are written: 4100 to 8191 and 16384 to 19999 in the example above.
  std::memset(from, 0, static_cast<size_t>(start - from));
  std::memset(end, 0, static_cast<size_t>(to - end));
}

// Writes every default explicitly, zeros included, because a reset finds values left over from
// earlier play. A new global needs a line here too, or it keeps its old value across
// bb_kivo_ResetGlobals.
void bbInit() {
  bb_kivo_jscrw = 800;
  bb_kivo_jscrh = 600;
  bb_kivo_KIVO_TargetSize = 800;
  // A placeholder until bb_kivo_UpdateScreen computes the scale from the real device size.
  bb_kivo_KIVO_Scale = 0;
  bb_kivo_KIVO_Orientation = 0;
  bb_kivo_RealW = bb_kivo_RealH = bb_kivo_WRealW = bb_kivo_WRealH = 0;
  bb_kivo_scrx = bb_kivo_scry = bb_kivo_aimx = bb_kivo_aimy = 0;
  bb_kivo_KIVO_ScrollX = bb_kivo_KIVO_ScrollY = 0;
  bb_kivo_KIVO_ScrollSpeedX = bb_kivo_KIVO_ScrollSpeedY = 8.0f;
  Fill(bb_kivo_KIVO_Data, 0.0f);
  bb_kivo_KIVO_DebugMode = bb_kivo_KIVO_ScreenshotMode = 0;

  Fill(bb_kivo_KIVO_Draw, 0.0f);
  bb_kivo_Sprtup = 0;
  Fill(bb_kivo_KIVO_Buffer, 0.0f);
  bb_kivo_Bufferup = 0;
  // All zero means alpha 0 and size 0, so bb_kivo_ResetDraw has to run before anything is drawn
  // with this style.
  Fill(bb_kivo_KIVO_DrawStyle, 0.0f);

  // Only nulls the slots; nothing they pointed at is deleted here.
  Fill(bb_kivo_KIVO_Img, static_cast<c_Image*>(nullptr));
  Fill(bb_kivo_KIVO_ImgW, 0.0f);
  Fill(bb_kivo_KIVO_ImgH, 0.0f);
  Fill(bb_kivo_KIVO_ImgD, 0);
  bb_kivo_KIVO_Font = 0;
  // Copied into a writable table indexed by character minus 32: "i" is 105, so entry 73 gives an
  // advance of 11.
  std::copy(kFontKern, kFontKern + KIVO_FONTKERN_LEN, bb_kivo_KIVO_FontKern);
  bb_kivo_overscan = 0;

  Fill(bb_kivo_KIVO_Control, 0.0f);
  Fill(bb_kivo_KIVO_Touch, 0.0f);
  Fill(bb_kivo_kdis, 0);
  Fill(bb_kivo_mdis, 0);
  Fill(bb_kivo_Joy_Disable, 0);
  bb_kivo_mdAll = bb_kivo_mx = bb_kivo_my = bb_kivo_mPadcx = bb_kivo_mPadcy = 0;
  bb_kivo_mwx = bb_kivo_mwy = bb_kivo_msx = bb_kivo_msy = bb_kivo_KeyPadMouse = 0;
  bb_kivo_mPadx = bb_kivo_mPady = 0;
  bb_kivo_KIVO_MixControls = 1;
  bb_kivo_KIVO_AllowMouseControl = 1;
  bb_kivo_isOuya = 0;
  bb_kivo_HasQuit = 0;

  Fill(bb_kivo_KIVO_SFX, static_cast<c_Sound*>(nullptr));
  bb_kivo_KIVO_LChan = 0;
  bb_kivo_KIVO_MusicPlaying = 0;
  bb_kivo_KIVO_LastTune.clear();

  Fill(bb_kivo_part, 0.0f);
  bb_kivo_KIVO_Partto = 0;
  Fill(bb_kivo_astar, 0.0f);

  bb_kivo_KIVO_EndofGame = bb_kivo_KIVO_EndReason = bb_kivo_KIVO_Paused = 0;
  Fill(bb_kivo_paused, 0.0f);
  bb_kivo_KIVO_Fullscreen = 0;
  for (auto& s : bb_kivo_KIVO_Cred) s.clear();
  bb_kivo_KIVO_Creds = bb_kivo_KIVO_CredTickA = bb_kivo_KIVO_CredTickB = 0;

  bb_kivo_KIVO_GameMode = KIVO_MODE_TITLE;
  bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
  bb_kivo_KIVO_Loader = 1;
  // Includes the pause column, which bb_kivo_InGame moves to its hidden position on the first
  // update that is not paused.
  Fill(bb_kivo_KIVO_MenuPos, 0);
  bb_kivo_KIVO_GameType = 0;
  // Clearing by bytes works because a float with all bits zero is 0.0f. The size is right only
  // while the grid is a true array, not a pointer.
  bb_kivo_ClearTable(bb_kivo_grid, sizeof bb_kivo_grid);
  Fill(bb_kivo_plr, 0.0f);
  Fill(bb_kivo_obj, 0.0f);
  // Both seeds are constants, so each reset starts from the same random state.
  bb_kivo_KIVO_Seed = 123456;
  bb_random_Seed = 1234;

  Fill(bb_kivo_KIVO_Set, 0);
  Fill(bb_kivo_KIVO_Score, 0);
  bb_kivo_KIVO_LastRank = bb_kivo_KIVO_LastPlay = 0;
  Fill(bb_kivo_KIVO_Username, 0);
  bb_kivo_KIVO_UserIDA = bb_kivo_KIVO_UserIDB = 0;
  bb_kivo_KIVO_AllowName = 0;
  Fill(bb_kivo_KIVO_OnScore, 0);
  for (auto& s : bb_kivo_KIVO_OnName) s.clear();
  bb_kivo_KIVO_OnlineBoard = 0;
  Fill(bb_kivo_KIVO_OnVerified, 0);
  Fill(bb_kivo_KIVO_Scramble, 0);
  bb_kivo_KIVO_Keyword = bbStr("kivokey");
  bb_kivo_KIVO_GameNum = 0;
  bb_kivo_KIVO_WebQueue = 0;
  bb_kivo_KIVO_WebReceived.clear();
  bb_kivo_KIVO_ForceSend = 0;
  bb_kivo_KIVO_CanSend = 1;
  bb_kivo_KIVO_GameVersion = 1;
  bb_kivo_KIVO_Levels = 3;
}

void bb_kivo_ResetGlobals() { bbInit(); }
