// World benchmarks: building a level, clearing the world between games, and
// (bench_play) the play update.
#include <benchmark/benchmark.h>

#include "game/mygame.h"
#include "game/world.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/particles.h"

namespace {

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
BENCHMARK(BM_GenerateLevel)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// The world clear of a game start: grid, players, objects, particles, stars.
void BM_ClearWorld(benchmark::State& state) {
  bbInit();
  for (auto _ : state) {
    bb_kivo_FlushGame(1, 1, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearWorld)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
