// Graphics device throughput: one frame of 5,000 bb_graphics_DrawImage2 calls
// (rotated and scaled frames of one image) through the graphics module and
// the batching device, with the GL driver behind the seam doing nothing.
//
// Counters: ns_per_call (time of one DrawImage2, frame set-up and flushes
// included) and allocs_per_frame (heap allocations inside the timed frame;
// counted by replacing the global operator new in this program).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/glfwgame.h"

namespace {
std::atomic<long> g_allocs{0};
}  // namespace

// This program's own allocator pair: new takes from malloc, delete gives back
// with free. GCC cannot see that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kCallsPerFrame = 5000;
constexpr int kFrames = 16;  // frames of 32 x 32 in one 512 x 32 strip

void BM_DrawImage2Frame(benchmark::State& state) {
  gxtkNullGL gl;
  gxtkGL* saved = gxtkSetGL(&gl);
  const int savedSeq = glfwGraphicsSeq;
  glfwGraphicsSeq = 1;
  bb_graphics_ResetGlobals();
  gxtkGraphics* dev = new gxtkGraphics(1280, 720);
  bb_graphics_SetGraphicsDevice(dev);
  bb_app__devWidth = 1280;
  bb_app__devHeight = 720;
  c_Image* img = (new c_Image())->p_Init(dev->CreateSurface(32 * kFrames, 32), kFrames, IMAGE_MIDHANDLE);

  long allocs = 0;
  for (auto _ : state) {
    const long before = g_allocs.load(std::memory_order_relaxed);
    dev->BeginRender();
    bb_graphics_BeginRender();
    bb_graphics_SetMatrix(1.5f, 0, 0, 1.5f, 0, 0);  // the toolkit draws under its screen scale
    for (int i = 0; i < kCallsPerFrame; ++i) {
      const float x = static_cast<float>(i % 100) * 12.0f, y = static_cast<float>(i / 100) * 14.0f;
      bb_graphics_DrawImage2(img, x, y, static_cast<float>(i % 360), 1.0f + static_cast<float>(i & 3) * 0.25f,
                             1.0f, i % kFrames);
    }
    bb_graphics_EndRender();
    dev->EndRender();
    allocs += g_allocs.load(std::memory_order_relaxed) - before;
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallsPerFrame,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kCallsPerFrame);

  delete img;
  bb_graphics_ResetGlobals();
  delete dev;
  glfwGraphicsSeq = savedSeq;
  gxtkSetGL(saved);
}
BENCHMARK(BM_DrawImage2Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
