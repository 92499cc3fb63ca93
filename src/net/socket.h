// socket.h - IPv4 sockets whose blocking calls run on worker threads.
//
// BBSocket wraps one operating-system socket (BSD sockets) with synchronous
// calls. c_Socket is the asynchronous socket the HTTP client uses: connect,
// send and receive are queued as operations on its read queue (connect,
// receive) or write queue (send) (net/asyncevent.h); the system call runs on
// the queue's worker thread and the callback runs on the main thread during
// bb_asyncevent_UpdateAsyncEvents.
//
// Time limits (worker side): a connect gives up after bb_net_ConnectTimeoutMs,
// a send or receive after bb_net_IoTimeoutMs (the call then reports -1).
// Sends never raise SIGPIPE. A host name that does not resolve fails the
// connect (nothing is attempted towards 0.0.0.0). Host names longer than 1023
// code units or empty do not resolve.
//
// Closing: c_Socket::p_Close clears the state flags at once and shuts the
// connection down, which wakes a worker blocked in it (its call reports 0 or
// -1); operations still queued report -1. The handle itself is released by
// the socket's next pump once no operation is outstanding, so a worker never
// uses a handle number the system may have handed to someone else.
//
// Ownership: a c_Socket registers itself as an event source and so lives for
// the rest of the run (never delete one). An operation owns a share of its
// data buffer's bytes until it is completed, so the buffer may be destroyed
// while a worker still blocks on it (the bytes are freed later). Callbacks
// must stay alive until their operation has completed, or be dropped first
// with p_Abandon.
// Threads: c_Socket and every callback: main thread. BBSocket's calls block
// and may run on any one thread at a time per direction.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <string>

#include "host/bbstd.h"
#include "net/asyncevent.h"

class c_DataBuffer;
class c_Socket;

// Worker-side limits, in milliseconds (tests may lower them; bb_net_ResetTimeouts
// restores the defaults).
extern int bb_net_ConnectTimeoutMs;  // 10000
extern int bb_net_IoTimeoutMs;       // 10000
void bb_net_ResetTimeouts();

class BBSocketAddress {
 public:
  BBSocketAddress();
  // Resolves host (IPv4) with port; false (address 0.0.0.0) when it does not resolve.
  bool Set(const bbString& host, int port);
  void Set(const BBSocketAddress& other);
  void Set(const sockaddr_in& record);
  void Validate();
  bbString Address();  // dotted decimal
  int Port();

  sockaddr_in m_sa{};        // family, port and address in network order
  bbString m_host;           // cached dotted-decimal text
  int m_port = 0;            // cached port (host order)
  bool m_valid = false;      // the cache is current
};

class BBSocket {
 public:
  enum : int { PROTOCOL_STREAM = 1, PROTOCOL_SERVER = 2, PROTOCOL_DATAGRAM = 3 };

  BBSocket();
  explicit BBSocket(int handle);  // takes an existing handle
  virtual ~BBSocket();
  BBSocket(const BBSocket&) = delete;
  BBSocket& operator=(const BBSocket&) = delete;

  static void InitSockets();
  bool Open(int protocol);
  void Close();
  // Shuts the connection down (wakes blocked calls) and makes later calls
  // fail; the handle stays allocated until Close. Any thread.
  void Shutdown();
  bool Bind(const bbString& host, int port);
  bool Connect(const bbString& host, int port);  // blocking, bb_net_ConnectTimeoutMs
  bool Listen(int backlog);
  bool Accept();
  BBSocket* Accepted();  // new socket owning the accepted handle (caller owns), or null
  int Send(c_DataBuffer* data, int offset, int count);
  int Receive(c_DataBuffer* data, int offset, int count);
  int SendTo(c_DataBuffer* data, int offset, int count, BBSocketAddress* address);
  int ReceiveFrom(c_DataBuffer* data, int offset, int count, BBSocketAddress* address);
  void GetLocalAddress(BBSocketAddress* address);
  void GetRemoteAddress(BBSocketAddress* address);
  int Handle() const { return m_handle; }
  int Protocol() const { return m_protocol; }

 private:
  int m_handle = -1;                      // system handle, -1 when none
  int m_protocol = 0;                     // 1 stream, 2 server, 3 datagram
  int m_accepted = -1;                    // handle of the last Accept, -1 when none
  std::atomic<bool> m_shut{false};        // Shutdown called: calls fail at once
};

class c_IOnConnectComplete {
 public:
  virtual ~c_IOnConnectComplete() = default;
  virtual void p_OnConnectComplete(bool connected, c_Socket* source) = 0;
};
class c_IOnSendComplete {
 public:
  virtual ~c_IOnSendComplete() = default;
  virtual void p_OnSendComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) = 0;
};
class c_IOnReceiveComplete {
 public:
  virtual ~c_IOnReceiveComplete() = default;
  virtual void p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) = 0;
};

class c_Socket : public c_IAsyncEventSource {
 public:
  enum : int { FLAG_OPEN = 1, FLAG_CONNECTED_ONCE = 2, FLAG_CONNECTED = 4, FLAG_LISTENING = 8 };

  // protocol "stream", "server" or "datagram" (fatal "Illegal socket
  // protocol" otherwise; "Socket open failed" when the system gives no
  // handle). Opens, creates the two queues and registers the socket.
  c_Socket* m_new(const bbString& protocol);
  // Wraps an existing native socket (owned from now on) with state flags.
  c_Socket* m_new2(BBSocket* native, int protocol, int state);
  ~c_Socket() override;

  // Each returns whether the operation was queued: connect only when open and
  // neither connected nor listening; send and receive only when connected.
  // When nothing is queued the callback is never called.
  bool p_ConnectAsync(const bbString& host, int port, c_IOnConnectComplete* callback);
  bool p_SendAsync(c_DataBuffer* data, int offset, int count, c_IOnSendComplete* callback);
  bool p_ReceiveAsync(c_DataBuffer* data, int offset, int count, c_IOnReceiveComplete* callback);
  void p_Close();
  // p_Close, and every operation still outstanding completes without calling
  // its callback. For an owner that goes away with operations in flight.
  void p_Abandon();
  bool p_IsOpen() const { return (m_state & FLAG_OPEN) != 0; }
  bool p_IsConnected() const { return (m_state & FLAG_CONNECTED) != 0; }
  bool p_IsListening() const { return (m_state & FLAG_LISTENING) != 0; }
  int p_UpdateAsyncEvents() override;
  // Operations queued on both queues and not yet completed.
  int p_Outstanding() const;

  void p_OnConnectComplete2() { m_state |= FLAG_CONNECTED_ONCE | FLAG_CONNECTED; }
  BBSocket* Native() { return m_native; }

 private:
  void Start();

  BBSocket* m_native = nullptr;        // owned
  int m_protocol = 0;                  // 1, 2 or 3
  int m_state = 0;                     // FLAG_* bits; 0 once closed
  bool m_release = false;              // closed: release the handle when idle
  c_AsyncQueue* m_readQueue = nullptr;   // connect and receive (owned)
  c_AsyncQueue* m_writeQueue = nullptr;  // send (owned)
};
