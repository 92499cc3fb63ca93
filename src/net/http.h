// http.h - URLs and HTTP/1.0 requests over the asynchronous socket.
//
// c_Url splits a URL into scheme, user, password, domain, port, path, query
// and fragment. c_HttpRequest sends one request on a new c_Socket, reads the
// status line, the headers and the body as they arrive, and calls its owner's
// p_OnHttpRequestComplete exactly once per sent request, on the main thread
// during bb_asyncevent_UpdateAsyncEvents; the socket is closed by then. No
// TLS, redirects, chunked bodies or keep-alive: the server ends the body by
// closing the connection.
//
// Failures complete the request with status -1 (or the status read) and an
// empty response: no connection, a bad status line, a connection closed or
// failing before the headers ended, a header line longer than the receive
// window, more than bb_net_HttpMaxBytes received in all, or a request still
// unfinished bb_net_HttpTimeLimitMs after it was sent (checked whenever data
// arrives; the socket's own time limits, net/socket.h, make sure it does).
//
// The request line's target is sent with control characters, spaces and
// code units above 126 percent-encoded (UTF-8), so no URL text can split the
// request or add header lines.
//
// Ownership: the request owns its socket's use (the socket itself lives on in
// the event registry, net/asyncevent.h), its buffers and its URL. A request
// may be deleted at any time, also while p_IsBusy(): its socket is closed and
// the operations still in flight finish without it (their buffers' bytes stay
// alive until then). The owner is not owned. Threads: main thread only.
#pragma once

#include <chrono>
#include <vector>

#include "host/bbstd.h"
#include "net/socket.h"

class c_HttpRequest;
class c_DataBuffer;

extern int bb_net_HttpTimeLimitMs;  // 30000: whole request, from p_Send
extern int bb_net_HttpMaxBytes;     // 262144: status line, headers and body together
void bb_net_ResetHttpLimits();
// The browser build: a request being deleted drops its fetch's reply.
void bb_net_ForgetFetches(c_HttpRequest* request);

class c_Url {
 public:
  c_Url* m_new(const bbString& url, const bbString& defaultScheme, int defaultPort);
  c_Url* m_new2() { return this; }
  void p_Set2(const bbString& url);
  bbString p_FullPath() const;
  bbString p_Domain() const { return m_domain; }
  int p_Port() const { return m_port; }

  bbString m_defaultScheme;  // used when the URL names none
  int m_defaultPort = 0;     // used when the URL names none
  bbString m_url;            // the text last parsed
  bbString m_scheme;
  bbString m_username;
  bbString m_password;
  bbString m_domain;
  int m_port = 0;
  bbString m_path;           // starts with "/"; "/" when the URL has none
  bbString m_query;          // after "?", without it
  bbString m_fragment;       // after "#", without it
};

class c_IOnHttpRequestComplete {
 public:
  virtual ~c_IOnHttpRequestComplete() = default;
  virtual int p_OnHttpRequestComplete(c_HttpRequest* request) = 0;  // main thread
};

class c_HttpRequest : public c_IOnConnectComplete, public c_IOnReceiveComplete, public c_IOnSendComplete {
 public:
  enum : int { SEND_BUFFER = 4096, RECEIVE_BUFFER = 16384 };

  c_HttpRequest();
  ~c_HttpRequest() override;
  c_HttpRequest* m_new() { return this; }
  c_HttpRequest* m_new2(const bbString& method, const bbString& url, c_IOnHttpRequestComplete* owner);
  void p_Open(const bbString& method, const bbString& url, c_IOnHttpRequestComplete* owner);
  void p_Send();
  void p_Send2(const bbString& data, const bbString& mimeType, const bbString& encoding);
  bbString p_ResponseText() const { return m_response; }
  int p_Status() const { return m_status; }
  // Sent and not yet over, or operations still refer to the request.
  bool p_IsBusy() const { return (m_sent && !m_over) || m_pending > 0; }
  bool p_IsOver() const { return m_over; }
  const c_Url& p_Url() const { return m_url; }
  // Changes who is called when the request is over (null: nobody).
  void p_SetOwner(c_IOnHttpRequestComplete* owner) { m_owner = owner; }

  void p_OnConnectComplete(bool connected, c_Socket* source) override;
  void p_OnSendComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) override;
  void p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) override;
  void p_Finish();
  // The reply reader: takes the count bytes just received at data[offset..]
  // (data is a RECEIVE_BUFFER window whose front holds the unfinished header
  // line, if any; count 0: the server closed, -1: the receive failed).
  // Returns the offset for the next receive into the window, or -1 once the
  // request is over. p_OnReceiveComplete feeds it; it needs no socket.
  int p_ReadReply(c_DataBuffer* data, int offset, int count);

  // The browser build (net/webfetch.cpp): the page's fetch carries the
  // request to the origin that served the page (the URL's path and query,
  // method, content type and body), and FetchDone hands the reply's status
  // and body to the same reader.
  void SendByFetch();
  void FetchDone(int status, const char* body, size_t size);

 private:
  void Receive(int offset);
  void Fail();
  bool HeadersEnd();

  bbString m_method;
  c_Url m_url;
  c_IOnHttpRequestComplete* m_owner = nullptr;  // not owned
  c_DataBuffer* m_body = nullptr;               // request body (owned), p_Send2 only
  int m_bodyLength = 0;                         // bytes of body still to send
  int m_status = -1;                            // -1 until a status line is read
  std::vector<bbString> m_bodyParts;            // pieces of the response body
  bool m_inBody = false;                        // the headers have ended
  bbString m_response;                          // the whole body once over
  int m_bodyBytes = 0;                          // body bytes received
  int m_received = 0;                           // every byte received
  std::vector<bbString> m_lines;                // request lines, then response header lines
  c_Socket* m_socket = nullptr;                 // lives on in the registry
  c_DataBuffer* m_sendBuffer = nullptr;         // request text (owned; grows past 4096 if needed)
  c_DataBuffer* m_receiveBuffer = nullptr;      // receive window (owned)
  int m_pending = 0;                            // queued socket operations not yet completed
  bool m_sent = false;                          // p_Send called
  bool m_over = false;                          // owner called
  bool m_failed = false;                        // over without a usable response
  std::chrono::steady_clock::time_point m_deadline;  // p_Send + bb_net_HttpTimeLimitMs
};
