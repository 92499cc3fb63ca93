// mygame.h - the game object: set-up, the per-update flow and the modes.
//
// c_MyGame is the application. Its state lives in the toolkit's globals
// (toolkit/kivo_globals.h); the object itself holds only the online-score
// request in flight. Main thread only.
//
// Who defines what:
//   game/mygame.cpp . . . p_OnCreate, p_OnUpdate, p_OnRender, p_OnResume,
//                         p_GotoGame, p_GotoMenu, bb_std_main
//   game/loader.cpp . . . p_LoadScreen (staged asset loader)
//   game/menus.cpp  . . . p_MainMenu, p_Menu_A, p_Menu_A_Plus, p_Menu_Basic, p_TBut
//   game/world.cpp  . . . p_FloorAt
//   game/levelgen.cpp . . p_GetLev, p_Ground, p_Plant, p_Strip
//   game/play.cpp . . . . p_Game
//   game/online.cpp . . . p_SendScores, p_GetURL, p_ManageOnline, p_OnHttpRequestComplete
#pragma once

#include <vector>

#include "host/app.h"
#include "net/http.h"

class c_HttpRequest;

class c_MyGame : public c_App, public c_IOnHttpRequestComplete {
 public:
  c_HttpRequest* m_request = nullptr;  // online-score request in flight (not owned)

  c_MyGame* m_new();
  ~c_MyGame() override;  // game/online.cpp: requests still in flight forget this owner
  int p_OnCreate() override;
  int p_OnResume() override;
  int p_OnUpdate() override;
  int p_OnRender() override;

  int p_GotoGame();
  int p_GotoMenu();
  int p_LoadScreen();
  int p_PreloadLoadScreen();  // queues the loading screen's pictures for decoding, from p_OnCreate
  int p_MainMenu();
  int p_Menu_A();
  int p_Menu_A_Plus();
  int p_Menu_Basic(const std::vector<bbString>& items);  // 1-based item chosen this update, or -1
  int p_TBut(float x, float y, const bbString& text, int highlighted, int height);

  int p_Game();
  int p_FloorAt(int column, int row, float fraction);
  int p_GetLev();
  int p_Ground(int column, int e, int slope);
  int p_Plant(int column, int e, int item);
  int p_Strip(int column, int e, int n);

  int p_SendScores(int mode);
  int p_GetURL(const bbString& url, const bbString& payload, int escape);
  int p_ManageOnline(const bbString& reply);
  int p_OnHttpRequestComplete(c_HttpRequest* request) override;
};
