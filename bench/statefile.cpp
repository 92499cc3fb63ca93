// The state file: encoding, decoding and the durable save (temporary file,
// flush to disk, rename), for a record of typical size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "files/files.h"

namespace {

// About the size of a played record: a few hundred bar-separated numbers.
bbString TypicalRecord() {
  bbString record = u"KIVO_v2.0|";
  for (int i = 0; i < 600; ++i) record += bbIntToStr(i * 7919 % 100000) + u"|";
  return record;
}

void BM_EncodeState(benchmark::State& state) {
  const bbString record = TypicalRecord();
  for (auto _ : state) benchmark::DoNotOptimize(bb_files_EncodeState(record));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(record.size()));
}
BENCHMARK(BM_EncodeState);

void BM_DecodeState(benchmark::State& state) {
  const std::string bytes = bb_files_EncodeState(TypicalRecord());
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (auto _ : state) benchmark::DoNotOptimize(bb_files_DecodeText(data, bytes.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_DecodeState);

void BM_SaveAndLoadState(benchmark::State& state) {
  char dir[] = "/tmp/tv_bench_state_XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const bbString path = bbStr(std::string(dir) + "/.velmorstate");
  const bbString record = TypicalRecord();
  for (auto _ : state) {
    if (bb_files_SaveStateFile(path, record) != BB_SAVE_OK) state.SkipWithError("save failed");
    benchmark::DoNotOptimize(bb_files_LoadText(path));
  }
  std::system((std::string("rm -rf '") + dir + "'").c_str());
}
BENCHMARK(BM_SaveAndLoadState)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
