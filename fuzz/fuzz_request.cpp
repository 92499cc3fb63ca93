// fuzz_request.cpp - the scores server's handling of one request head.
//
// Any head gets one of the server's answers (200, 400, 404, 405) on a fresh
// store, and the store changes only with a 200. Seeds: fuzz/seeds/fuzz_request.
#include <cstdint>
#include <string>

#include "request.h"
#include "scores/online_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::u16string keyword = tv_online::DefaultKeyword();
  const std::string head(reinterpret_cast<const char*>(data), size);
  tv_server::Store store;
  bool changed = false;
  const tv_server::Response r = tv_server::HandleRequest(head, keyword, &store, &changed);
  if (r.status != 200 && r.status != 400 && r.status != 404 && r.status != 405) __builtin_trap();
  if (changed && r.status != 200) __builtin_trap();
  tv_server::ResponseText(r);
  return 0;
}
