// connection.h - the scores server's connection layer: the listening
// socket, one accepting thread and a fixed set of workers, each connection
// read and written against its deadline, refusals, and the request log
// line. A request whose head is whole is handed to the first route whose
// path matches; what the routes answer is the service's (service.cpp).
//
// Use: Server server(config); port = server.Listen(); then Run(routes) on
// the thread that accepts, until Stop() (from any thread: the signal
// waiter). The limits (MAX_HEAD, KEEP_ALIVE_MS, REFUSE_MS ...) and what a
// client meets are in service.h.
//
// Threads: Run() accepts on its caller's thread and serves on
// config.threads workers; a route's handler runs on a worker, several at
// once, so what the handlers share is theirs to lock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "head.h"
#include "service.h"

namespace tv_server {

enum : int { MAX_LOG_PATH = 200 };  // bytes of a path (or a cause) written into a log line

// The Cache-Control of every reply unless its route names another.
inline constexpr char kNoStore[] = "no-store";
// The methods the GET routes take (the Allow line of their 405).
inline constexpr char kGetOnly[] = "GET, HEAD";
// The page needs its own style, logo and colours and nothing else.
inline constexpr char kPolicy[] =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// What a route answers; the connection layer adds Content-Length, the
// security headers and Connection.
struct Reply {
  int status = 200;
  std::string type = "text/plain; charset=us-ascii";
  std::string body;
  std::string cache = kNoStore;  // Cache-Control (the route's own for a 200 left at no-store)
  std::string policy = kPolicy;  // Content-Security-Policy
  std::string headers;           // more header lines, each ending in CRLF
  std::string allow = kGetOnly;  // the methods a 405 names
};

// A plain-text reply.
void Text(Reply& r, int status, const std::string& body);

// One request as a route sees it (valid during its handler only).
struct Request {
  const Head& head;
  std::string path;    // the target before '?'
  std::string client;  // the client's address (behind trusted proxies: see service.h)
  std::string body;    // the upload's (other routes take none)
};

using Handler = std::function<void(const Request&, Reply&)>;

struct Route {
  std::string path;
  Handler handle;
  std::string cache;    // Cache-Control of its 200 replies
  bool prefix = false;  // serves every path that starts with path
  bool post = false;    // takes POST with a body (else GET and HEAD)
  bool Matches(const std::string& p) const { return prefix ? p.compare(0, path.size(), path) == 0 : p == path; }
};

class Server {
 public:
  explicit Server(const ServiceConfig& config);  // config must outlive the server
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on config's address and port; the port (the one given, or the
  // one found for port 0), or 0 with a message when it cannot. No
  // SO_REUSEPORT: a port someone else serves is refused, never shared.
  int Listen();
  // Accepts and serves with `routes` (the first that matches a path takes
  // it) until Stop(), then lets the workers finish what is under way and
  // returns.
  void Run(std::vector<Route> routes);
  // From any thread: no new connections; a connection waiting for its next
  // request closes.
  void Stop();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tv_server
