// connection.cpp - the scores server's connection layer (see connection.h).
//
// [SECTION] deadlines: waiting on a socket until a point in time
// [SECTION] addresses: client addresses, trusted proxies
// [SECTION] replies: status words, the reply's head, writing, the log line
// [SECTION] connections: listening, accepting, the workers, one connection
#include "connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "digits.h"

namespace tv_server {

namespace {

// [SECTION] deadlines

using Clock = std::chrono::steady_clock;

enum : int {
  POLL_SLICE_MS = 100,  // a wait for the next request looks at the stop flag this often
  MAX_LOG_METHOD = 16,  // bytes of a method in a log line
  READ_CHUNK = 4096,    // bytes read from a connection at a time
};

// Milliseconds left until t, 0 once it has passed.
int MsUntil(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return ms < 0 ? 0 : int(ms);
}

// Waits up to ms for fd to be ready for `events`.
bool WaitFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  int rc;
  while ((rc = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return rc > 0;
}

// [SECTION] addresses

// An address as 16 bytes (IPv4 as ::ffff:a.b.c.d).
struct Address {
  unsigned char bytes[16] = {};
};

bool ParseAddress(const std::string& text, Address* out) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    std::memset(out->bytes, 0, 10);
    out->bytes[10] = out->bytes[11] = 0xff;
    std::memcpy(out->bytes + 12, &v4, 4);
    return true;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    std::memcpy(out->bytes, &v6, 16);
    return true;
  }
  return false;
}

bool IsV4(const Address& a) {
  static const unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(a.bytes, kPrefix, 12) == 0;
}

// The usual text of an address (an IPv4-mapped one as plain IPv4).
std::string AddressText(const Address& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (IsV4(a)) {
    inet_ntop(AF_INET, a.bytes + 12, text, sizeof text);
  } else {
    inet_ntop(AF_INET6, a.bytes, text, sizeof text);
  }
  return text;
}

Address FromSockaddr(const sockaddr_storage& sa) {
  Address a;
  if (sa.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&sa);
    a.bytes[10] = a.bytes[11] = 0xff;
    std::memcpy(a.bytes + 12, &v4->sin_addr, 4);
  } else if (sa.ss_family == AF_INET6) {
    std::memcpy(a.bytes, &reinterpret_cast<const sockaddr_in6*>(&sa)->sin6_addr, 16);
  }
  return a;
}

// ADDR or ADDR/BITS (BITS counted in the address's own family: 0..32 or
// 0..128, at most three digits).
enum : size_t { MAX_BITS_DIGITS = 3 };
struct Network {
  Address base;
  int bits = 128;
  bool Contains(const Address& a) const {
    for (int i = 0; i < bits; i += 8) {
      const int left = std::min(8, bits - i);
      const unsigned char mask = static_cast<unsigned char>(0xff << (8 - left));
      if ((a.bytes[i / 8] & mask) != (base.bytes[i / 8] & mask)) return false;
    }
    return true;
  }
};

bool ParseNetwork(const std::string& s, Network* out) {
  const size_t slash = s.find('/');
  if (!ParseAddress(s.substr(0, slash), &out->base)) return false;
  const int offset = IsV4(out->base) ? 96 : 0;
  out->bits = 128;
  if (slash != std::string::npos) {
    int bits = 0;
    if (!ReadDigits(std::string_view(s).substr(slash + 1), 128 - offset, &bits, MAX_BITS_DIGITS)) return false;
    out->bits = offset + bits;
  }
  return true;
}

class Proxies {
 public:
  explicit Proxies(const std::vector<std::string>& networks) {
    for (const std::string& n : networks) {
      Network net;
      if (ParseNetwork(n, &net)) m_nets.push_back(net);
    }
  }
  bool Trusted(const Address& a) const {
    for (const Network& n : m_nets) {
      if (n.Contains(a)) return true;
    }
    return false;
  }
  // The client behind a trusted peer: X-Forwarded-For read from the right,
  // skipping trusted proxies; an entry that is not an address ends the walk
  // at the hop that added it.
  std::string Client(const Address& peer, const std::string& forwarded) const {
    Address hop = peer;
    if (!Trusted(peer)) return AddressText(peer);
    size_t end = forwarded.size();
    while (end > 0) {
      const size_t comma = forwarded.rfind(',', end - 1);
      const size_t from = comma == std::string::npos ? 0 : comma + 1;
      std::string item = forwarded.substr(from, end - from);
      item.erase(0, item.find_first_not_of(" \t"));
      item.erase(item.find_last_not_of(" \t") + 1);
      Address a;
      if (!ParseAddress(item, &a)) break;
      hop = a;
      if (!Trusted(a)) break;
      if (comma == std::string::npos) break;
      end = comma;
    }
    return AddressText(hop);
  }

 private:
  std::vector<Network> m_nets;
};

// [SECTION] replies

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string ReplyHead(const Reply& r, bool keepAlive, bool withBody) {
  std::string h = "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
  h += "Content-Type: " + r.type + "\r\n";
  h += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  h += "Cache-Control: " + r.cache + "\r\n";
  h += "Content-Security-Policy: " + r.policy + "\r\n";
  h += "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n";
  if (r.status == 405) h += "Allow: " + r.allow + "\r\n";
  h += r.headers;
  h += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (withBody) h += r.body;
  return h;
}

// Writes all of text before the deadline; false when it could not.
bool SendAll(int fd, const std::string& text, Clock::time_point deadline) {
  size_t at = 0;
  while (at < text.size()) {
    if (!WaitFor(fd, POLLOUT, MsUntil(deadline))) return false;
    const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

void LogLine(const std::string& client, const std::string& method, const std::string& path, int status,
             Clock::time_point start) {
  const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::printf("%s %s %s %s %03d %.1fms\n", LogStamp().c_str(), client.c_str(), LogSafe(method, MAX_LOG_METHOD).c_str(),
              LogSafe(path, MAX_LOG_PATH).c_str(), status, ms);
}

// [SECTION] connections

struct Client {
  int fd;
  Address peer;
  std::string key;  // the peer's text, for the per-address count
};

}  // namespace

void Text(Reply& r, int status, const std::string& body) {
  r.status = status;
  r.type = "text/plain; charset=us-ascii";
  r.body = body;
}

bool ValidNetwork(const std::string& s) {
  Network n;
  return ParseNetwork(s, &n);
}

class Server::Impl {
 public:
  explicit Impl(const ServiceConfig& config) : m_config(config), m_proxies(config.trustedProxies) {
    if (pipe2(m_wake, O_CLOEXEC) != 0) m_wake[0] = m_wake[1] = -1;
  }
  // The wake pipe outlives Run: the signal waiter may still be writing to it
  // when Run returns, and is joined before the server goes.
  ~Impl() {
    if (m_wake[0] >= 0) close(m_wake[0]);
    if (m_wake[1] >= 0) close(m_wake[1]);
  }
  int Listen() {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m_config.port);
    if (getaddrinfo(m_config.address.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
      std::fprintf(stderr, "tamvex-scores-server: %s is not a numeric address\n", m_config.address.c_str());
      return 0;
    }
    m_listen = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);  // accept until empty
    const int on = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // restarts over TIME_WAIT only
    const bool ok = m_listen >= 0 && bind(m_listen, found->ai_addr, found->ai_addrlen) == 0 &&
                    listen(m_listen, LISTEN_BACKLOG) == 0;
    const int error = errno;
    freeaddrinfo(found);
    if (!ok) {
      std::fprintf(stderr, "tamvex-scores-server: cannot listen on %s port %d: %s\n", m_config.address.c_str(),
                   m_config.port, std::strerror(error));
      return 0;
    }
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&sa)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&sa)->sin_port);
  }

  void Run(std::vector<Route> routes) {
    m_routes = std::move(routes);
    if (m_wake[0] < 0) return;
    for (int i = 0; i < m_config.threads; ++i) m_workers.emplace_back([this] { Work(); });
    for (;;) {
      pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
      if (p[1].revents) break;
      if (p[0].revents) Accept();
    }
    close(m_listen);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    m_ready.notify_all();
    for (std::thread& t : m_workers) t.join();
  }

  void Stop() {
    m_stop = true;
    const char c = 0;
    if (::write(m_wake[1], &c, 1) < 0) {
    }
  }

 private:
  // Takes what the backlog holds; refuses beyond the caps at once.
  void Accept() {
    for (;;) {
      sockaddr_storage sa{};
      socklen_t len = sizeof sa;
      const int fd = accept4(m_listen, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
      if (fd < 0) return;
      Client c{fd, FromSockaddr(sa), ""};
      c.key = AddressText(c.peer);
      const bool capped = m_config.perAddress > 0 && !m_proxies.Trusted(c.peer);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        int& mine = m_perAddress[c.key];
        if (m_open >= m_config.maxConnections || (capped && mine >= m_config.perAddress)) {
          if (mine == 0) m_perAddress.erase(c.key);
          ::close(fd);
          continue;
        }
        ++mine;
        ++m_open;
        m_queue.push_back(c);
      }
      m_ready.notify_one();
    }
  }

  void Work() {
    for (;;) {
      Client c;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) return;
        c = m_queue.front();
        m_queue.pop_front();
      }
      Serve(c);
      ::close(c.fd);
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_open;
      if (--m_perAddress[c.key] == 0) m_perAddress.erase(c.key);
    }
  }

  // Reads more of the connection into buf; false when the peer closed, the
  // deadline passed or the service stops (while waiting for a new request).
  bool Receive(int fd, std::string* buf, Clock::time_point deadline, bool idle) {
    for (;;) {
      const int ms = MsUntil(deadline);
      if (ms == 0 || (idle && m_stop)) return false;
      if (WaitFor(fd, POLLIN, std::min(ms, int(POLL_SLICE_MS)))) break;
    }
    char chunk[READ_CHUNK];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    buf->append(chunk, size_t(n));
    return true;
  }

  void Serve(const Client& c) {
    const int on = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::string buf;
    for (int n = 0; n < KEEP_ALIVE_MAX; ++n) {
      // The first byte of a request: a quiet connection closes silently.
      if (buf.empty()) {
        const int wait = n == 0 ? m_config.timeLimitMs : KEEP_ALIVE_MS;
        if (!Receive(c.fd, &buf, Clock::now() + std::chrono::milliseconds(wait), true)) return;
      }
      const Clock::time_point start = Clock::now();
      const Clock::time_point deadline = start + std::chrono::milliseconds(m_config.timeLimitMs);
      Head head;
      size_t used = 0;
      HeadRead r;
      while ((r = ReadHead(buf.data(), buf.size(), MAX_HEAD, &head, &used)) == HeadRead::MORE) {
        if (!Receive(c.fd, &buf, deadline, false)) break;
      }
      const std::string peer = AddressText(c.peer);
      if (r != HeadRead::DONE && r != HeadRead::BODY) {
        const int status = r == HeadRead::MORE ? 408 : r == HeadRead::TOO_LARGE ? 431 : 400;
        if (r == HeadRead::MORE && MsUntil(deadline) > 0) return;  // the peer closed mid-head
        Refuse(c.fd, peer, buf, status, start);
        return;
      }
      Request req{head, head.target.substr(0, head.target.find('?')),
                  m_proxies.Client(c.peer, head.Field("x-forwarded-for")), ""};
      if (r == HeadRead::BODY) {
        // Only the upload route takes a body, with one plain length.
        size_t length = 0;
        if (!TakesBody(head.method, req.path) || !BodyLength(head, &length)) {
          Refuse(c.fd, peer, buf, 400, start);
          return;
        }
        if (length > m_config.uploadLimit) {
          Refuse(c.fd, peer, buf, 413, start);
          return;
        }
        buf.erase(0, used);
        used = 0;
        if (buf.empty() && head.Field("expect") == "100-continue" &&
            !SendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n", deadline)) {
          return;
        }
        while (buf.size() < length) {
          if (!Receive(c.fd, &buf, deadline, false)) {
            if (MsUntil(deadline) == 0) Refuse(c.fd, peer, head.method, 408, start);
            return;
          }
        }
        req.body = buf.substr(0, length);
        used = length;
      }
      buf.erase(0, used);
      Reply reply;
      Dispatch(req, reply);
      const bool keep = head.KeepAlive() && !m_stop && n + 1 < KEEP_ALIVE_MAX;
      const bool delivered = SendAll(c.fd, ReplyHead(reply, keep, head.method != "HEAD"), deadline);
      LogLine(req.client, head.method, req.path, delivered ? reply.status : 0, start);
      if (!delivered || !keep) {
        Linger(c.fd);
        return;
      }
    }
  }

  bool TakesBody(const std::string& method, const std::string& path) const {
    for (const Route& route : m_routes) {
      if (route.Matches(path)) return route.post && method == "POST";
    }
    return false;
  }

  void Dispatch(const Request& req, Reply& reply) {
    const bool get = req.head.method == "GET" || req.head.method == "HEAD";
    for (const Route& route : m_routes) {
      if (!route.Matches(req.path)) continue;
      if (route.post ? req.head.method != "POST" : !get) {
        reply.allow = route.post ? "POST" : kGetOnly;
        return Text(reply, 405, reply.allow + " only\n");
      }
      route.handle(req, reply);
      if (reply.status == 200 && reply.cache == kNoStore) reply.cache = route.cache;
      return;
    }
    if (!get) return Text(reply, 405, "GET or HEAD only\n");
    Text(reply, 404, "Not found\n");
  }

  // One reply to a head that cannot be served, then the close. The method
  // logged is what came before the first space, whatever its bytes.
  void Refuse(int fd, const std::string& peer, const std::string& buf, int status, Clock::time_point start) {
    Reply reply;
    Text(reply, status, std::to_string(status) + " " + Reason(status) + "\n");
    const bool delivered =
        SendAll(fd, ReplyHead(reply, false, true), Clock::now() + std::chrono::milliseconds(REFUSE_MS));
    const std::string line = buf.substr(0, buf.find_first_of(" \r\n"));
    LogLine(peer, line.empty() ? "-" : line, "-", delivered ? status : 0, start);
    Linger(fd);
  }

  // Ends the sending side and reads what the client still sends for a
  // moment, so the reply is not lost to a reset when unread bytes remain.
  static void Linger(int fd) {
    ::shutdown(fd, SHUT_WR);
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(REFUSE_MS);
    char sink[READ_CHUNK];
    while (WaitFor(fd, POLLIN, MsUntil(end)) && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
  }

  const ServiceConfig& m_config;
  std::vector<Route> m_routes;  // set before the workers start
  const Proxies m_proxies;
  int m_listen = -1;
  int m_wake[2] = {-1, -1};
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;  // guards what follows
  std::condition_variable m_ready;
  std::deque<Client> m_queue;
  std::map<std::string, int> m_perAddress;
  int m_open = 0;
  bool m_stopping = false;
};

// A game number from ?game= (digits only, as sent), or the first served;

Server::Server(const ServiceConfig& config) : m_impl(std::make_unique<Impl>(config)) {}
Server::~Server() = default;
int Server::Listen() { return m_impl->Listen(); }
void Server::Run(std::vector<Route> routes) { m_impl->Run(std::move(routes)); }
void Server::Stop() { m_impl->Stop(); }

}  // namespace tv_server
