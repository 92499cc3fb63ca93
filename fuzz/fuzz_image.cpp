// fuzz_image.cpp - the image loader (stb_image behind the side-length cap) on
// arbitrary bytes.
//
// Any byte string comes back as none or as width x height x depth bytes with
// both sides within the cap and 1..4 bytes per pixel. The cap is lowered to
// FUZZ_MAX_SIDE here: a 59-byte TGA that announces 8192 x 8192 legitimately
// decodes to 256 MB, which takes the instrumented decoder longer than the
// fuzzer's time limit. Seeds: fuzz/seeds/fuzz_image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "graphics/graphics.h"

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
  return 0;
}
