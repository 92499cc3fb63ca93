// sha256.h - SHA-256 (FIPS 180-4) of a byte string, for naming stored files
// by their contents (a replay's id is the hex digest of its bytes).
//
// Pure functions, no state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

// Incremental form: Add any number of pieces, then Finish once.
class Sha256 {
 public:
  Sha256();
  void Add(const void* data, size_t bytes);
  Sha256Digest Finish();

 private:
  void Block(const uint8_t* block);
  uint32_t h_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t total_ = 0;
};

Sha256Digest bb_sha256(const void* data, size_t bytes);
// Lower-case hex of a digest (64 characters).
std::string bb_sha256_Hex(const Sha256Digest& digest);
// bb_sha256_Hex(bb_sha256(data, bytes)).
std::string bb_sha256_HexOf(const void* data, size_t bytes);
