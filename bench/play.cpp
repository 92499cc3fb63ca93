// Play benchmark: one whole game update (p_OnUpdate: toolkit work, the play
// step, the in-game overlay, particles and the commit) plus one render of the
// committed list, at the heaviest play scene: every visible cell holds terrain
// and a pickup or a creature, so the draw list is near its 5,000-record limit,
// and the particle ring is full. GL sits behind the graphics seam (null
// driver), so the figure is the CPU cost of the game, toolkit and renderer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/mygame.h"
#include "game/world.h"
#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "toolkit/kivo.h"

namespace {

enum : int { kRow = 2500, kColumn = 32, kSpan = 25 };

// An image of `frames` frames of side x side in a slot, on a null-GL surface.
void MakeImage(gxtkGraphics& device, int slot, int side, int frames) {
  gxtkSurface* surface = device.CreateSurface(side * frames, side);
  c_Image* image = (new c_Image)->p_Init(surface, frames, 1);
  bb_kivo_KIVO_Img[slot] = image;
  bb_kivo_KIVO_ImgW[slot] = static_cast<float>(side);
  bb_kivo_KIVO_ImgH[slot] = static_cast<float>(side);
  bb_kivo_KIVO_ImgD[slot] = frames;
}

// Terrain under and items in every visible cell; the player standing in the
// middle of the level with the camera on it; a full particle ring.
void HeaviestScene(const std::vector<float>& rows) {
  std::memcpy(bb_world_Cell(0, kRow - kSpan), rows.data(), rows.size() * sizeof(float));
  float* p = bb_kivo_plr;
  p[PLR_CELLX] = kColumn;
  p[PLR_CELLY] = kRow;
  p[PLR_FRACX] = p[PLR_FRACY] = 0;
  p[PLR_SPEEDX] = p[PLR_SPEEDY] = 0;
  p[PLR_HURT] = 60;  // shielded: the creatures around do not end the scene
  p[PLR_LIVES] = 3;
  p[PLR_HAZARD] = kRow + 30;  // chasing, far below: the game goes on
  p[PLR_FROZEN] = 0;
  bb_kivo_KIVO_EndofGame = 0;
  bb_kivo_KIVO_GameMode = 10;
  bb_kivo_scrx = bb_kivo_aimx = kColumn * WORLD_CELL_PX - bb_kivo_jscrw / 2;
  bb_kivo_scry = bb_kivo_aimy = kRow * WORLD_CELL_PX - bb_kivo_jscrh * 0.5f;
  for (int i = 0; i < PART_RING; ++i) {
    bb_kivo_ThrowParticle(bb_kivo_scrx + static_cast<float>(i * 3), bb_kivo_scry + 300, 1 + i % 5, i % 9, 45, 1);
  }
}

void BM_PlayUpdateAndRender(benchmark::State& state) {
  bbInit();
  gxtkNullGL gl;
  gxtkGL* previous = gxtkSetGL(&gl);
  gxtkGraphics device(1024, 768);
  bb_graphics_SetGraphicsDevice(&device);
  bb_kivo_UpdateScreen(1024, 768);
  MakeImage(device, 1, 36, 32);
  for (int style = 0; style < 4; ++style) MakeImage(device, 5 + style, 36, 42);
  MakeImage(device, 68, 64, 4);
  for (int slot : {70, 71, 72, 74}) MakeImage(device, slot, 32, 16);
  MakeImage(device, 80, 16, 128);
  bb_kivo_KIVO_Font = 80;

  c_MyGame game;
  bb_kivo_KIVO_Loader = 0;
  bb_kivo_KIVO_GameType = 1;
  game.p_GotoGame();
  // Rows around the player: flat ground everywhere, pickups (two records
  // each) and now and then a creature.
  std::vector<float> rows(static_cast<size_t>(2 * kSpan) * WORLD_COLS * WORLD_CELL, 0.0f);
  for (int r = 0; r < 2 * kSpan; ++r) {
    for (int c = 0; c < WORLD_COLS; ++c) {
      float* cell = &rows[(static_cast<size_t>(r) * WORLD_COLS + c) * WORLD_CELL];
      cell[CELL_TERRAIN] = TERRAIN_FLAT;
      cell[CELL_STYLE] = static_cast<float>(c % 4);
      cell[CELL_ITEM] = (r + c) % 8 == 0 ? ITEM_CREATURE_A : ITEM_PICKUP;
    }
  }

  int records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HeaviestScene(rows);
    state.ResumeTiming();
    game.p_OnUpdate();
    device.BeginRender();
    bb_graphics_BeginRender();
    game.p_OnRender();
    bb_graphics_EndRender();
    device.EndRender();
    records = bb_kivo_Bufferup;
  }
  state.counters["records"] = records;

  for (int slot = 0; slot < KIVO_IMG_SLOTS; ++slot) {
    delete bb_kivo_KIVO_Img[slot];
    bb_kivo_KIVO_Img[slot] = nullptr;
  }
  bb_graphics_SetGraphicsDevice(nullptr);
  gxtkSetGL(previous);
}
BENCHMARK(BM_PlayUpdateAndRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
