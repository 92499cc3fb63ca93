/*
 * Turns a request path under /play/ into one file of the build folder and returns it as a complete
 * reply. A name must be in a fixed table or have the shape of a replay name before the disk is
 * touched. The reply starts as a 404 and is filled in only once the file has been read.
 */
#include "webgame.h"

#include <fstream>
#include <sstream>

namespace tv_server {

// 'wasm-unsafe-eval' lets WebAssembly compile while eval of JavaScript text stays blocked.
const char* const WEB_GAME_CSP =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self'";

const char* const WEB_GAME_HEADERS =
    "Cross-Origin-Opener-Policy: same-origin\r\n"
    "Cross-Origin-Embedder-Policy: require-corp\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n";

const char* const WEB_GAME_PATH = "/play";
const char* const REPLAY_FILE_TYPE = "application/octet-stream";

namespace {

struct Served {
  const char* name;
  const char* type;
};

const Served kServed[] = {
    {"index.html", "text/html; charset=utf-8"},
    {"page.js", "text/javascript; charset=utf-8"},
    {"tamvex.js", "text/javascript; charset=utf-8"},
    {"tamvex.worker.js", "text/javascript; charset=utf-8"},
    {"tamvex.wasm", "application/wasm"},
    {"tamvex.data", "application/octet-stream"},
};

// A published replay's name: letters, digits, '.', '_' and '-', ending .tvr.
bool ReplayName(const std::string& name) {
  const std::string suffix = ".tvr";
  if (name.size() <= suffix.size() || name.size() > 128) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 || name[0] == '.') return false;
  // A slash fails here, so an accepted name cannot reach into another folder.
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

std::string WebGameType(const std::string& name) {
  for (const Served& s : kServed) {
    if (name == s.name) return s.type;
  }
  return ReplayName(name) ? REPLAY_FILE_TYPE : "";
}

WebGameReply ServeWebGame(const std::string& dir, const std::string& path) {
  WebGameReply r;
  const std::string root = std::string(WEB_GAME_PATH) + "/";
  if (path == WEB_GAME_PATH) {
    r.status = 302;
    // Without the trailing slash a browser would resolve the page's relative names against /
    // instead of /play/.
    r.location = root;
    r.body = "Moved to " + root + "\n";
    return r;
  }
  if (path.compare(0, root.size(), root) != 0) return r;
  const std::string name = path.substr(root.size());
  const std::string replays = "replays/";
  std::string file, type;
  if (name.empty()) {
    file = "index.html";
    type = WebGameType(file);
  } else if (name.compare(0, replays.size(), replays) == 0) {
    // For /play/replays/a.tvr, name is "replays/a.tvr", "a.tvr" is checked, and the file read is
    // dir/replays/a.tvr.
    if (!ReplayName(name.substr(replays.size()))) return r;
    file = name;
    type = REPLAY_FILE_TYPE;
  } else if (!ReplayName(name)) {
    // A replay name directly under /play/ skips this branch, so its type stays empty and it gets
    // the 404, though WebGameType has a type for it.
    file = name;
    type = WebGameType(name);
  }
  std::string body;
  if (type.empty() || !ReadWhole(dir + "/" + file, &body)) return r;
  r.status = 200;
  r.type = type;
  r.body = std::move(body);
  return r;
}

}  // namespace tv_server
