// webgame.h - the browser build of the game, served at /play/.
//
//   GET /play                  redirects to /play/
//   GET /play/                 the game's page; ?replay=URL plays that replay
//   GET /play/<file>           the page's script, tamvex.js, .wasm, .data and
//                              the thread worker, from the build-web folder
//   GET /play/replays/<n>.tvr  a replay published in the folder's replays/
//
// Only those names are served (the folder's build objects never). Every
// reply carries the cross-origin isolation headers the game's threads need
// (WEB_GAME_HEADERS) and a content security policy of the game's own:
// scripts and connections to this origin only, WebAssembly compilation
// allowed (WEB_GAME_CSP).
#pragma once

#include <string>

namespace tv_server {

extern const char* const WEB_GAME_CSP;
// Cross-Origin-Opener-Policy, -Embedder-Policy and -Resource-Policy, each
// line ending in CRLF.
extern const char* const WEB_GAME_HEADERS;
// Where the game is served; a path is the game's when it starts with this.
extern const char* const WEB_GAME_PATH;
// The type a replay file is served with, here and at /api/replays/<id>.tvr.
extern const char* const REPLAY_FILE_TYPE;

struct WebGameReply {
  int status = 404;
  std::string type = "text/plain; charset=us-ascii";
  std::string body = "Not found\n";
  std::string location;  // for a redirect
};

// The reply to GET path (the target before '?', starting with WEB_GAME_PATH)
// for the build in dir. Files are read at each request, so a rebuild is seen.
WebGameReply ServeWebGame(const std::string& dir, const std::string& path);

// The content type of a served name ("" : not served).
std::string WebGameType(const std::string& name);

}  // namespace tv_server
