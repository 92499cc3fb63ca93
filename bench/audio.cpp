// Decoding a one-minute 44.1 kHz stereo Ogg Vorbis tune whole, as the music
// player does, from a file made with sox when the benchmark starts. Two
// contents bracket real music: a plain tone (little to decode) and pink noise
// (a dense spectrum, near the worst case). The WAV reader on the same minute
// is given for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/decode.h"

namespace {

// A one-minute stereo file made by sox (cached for the process); empty if sox failed.
const std::string& Minute(const std::string& kind, const std::string& ext) {
  static std::string cache[3];
  std::string& bytes = kind == "sine" ? cache[0] : kind == "pinknoise" ? cache[1] : cache[2];
  if (!bytes.empty()) return bytes;
  std::string path = "/tmp/tamvex_bench_" + kind + "." + ext;
  std::string cmd = "sox -n -r 44100 -c 2 -b 16 " + path + " synth 60 " + kind + " vol 0.5 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::remove(path.c_str());
  return bytes;
}

void Decode(benchmark::State& state, const std::string& bytes, const char* name) {
  if (bytes.empty()) {
    state.SkipWithError("sox could not make the file");
    return;
  }
  int length = 0;
  for (auto _ : state) {
    std::string copy = bytes;
    FILE* f = fmemopen(copy.data(), copy.size(), "rb");
    int channels, format, hertz;
    unsigned char* pcm = DecodeAudioFile(f, bbStr(name), &length, &channels, &format, &hertz);
    fclose(f);
    benchmark::DoNotOptimize(pcm);
    free(pcm);
  }
  state.counters["frames"] = length;
  state.counters["file_kB"] = double(bytes.size()) / 1024;
}

void BM_OggMinuteTone(benchmark::State& state) { Decode(state, Minute("sine", "ogg"), "tune.ogg"); }
void BM_OggMinuteNoise(benchmark::State& state) { Decode(state, Minute("pinknoise", "ogg"), "tune.ogg"); }
void BM_WavMinute(benchmark::State& state) { Decode(state, Minute("whitenoise", "wav"), "tune.wav"); }

}  // namespace

BENCHMARK(BM_OggMinuteTone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OggMinuteNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavMinute)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
