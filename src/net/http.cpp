// http.cpp - URL parsing and the HTTP/1.0 request's state machine.
#include "net/http.h"

#include <algorithm>

#include "net/databuffer.h"

// Parses a URL into its parts and runs one HTTP/1.0 exchange as a chain of socket callbacks.
// p_Open prepares the request lines, p_Send starts the connect, the connect callback sends the
// joined lines and queues the first receive, and p_ReadReply turns received bytes into header
// lines and body pieces until p_Finish reports to the owner. m_lines holds the request first and
// the response headers later, so it is emptied in between. m_pending goes up when an operation is
// queued and down in its callback, and m_over makes callbacks that arrive after the end do nothing
// more.
int bb_net_HttpTimeLimitMs = 30000;
int bb_net_HttpMaxBytes = 262144;

void bb_net_ResetHttpLimits() {
  bb_net_HttpTimeLimitMs = 30000;
  bb_net_HttpMaxBytes = 262144;
}

namespace {

const size_t NONE = bbString::npos;

// Position of c at or after from and before end, or NONE.
size_t FindBefore(const bbString& s, char16_t c, size_t from, size_t end) {
  // find does not stop at end, so a hit beyond it is discarded here. NONE is the largest size_t,
  // so the same comparison also covers no hit.
  const size_t p = s.find(c, from);
  return p < end ? p : NONE;
}

// Code units at or below 32 removed from both ends.
bbString TrimControls(const bbString& s) {
  // [a, b) is the part kept; a string of nothing but controls shrinks to a == b and gives an empty
  // result.
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= 32) ++a;
  while (b > a && s[b - 1] <= 32) --b;
  return s.substr(a, b - a);
}

// The request target with spaces, control characters, DEL and non-ASCII
// percent-encoded (as UTF-8), so it stays one token of one line.
bbString SafeTarget(const bbString& target) {
  static const char hex[] = "0123456789ABCDEF";
  bbString out;
  for (char16_t u : target) {
    // A percent sign passes unchanged, so a target that is already encoded is not encoded twice.
    if (u > 32 && u < 127) {
      out.push_back(u);
      continue;
    }
    // A space is the byte 0x20: b >> 4 is 2 and b & 15 is 0, which gives "%20".
    for (unsigned char b : bbToUtf8(bbString(1, u))) {
      out.push_back(u'%');
      out.push_back(char16_t(hex[b >> 4]));
      out.push_back(char16_t(hex[b & 15]));
    }
  }
  return out;
}

// Dropping CR and LF keeps a value on its own header line. Spaces stay, unlike in SafeTarget,
// because a value such as "text/plain; charset=utf-8" may contain them.
bbString WithoutControls(const bbString& s) {
  bbString out;
  for (char16_t u : s) {
    if (u >= 32 && u != 127) out.push_back(u);
  }
  return out;
}

}  // namespace

// ---- c_Url ------------------------------------------------------------------

c_Url* c_Url::m_new(const bbString& url, const bbString& defaultScheme, int defaultPort) {
  m_defaultScheme = defaultScheme;
  m_defaultPort = defaultPort;
  p_Set2(url);
  return this;
}

void c_Url::p_Set2(const bbString& url) {
  m_url = url;
  m_scheme = m_defaultScheme;
  m_username.clear();
  m_password.clear();
  m_domain.clear();
  m_port = m_defaultPort;
  m_path = u"/";
  m_query.clear();
  m_fragment.clear();

  size_t q = url.find(u'?');
  const size_t h = url.find(u'#');
  // A "?" behind the "#" belongs to the fragment: "/a#b?c" has the fragment "b?c" and no query.
  if (q != NONE && h != NONE && q > h) q = NONE;
  const size_t end = std::min({q, h, url.size()});

  size_t start = 0;
  const size_t sep = url.find(u"://");
  if (sep != NONE && sep < end) {
    m_scheme = url.substr(0, sep);
    start = sep + 3;
  }

  const size_t at = FindBefore(url, u'@', start, end);
  if (at != NONE) {
    const size_t colon = FindBefore(url, u':', start, at);
    if (colon != NONE) {
      m_username = url.substr(start, colon - start);
      m_password = url.substr(colon + 1, at - colon - 1);
    } else {
      m_username = url.substr(start, at - start);
    }
    start = at + 1;
  }

  const size_t s = FindBefore(url, u'/', start, end);
  const size_t c = FindBefore(url, u':', start, end);
  if (s != NONE) {
    // A colon behind the first slash is path text: "host/a:b" keeps the default port and gets the
    // path "/a:b".
    if (c != NONE && c < s) {
      m_domain = url.substr(start, c - start);
      m_port = bbStrToInt(url.substr(c + 1, s - c - 1));
    } else {
      m_domain = url.substr(start, s - start);
    }
    m_path = url.substr(s, end - s);
  } else if (c != NONE) {
    m_domain = url.substr(start, c - start);
    m_port = bbStrToInt(url.substr(c + 1, end - c - 1));
  } else {
    m_domain = url.substr(start, end - start);
  }

  // With "/a?x=1#t", q is 2 and h is 6, so 6 - 2 - 1 = 3 units are taken from index 3: "x=1".
  if (q != NONE) m_query = url.substr(q + 1, (h != NONE ? h : url.size()) - q - 1);
  if (h != NONE) m_fragment = url.substr(h + 1);
}

bbString c_Url::p_FullPath() const {
  bbString out = m_path;
  if (!m_query.empty()) out += u"?" + m_query;
  if (!m_fragment.empty()) out += u"#" + m_fragment;
  return out;
}

// ---- c_HttpRequest ----------------------------------------------------------

c_HttpRequest::c_HttpRequest() {
  m_sendBuffer = (new c_DataBuffer())->m_new(SEND_BUFFER);
  m_receiveBuffer = (new c_DataBuffer())->m_new(RECEIVE_BUFFER);
}

// A request may go while operations are in flight (the program ending with a
// reply on its way): they keep the buffers' bytes alive themselves and no
// longer call back here.
c_HttpRequest::~c_HttpRequest() {
#ifdef __EMSCRIPTEN__
  bb_net_ForgetFetches(this);
#endif
  if (m_socket) m_socket->p_Abandon();
  delete m_body;
  delete m_sendBuffer;
  delete m_receiveBuffer;
}

c_HttpRequest* c_HttpRequest::m_new2(const bbString& method, const bbString& url, c_IOnHttpRequestComplete* owner) {
  p_Open(method, url, owner);
  return this;
}

void c_HttpRequest::p_Open(const bbString& method, const bbString& url, c_IOnHttpRequestComplete* owner) {
  if (p_IsBusy()) return;  // a request in flight keeps its state
  m_method = method;
  m_owner = owner;
  m_url.m_new(url, u"http", 80);
  delete m_body;
  m_body = nullptr;
  m_bodyLength = 0;
  m_status = -1;
  m_bodyParts.clear();
  m_inBody = false;
  m_response.clear();
  m_bodyBytes = 0;
  m_received = 0;
  m_sent = m_over = m_failed = false;
  // The method is encoded too, so a space or line break in it cannot add a token or a line.
  m_lines = {SafeTarget(method) + u" " + SafeTarget(m_url.p_FullPath()) + u" HTTP/1.0",
             u"Host: " + m_url.p_Domain()};
}

void c_HttpRequest::p_Send2(const bbString& data, const bbString& mimeType, const bbString& encoding) {
  if (p_IsBusy()) return;
  delete m_body;
  // A UTF-16 code unit needs at most 3 bytes in UTF-8, so 10 units get 30 bytes. The minimum of 1
  // covers empty data.
  m_body = (new c_DataBuffer())->m_new(int(std::max<size_t>(1, data.size() * 3)));
  m_bodyLength = m_body->p_PokeString(0, data, encoding);
  if (!mimeType.empty()) m_lines.push_back(u"Content-Type: " + WithoutControls(mimeType));
  m_lines.push_back(u"Content-Length: " + bbIntToStr(m_bodyLength));
  p_Send();
}

void c_HttpRequest::p_Send() {
  if (p_IsBusy()) return;
  m_sent = true;
  m_over = false;
  m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bb_net_HttpTimeLimitMs);
#ifdef __EMSCRIPTEN__
  SendByFetch();
  return;
#endif
  m_socket = (new c_Socket())->m_new(u"stream");
  // Counted only if queued: a refused operation never calls back, so its count would never come
  // down and p_IsBusy would stay true.
  if (m_socket->p_ConnectAsync(m_url.p_Domain(), m_url.p_Port(), this)) ++m_pending;
}

void c_HttpRequest::Receive(int offset) {
  // The first offset bytes hold an unfinished header line. p_ReadReply returns offsets below
  // RECEIVE_BUFFER, so at least one byte is asked for; a request for none would report 0 and look
  // like the server closing.
  if (m_socket->p_ReceiveAsync(m_receiveBuffer, offset, RECEIVE_BUFFER - offset, this)) ++m_pending;
}

void c_HttpRequest::p_OnConnectComplete(bool connected, c_Socket* source) {
  (void)source;
  --m_pending;
  if (m_over) return;
  if (!connected) {
    p_Finish();
    return;
  }
  // Joined with CRLF, the two empty entries end the text in CRLF CRLF, the blank line that closes
  // the headers.
  m_lines.push_back(bbString());
  m_lines.push_back(bbString());
  bbString text;
  for (size_t i = 0; i < m_lines.size(); ++i) text += (i ? u"\r\n" : u"") + m_lines[i];
  // Emptied so that the response's status line lands at index 0, where HeadersEnd looks for it.
  m_lines.clear();
  if (int(text.size()) > m_sendBuffer->p_Length()) {
    delete m_sendBuffer;
    m_sendBuffer = (new c_DataBuffer())->m_new(int(text.size()));
  }
  const int n = m_sendBuffer->p_PokeString(0, text, u"ascii");
  if (m_socket->p_SendAsync(m_sendBuffer, 0, n, this)) ++m_pending;
  if (m_socket->p_IsConnected()) Receive(0);
}

void c_HttpRequest::p_OnSendComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) {
  (void)data, (void)offset, (void)count, (void)source;
  --m_pending;
  // m_bodyLength also marks a body still to be sent: the completion of the headers queues the body
  // and sets it to 0, so the completion of the body stops here.
  if (m_over || m_bodyLength == 0) return;
  if (m_socket->p_SendAsync(m_body, 0, m_bodyLength, this)) ++m_pending;
  m_bodyLength = 0;
}

void c_HttpRequest::p_OnReceiveComplete(c_DataBuffer* data, int offset, int count, c_Socket* source) {
  (void)source;
  --m_pending;
  if (m_over) return;
  // Close and failure are left to p_ReadReply, which ends the request for both.
  if (count > 0 && std::chrono::steady_clock::now() > m_deadline) {
    Fail();
    return;
  }
  const int next = p_ReadReply(data, offset, count);
  if (next >= 0) Receive(next);
}

int c_HttpRequest::p_ReadReply(c_DataBuffer* data, int offset, int count) {
  if (m_over) return -1;
  if (count == 0) {
    p_Finish();
    return -1;
  }
  // max keeps the -1 of a failed receive from lowering the total.
  m_received += std::max(count, 0);
  if (count < 0 || m_received > bb_net_HttpMaxBytes) {
    Fail();
    return -1;
  }
  if (m_inBody) {
    m_bodyBytes += count;
    m_bodyParts.push_back(data->p_PeekString(offset, count, u"utf8"));
    return 0;
  }
  // The current line starts at 0, not at offset, because its earlier part sits at the window's
  // front. With "HTTP/" kept and "1.0 200 OK" CR LF received at offset 5, the LF is at 16 and
  // bytes 0 to 15 make the line, whose CR is trimmed.
  int l = 0;
  const int end = offset + count;
  for (int p = offset; p < end; ++p) {
    if (data->ReadPointer()[p] != 10) continue;
    const bbString line = TrimControls(data->p_PeekString(l, p - l, u"ascii"));
    if (!line.empty()) {
      m_lines.push_back(line);
      l = p + 1;
      continue;
    }
    if (!HeadersEnd()) {
      Fail();
      return -1;
    }
    m_inBody = true;
    // Bytes behind the blank line in the same receive are already body.
    if (p + 1 < end) {
      m_bodyBytes += end - p - 1;
      m_bodyParts.push_back(data->p_PeekString(p + 1, end - p - 1, u"utf8"));
    }
    return 0;
  }
  const int partial = end - l;
  if (partial >= RECEIVE_BUFFER) {  // a header line longer than the window
    Fail();
    return -1;
  }
  // The unfinished line moves to the front, and its length becomes the offset of the next receive.
  data->p_CopyBytes(l, data, 0, partial);
  return partial;
}

// The blank line that ends the headers: reads the status from the first line.
// False when there is no line or it is no HTTP status line.
bool c_HttpRequest::HeadersEnd() {
  if (m_lines.empty()) return false;
  bbString first = m_lines[0];
  for (char16_t& u : first) {
    if (u >= u'a' && u <= u'z') u = char16_t(u - 32);
  }
  std::vector<bbString> parts;
  size_t from = 0;
  for (size_t sp; (sp = first.find(u' ', from)) != NONE; from = sp + 1) parts.push_back(first.substr(from, sp - from));
  parts.push_back(first.substr(from));
  // "HTTP/1.0 200 OK" splits into 3 parts and passes; "HTTP/1.0 200" has 2 and is refused.
  if (parts.size() < 3 || parts[0].compare(0, 5, u"HTTP/") != 0) return false;
  m_status = bbStrToInt(parts[1]);
  return true;
}

void c_HttpRequest::Fail() {
  // Set first, so that p_Finish leaves the response empty even when body pieces have arrived.
  m_failed = true;
  p_Finish();
}

void c_HttpRequest::p_Finish() {
  if (m_over) return;
  m_over = true;
  if (m_socket) m_socket->p_Close();
  if (m_inBody && !m_failed) {
    for (const bbString& part : m_bodyParts) m_response += part;
  }
  m_bodyParts.clear();
  // Called last, with status and response in place; p_Finish touches no member afterwards. A send
  // may still be pending here, and then p_Open does nothing if the owner calls it.
  if (m_owner) m_owner->p_OnHttpRequestComplete(this);
}
