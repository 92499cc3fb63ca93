// databuffer.cpp - byte blocks, their clipped transfers and text encodings.
#include "net/databuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/app.h"
#include "net/asyncevent.h"

namespace {

// Holds blocks of bytes and moves integers, other blocks and encoded text in and out of them. A
// block gets its bytes once, by allocation, file load or sharing, and must be discarded before it
// can take others. The transfers pass their address and count through Clip first, so a range that
// runs past the end is shortened rather than refused. Text is encoded into a temporary array
// before it is clipped, while decoding clips first and then tries UTF-8, falling back to one code
// unit per byte.
enum Encoding { ENC_ASCII, ENC_UTF8 };

Encoding EncodingOf(const bbString& name) {
  if (name == u"utf8") return ENC_UTF8;
  if (name == u"ascii") return ENC_ASCII;
  bbError(bbStr("Invalid string encoding:") + name);
}

// Bytes a transfer of count at address may move in a buffer of length bytes.
int Clip(int address, int count, int length) {
  if (address < 0 || address >= length || count <= 0) return 0;
  // Subtracting from length avoids the overflow that address + count could give. With length 10,
  // address 8 and count 5, two bytes may move.
  return std::min(count, length - address);
}

// Decodes bytes as UTF-8; false when any sequence is invalid or cut off.
bool DecodeUtf8(const unsigned char* p, int n, bbString* out) {
  out->clear();
  // Each code unit uses at least one byte, so n units are always enough.
  out->reserve(n);
  for (int i = 0; i < n;) {
    const unsigned b0 = p[i];
    if (b0 < 0x80) {
      out->push_back(char16_t(b0));
      i += 1;
    } else if (b0 >= 0xC0 && b0 <= 0xDF) {
      if (i + 1 >= n || (p[i + 1] & 0xC0) != 0x80) return false;
      // The lead byte gives the upper five bits and the next byte the lower six: C3 A9 becomes (3
      // << 6) | 0x29, which is E9.
      out->push_back(char16_t(((b0 & 0x1F) << 6) | (p[i + 1] & 0x3F)));
      i += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      if (i + 2 >= n || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80) return false;
      out->push_back(char16_t(((b0 & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F)));
      i += 3;
    } else {
      // Stray continuation bytes (80..BF) and leads from F0 up, including those of four-byte
      // sequences, end here.
      return false;
    }
  }
  return true;
}

}  // namespace

BBDataBuffer::~BBDataBuffer() { Discard(); }

bool BBDataBuffer::_New(int length, void* memory) {
  if (m_data || length < 0) return false;
  // A zero length still allocates one byte, since malloc(0) may return null, which would read as a
  // failure and leave m_data looking unset.
  if (!memory) memory = std::malloc(length > 0 ? size_t(length) : 1);
  if (!memory) return false;
  m_block.reset(static_cast<unsigned char*>(memory), std::free);
  m_data = m_block.get();
  m_length = length;
  return true;
}

bool BBDataBuffer::_Share(const BBDataBuffer& other) {
  if (m_data) return false;
  // Copying the shared pointer keeps the bytes alive even if the other buffer is discarded first.
  m_block = other.m_block;
  m_data = other.m_data;
  m_length = other.m_length;
  return true;
}

bool BBDataBuffer::_Load(const bbString& path) {
  if (m_data || !bb_app__game) return m_data != nullptr;
  int size = 0;
  unsigned char* bytes = bb_app__game->LoadData(path, &size);
  // _New takes the bytes only when it succeeds; after a refusal they still belong to this function
  // and must be freed.
  if (bytes && !_New(size, bytes)) std::free(bytes);
  return m_data != nullptr;
}

bool BBDataBuffer::_LoadAsync(const bbString& path, c_Thread* thread) {
  if (!_Load(path)) return false;
  if (thread) thread->SetResult(this);
  return true;
}

void BBDataBuffer::Discard() {
  m_block.reset();
  m_data = nullptr;
  m_length = 0;
}

c_DataBuffer* c_DataBuffer::m_new(int length, bool direct) {
  (void)direct;
  if (!_New(length)) bbError("Allocate DataBuffer failed");
  return this;
}

void c_DataBuffer::p_PokeBytes(int address, const std::vector<int>& values, int offset, int count) {
  if (offset < 0) return;
  int n = Clip(address, count, m_length);
  // An offset past the end of the array makes n negative, and the loop then moves nothing: 4
  // values with offset 6 give -2.
  n = std::min(n, int(values.size()) - offset);
  for (int i = 0; i < n; ++i) m_data[address + i] = static_cast<unsigned char>(values[offset + i]);
}

void c_DataBuffer::p_PeekBytes(int address, std::vector<int>& values, int offset, int count) const {
  if (offset < 0) return;
  int n = Clip(address, count, m_length);
  n = std::min(n, int(values.size()) - offset);
  // The cast restores the sign, so a -1 that was poked as 255 reads back as -1.
  for (int i = 0; i < n; ++i) values[offset + i] = static_cast<signed char>(m_data[address + i]);
}

std::vector<int> c_DataBuffer::p_PeekBytes2(int address, int count) const {
  // The result is sized to the clipped count, so it can be shorter than the caller asked for, or
  // empty.
  std::vector<int> values(std::max(0, Clip(address, count, m_length)));
  p_PeekBytes(address, values, 0, int(values.size()));
  return values;
}

void c_DataBuffer::p_CopyBytes(int address, c_DataBuffer* destination, int destAddress, int count) const {
  if (!destination) return;
  const int n = std::min(Clip(address, count, m_length), Clip(destAddress, count, destination->m_length));
  // memmove is needed because the destination may be this buffer or share its bytes, so the ranges
  // can overlap.
  if (n > 0) std::memmove(destination->m_data + destAddress, m_data + address, size_t(n));
}

int c_DataBuffer::p_PokeString(int address, const bbString& text, const bbString& encoding) {
  std::vector<unsigned char> bytes;
  if (EncodingOf(encoding) == ENC_ASCII) {
    for (char16_t u : text) bytes.push_back(static_cast<unsigned char>(u & 0xFF));
  } else {
    for (char16_t c : text) {
      const unsigned u = c;
      if (u < 0x80) {
        bytes.push_back(static_cast<unsigned char>(u));
      } else if (u < 0x800) {
        bytes.push_back(static_cast<unsigned char>(0xC0 | (u >> 6)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
      } else {
        // For example, 20AC becomes the three bytes E2 82 AC.
        bytes.push_back(static_cast<unsigned char>(0xE0 | (u >> 12)));
        bytes.push_back(static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (u & 0x3F)));
      }
    }
  }
  // Clipping counts bytes, not characters, so a sequence can be cut in the middle at the end of
  // the buffer. A caller can detect this by comparing the returned length with the room available.
  const int n = Clip(address, int(bytes.size()), m_length);
  if (n > 0) std::memcpy(m_data + address, bytes.data(), size_t(n));
  return int(bytes.size());
}

bbString c_DataBuffer::p_PeekString(int address, int count, const bbString& encoding) const {
  // The name is resolved before the range is checked, so an unknown encoding is fatal even when
  // there is nothing to read.
  const Encoding enc = EncodingOf(encoding);
  const int n = Clip(address, count, m_length);
  bbString out;
  if (n <= 0) return out;
  const unsigned char* p = m_data + address;
  if (enc == ENC_UTF8 && DecodeUtf8(p, n, &out)) return out;
  // assign replaces the units a failed UTF-8 decode left in out. The bytes are unsigned, so the
  // units are 0..255.
  out.assign(p, p + n);
  return out;
}

bbString c_DataBuffer::p_PeekString2(int address, const bbString& encoding) const {
  return p_PeekString(address, m_length - address, encoding);
}
