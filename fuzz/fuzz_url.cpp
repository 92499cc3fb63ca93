// fuzz_url.cpp - URL parsing and the request line built from it.
//
// Any text parses; the path always starts with "/", the full path starts
// with the path, and the domain never holds the characters that end it ("@"
// may stay in it: only the first "@" ends the user part).
// Input: first byte picks one code unit per byte or two (fuzz_input.h).
#include <cstdint>

#include "fuzz_input.h"
#include "net/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bbString text = FuzzTextTagged(data, size);
  c_Url url;
  url.m_new(text, u"http", 80);
  const bbString full = url.p_FullPath();
  if (url.m_path.empty() || url.m_path[0] != u'/') __builtin_trap();
  if (full.compare(0, url.m_path.size(), url.m_path) != 0) __builtin_trap();
  if (url.m_domain.find_first_of(u"/?#") != bbString::npos) __builtin_trap();

  c_Url bare;
  bare.m_new2()->p_Set2(text);  // no defaults: empty scheme, port 0 unless named
  c_HttpRequest request;
  request.p_Open(u"GET", text, nullptr);  // builds the request line; nothing is sent
  return 0;
}
