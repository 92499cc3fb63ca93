// loadimage.cpp - image files to pixels: gxtkDecodeImage (decoded and
// premultiplied, for the surfaces and the preload worker), gxtkPremultiply,
// and the host's BBGlfwGame::LoadImageData (decoded, straight alpha).
//
// The bottom of the load path but for the PNG row reader (pngrows.cpp), which
// it calls first; it opens files through the host's OpenFile and calls nothing
// else of the graphics module (graphics/graphics_local.h gives the order).
//
// The only place in the program that compiles stb_image's implementation. It
// is compiled private to this file (STB_IMAGE_STATIC), so a tool or test that
// carries its own copy links beside it without clashing.
// Sizes are checked from the file's header before anything is decoded, so a
// damaged or hostile file with absurd dimensions costs no memory: files wider
// or taller than GXTK_MAX_IMAGE_SIDE are refused like undecodable ones, and
// so are PNG, JPEG and PNM files whose structure would make stb_image allocate
// far beyond the file, write past its Huffman tables or overflow its header
// numbers (bb_graphics_ImageFileIsSound).
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "graphics/graphics_local.h"
#include "host/glfwgame.h"  // BBGame::_game->OpenFile: data paths to files; BBGlfwGame::LoadImageData

#define STBI_MAX_DIMENSIONS GXTK_MAX_IMAGE_SIDE
// The decoder's working state comes zero-filled: a damaged file can leave
// parts of it unset (a JPEG without a quantization table decodes through
// one), and those must read as zeros, not as whatever the heap last held.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

enum : int {
  JPEG_MAX_HUFFMAN_CODES = 256,  // codes one table may define (stb_image keeps 256 values)
  JPEG_TEST_BUFFER = 128,        // bytes stb_image reads a file's start through
};

// After a first 0xFF: the offset of a JPEG's start of image from the first
// byte (the decoder skips any further 0xFF bytes before it), or -1.
long JpegStart(FILE* file) {
  long offset = 1;
  int c = 0;
  while ((c = std::getc(file)) == 0xFF) ++offset;
  return c == 0xD8 ? offset : -1;
}

// The Huffman table segment whose length field is at the file's position:
// false if one of its tables defines more codes than a table holds. Read as
// the decoder reads it: tables while the segment has bytes left (even one
// starting in its last byte), zeros past the end of the file.
bool TablesFit(FILE* file) {
  auto next = [file] {
    const int c = std::getc(file);
    return c == EOF ? 0 : c;
  };
  const int high = next();
  long left = ((high << 8) | next()) - 2;
  while (left > 0) {
    next();  // table class and number
    int codes = 0;
    for (int i = 0; i < 16; ++i) codes += next();
    if (codes > JPEG_MAX_HUFFMAN_CODES) return false;
    if (std::feof(file)) return true;
    for (int i = 0; i < codes; ++i) next();
    left -= 17 + codes;
  }
  return true;
}

// JPEG: no Huffman table defines more codes than a table holds. Every 0xFF
// 0xC4 in the file is taken for a table segment, wherever the decoder's walk
// through the markers may meet one (it skips segments by seeking, and a seek
// that fails leaves it reading on from where it was).
bool JpegTablesFit(FILE* file) {
  int previous = EOF, c = 0;
  while ((c = std::getc(file)) != EOF) {
    if (previous == 0xFF && c == 0xC4) {
      const long resume = std::ftell(file);
      if (!TablesFit(file)) return false;
      if (resume < 0 || std::fseek(file, resume, SEEK_SET) != 0) return true;
    }
    previous = c;
  }
  return true;
}

// PNM (after "P5" or "P6"): the header's three numbers (width, height,
// largest value) each fit in an int. Read as the decoder reads them, with
// whitespace and '#' comments to the end of a line between them; a longer
// number overflows the decoder's int.
bool PnmNumbersFit(FILE* file) {
  auto space = [](int c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  int c = std::getc(file);
  for (int number = 0; number < 3; ++number) {
    for (;;) {
      while (space(c)) c = std::getc(file);
      if (c != '#') break;
      while (c != EOF && c != '\n' && c != '\r') c = std::getc(file);
    }
    long long value = 0;
    for (; c >= '0' && c <= '9'; c = std::getc(file))
      if ((value = value * 10 + (c - '0')) > INT_MAX) return false;
  }
  return true;
}

}  // namespace

bool bb_graphics_ImageFileIsSound(FILE* file) {
  const long start = std::ftell(file);
  if (start < 0 || std::fseek(file, 0, SEEK_END) != 0) return true;  // not seekable: nothing to check
  const long size = std::ftell(file);
  bool sound = gxtkPngChunksFit(file, start, size);
  const int first = sound && std::fseek(file, start, SEEK_SET) == 0 ? std::getc(file) : EOF;
  if (first == 0xFF) {
    // stb_image reads a file through a buffer of 128 bytes and, after testing
    // what kind of file it is, goes back to that buffer only: a start of
    // image that it finds past the buffer leaves it reading a garbled rest.
    const long at = JpegStart(file);
    if (at >= 0) sound = at < JPEG_TEST_BUFFER && JpegTablesFit(file);
  } else if (first == 'P') {
    const int kind = std::getc(file);
    if (kind == '5' || kind == '6') sound = PnmNumbersFit(file);
  }
  std::fseek(file, start, SEEK_SET);
  return sound;
}

unsigned char* bb_graphics_DecodeImageFile(FILE* file, int* width, int* height, int* depth, int maxSide,
                                           const std::atomic<bool>* stop) {
  int w = 0, h = 0, channels = 0;
  if (!bb_graphics_ImageFileIsSound(file)) return nullptr;
  bool handled = false;
  unsigned char* data = gxtkDecodePngRows(file, &w, &h, &channels, maxSide, &handled, stop);
  // stbi_info_from_file leaves the file where it found it.
  if (!handled && stbi_info_from_file(file, &w, &h, &channels) && w > 0 && h > 0 && w <= maxSide && h <= maxSide &&
      channels >= 1 && channels <= 4)
    data = stbi_load_from_file(file, &w, &h, &channels, 0);
  if (!data) return nullptr;
  *width = w;
  *height = h;
  *depth = channels;
  return data;  // malloc'd (by stb_image or the row reader): the caller releases it with free()
}

namespace {

// The file at `path` (through the host's OpenFile) decoded, straight alpha.
unsigned char* DecodeFile(BBGame* host, const bbString& path, int* width, int* height, int* depth,
                          const std::atomic<bool>* stop) {
  FILE* file = host->OpenFile(path, u"rb");
  if (!file) return nullptr;
  unsigned char* data = bb_graphics_DecodeImageFile(file, width, height, depth, GXTK_MAX_IMAGE_SIDE, stop);
  std::fclose(file);
  return data;
}

}  // namespace

unsigned char* BBGlfwGame::LoadImageData(const bbString& path, int* width, int* height, int* depth) {
  return DecodeFile(this, path, width, height, depth, nullptr);
}

unsigned char* gxtkDecodeImage(const bbString& path, int* width, int* height, int* depth,
                               const std::atomic<bool>* stop) {
  BBGame* host = BBGame::_game;
  if (!host) return nullptr;
  int w = 0, h = 0, d = 0;
  unsigned char* data = DecodeFile(host, path, &w, &h, &d, stop);
  if (!data) return nullptr;
  if (w <= 0 || h <= 0 || d < 1 || d > 4) {
    std::free(data);
    return nullptr;
  }
  gxtkPremultiply(data, w, h, d);
  *width = w, *height = h, *depth = d;
  return data;
}

void gxtkPremultiply(unsigned char* data, int width, int height, int depth) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  unsigned char* p = data;
  if (depth == 2) {
    for (size_t i = 0; i < n; ++i, p += 2) p[0] = static_cast<unsigned char>(p[0] * p[1] / 255);
  } else if (depth == 4) {
    for (size_t i = 0; i < n; ++i, p += 4) {
      const int a = p[3];
      p[0] = static_cast<unsigned char>(p[0] * a / 255);
      p[1] = static_cast<unsigned char>(p[1] * a / 255);
      p[2] = static_cast<unsigned char>(p[2] * a / 255);
    }
  }
}
