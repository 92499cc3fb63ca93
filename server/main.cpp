// main.cpp - tamvex-scores-server: the online scoreboard's HTTP/1.0 service.
//
//   tamvex-scores-server [--port N] [--bind ADDR] [--data FILE]
//                        [--keyword-file FILE] [--timeout-ms N]
//
// --port       TCP port, default 8080 (0: any free port; the port taken is
//              printed in the "listening on" line)
// --bind       IPv4 address to listen on, default 127.0.0.1
// --data       the score file, default ./tamvex-scores.dat
// --keyword-file  a file whose first line is the scrambler keyword (the
//              game's built-in keyword when not given)
// --timeout-ms per-connection time limit, default 5000
//
// One thread serves every connection with poll(): each connection may send
// at most MAX_REQUEST bytes of request head and must finish within the time
// limit, and at most MAX_CLIENTS are served at once (further ones wait in the
// listen queue). Every change is saved at once (atomically, see store.h).
// SIGINT and SIGTERM end it after the current pass.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "request.h"
#include "scores/online_codec.h"
#include "store.h"

namespace {

enum : int {
  MAX_REQUEST = 8192,   // bytes of request line and headers
  MAX_CLIENTS = 64,
  MAX_KEYWORD = 1024,
  DEFAULT_PORT = 8080,
  DEFAULT_TIMEOUT_MS = 5000,
};

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

using Clock = std::chrono::steady_clock;

struct Client {
  int fd = -1;
  Clock::time_point deadline;
  std::string in;      // request head so far
  std::string out;     // response still to send
  size_t sent = 0;
  bool writing = false;
};

struct Options {
  int port = DEFAULT_PORT;
  std::string bind = "127.0.0.1";
  std::string data = "tamvex-scores.dat";
  std::string keywordFile;
  int timeoutMs = DEFAULT_TIMEOUT_MS;
};

void Usage() {
  std::fprintf(stderr,
               "usage: tamvex-scores-server [--port N] [--bind ADDR] [--data FILE] [--keyword-file FILE] "
               "[--timeout-ms N]\n");
}

bool ParseNumber(const char* s, int lo, int hi, int* out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 10);
  if (errno || !*s || *end || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const char* v = argv[++i];
    if (a == "--port") {
      if (!ParseNumber(v, 0, 65535, &o->port)) return false;
    } else if (a == "--bind") {
      o->bind = v;
    } else if (a == "--data") {
      o->data = v;
    } else if (a == "--keyword-file") {
      o->keywordFile = v;
    } else if (a == "--timeout-ms") {
      if (!ParseNumber(v, 100, 600000, &o->timeoutMs)) return false;
    } else {
      return false;
    }
  }
  return !o->data.empty();
}

// First line of the file, printable ASCII, 1..MAX_KEYWORD characters.
bool ReadKeyword(const std::string& path, std::u16string* keyword) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty() || line.size() > MAX_KEYWORD) return false;
  for (char c : line) {
    if (c < 32 || c > 126) return false;
  }
  keyword->assign(line.begin(), line.end());
  return true;
}

int Listen(const Options& o) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(o.port));
  if (inet_pton(AF_INET, o.bind.c_str(), &sa.sin_addr) != 1) {
    std::fprintf(stderr, "tamvex-scores-server: --bind needs an IPv4 address\n");
    return -1;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 32) != 0) {
    std::fprintf(stderr, "tamvex-scores-server: cannot listen on %s:%d: %s\n", o.bind.c_str(), o.port,
                 std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what has arrived; once the head is complete, builds the response.
// False when the connection should be dropped.
bool ReadRequest(Client* c, const std::u16string& keyword, tv_server::Store* store, const std::string& dataPath) {
  char buf[2048];
  const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c->in.append(buf, size_t(n));
  size_t end = c->in.find("\r\n\r\n");
  if (end == std::string::npos) end = c->in.find("\n\n");
  tv_server::Response r;
  if (end == std::string::npos) {
    if (c->in.size() <= MAX_REQUEST) return true;
    r = {400, "Request too large\n"};
  } else if (end > MAX_REQUEST) {
    r = {400, "Request too large\n"};
  } else {
    bool changed = false;
    r = tv_server::HandleRequest(c->in.substr(0, end), keyword, store, &changed);
    if (changed && !store->Save(dataPath)) {
      std::fprintf(stderr, "tamvex-scores-server: cannot save %s\n", dataPath.c_str());
    }
  }
  c->out = tv_server::ResponseText(r);
  c->writing = true;
  return true;
}

// Sends what the socket takes; false when done or failed.
bool WriteResponse(Client* c) {
  const ssize_t n = ::send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent, MSG_NOSIGNAL);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  c->sent += size_t(n);
  return c->sent < c->out.size();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) {
    Usage();
    return 2;
  }
  std::u16string keyword = tv_online::DefaultKeyword();
  if (!o.keywordFile.empty() && !ReadKeyword(o.keywordFile, &keyword)) {
    std::fprintf(stderr, "tamvex-scores-server: cannot read a keyword from %s\n", o.keywordFile.c_str());
    return 2;
  }
  tv_server::Store store;
  const int skipped = store.Load(o.data);
  if (skipped < 0) {
    std::fprintf(stderr, "tamvex-scores-server: %s is not a score file; not touching it\n", o.data.c_str());
    return 1;
  }
  if (skipped > 0) std::fprintf(stderr, "tamvex-scores-server: skipped %d bad lines of %s\n", skipped, o.data.c_str());

  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  const int listener = Listen(o);
  if (listener < 0) return 1;
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &len);
  std::printf("tamvex-scores-server listening on %s:%d\n", o.bind.c_str(), ntohs(bound.sin_port));
  std::fflush(stdout);

  std::vector<Client> clients;
  while (!g_stop) {
    std::vector<pollfd> fds;
    fds.push_back({listener, short(int(clients.size()) < MAX_CLIENTS ? POLLIN : 0), 0});
    for (const Client& c : clients) fds.push_back({c.fd, short(c.writing ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;

    const Clock::time_point now = Clock::now();
    std::vector<Client> kept;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      bool keep = now < c.deadline;
      if (keep && (fds[i + 1].revents & (POLLERR | POLLHUP | POLLNVAL)) && !(fds[i + 1].revents & POLLIN)) keep = false;
      if (keep && (fds[i + 1].revents & (POLLIN | POLLOUT))) {
        keep = c.writing ? WriteResponse(&c) : ReadRequest(&c, keyword, &store, o.data);
        if (keep && c.writing && c.sent == 0) keep = WriteResponse(&c);
      }
      if (keep) {
        kept.push_back(std::move(c));
      } else {
        ::close(c.fd);
      }
    }
    clients = std::move(kept);

    if (fds[0].revents & POLLIN) {
      while (int(clients.size()) < MAX_CLIENTS) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        Client c;
        c.fd = fd;
        c.deadline = now + std::chrono::milliseconds(o.timeoutMs);
        clients.push_back(std::move(c));
      }
    }
  }
  for (const Client& c : clients) ::close(c.fd);
  ::close(listener);
  return 0;
}
