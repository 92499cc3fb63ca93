// Game-start benchmark: the one update that starts a game (mode 11: the world
// cleared, the level built, the level's tune started), run through the
// headless play harness with the real audio device on whatever OpenAL opens
// (ALSOFT_DRIVERS=null is set by the harness when unset) and the generated
// data folder.
//
//   BM_FirstGameStart     the first start of a fresh game: each iteration
//                         forks a child process that runs the loading screen,
//                         stays on the title until the tune's decoding has
//                         finished (as a player reading the menu), then times
//                         its first start. A process of its own, because what
//                         a first start pays for once (memory OpenAL has never
//                         had, first-time allocations) stays paid in the
//                         process that ran it. Time is the child's wall time;
//                         the counter cpu_ms is the child's main-thread CPU
//                         (the CPU column is only the parent's waiting).
//   BM_RepeatedGameStart  one game: leave to the title and start again. Time
//                         is wall time, CPU the main thread's.
//
// The decoding worker's CPU is never counted. The frame budget is 16.7 ms;
// the first start must stay under 50 ms.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "game/gameinfo.h"
#include "harness/harness.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/sound.h"

namespace {

enum : int {
  kModeLeaving = 1,
  kModeStarting = 11,
  kTitleAfterReady = 30,  // title updates after the decoding has finished
  kReadyWaitMs = 20000,   // give up waiting for the decoding after this
};

// Runs title updates, a few milliseconds apart, until the level's tune has
// finished decoding, then half a second more. False when it never did.
bool SettleOnTitle(tv::Harness& h) {
  const bbString tune = bbStr(GAME_LEVEL_TUNE);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyWaitMs);
  while (bb_kivo_TuneReady(tune) == 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    h.Run(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  h.Run(kTitleAfterReady);
  return true;
}

void StartGame(tv::Harness& h, int difficulty) {
  bb_kivo_KIVO_GameType = difficulty;
  bb_kivo_KIVO_GameMode = kModeStarting;
  h.Run(1);
}

void LeaveGame(tv::Harness& h) {
  bb_kivo_KIVO_GameMode = kModeLeaving;
  h.Run(2);
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One first start, timed in a child process.
struct FirstStart {
  double wallMs = 0, cpuMs = 0;  // the start update, wall and main-thread CPU
  bool ok = false;               // false: the tune never finished decoding
};

FirstStart TimeFirstStartInChild() {
  FirstStart result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    close(fds[0]);
    FirstStart f;
    tv::Harness* h = new tv::Harness;  // never freed: the child leaves with _exit
    h->SkipLoading();
    if (SettleOnTitle(*h)) {
      const auto wall = std::chrono::steady_clock::now();
      const double cpu = ThreadCpuMs();
      StartGame(*h, 1);
      f.cpuMs = ThreadCpuMs() - cpu;
      f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
      f.ok = true;
    }
    const ssize_t written = write(fds[1], &f, sizeof f);
    _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  FirstStart f;
  if (read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f)) result = f;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return result;
}

void BM_FirstGameStart(benchmark::State& state) {
  double cpuMs = 0;
  for (auto _ : state) {
    const FirstStart f = TimeFirstStartInChild();
    if (!f.ok) {
      state.SkipWithError("no first start: the child failed or the tune never finished decoding");
      break;
    }
    state.SetIterationTime(f.wallMs / 1e3);
    cpuMs += f.cpuMs;
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstGameStart)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_RepeatedGameStart(benchmark::State& state) {
  tv::Harness h;
  h.SkipLoading();
  if (!SettleOnTitle(h)) {
    state.SkipWithError("the level's tune never finished decoding");
    return;
  }
  StartGame(h, 1);
  int difficulty = 1;
  for (auto _ : state) {
    state.PauseTiming();
    LeaveGame(h);
    difficulty = difficulty % 3 + 1;
    state.ResumeTiming();
    StartGame(h, difficulty);
  }
}
BENCHMARK(BM_RepeatedGameStart)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
