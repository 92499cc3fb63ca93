// libFuzzer target for the WAV reader: any byte string must come back as
// none or as a block no larger than the input, quickly and without touching
// memory outside what was read or allocated.
//
// ./test.sh runs it for a few seconds (scripts/fuzz.sh --short); a longer
// pass: scripts/fuzz.sh 600 (ten minutes per target, corpus kept in
// build-fuzz/corpus/fuzz_wav between runs).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/decode.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int length = 0, channels = 0, format = 0, hertz = 0;
  unsigned char* pcm =
      DecodeFuzzFile(data, size, [&](FILE* f) { return LoadWAV(f, &length, &channels, &format, &hertz); });
  if (pcm) {
    // The block holds the data chunk, which the input must have held whole.
    int64_t bytes = int64_t(length) * channels * format;
    if (length < 0 || channels <= 0 || format <= 0 || bytes > int64_t(size)) __builtin_trap();
    free(pcm);
  }
  return 0;
}
