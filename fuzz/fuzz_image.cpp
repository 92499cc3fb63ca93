// fuzz_image.cpp - the image loader (stb_image behind the side-length cap) on
// arbitrary bytes.
//
// Any byte string comes back as none or as width x height x depth bytes with
// both sides within GXTK_MAX_IMAGE_SIDE and 1..4 bytes per pixel. Seeds:
// fuzz/seeds/fuzz_image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "graphics/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0, depth = 0;
  unsigned char* pixels =
      DecodeFuzzFile(data, size, [&](FILE* f) { return bb_graphics_DecodeImageFile(f, &width, &height, &depth); });
  if (pixels) {
    if (width <= 0 || height <= 0 || width > GXTK_MAX_IMAGE_SIDE || height > GXTK_MAX_IMAGE_SIDE || depth < 1 ||
        depth > 4)
      __builtin_trap();
    volatile unsigned char last = pixels[size_t(width) * size_t(height) * size_t(depth) - 1];
    (void)last;
    free(pixels);
  }
  return 0;
}
