// fuzz_http.cpp - the HTTP response reader, fed as a socket would feed it.
//
// Input: the first byte is the piece size (0: the whole window), the rest is
// what the server sends, after which it closes the connection. The owner must
// be called exactly once, and a response body only ever follows a status line.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "net/databuffer.h"
#include "net/http.h"

namespace {

class CountingOwner : public c_IOnHttpRequestComplete {
 public:
  int p_OnHttpRequestComplete(c_HttpRequest*) override { return ++calls; }
  int calls = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int piece = data[0] ? data[0] : int(c_HttpRequest::RECEIVE_BUFFER);
  CountingOwner owner;
  c_HttpRequest request;
  request.p_Open(u"GET", u"http://scores.example/Scores.php?Game=0517", &owner);
  c_DataBuffer window;
  window.m_new(c_HttpRequest::RECEIVE_BUFFER);
  int at = 0;
  size_t i = 1;
  while (at >= 0 && i < size) {
    const int n = std::min({piece, int(c_HttpRequest::RECEIVE_BUFFER) - at, int(size - i)});
    if (n <= 0) __builtin_trap();  // the window never fills up without the request ending
    memcpy(window.ReadPointer(at), data + i, size_t(n));
    i += size_t(n);
    at = request.p_ReadReply(&window, at, n);
  }
  if (at >= 0) request.p_ReadReply(&window, at, 0);
  if (owner.calls != 1 || !request.p_IsOver()) __builtin_trap();
  if (!request.p_ResponseText().empty() && request.p_Status() == -1) __builtin_trap();
  return 0;
}
