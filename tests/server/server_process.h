// server_process.h - tamvex-scores-server as a child process of a test, and
// a raw client for it: connecting (from a loopback address of one's own),
// sending requests whole or in pieces, reading the status and body.
//
// It needs nothing of the server's code, only its binary in the build
// folder (TAMVEX_BINARY_DIR), so the game's network tests use it too.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tvserver {

// How much slower a sanitizer build of the server and the tests runs: the
// time limits and waits of the timing-sensitive tests scale by it.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

// A raw client of to:port (127.0.0.1 unless named; "::1" for IPv6),
// from a loopback address of its own when `from` is given (127.0.0.2 ...);
// -1 when it cannot connect.
inline int Connect(int port, const char* from = nullptr, const char* to = "127.0.0.1") {
  const bool v6 = std::string(to).find(':') != std::string::npos;
  const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage sa{};
  socklen_t len = 0;
  if (v6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(uint16_t(port));
    inet_pton(AF_INET6, to, &a->sin6_addr);
    len = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&sa);
    a->sin_family = AF_INET;
    a->sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, to, &a->sin_addr);
    len = sizeof *a;
  }
  if (from) {
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from, &src.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
      close(fd);
      return -1;
    }
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (then "<closed>" follows) or
// waitMs pass.
inline std::string ReadAll(int fd, int waitMs) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return got + (n == 0 ? "<closed>" : "<error>");
    got.append(buf, size_t(n));
  }
  return got;
}

// Sends the bytes on fd (in pieces with pauses when asked), then reads until
// the server closes or waitMs pass, and closes fd.
inline std::string Talk(int fd, const std::string& bytes, int waitMs = 3000, int pieceBytes = 0, int pauseMs = 0) {
  if (fd < 0) return "<no connection>";
  const size_t step = pieceBytes > 0 ? size_t(pieceBytes) : bytes.size();
  for (size_t at = 0; at < bytes.size(); at += step) {
    if (at > 0 && pauseMs > 0) usleep(unsigned(pauseMs) * 1000);
    if (send(fd, bytes.data() + at, std::min(step, bytes.size() - at), MSG_NOSIGNAL) < 0) break;
  }
  std::string got = tvserver::ReadAll(fd, waitMs);
  close(fd);
  const size_t closed = got.rfind("<closed>");
  return closed == std::string::npos ? got : got.erase(closed);
}

// Talk on a new connection to 127.0.0.1:port. The wait for the reply scales
// with a sanitizer build's slowness, like every other wait here.
inline std::string Exchange(int port, const std::string& bytes, int waitMs = 3000 * kSlowdown, int pieceBytes = 0,
                            int pauseMs = 0) {
  return Talk(Connect(port), bytes, waitMs, pieceBytes, pauseMs);
}

inline int Status(const std::string& reply) {
  return reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
}

inline std::string Body(const std::string& reply) {
  const size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

inline std::string Get(const std::string& target, const char* version = "HTTP/1.0") {
  return "GET " + target + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n";
}

// An upload as the game sends it: the bytes as the body.
inline std::string Post(const std::string& target, const std::string& body) {
  return "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The value of "key" in a flat JSON object: a string's text, or a number,
// true, false or null as written ("" when absent).
inline std::string JsonField(const std::string& json, const std::string& key) {
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return "";
  at = json.find(':', at);
  if (at == std::string::npos) return "";
  at = json.find_first_not_of(' ', at + 1);
  if (at == std::string::npos) return "";
  if (json[at] == '"') {
    std::string v;
    for (size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
      if (json[i] == '\\' && i + 1 < json.size()) ++i;
      v += json[i];
    }
    return v;
  }
  return json.substr(at, json.find_first_of(",}", at) - at);
}

// Starts tamvex-scores-server with args (those after the program's name)
// and the environment env; its standard output, and its standard error too
// when withErrors, goes to a pipe whose read end is *out. The process id,
// or -1 (with *out -1) when it could not be started.
inline pid_t SpawnServer(const std::vector<std::string>& args, char* const* env, bool withErrors, int* out) {
  const std::string exe = std::string(TAMVEX_BINARY_DIR) + "/tamvex-scores-server";
  std::vector<std::string> argStore{exe};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  *out = -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  if (withErrors) posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), env) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return -1;
  }
  *out = fds[0];
  return pid;
}

// tamvex-scores-server on a free port of 127.0.0.1 with a database and
// extra flags; its standard output goes to `log` when given. Unless the
// flags say otherwise: no rate limit, an open board (every score sent is
// ranked), no verifiers, and no address-space limit for a sanitizer
// build's workers. With role "verifier" it serves no HTTP (Port() stays 0;
// Started() says whether it came up).
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& db, std::vector<std::string> flags = {}, const std::string& log = "") {
    std::vector<std::string> args{"--port", "0", "--address", "127.0.0.1", "--db",        db,
                                  "--rate", "0", "--board",   "open",      "--verifiers", "0"};
    if (kSlowdown > 1) args.insert(args.end(), {"--verify-memory-mb", "0"});
    args.insert(args.end(), flags.begin(), flags.end());
    m_pid = SpawnServer(args, environ, false, &m_out);
    if (m_pid < 0) return;
    // "tamvex-scores-server listening on 127.0.0.1:<port>"
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{m_out, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(m_out, &c, 1) != 1) break;
      line.push_back(c);
    }
    const size_t colon = line.rfind(':');
    if (line.find(" listening on ") != std::string::npos && colon != std::string::npos) {
      m_port = std::atoi(line.c_str() + colon + 1);
    }
    m_started = line.find(" listening on ") != std::string::npos || line.find(" verifying with ") != std::string::npos;
    // The rest of the output: into the log, or read and dropped.
    m_drain = std::thread([this, log] {
      FILE* f = log.empty() ? nullptr : std::fopen(log.c_str(), "w");
      char buf[4096];
      ssize_t n;
      while ((n = read(m_out, buf, sizeof buf)) > 0) {
        if (f) std::fwrite(buf, 1, size_t(n), f), std::fflush(f);
      }
      if (f) std::fclose(f);
    });
  }
  ~ServerProcess() { Stop(SIGTERM); }
  // Sends sig and waits for the end (SIGKILL after 3 s). The exit status.
  int Stop(int sig) {
    int status = -1;
    if (m_pid > 0) {
      kill(m_pid, sig);
      bool ended = false;
      for (int i = 0; i < 300 && !(ended = waitpid(m_pid, &status, WNOHANG) == m_pid); ++i) usleep(10000);
      if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
      m_pid = -1;
    }
    if (m_drain.joinable()) m_drain.join();
    if (m_out >= 0) close(m_out);
    m_out = -1;
    return status;
  }
  int Port() const { return m_port; }
  bool Started() const { return m_started; }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_port = 0;
  bool m_started = false;
  int m_out = -1;
  std::thread m_drain;
};

}  // namespace tvserver
