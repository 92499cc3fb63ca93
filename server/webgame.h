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
// (Cross-Origin-Opener-Policy: same-origin, Cross-Origin-Embedder-Policy:
// require-corp) and a content security policy of the game's own: scripts
// and connections to this origin only, WebAssembly compilation allowed.
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace tv_server {

extern const char* const WEB_GAME_CSP;

// Adds the /play/ routes for the build in dir.
void ServeWebGame(httplib::Server& server, const std::string& dir);

// The content type of a served name ("" : not served).
std::string WebGameType(const std::string& name);

}  // namespace tv_server
