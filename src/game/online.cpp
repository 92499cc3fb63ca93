// online.cpp - the game's side of the online scoreboard: sending the scores,
// building the request URL, following the request and taking in the reply.
//
// Until the scoreboard client is in place these calls do nothing: no request
// is ever made, so nothing completes.
#include <cstdlib>

#include "game/mygame.h"

bbString bb_game_ScoresKeyword() {
  // The scrambler keyword is shared with the scores server; a deployment may
  // set its own through the environment.
  if (const char* env = std::getenv("TAMVEX_SCORES_KEYWORD")) {
    if (*env) return bbStr(env);
  }
  return bbStr("Ever Seen It.. Four Tiny Owls on a Bus rIde.");
}

int c_MyGame::p_SendScores(int mode) {
  (void)mode;
  return 0;
}

int c_MyGame::p_GetURL(const bbString& url, const bbString& payload, int escape) {
  (void)url, (void)payload, (void)escape;
  return 0;
}

int c_MyGame::p_ManageOnline() { return 0; }

int c_MyGame::p_OnHttpRequestComplete(c_HttpRequest* request) {
  (void)request;
  return 0;
}
