// fuzz_head.cpp - the scores server's request-head reader.
//
// Input: the bytes a client sent, read with a limit taken from the first
// byte. The reader never reads past the input or the limit; a head it
// accepts ends within both, holds a method of capital letters and a target
// that starts with '/', and announces no body; the log text made of any
// bytes is printable ASCII only. Seeds: fuzz/seeds/fuzz_head.
#include <cstdint>
#include <string>

#include "head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = 16 + size_t(data[0]) * 40;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  const size_t n = size - 1;
  tv_server::Head head;
  size_t used = 0;
  const tv_server::HeadRead r = tv_server::ReadHead(bytes, n, limit, &head, &used);
  if (r == tv_server::HeadRead::DONE) {
    if (used > n || used > limit) __builtin_trap();
    if (head.method.empty() || head.target.empty() || head.target[0] != '/') __builtin_trap();
    for (char c : head.method) {
      if (c < 'A' || c > 'Z') __builtin_trap();
    }
    for (const auto& f : head.fields) {
      if (f.first == "transfer-encoding" || (f.first == "content-length" && f.second != "0")) __builtin_trap();
    }
    head.KeepAlive();
  }
  for (char c : tv_server::LogSafe(std::string(bytes, n), n)) {
    if (c < 32 || c > 126) __builtin_trap();
  }
  return 0;
}
