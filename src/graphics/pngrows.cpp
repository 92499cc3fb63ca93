// pngrows.cpp - PNG files decoded a row at a time.
//
// stb_image inflates a whole PNG into one buffer of filtered rows before it
// writes the picture, so a large picture briefly costs twice its size (the
// 2048 x 2048 title picture: 16 MB more at the worst moment of loading).
// This reader inflates one row at a time straight from the file and
// unfilters it into place, the row above serving as the prior row: the
// picture plus one row. It takes the files this program ships (8 bits per
// sample; grey, grey + alpha, RGB or RGBA; not interlaced; no palette or
// transparency chunk) and leaves every other file to stb_image, so the
// pixels are the ones stb_image gives.
//
// The browser build has no zlib: there stb_image decodes every picture (the
// same pixels, the whole picture at once).
#ifndef __EMSCRIPTEN__
#include <zlib.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/graphics_local.h"

namespace {

enum : int {
  kInputBytes = 64 << 10,  // compressed bytes read from the file at a time
};

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(s[0]) << 24 | static_cast<uint32_t>(s[1]) << 16 |
         static_cast<uint32_t>(s[2]) << 8 | static_cast<uint32_t>(s[3]);
}

bool ReadU32(FILE* file, uint32_t* value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  *value = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
  return true;
}

#ifndef __EMSCRIPTEN__
// Reads the chunk header at the current position: length and type.
bool ReadChunk(FILE* file, uint32_t* length, uint32_t* type) {
  return ReadU32(file, length) && ReadU32(file, type) && *length <= 0x7fffffffu;
}

// The IDAT chunks' bytes as one stream, read from the file as inflate asks.
// Ancillary chunks between them are skipped, as stb_image does; the stream
// ends at IEND, or early (bad) at anything else or at the end of the file.
struct IdatStream {
  FILE* file;
  uint32_t left;  // bytes of the current IDAT chunk not read yet
  bool ended = false, bad = false;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(kInputBytes);

  // Past the current chunk's CRC, to the next chunk with data to read.
  void NextChunk() {
    while (left == 0 && !ended) {
      uint32_t length = 0, type = 0;
      if (std::fseek(file, 4, SEEK_CUR) != 0 || !ReadChunk(file, &length, &type)) {
        ended = bad = true;
      } else if (type == Tag("IDAT")) {
        left = length;
      } else if (type == Tag("IEND")) {
        ended = true;
      } else if ((type & 0x20000000u) == 0 || type == Tag("tRNS") ||
                 std::fseek(file, static_cast<long>(length), SEEK_CUR) != 0) {
        ended = bad = true;  // critical, or transparency after the pixels: stb_image refuses these
      }
    }
  }

  // Refills z's input; false when the IDAT chunks are over.
  bool Fill(z_stream* z) {
    NextChunk();
    if (left == 0) return false;
    const size_t want = left < buffer.size() ? left : buffer.size();
    const size_t got = std::fread(buffer.data(), 1, want, file);
    if (got == 0) {
      ended = bad = true;
      return false;
    }
    left -= static_cast<uint32_t>(got);
    z->next_in = buffer.data();
    z->avail_in = static_cast<uInt>(got);
    return true;
  }

  // Skips what is left up to IEND; true if the file reaches it soundly.
  bool Finish() {
    while (!ended) {
      if (left > 0 && std::fseek(file, static_cast<long>(left), SEEK_CUR) != 0) return false;
      left = 0;
      NextChunk();
    }
    return !bad;
  }
};

// Inflates exactly n bytes into out; false if the stream ends or breaks first.
bool Inflate(z_stream* z, IdatStream* in, unsigned char* out, size_t n) {
  z->next_out = out;
  z->avail_out = static_cast<uInt>(n);
  while (z->avail_out > 0) {
    if (z->avail_in == 0 && !in->Fill(z)) return false;
    const int r = inflate(z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) return z->avail_out == 0;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
  }
  return true;
}

// True when the compressed stream holds no byte beyond the picture's rows.
// Its check sum is not looked at (stb_image does not either).
bool NothingMore(z_stream* z, IdatStream* in) {
  unsigned char extra;
  for (;;) {
    z->next_out = &extra;
    z->avail_out = 1;
    if (z->avail_in == 0 && !in->Fill(z)) return true;
    const int r = inflate(z, Z_NO_FLUSH);
    if (z->avail_out == 0) return false;
    if (r == Z_STREAM_END) return true;
    if (r == Z_DATA_ERROR && z->msg && std::strcmp(z->msg, "incorrect data check") == 0) return true;
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
  }
}

inline int Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes row filter `type` on `row` (stride bytes, n bytes per pixel) into
// out, given the unfiltered row above (nullptr for the first row).
bool Unfilter(int type, const unsigned char* row, const unsigned char* above, unsigned char* out, size_t stride,
              int n) {
  for (size_t i = 0; i < stride; ++i) {
    const int x = row[i];
    const int a = i >= static_cast<size_t>(n) ? out[i - n] : 0;
    const int b = above ? above[i] : 0;
    const int c = above && i >= static_cast<size_t>(n) ? above[i - n] : 0;
    int v;
    switch (type) {
      case 0:
        v = x;
        break;
      case 1:
        v = x + a;
        break;
      case 2:
        v = x + b;
        break;
      case 3:
        v = x + ((a + b) >> 1);
        break;
      case 4:
        v = x + Paeth(a, b, c);
        break;
      default:
        return false;
    }
    out[i] = static_cast<unsigned char>(v);
  }
  return true;
}

// The rows of a file that PngTakes accepted, into a new block; nullptr when
// the data is damaged or *stop is true before a row.
unsigned char* DecodeRows(FILE* file, uint32_t idatLength, int width, int height, int n,
                          const std::atomic<bool>* stop) {
  const size_t stride = static_cast<size_t>(width) * n;
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(stride * static_cast<size_t>(height)));
  if (!pixels) return nullptr;
  std::vector<unsigned char> row(stride + 1);
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) {
    std::free(pixels);
    return nullptr;
  }
  IdatStream in{file, idatLength};
  bool ok = true;
  for (int y = 0; ok && y < height; ++y) {
    if (stop && stop->load(std::memory_order_relaxed)) {
      ok = false;
      break;
    }
    unsigned char* out = pixels + stride * static_cast<size_t>(y);
    ok = Inflate(&z, &in, row.data(), row.size()) &&
         Unfilter(row[0], row.data() + 1, y > 0 ? out - stride : nullptr, out, stride, n);
  }
  ok = ok && NothingMore(&z, &in) && in.Finish();
  inflateEnd(&z);
  if (!ok) {
    std::free(pixels);
    return nullptr;
  }
  return pixels;
}

#endif  // __EMSCRIPTEN__

}  // namespace

unsigned char* gxtkDecodePngRows(FILE* file, int* width, int* height, int* depth, int maxSide, bool* handled,
                                 const std::atomic<bool>* stop) {
  *handled = false;
#ifdef __EMSCRIPTEN__
  (void)file, (void)width, (void)height, (void)depth, (void)maxSide, (void)stop;
  return nullptr;
#else
  const long start = std::ftell(file);
  if (start < 0) return nullptr;
  unsigned char head[8 + 8 + 13];
  uint32_t length = 0, type = 0;
  auto leave = [&]() -> unsigned char* {
    std::fseek(file, start, SEEK_SET);
    return nullptr;
  };
  if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, kSignature, 8) != 0) return leave();
  auto u32 = [&head](int at) {
    return static_cast<uint32_t>(head[at]) << 24 | static_cast<uint32_t>(head[at + 1]) << 16 |
           static_cast<uint32_t>(head[at + 2]) << 8 | head[at + 3];
  };
  if (u32(8) != 13 || u32(12) != Tag("IHDR")) return leave();
  const uint32_t w = u32(16), h = u32(20);
  const int bits = head[24], colour = head[25], compression = head[26], filter = head[27], interlace = head[28];
  int n = 0;
  switch (colour) {
    case 0: n = 1; break;
    case 4: n = 2; break;
    case 2: n = 3; break;
    case 6: n = 4; break;
    default: return leave();  // palette (or not a colour type at all)
  }
  if (bits != 8 || compression != 0 || filter != 0 || interlace != 0) return leave();
  if (w == 0 || h == 0 || w > static_cast<uint32_t>(maxSide) || h > static_cast<uint32_t>(maxSide)) return leave();
  // The chunks up to the first IDAT: ancillary ones are skipped; a palette,
  // a transparency chunk or anything critical goes to stb_image.
  if (std::fseek(file, 4, SEEK_CUR) != 0) return leave();  // IHDR's CRC
  for (;;) {
    if (!ReadChunk(file, &length, &type)) return leave();
    if (type == Tag("IDAT")) break;
    const bool ancillary = (type & 0x20000000u) != 0;
    if (!ancillary || type == Tag("tRNS")) return leave();
    if (std::fseek(file, static_cast<long>(length) + 4, SEEK_CUR) != 0) return leave();
  }
  *handled = true;
  unsigned char* pixels = DecodeRows(file, length, static_cast<int>(w), static_cast<int>(h), n, stop);
  std::fseek(file, start, SEEK_SET);
  if (!pixels) return nullptr;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *depth = n;
  return pixels;
#endif  // __EMSCRIPTEN__
}

bool gxtkPngChunksFit(FILE* file, long start, long size) {
  unsigned char head[8];
  if (std::fseek(file, start, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) != sizeof head ||
      std::memcmp(head, kSignature, 8) != 0)
    return true;  // not a PNG
  long at = start + 8;
  uint32_t length = 0, type = 0;
  while (at + 8 <= size) {  // a whole chunk header: the decoder acts on its length
    if (std::fseek(file, at, SEEK_SET) != 0 || !ReadU32(file, &length) || !ReadU32(file, &type)) return true;
    if (length > static_cast<uint32_t>(size - at - 8)) return false;
    if (type == Tag("IEND")) return true;
    at += 12 + static_cast<long>(length);
  }
  return true;  // a cut-off file: the decoder refuses it by itself
}
