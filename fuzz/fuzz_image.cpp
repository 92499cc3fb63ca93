// fuzz_image.cpp - the image loader (the PNG row reader, else stb_image,
// behind the side-length cap) on arbitrary bytes.
//
// Any byte string comes back as none or as width x height x depth bytes with
// both sides within the cap and 1..4 bytes per pixel. Whatever the row reader
// decodes, stb_image (a copy of its own here) decodes to the same bytes. The cap is lowered to
// FUZZ_MAX_SIDE here: a 59-byte TGA that announces 8192 x 8192 legitimately
// decodes to 256 MB, which takes the instrumented decoder longer than the
// fuzzer's time limit. Seeds: fuzz/seeds/fuzz_image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cstring>

#include "fuzz_input.h"
#include "graphics/graphics_local.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

enum : int { FUZZ_MAX_SIDE = 1024 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0, depth = 0;
  unsigned char* pixels = DecodeFuzzFile(
      data, size, [&](FILE* f) { return bb_graphics_DecodeImageFile(f, &width, &height, &depth, FUZZ_MAX_SIDE); });
  if (pixels) {
    if (width <= 0 || height <= 0 || width > FUZZ_MAX_SIDE || height > FUZZ_MAX_SIDE || depth < 1 ||
        depth > 4)
      __builtin_trap();
    volatile unsigned char last = pixels[size_t(width) * size_t(height) * size_t(depth) - 1];
    (void)last;
    free(pixels);
  }

  bool handled = false;
  int w = 0, h = 0, d = 0;
  unsigned char* rows = DecodeFuzzFile(
      data, size, [&](FILE* f) { return gxtkDecodePngRows(f, &w, &h, &d, FUZZ_MAX_SIDE, &handled); });
  if (rows) {
    int sw = 0, sh = 0, sd = 0;
    unsigned char* stb = stbi_load_from_memory(data, static_cast<int>(size), &sw, &sh, &sd, 0);
    if (!stb || sw != w || sh != h || sd != d || std::memcmp(stb, rows, size_t(w) * size_t(h) * size_t(d)) != 0)
      __builtin_trap();
    stbi_image_free(stb);
    free(rows);
  }
  return 0;
}
