// World benchmarks: building a level and clearing the world between games.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "game/mygame.h"
#include "game/world.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/particles.h"

namespace {

// The machine is shared: besides the mean, report the best repetition.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// p_GetLev of one difficulty on a freshly cleared world (the clear is not timed).
void BM_GenerateLevel(benchmark::State& state) {
  bbInit();
  c_MyGame game;
  for (auto _ : state) {
    state.PauseTiming();
    bb_kivo_FlushGame(1, 1, 1);
    bb_kivo_plr[PLR_LEVELNUM] = 1;
    bb_kivo_KIVO_GameType = static_cast<int>(state.range(0));
    state.ResumeTiming();
    game.p_GetLev();
    benchmark::DoNotOptimize(bb_kivo_grid[0]);
  }
}
BENCHMARK(BM_GenerateLevel)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Fastest);

// The world clear of a game start: grid, players, objects, particles, stars.
void BM_ClearWorld(benchmark::State& state) {
  bbInit();
  for (auto _ : state) {
    bb_kivo_FlushGame(1, 1, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearWorld)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
