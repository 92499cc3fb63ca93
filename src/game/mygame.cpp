// mygame.cpp - the game object's set-up, its per-update flow, the render and
// the transitions into and out of a game.
//
// One update runs, in order: the toolkit's per-update work, the asset loader
// while it runs, the handler of the current mode (title, leaving a game,
// playing, starting a game) with the end screen over it, the sub-screen
// chosen by bb_kivo_KIVO_OptCred, the commit of the draw list, a requested
// score submission and the delivery of finished network operations. The
// render only replays the committed draw list.
#include "game/mygame.h"

#include <algorithm>

#include "game/gameinfo.h"
#include "game/replay_folder.h"
#include "game/replay_session.h"
#include "game/world.h"
#include "net/asyncevent.h"
#include "scores/online.h"
#include "scores/record.h"
#include "scores/tables.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/ingame.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/particles.h"
#include "toolkit/screens.h"
#include "toolkit/sound.h"

namespace {

constexpr int kUpdateRate = 60;         // updates per second
constexpr int kPanelStartInset = 32;    // panel offset at start-up: virtual width - 32

// Empties the level, the players, the objects and the particles, scatters new
// stars and clears the end of the last game.
void ClearWorld() { bb_kivo_FlushGame(1, 1, 1); }

}  // namespace

c_MyGame* c_MyGame::m_new() {
  c_App::m_new();
  return this;
}

int c_MyGame::p_OnCreate() {
  bb_kivo_KIVO_GameNum = GAME_NUMBER;

  bb_kivo_Rescramble();
  bb_kivo_KIVO_Keyword = bb_kivo_DefaultKeyword();  // shared with the scores server
  bb_kivo_Rescramble();

  bb_kivo_KIVO_AllowName = 1;
  bb_kivo_isOuya = 0;
  bb_kivo_KIVO_AllowMouseControl = 1;
  bb_kivo_KIVO_MixControls = 1;
  bb_kivo_HasQuit = 1;

  bb_app_SetUpdateRate(kUpdateRate);

  float* style = bb_kivo_KIVO_DrawStyle;
  style[KIVO_STYLE_BGALPHA] = 1;
  style[KIVO_STYLE_BGAIM] = style[KIVO_STYLE_BGAIM + 1] = style[KIVO_STYLE_BGAIM + 2] = 0;
  bb_kivo_ResetDraw();

  bb_kivo_KIVO_Loader = 1;
  bb_kivo_KIVO_GameMode = KIVO_MODE_TITLE;
  p_PreloadLoadScreen();

  bb_kivo_Load();
  bb_kivo_LockKeys();

  bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
  bb_kivo_KIVO_MenuPos[KIVO_MENU_PAGE] = KIVO_PAGE_MAIN;
  bb_kivo_KIVO_MenuPos[KIVO_MENU_DIFFICULTY] = 1;  // Normal
  bb_kivo_KIVO_MenuPos[KIVO_MENU_PANEL] = bb_kivo_jscrw - kPanelStartInset;

  bb_kivo_FlushGame(0, 1, 1);  // the grid is clear from the start, and takes no memory until a game

  bb_kivo_DefaultCredits();
  bb_kivo_AddCredit(bbString(), bbString(), bbString(), bbString(), bbString());

  std::fill(bb_kivo_Joy_Disable, bb_kivo_Joy_Disable + KIVO_JOYDISABLE_LEN, 0);

  p_SendScores(0);
  bb_kivo_KIVO_ForceSend = 0;
  return 0;
}

int c_MyGame::p_OnResume() {
  bb_kivo_KIVO_CanSend = 1;
  return 0;
}

int c_MyGame::p_OnUpdate() {
  bb_replay_BeginUpdate();
  bb_kivo_Sprtup = 0;
  bb_kivo_ResetDraw();
  bb_kivo_UpdateWorld();

  if (bb_kivo_KIVO_Loader > 0) p_LoadScreen();
  if (bb_kivo_KIVO_Loader == 0) {
    if (bb_kivo_KIVO_GameMode != KIVO_MODE_TITLE) bb_kivo_KIVO_MenuPos[KIVO_MENU_INTRO] = KIVO_INTRO_START;

    if (bb_kivo_KIVO_OptCred == KIVO_SUB_NONE) {
      switch (bb_kivo_KIVO_GameMode) {
        case KIVO_MODE_TITLE:
          bb_kivo_PrepareTune(bbStr(GAME_LEVEL_TUNE));  // in case its decoding outlasted loading
          p_MainMenu();
          break;
        case KIVO_MODE_LEAVING:
          p_GotoMenu();
          break;
        case KIVO_MODE_PLAYING:
          if (bb_kivo_KIVO_EndofGame > 0) bb_kivo_KIVO_Paused = 0;
          if (bb_kivo_KIVO_Paused != 1) p_Game();
          bb_kivo_InGame();
          break;
        case KIVO_MODE_STARTING:
          p_GotoGame();
          break;
        default:
          break;
      }
      if (bb_kivo_KIVO_EndofGame > 0) bb_kivo_GameOver();
    }

    if (bb_kivo_KIVO_OptCred == KIVO_SUB_OPTIONS) bb_kivo_Options();
    if (bb_kivo_KIVO_OptCred == KIVO_SUB_CREDITS) bb_kivo_Credits();
    if (bb_kivo_KIVO_OptCred == KIVO_SUB_NAME) bb_kivo_EnterName();
  }

  bb_kivo_Buffer();

  if (bb_kivo_KIVO_ForceSend == 1) {
    bb_kivo_KIVO_CanSend = 1;
    p_SendScores(0);
    bb_kivo_KIVO_ForceSend = 0;
  }
  bb_asyncevent_UpdateAsyncEvents();
  bb_replay_EndUpdate();
  return 0;
}

int c_MyGame::p_OnRender() {
  bb_replay_BeforeRender();
  bb_kivo_RenderWorld();
  bb_replay_AfterRender();
  return 0;
}

int c_MyGame::p_GotoGame() {
  ClearWorld();
  bb_kivo_plr[PLR_LEVELNUM] = 1;
  bb_kivo_plr[PLR_LIVES] = PLR_START_LIVES;
  p_GetLev();
  bb_kivo_KIVO_GameMode = KIVO_MODE_PLAYING;
  return 0;
}

int c_MyGame::p_GotoMenu() {
  bb_kivo_KIVO_GameMode = KIVO_MODE_TITLE;
  bb_kivo_StopTune();
  bb_kivo_LockKeys();
  bb_kivo_RecordGame(this, bb_kivo_KIVO_GameType, bb_kivo_plr[PLR_SCORE], bb_kivo_plr[PLR_SCORECOUNT]);
  return 0;
}

int bb_std_main(int argc, const char** argv) {
  (void)argc, (void)argv;
  bbInit();
  bb_replay_SetFolder(bb_replay_DefaultFolder());  // every game is recorded beside the state file
  (new c_MyGame)->m_new();  // installs itself as the application; lives for the run
  return 0;
}
