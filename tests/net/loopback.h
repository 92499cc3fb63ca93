// loopback.h - helpers of the network tests: pumping the event registry with
// a bounded wait, and a scripted one-connection server on 127.0.0.1.
//
// ScriptedServer listens on a free port of 127.0.0.1, accepts one connection
// on its own thread, reads the request head (up to 64 KiB or 5 s), then plays
// its script: pieces of bytes with a pause before each, and finally closes or
// holds the connection open for `holdMs`. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/asyncevent.h"

namespace tvnet {

// Pumps bb_asyncevent_UpdateAsyncEvents every 2 ms until done() or timeoutMs.
inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    bb_asyncevent_UpdateAsyncEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A listening socket on a free port of 127.0.0.1 (its number in *port).
inline int ListenLoopback(int* port, int backlog = 4) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::listen(fd, backlog);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

struct Piece {
  std::string bytes;
  int pauseMs = 0;  // before sending
};

class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<Piece> script, int holdMs = 0) : m_script(std::move(script)), m_holdMs(holdMs) {
    m_listen = ListenLoopback(&m_port);
    m_thread = std::thread([this] { Serve(); });
  }
  ~ScriptedServer() {
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  // The request head as received (valid once the server has read it).
  std::string Request() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_haveRequest && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return m_request;
  }

 private:
  bool Wait(int fd, short events, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, events, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }
  void Sleep(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void Serve() {
    if (!Wait(m_listen, POLLIN, 10000)) return;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) return;
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && Wait(fd, POLLIN, 5000)) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, size_t(n));
    }
    m_request = head;
    m_haveRequest = true;
    for (const Piece& p : m_script) {
      Sleep(p.pauseMs);
      if (m_stop) break;
      size_t sent = 0;
      while (sent < p.bytes.size()) {
        const ssize_t n = ::send(fd, p.bytes.data() + sent, p.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
    }
    Sleep(m_holdMs);
    ::close(fd);
  }

  std::vector<Piece> m_script;
  int m_holdMs;
  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_haveRequest{false};
  std::string m_request;
  std::thread m_thread;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

}  // namespace tvnet
