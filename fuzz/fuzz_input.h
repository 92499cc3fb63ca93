// fuzz_input.h - turning a fuzzer's byte string into what the parsers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/bbstd.h"

// An open read-only FILE* over a copy of the bytes (the copy lives in *keep,
// which must outlive the file). Null only when fmemopen fails.
inline FILE* FuzzFile(const uint8_t* data, size_t size, std::vector<uint8_t>* keep) {
  keep->assign(data, data + size);
  keep->push_back(0);  // fmemopen needs a buffer even for an empty input
  return fmemopen(keep->data(), size, "rb");
}

// decode(FILE*) on a file over the bytes, which is closed afterwards; what
// decode returns, or a value-initialised result when no file could be made.
template <class Decode>
auto DecodeFuzzFile(const uint8_t* data, size_t size, Decode decode) -> decltype(decode(nullptr)) {
  std::vector<uint8_t> keep;
  FILE* f = FuzzFile(data, size, &keep);
  if (!f) return {};
  auto result = decode(f);
  fclose(f);
  return result;
}

// Text from bytes: when wide, two bytes per code unit (little-endian, an odd
// last byte dropped), otherwise one code unit per byte.
inline bbString FuzzText(const uint8_t* data, size_t size, bool wide) {
  bbString text;
  if (wide) {
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
  }
  return text;
}

// The same, with the first byte choosing the form (bit 0 set: wide).
inline bbString FuzzTextTagged(const uint8_t* data, size_t size) {
  if (size == 0) return bbString();
  return FuzzText(data + 1, size - 1, (data[0] & 1) != 0);
}

// check(bytes, size) on the input as it is and again with its last four
// bytes made the CRC-32 of the rest (crc32 is the file format's checksum),
// so a fuzzer reaches what lies behind a checksum.
template <class Check, class Crc>
void CheckAsIsAndSealed(const uint8_t* data, size_t size, Check check, Crc crc32) {
  check(data, size);
  if (size < 4) return;
  std::vector<uint8_t> sealed(data, data + size);
  const uint32_t crc = crc32(sealed.data(), size - 4);
  for (int i = 0; i < 4; ++i) sealed[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  check(sealed.data(), sealed.size());
}
