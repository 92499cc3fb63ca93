// Replay benchmarks.
//
//   BM_VerifyGolden/t   verifies the golden replay of difficulty t (1 Easy,
//                       2 Normal, 3 Hard; tests/game/replays/) in-process, as
//                       --verify-replay does: headless, null GL, no audio.
//                       Counters: game_s, the recorded game's length in
//                       seconds; x_realtime, game time over wall time (the
//                       target is at least 100, a 60 s game in 0.6 s or less);
//                       s_per_60s_game, the wall time per minute of play.
//   BM_VerifyVerdict    the board's verifier on the three golden games made
//                       current (format 2), in turn, as a verifier process
//                       runs its jobs: bytes in, verdict out. Counter
//                       games_per_s_cpu, games verified per second of CPU on
//                       one core (the goal is at least 15).
//   BM_RecordUpdate     what recording adds to one update: taking the input
//                       device's state, encoding the update record and, every
//                       60th update, the world hash (the target is under 1 us).
//                       Counter bytes_per_10s: the stream a quiet game writes.
#include <benchmark/benchmark.h>

#include <string>

#include "game/replay.h"
#include "game/replay_check.h"
#include "game/replay_state.h"
#include "game/verify.h"
#include "input/input.h"

namespace {

const char* const kGolden[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};

void BM_VerifyGolden(benchmark::State& state) {
  const int t = static_cast<int>(state.range(0));
  Replay replay;
  const std::string path = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays/" + kGolden[t];
  if (bb_replay_Load(path, &replay) != REPLAY_OK) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  bool ok = true;
  for (auto _ : state) {
    const ReplayCheck c = bb_replay_Check(replay);
    ok = ok && c.Ok(replay);
  }
  if (!ok) state.SkipWithError("the golden replay no longer verifies");
  const double gameSeconds = replay.updates / 60.0;
  state.counters["game_s"] = gameSeconds;
  state.counters["x_realtime"] =
      benchmark::Counter(gameSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["s_per_60s_game"] = benchmark::Counter(static_cast<double>(state.iterations()) * gameSeconds / 60.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VerifyGolden)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VerifyVerdict(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> jobs;
  for (int t = 1; t <= 3; ++t) {
    Replay r;
    if (bb_replay_Load(std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays/" + kGolden[t], &r) != REPLAY_OK) {
      state.SkipWithError("cannot read the golden replays");
      return;
    }
    r.version = REPLAY_VERSION;
    r.gameNumber = GAME_NUMBER;
    r.rulesVersion = GAME_RULES_VERSION;
    r.identity = "20261213154500123";
    r.name = "BENCH        ";
    jobs.push_back(bb_replay_Encode(r));
  }
  size_t next = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::vector<uint8_t>& job = jobs[next++ % jobs.size()];
    ok = ok && bb_replay_Verify(job.data(), job.size()).Verified();
  }
  if (!ok) state.SkipWithError("a golden game no longer verifies");
  state.counters["games_per_s_cpu"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyVerdict)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_RecordUpdate(benchmark::State& state) {
  c_InputDevice device;
  device.m_new();
  ReplayWriter writer;
  ReplayUpdate update;
  update.width = 640, update.height = 480, update.renders = 1;
  uint64_t hash = 0;
  int n = 0, clock = 1000;
  for (auto _ : state) {
    update.input.Capture(device);
    update.clock.clear();
    clock += 16 + (n % 3 == 0);
    update.clock.push_back(clock);  // the background's and the shield's readings
    update.clock.push_back(clock);
    writer.Add(update);
    if (++n % REPLAY_HASH_EVERY == 0) hash ^= bb_replay_WorldHash(false);
  }
  benchmark::DoNotOptimize(hash);
  state.counters["bytes_per_10s"] = static_cast<double>(writer.Stream().size()) * 600.0 / n;
  if (writer.Stream().size() > (1u << 26)) writer = ReplayWriter();
}
BENCHMARK(BM_RecordUpdate)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
