// The browser's HTTP requests: fetch to the page's own origin. A page may
// not open sockets, and the scores service is the origin that served it, so
// only the URL's path and query go out; the reply's body goes through the
// socket reader's body path (same size limit, same text decoding).
#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/databuffer.h"
#include "net/http.h"

namespace {

// What one fetch needs kept alive until it ends.
struct FetchCall {
  c_HttpRequest* request;
  std::string method, target, contentType;
  std::vector<char> body;
  const char* headers[3] = {nullptr, nullptr, nullptr};
};

// Requests still waiting for their fetch; one whose request was deleted
// meanwhile is forgotten (its reply is dropped).
std::vector<FetchCall*>& Calls() {
  static std::vector<FetchCall*> calls;
  return calls;
}

void Done(emscripten_fetch_t* fetch) {
  FetchCall* call = static_cast<FetchCall*>(fetch->userData);
  auto& calls = Calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != call) continue;
    calls.erase(calls.begin() + static_cast<long>(i));
    if (!call->request) break;
    // status 0: no reply at all (network failure).
    call->request->FetchDone(fetch->status == 0 ? -1 : fetch->status, fetch->data,
                             static_cast<size_t>(fetch->numBytes));
    break;
  }
  delete call;
  emscripten_fetch_close(fetch);
}

}  // namespace

void bb_net_ForgetFetches(c_HttpRequest* request) {
  for (FetchCall* call : Calls()) {
    if (call->request == request) call->request = nullptr;
  }
}

void c_HttpRequest::SendByFetch() {
  FetchCall* call = new FetchCall();
  call->request = this;
  call->method = bbToUtf8(m_method);
  // The request line's own target: "METHOD target HTTP/1.0".
  const std::string line = bbToUtf8(m_lines.empty() ? bbString() : m_lines[0]);
  const size_t from = line.find(' ') + 1, to = line.rfind(' ');
  call->target = from > 0 && to > from ? line.substr(from, to - from) : "/";
  for (const bbString& header : m_lines) {
    const std::string h = bbToUtf8(header);
    if (h.compare(0, 14, "Content-Type: ") == 0) call->contentType = h.substr(14);
  }
  if (m_body && m_bodyLength > 0) {
    call->body.assign(m_body->ReadPointer(), m_body->ReadPointer() + m_bodyLength);
    m_bodyLength = 0;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, call->method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned>(bb_net_HttpTimeLimitMs);
  attr.userData = call;
  attr.onsuccess = Done;
  attr.onerror = Done;
  if (!call->contentType.empty()) {
    call->headers[0] = "Content-Type";
    call->headers[1] = call->contentType.c_str();
    attr.requestHeaders = call->headers;
  }
  if (!call->body.empty()) {
    attr.requestData = call->body.data();
    attr.requestDataSize = call->body.size();
  }
  Calls().push_back(call);
  ++m_pending;
  emscripten_fetch(&attr, call->target.c_str());
}

void c_HttpRequest::FetchDone(int status, const char* body, size_t size) {
  --m_pending;
  if (m_over) return;
  if (status < 0) {
    Fail();
    return;
  }
  m_status = status;
  m_inBody = true;
  c_DataBuffer* window = m_receiveBuffer;
  for (size_t at = 0; at < size && !m_over;) {
    const int n = static_cast<int>(std::min<size_t>(size - at, RECEIVE_BUFFER));
    std::memcpy(window->ReadPointer(), body + at, static_cast<size_t>(n));
    p_ReadReply(window, 0, n);
    at += static_cast<size_t>(n);
  }
  p_ReadReply(window, 0, 0);  // the end of the body
}
#endif  // __EMSCRIPTEN__
