#include "webgame.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace tv_server {

const char* const WEB_GAME_CSP =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src 'self'";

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

void Isolate(httplib::Response& res) {
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  res.set_header("Content-Security-Policy", WEB_GAME_CSP);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Cache-Control", "no-cache");
}

void NotFound(httplib::Response& res) {
  Isolate(res);
  res.status = 404;
  res.set_content("Not found\n", "text/plain; charset=us-ascii");
}

// The file at path as the reply (read at each request, so a rebuild is seen).
void SendFile(httplib::Response& res, const std::string& path, const std::string& type) {
  std::string body;
  if (!ReadWhole(path, &body)) return NotFound(res);
  Isolate(res);
  res.set_content(std::move(body), type);
}

}  // namespace

std::string WebGameType(const std::string& name) {
  for (const Served& s : kServed) {
    if (name == s.name) return s.type;
  }
  return ReplayName(name) ? "application/octet-stream" : "";
}

void ServeWebGame(httplib::Server& server, const std::string& dir) {
  server.Get("/play", [](const httplib::Request&, httplib::Response& res) {
    Isolate(res);
    res.set_redirect("/play/");
  });
  server.Get("/play/", [dir](const httplib::Request&, httplib::Response& res) {
    SendFile(res, dir + "/index.html", WebGameType("index.html"));
  });
  server.Get(R"(/play/replays/([^/]+))", [dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    if (!ReplayName(name)) return NotFound(res);
    SendFile(res, dir + "/replays/" + name, "application/octet-stream");
  });
  server.Get(R"(/play/([^/]+))", [dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    const std::string type = WebGameType(name);
    if (type.empty() || ReplayName(name)) return NotFound(res);
    SendFile(res, dir + "/" + name, type);
  });
}

}  // namespace tv_server
