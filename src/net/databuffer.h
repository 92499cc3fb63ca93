// databuffer.h - fixed-length byte blocks and their two text encodings.
//
// A data buffer is the unit of transfer of the network layer: sockets send
// from and receive into one (net/socket.h), the HTTP client keeps its request
// text, receive window and body in them (net/http.h).
//
// Addresses run from 0 to length - 1. Every transfer is clipped: it moves
// min(count, length - address) bytes (and no more than an array holds from
// its offset); nothing when that is 0 or less or when the address is outside
// the buffer. Byte values read into int arrays are signed (-128..127).
//
// Encodings are named "utf8" or "ascii"; any other name is a fatal runtime
// error ("Invalid string encoding:" + name).
//   ascii: one byte per code unit (its low 8 bits); decoding gives 0..255.
//   utf8:  each code unit on its own in 1 to 3 bytes (a surrogate pair becomes
//          two 3-byte sequences). Decoding accepts 1..3-byte forms (overlong
//          too); if any sequence in the range is invalid or cut off, the whole
//          range comes back as one code unit per byte.
// PokeString writes only what fits but always returns the full encoded length.
//
// Ownership: the buffer owns its bytes (malloc'd). _Share makes a second
// buffer an owner of the same bytes; they are freed when the last owner lets
// go (Discard or the destructor). A socket operation holds such a second
// owner while it is outstanding, so a buffer may be destroyed while a worker
// still writes into its bytes (net/socket.h).
// Threads: a worker thread reads or writes the bytes while a socket operation
// on the buffer is pending; the main thread leaves them alone until it
// completes. Otherwise main thread only.
#pragma once

#include <memory>
#include <vector>

#include "host/bbstd.h"

class c_Thread;

class BBDataBuffer {
 public:
  BBDataBuffer() = default;
  BBDataBuffer(const BBDataBuffer&) = delete;
  BBDataBuffer& operator=(const BBDataBuffer&) = delete;
  virtual ~BBDataBuffer();

  // Takes `memory` (malloc'd; may be null: then allocates length bytes).
  // False, and nothing changes, when the buffer already has data or the
  // allocation fails.
  bool _New(int length, void* memory = nullptr);
  // Loads a whole file through the host's LoadData; false when there is no
  // host, the file cannot be read or the buffer already has data.
  bool _Load(const bbString& path);
  // The same load for a worker thread; stores this buffer as the thread's
  // result when the data was loaded.
  bool _LoadAsync(const bbString& path, c_Thread* thread);
  // Makes this empty buffer a second owner of other's bytes (same address,
  // same length). False, and nothing changes, when this buffer has data.
  bool _Share(const BBDataBuffer& other);
  void Discard();

  unsigned char* ReadPointer(int address = 0) { return m_data + address; }
  int Length() const { return m_length; }

 protected:
  std::shared_ptr<unsigned char> m_block;  // owns the bytes (free), shared by _Share
  unsigned char* m_data = nullptr;  // m_block's bytes, or none
  int m_length = 0;                 // bytes
};

class c_DataBuffer : public BBDataBuffer {
 public:
  // Allocates length bytes (contents undefined). Fatal "Allocate DataBuffer
  // failed" when the buffer already has data or memory runs out.
  c_DataBuffer* m_new(int length, bool direct = false);
  c_DataBuffer* m_new2() { return this; }

  int p_Length() const { return m_length; }
  void p_PokeBytes(int address, const std::vector<int>& values, int offset, int count);
  void p_PeekBytes(int address, std::vector<int>& values, int offset, int count) const;
  std::vector<int> p_PeekBytes2(int address, int count) const;
  void p_CopyBytes(int address, c_DataBuffer* destination, int destAddress, int count) const;
  int p_PokeString(int address, const bbString& text, const bbString& encoding);
  bbString p_PeekString(int address, int count, const bbString& encoding) const;
  bbString p_PeekString2(int address, const bbString& encoding) const;
};
