// fuzz_ogg.cpp - the Ogg Vorbis loader on arbitrary bytes.
//
// Any byte string comes back as none or as a block of 16-bit samples within
// the decoder's cap (AUDIO_MAX_DECODED_SAMPLES), without touching memory
// outside what was read or allocated. Seeds: fuzz/seeds/fuzz_ogg.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/decode.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int length = 0, channels = 0, format = 0, hertz = 0;
  unsigned char* pcm =
      DecodeFuzzFile(data, size, [&](FILE* f) { return LoadOGG(f, &length, &channels, &format, &hertz); });
  if (pcm) {
    const size_t samples = size_t(length) * size_t(channels);
    if (length < 0 || channels <= 0 || format != 2 || samples > AUDIO_MAX_DECODED_SAMPLES) __builtin_trap();
    if (samples) {
      volatile unsigned char last = pcm[samples * 2 - 1];  // the whole block is there
      (void)last;
    }
    free(pcm);
  }
  return 0;
}
