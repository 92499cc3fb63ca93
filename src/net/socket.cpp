// socket.cpp - BSD sockets (IPv4) and the asynchronous socket's operations.
#include "net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "net/databuffer.h"

// Wraps blocking IPv4 socket calls and runs them for c_Socket as queued operations. c_Socket packs
// a connect, send or receive into an operation object; p_Execute__UNSAFE__ makes the system call
// through BBSocket on a worker, and p_Complete hands the stored result to the callback on the main
// thread. Closing takes two steps: p_Close shuts the connection down and sets m_release, and
// p_UpdateAsyncEvents closes the handle after both queues have gone idle. m_shut carries the news
// of a shutdown from the main thread to the workers, which is why it is atomic.
int bb_net_ConnectTimeoutMs = 10000;
int bb_net_IoTimeoutMs = 10000;

void bb_net_ResetTimeouts() {
  bb_net_ConnectTimeoutMs = 10000;
  bb_net_IoTimeoutMs = 10000;
}

namespace {

enum : int { MAX_HOST_LEN = 1023, CONNECT_POLL_SLICE_MS = 50 };

// IPv4 record for host:port; false (address 0.0.0.0) when the host does not
// resolve. Only printable ASCII names are looked up.
bool Resolve(const bbString& host, int port, sockaddr_in* sa) {
  std::memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(static_cast<uint16_t>(port));
  // Filled in before the checks, so a failed lookup still leaves the wildcard address with the
  // port; Bind relies on this for an empty host.
  sa->sin_addr.s_addr = htonl(INADDR_ANY);
  if (host.empty() || host.size() > MAX_HOST_LEN) return false;
  std::string name;
  for (char16_t u : host) {
    // The range 33 to 126 also makes the cast to char lossless and keeps out a zero unit, which
    // would cut the name short in c_str.
    if (u <= 32 || u >= 127) return false;
    name.push_back(static_cast<char>(u));
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* list = nullptr;
  // No service name is passed, so the port comes from sin_port above and only the address is
  // copied from the list.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
      sa->sin_addr = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

// Bytes a transfer may move in the buffer (see databuffer.h).
int Clip(c_DataBuffer* data, int offset, int count) {
  if (!data || offset < 0 || offset > data->p_Length() || count <= 0) return 0;
  return std::min(count, data->p_Length() - offset);
}

// Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A zero
// timeval means no time limit to the system, so a setting of 0 lets calls block indefinitely.
void SetIoTimeouts(int handle) {
  timeval tv{};
  tv.tv_sec = bb_net_IoTimeoutMs / 1000;
  tv.tv_usec = (bb_net_IoTimeoutMs % 1000) * 1000;
  setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace

// ---- BBSocketAddress --------------------------------------------------------

BBSocketAddress::BBSocketAddress() {
  BBSocket::InitSockets();
  m_sa.sin_family = AF_INET;
}

bool BBSocketAddress::Set(const bbString& host, int port) {
  // The cached text goes stale even when the lookup fails, because Resolve overwrites m_sa either
  // way.
  m_valid = false;
  return Resolve(host, port, &m_sa);
}

void BBSocketAddress::Set(const BBSocketAddress& other) {
  m_sa = other.m_sa;
  m_valid = false;
}

void BBSocketAddress::Set(const sockaddr_in& record) {
  m_sa = record;
  m_valid = false;
}

void BBSocketAddress::Validate() {
  if (m_valid) return;
  // The address is stored in network order, so its bytes in memory are already in the order they
  // are written: 127, 0, 0, 1 for 127.0.0.1. The port needs ntohs.
  const auto* b = reinterpret_cast<const unsigned char*>(&m_sa.sin_addr.s_addr);
  m_host = bbIntToStr(b[0]) + u"." + bbIntToStr(b[1]) + u"." + bbIntToStr(b[2]) + u"." + bbIntToStr(b[3]);
  m_port = ntohs(m_sa.sin_port);
  m_valid = true;
}

bbString BBSocketAddress::Address() {
  Validate();
  return m_host;
}

int BBSocketAddress::Port() {
  Validate();
  return m_port;
}

// ---- BBSocket ---------------------------------------------------------------

void BBSocket::InitSockets() {}  // BSD sockets need no start-up

BBSocket::BBSocket() { InitSockets(); }
BBSocket::BBSocket(int handle) : m_handle(handle), m_protocol(PROTOCOL_STREAM) {}
BBSocket::~BBSocket() {
  Close();
  // An accepted handle that nobody took through Accepted still belongs to this object.
  if (m_accepted != -1) ::close(m_accepted);
}

bool BBSocket::Open(int protocol) {
  // A second Open is refused while a handle is held, since overwriting m_handle would leak it.
  if (m_handle != -1 || protocol < PROTOCOL_STREAM || protocol > PROTOCOL_DATAGRAM) return false;
  const int type = protocol == PROTOCOL_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM;
  const int handle = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (handle < 0) return false;
  if (protocol != PROTOCOL_DATAGRAM) {
    const int on = 1;
    // TCP_NODELAY sends small writes at once instead of holding them back to be merged. It is a
    // TCP option, hence the test for datagram.
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  m_handle = handle;
  m_protocol = protocol;
  return true;
}

void BBSocket::Close() {
  if (m_handle != -1) ::close(m_handle);
  // Resetting to -1 makes a repeated Close do nothing; otherwise it could close a number the
  // system has since given to another file.
  m_handle = -1;
}

void BBSocket::Shutdown() {
  // The flag is set before the shutdown, so a worker woken by it finds the flag already set. This
  // release store pairs with the acquire loads in the calls below.
  m_shut.store(true, std::memory_order_release);
  if (m_handle != -1) ::shutdown(m_handle, SHUT_RDWR);
}

bool BBSocket::Bind(const bbString& host, int port) {
  sockaddr_in sa;
  // An empty host binds to every local interface through the wildcard address Resolve leaves; a
  // name that fails to resolve is an error.
  if (!Resolve(host, port, &sa) && !host.empty()) return false;
  const int on = 1;
  // Lets a port be bound again while old connections on it are still in TIME_WAIT.
  setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return ::bind(m_handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool BBSocket::Connect(const bbString& host, int port) {
  sockaddr_in sa;
  // The port is checked before Resolve narrows it to 16 bits, where 65537 would turn into 1.
  if (m_handle == -1 || port <= 0 || port > 65535 || !Resolve(host, port, &sa)) return false;
  const int flags = fcntl(m_handle, F_GETFL, 0);
  // In non-blocking mode connect returns at once with EINPROGRESS, so the wait below can follow
  // its own deadline and notice a Shutdown.
  fcntl(m_handle, F_SETFL, flags | O_NONBLOCK);
  bool ok = ::connect(m_handle, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  if (!ok && errno == EINPROGRESS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bb_net_ConnectTimeoutMs);
    while (!m_shut.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{m_handle, POLLOUT, 0};
      // Waiting in slices of 50 ms means the shutdown flag and the deadline are looked at again at
      // least about that often. A slice that runs out gives 0 and an interrupted one EINTR; both
      // go round again.
      const int r = ::poll(&p, 1, CONNECT_POLL_SLICE_MS);
      if (r < 0 && errno != EINTR) break;
      if (r > 0) {
        int err = 0;
        socklen_t len = sizeof err;
        // Writable only means the attempt is over, also when it was refused; SO_ERROR tells which.
        ok = getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        break;
      }
    }
  }
  // Back to blocking mode, since Send and Receive count on waiting up to the limits set by
  // SetIoTimeouts.
  fcntl(m_handle, F_SETFL, flags);
  if (ok) SetIoTimeouts(m_handle);
  // A Shutdown that came in while connecting turns a success into a failure.
  return ok && !m_shut.load(std::memory_order_acquire);
}

bool BBSocket::Listen(int backlog) { return m_handle != -1 && ::listen(m_handle, backlog) == 0; }

bool BBSocket::Accept() {
  // A previously accepted handle that was not taken is closed, or it would be lost when m_accepted
  // is overwritten.
  if (m_accepted != -1) ::close(m_accepted);
  m_accepted = ::accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
  if (m_accepted != -1) SetIoTimeouts(m_accepted);
  return m_accepted != -1;
}

BBSocket* BBSocket::Accepted() {
  if (m_accepted == -1) return nullptr;
  auto* s = new BBSocket(m_accepted);
  // The new socket owns the handle now; without the reset both objects would close it.
  m_accepted = -1;
  return s;
}

int BBSocket::Send(c_DataBuffer* data, int offset, int count) {
  if (m_shut.load(std::memory_order_acquire) || m_handle == -1) return -1;
  const int n = Clip(data, offset, count);
  const ssize_t r = ::send(m_handle, data ? data->ReadPointer(offset) : nullptr, size_t(n), MSG_NOSIGNAL);
  return r < 0 ? -1 : int(r);
}

int BBSocket::Receive(c_DataBuffer* data, int offset, int count) {
  if (m_shut.load(std::memory_order_acquire) || m_handle == -1) return -1;
  const int n = Clip(data, offset, count);
  // Returns without a system call. The result equals that of a connection closed by the other
  // side, so callers who need to tell them apart must ask for at least one byte.
  if (n == 0) return 0;
  const ssize_t r = ::recv(m_handle, data->ReadPointer(offset), size_t(n), 0);
  return r < 0 ? -1 : int(r);
}

int BBSocket::SendTo(c_DataBuffer* data, int offset, int count, BBSocketAddress* address) {
  if (m_shut.load(std::memory_order_acquire) || m_handle == -1 || !address) return -1;
  const int n = Clip(data, offset, count);
  const ssize_t r = ::sendto(m_handle, data ? data->ReadPointer(offset) : nullptr, size_t(n), MSG_NOSIGNAL,
                             reinterpret_cast<sockaddr*>(&address->m_sa), sizeof address->m_sa);
  return r < 0 ? -1 : int(r);
}

int BBSocket::ReceiveFrom(c_DataBuffer* data, int offset, int count, BBSocketAddress* address) {
  if (m_shut.load(std::memory_order_acquire) || m_handle == -1 || !address) return -1;
  const int n = Clip(data, offset, count);
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // Unlike Receive, a length of 0 still goes to the system: on a datagram socket that takes one
  // datagram off the queue and yields its sender.
  const ssize_t r = ::recvfrom(m_handle, n ? data->ReadPointer(offset) : nullptr, size_t(n), 0,
                               reinterpret_cast<sockaddr*>(&from), &len);
  if (r >= 0) address->Set(from);
  return r < 0 ? -1 : int(r);
}

void BBSocket::GetLocalAddress(BBSocketAddress* address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  socklen_t len = sizeof sa;
  if (m_handle != -1) getsockname(m_handle, reinterpret_cast<sockaddr*>(&sa), &len);
  address->Set(sa);
}

void BBSocket::GetRemoteAddress(BBSocketAddress* address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  socklen_t len = sizeof sa;
  if (m_handle != -1) getpeername(m_handle, reinterpret_cast<sockaddr*>(&sa), &len);
  address->Set(sa);
}

// ---- operations -------------------------------------------------------------

namespace {

// Carries host and port to the worker by value. m_result is written there and read in p_Complete.
class c_AsyncConnectOp : public c_AsyncOp {
 public:
  c_AsyncConnectOp(BBSocket* native, const bbString& host, int port, c_IOnConnectComplete* cb)
      : m_native(native), m_host(host), m_port(port), m_callback(cb) {}
  void p_Execute__UNSAFE__(c_Socket*) override { m_result = m_native->Connect(m_host, m_port); }
  void p_Complete(c_Socket* source) override {
    // The connected flag is set before the callback, because the callback queues its send and
    // receive, which need it. If the socket was closed while the worker was connecting, the flag
    // stays clear and the callback is told false.
    if (m_result && source->p_IsOpen()) source->p_OnConnectComplete2();
    if (m_callback) m_callback->p_OnConnectComplete(m_result && source->p_IsOpen(), source);
  }
  void p_Abandon() override { m_callback = nullptr; }

 private:
  BBSocket* m_native;
  bbString m_host;
  int m_port;
  c_IOnConnectComplete* m_callback;
  bool m_result = false;
};

// The worker moves bytes through m_bytes, the operation's own share of the
// buffer's bytes: they stay allocated for as long as the operation exists,
// even when the buffer (or whoever holds it) is destroyed while the system
// call still blocks. m_data itself is only handed back on completion.
class c_AsyncSocketIoOp : public c_AsyncOp {
 protected:
  c_AsyncSocketIoOp(BBSocket* native, c_DataBuffer* data, int offset, int count)
      : m_native(native), m_data(data), m_offset(offset), m_count(count) {
    // The share is taken in the constructor, before the operation is queued and a worker can reach
    // it.
    if (data) m_bytes._Share(*data);
  }
  BBSocket* m_native;
  c_DataBuffer* m_data;   // the caller's buffer (main thread only)
  c_DataBuffer m_bytes;   // the same bytes, owned with it (worker side)
  int m_offset;
  int m_count;  // bytes asked for, then the system call's result
};

class c_AsyncSendOp : public c_AsyncSocketIoOp {
 public:
  c_AsyncSendOp(BBSocket* native, c_DataBuffer* data, int offset, int count, c_IOnSendComplete* cb)
      : c_AsyncSocketIoOp(native, data, offset, count), m_callback(cb) {}
  // m_count changes its meaning here, from the bytes asked for to the bytes sent or -1, and
  // p_Complete passes on the latter.
  void p_Execute__UNSAFE__(c_Socket*) override { m_count = m_native->Send(&m_bytes, m_offset, m_count); }
  void p_Complete(c_Socket* source) override {
    if (m_callback) m_callback->p_OnSendComplete(m_data, m_offset, m_count, source);
  }
  void p_Abandon() override { m_callback = nullptr; }

 private:
  c_IOnSendComplete* m_callback;
};

class c_AsyncReceiveOp : public c_AsyncSocketIoOp {
 public:
  c_AsyncReceiveOp(BBSocket* native, c_DataBuffer* data, int offset, int count, c_IOnReceiveComplete* cb)
      : c_AsyncSocketIoOp(native, data, offset, count), m_callback(cb) {}
  void p_Execute__UNSAFE__(c_Socket*) override { m_count = m_native->Receive(&m_bytes, m_offset, m_count); }
  void p_Complete(c_Socket* source) override {
    if (m_callback) m_callback->p_OnReceiveComplete(m_data, m_offset, m_count, source);
  }
  // Drops the callback but not the operation, which still runs through its queue and counts as
  // outstanding until completed.
  void p_Abandon() override { m_callback = nullptr; }

 private:
  c_IOnReceiveComplete* m_callback;
};

}  // namespace

// ---- c_Socket ---------------------------------------------------------------

c_Socket* c_Socket::m_new(const bbString& protocol) {
  int p = 0;
  if (protocol == u"stream") p = BBSocket::PROTOCOL_STREAM;
  else if (protocol == u"server") p = BBSocket::PROTOCOL_SERVER;
  else if (protocol == u"datagram") p = BBSocket::PROTOCOL_DATAGRAM;
  else bbError("Illegal socket protocol");
  m_native = new BBSocket();
  if (!m_native->Open(p)) bbError("Socket open failed");
  m_protocol = p;
  m_state = FLAG_OPEN;
  // Comes after the native socket and the state are in place, since registering opens the socket
  // to pumping.
  Start();
  return this;
}

c_Socket* c_Socket::m_new2(BBSocket* native, int protocol, int state) {
  m_native = native;
  m_protocol = protocol;
  // The flags are taken as given; send and receive are refused unless FLAG_CONNECTED is among
  // them, as in FLAG_OPEN | FLAG_CONNECTED = 5.
  m_state = state;
  Start();
  return this;
}

c_Socket::~c_Socket() {
  // The queues go before m_native, because their operations point to it.
  delete m_readQueue;
  delete m_writeQueue;
  delete m_native;
}

void c_Socket::Start() {
  m_readQueue = (new c_AsyncQueue())->m_new(this);
  m_writeQueue = (new c_AsyncQueue())->m_new(this);
  // Registered last, because p_UpdateAsyncEvents uses both queues without a null check.
  bb_asyncevent_AddAsyncEventSource(this);
}

bool c_Socket::p_ConnectAsync(const bbString& host, int port, c_IOnConnectComplete* callback) {
  if (!p_IsOpen() || p_IsConnected() || p_IsListening() || !callback) return false;
  m_readQueue->p_Enqueue(new c_AsyncConnectOp(m_native, host, port, callback));
  return true;
}

bool c_Socket::p_SendAsync(c_DataBuffer* data, int offset, int count, c_IOnSendComplete* callback) {
  if (!p_IsConnected() || !callback) return false;
  // Sends have their own queue, so a receive waiting for data does not hold them up.
  m_writeQueue->p_Enqueue(new c_AsyncSendOp(m_native, data, offset, count, callback));
  return true;
}

bool c_Socket::p_ReceiveAsync(c_DataBuffer* data, int offset, int count, c_IOnReceiveComplete* callback) {
  if (!p_IsConnected() || !callback) return false;
  m_readQueue->p_Enqueue(new c_AsyncReceiveOp(m_native, data, offset, count, callback));
  return true;
}

void c_Socket::p_Close() {
  // Once the handle has been released this is skipped, so closing again just clears the state.
  if (m_native && m_native->Handle() != -1) {
    m_native->Shutdown();
    m_release = true;
  }
  // With the flags gone, new operations are refused at once, even while the handle is still
  // allocated.
  m_state = 0;
}

void c_Socket::p_Abandon() {
  // The shutdown wakes a blocked worker, so abandoned operations can finish soon instead of
  // waiting for their time limit.
  p_Close();
  m_readQueue->p_AbandonAll();
  m_writeQueue->p_AbandonAll();
}

int c_Socket::p_UpdateAsyncEvents() {
  m_readQueue->p_UpdateAsyncEvents();
  m_writeQueue->p_UpdateAsyncEvents();
  // Checked after both queues have been pumped, so a p_Close made in a callback can release the
  // handle in the same pass. If a worker is still busy, m_release stays set and a later pump tries
  // again.
  if (m_release && p_Outstanding() == 0 && !m_readQueue->IsRunning() && !m_writeQueue->IsRunning()) {
    m_native->Close();
    m_release = false;
  }
  return 0;
}

int c_Socket::p_Outstanding() const { return m_readQueue->p_Outstanding() + m_writeQueue->p_Outstanding(); }
