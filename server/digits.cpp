// digits.cpp - decimal numbers read strictly (see digits.h).
#include "digits.h"

namespace tv_server {

bool ReadDigits(std::string_view s, uint64_t max, uint64_t* out, size_t maxDigits) {
  if (s.empty() || s.size() > maxDigits) return false;
  uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = uint64_t(c - '0');
    if (d > max || v > (max - d) / 10) return false;  // v * 10 + d would pass max (or wrap)
    v = v * 10 + d;
  }
  if (out) *out = v;
  return true;
}

}  // namespace tv_server
