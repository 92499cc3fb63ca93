// Networking and scoreboard benchmarks: the per-update registry pass with
// many finished sockets still registered (sockets stay for the whole run),
// building a submission, and reading a full reply into the online tables.
#include <benchmark/benchmark.h>

#include "net/asyncevent.h"
#include "net/socket.h"
#include "scores/online.h"
#include "toolkit/kivo_globals.h"

namespace {

// Registers closed sockets until `count` sources are registered.
void RegisterClosedSockets(int count) {
  while (bb_asyncevent_SourceCount() < count) {
    auto* s = (new c_Socket())->m_new(u"stream");
    s->p_Close();
    bb_asyncevent_UpdateAsyncEvents();  // releases the closed handle
  }
}

void BM_RegistryPass(benchmark::State& state) {
  RegisterClosedSockets(int(state.range(0)));
  for (auto _ : state) bb_asyncevent_UpdateAsyncEvents();
  state.counters["sources"] = bb_asyncevent_SourceCount();
}
BENCHMARK(BM_RegistryPass)->Arg(10)->Arg(100)->Arg(1000);

void BM_BuildSubmission(benchmark::State& state) {
  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = 517;
  bb_kivo_SetKeyword(bb_kivo_DefaultKeyword());
  for (int r = 1; r <= 3; ++r) bb_kivo_KIVO_Score[20 * r] = 123456 * r;
  for (auto _ : state) {
    bbString url = bb_kivo_ScoresURL() + bb_kivo_EscapePayload(bb_kivo_Scramble(bb_kivo_ScoresPayload(0)));
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_BuildSubmission);

void BM_ReadOnlineScores(benchmark::State& state) {
  bb_kivo_ResetGlobals();
  bbString reply = u"OnlineScores{0517{";
  for (int r = 1; r <= 3; ++r) {
    if (r > 1) reply += u"Level{" + bbIntToStr(r) + u"{";
    for (int k = 0; k < 5; ++k) reply += u"PLAYER NAME " + bbIntToStr(k) + u"{" + bbIntToStr(99999 - k) + u"{12{" + bbIntToStr(k + 1) + u"{";
  }
  for (auto _ : state) bb_kivo_ReadOnlineScores(reply);
}
BENCHMARK(BM_ReadOnlineScores);

}  // namespace

BENCHMARK_MAIN();
