// digits.h - the scores server's one reader of decimal numbers. Request
// fields, header values, route parameters, options and the import file all
// read their numbers here, so each takes digits and nothing else, and none
// overflows.
//
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tv_server {

enum : size_t { ANY_DIGITS = std::string_view::npos };  // no limit on the count of digits

// Whether s is an unsigned decimal number no greater than max: one or more
// of '0'..'9' and nothing else (no sign, space or prefix; leading zeros
// count as digits), at most maxDigits of them. Its value goes to *out when
// out is given; on false *out is left as it was.
bool ReadDigits(std::string_view s, uint64_t max, uint64_t* out, size_t maxDigits = ANY_DIGITS);

// The same into another integer type; max must fit that type.
template <typename T>
bool ReadDigits(std::string_view s, std::common_type_t<T> max, T* out, size_t maxDigits = ANY_DIGITS) {
  static_assert(std::is_integral<T>::value, "an integer type");
  if constexpr (std::is_signed<T>::value) {
    if (max < 0) return false;
  }
  uint64_t v = 0;
  if (!ReadDigits(s, static_cast<uint64_t>(max), &v, maxDigits)) return false;
  *out = static_cast<T>(v);
  return true;
}

}  // namespace tv_server
