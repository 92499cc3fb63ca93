// Toolkit draw list: the cost of recording a record and of replaying one
// through the graphics module into the batching device (GL behind the seam,
// a null driver here, so only the CPU side is measured).
#include <benchmark/benchmark.h>

#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/bbgame.h"
#include "toolkit/kivo.h"

namespace {

constexpr int kRecords = 5000;
constexpr int kReplayed = 4999;

void BM_RecordRects(benchmark::State& state) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  for (auto _ : state) {
    bb_kivo_Sprtup = 0;
    for (int i = 0; i < kRecords; ++i) bb_kivo_Rect(static_cast<float>(i & 511), 10, 4, 4);
    benchmark::DoNotOptimize(bb_kivo_KIVO_Draw);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordRects);

void BM_RecordImages(benchmark::State& state) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  bb_kivo_KIVO_ImgD[1] = 49;
  for (auto _ : state) {
    bb_kivo_Sprtup = 0;
    for (int i = 0; i < kRecords; ++i) bb_kivo_DrawImg(1, static_cast<float>(i & 511), 10, i);
    benchmark::DoNotOptimize(bb_kivo_KIVO_Draw);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecordImages);

// Replays a committed list of 4,999 image records (36 x 36 frames of one
// 252 x 252 surface, scattered and rotated as play scenes draw them).
void BM_ReplayImages(benchmark::State& state) {
  gxtkNullGL gl;
  gxtkGL* previous = gxtkSetGL(&gl);
  BBGame host;  // a clock and device size for the render
  bb_kivo_ResetGlobals();
  bb_app__devWidth = 1280;
  bb_app__devHeight = 720;
  gxtkGraphics device(1280, 720);
  bb_graphics_SetGraphicsDevice(&device);
  gxtkSurface* surface = device.CreateSurface(252, 252);
  c_Image* image = (new c_Image())->p_Init2(surface, 0, 0, 36, 36, 49, IMAGE_MIDHANDLE, nullptr, 0, 0, 252, 252);
  bb_kivo_KIVO_Img[1] = image;
  bb_kivo_KIVO_ImgD[1] = 49;

  bb_kivo_Sprtup = 0;
  bb_kivo_ResetDraw();
  for (int i = 0; i < kRecords; ++i) {
    bb_kivo_SetRot(static_cast<float>(i % 7 == 0 ? i % 360 : 0));
    bb_kivo_DrawImg(1, static_cast<float>((i * 37) % 800), static_cast<float>((i * 53) % 450), i);
  }
  bb_kivo_Buffer();

  for (auto _ : state) {
    device.BeginRender();
    bb_graphics_BeginRender();
    bb_kivo_RenderWorld();
    bb_graphics_EndRender();
    device.EndRender();
  }
  state.SetItemsProcessed(state.iterations() * kReplayed);

  bb_kivo_KIVO_Img[1] = nullptr;
  delete image;
  bb_graphics_ResetGlobals();
  gxtkSetGL(previous);
}
BENCHMARK(BM_ReplayImages);

}  // namespace

BENCHMARK_MAIN();
