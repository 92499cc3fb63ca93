// scene_ours - the sprite scene (scene.h) drawn as the game draws: the host's
// window and loop (update rate 0: one update and one render per pass, no
// vsync) and the graphics module's bb_graphics_DrawImage2 per sprite.
#include <cstdio>

#include "graphics/graphics.h"
#include "host/app.h"
#include "host/bbgame.h"
#include "host/glfwgame.h"
#include "scene.h"

namespace {

// Filled in main before the host starts, since bb_std_main ignores its own arguments and the app
// reads scale and frame count from here.
SceneArgs g_args;

class SceneApp : public c_App {
 public:
  c_Image* atlas = nullptr;
  int frame = 0;

  int p_OnCreate() override {
    bb_app_SetUpdateRate(0);
    BBGame::_game->SetSwapInterval(0);
    static unsigned char rgba[kAtlasSide * kAtlasSide * 4];
    SceneAtlas(rgba);
    int argb[kAtlasSide * kAtlasSide];
    // Packs the bytes as 0xAARRGGBB with straight alpha: red 64, green 255, blue 0, alpha 249
    // become 0xF940FF00. Alpha is widened to unsigned first, since shifting 128 or more left by 24
    // does not fit a signed int.
    for (int i = 0; i < kAtlasSide * kAtlasSide; ++i)
      argb[i] = static_cast<int>(static_cast<uint32_t>(rgba[i * 4 + 3]) << 24 | rgba[i * 4] << 16 |
                                 rgba[i * 4 + 1] << 8 | rgba[i * 4 + 2]);
    gxtkSurface* surface = bb_graphics_device->CreateSurface(kAtlasSide, kAtlasSide);
    bb_graphics_device->WritePixels2(surface, argb, 0, 0, kAtlasSide, kAtlasSide, 0, kAtlasSide);
    // The handle in the middle of each frame makes the scene's x and y the sprite's centre, for
    // placing as well as for turning.
    atlas = (new c_Image())->m_new()->p_Init2(surface, 0, 0, kSpriteSide, kSpriteSide, kAtlasFrames,
                                              IMAGE_MIDHANDLE, nullptr, 0, 0, kAtlasSide, kAtlasSide);
    return 0;
  }
  int p_OnRender() override {
    bb_graphics_Cls(0, 0, 0);
    for (int i = 0; i < kSceneSprites; ++i) {
      const SceneSprite s = SceneSpriteAt(i, frame);
      // Alpha is device state, not an argument of the draw, so it has to be set before each
      // sprite.
      bb_graphics_SetAlpha(s.alpha);
      bb_graphics_DrawImage2(atlas, s.x, s.y, s.angle, g_args.scale, g_args.scale, s.frame);
    }
    return 0;
  }
  int p_OnUpdate() override {
    // The counter also drives the motion in p_OnRender. With 600 frames, updates 1 to 600 carry on
    // and the 601st ends the app.
    if (++frame > g_args.frames) bb_app_EndApp();
    return 0;
  }
};

}  // namespace

int bb_std_main(int, const char**) {
  (new SceneApp())->m_new();
  return 0;
}

int main(int argc, char** argv) {
  g_args = SceneParse(argc, argv);
  BBVelmorGame::Main(argc, const_cast<const char**>(argv));
  return 0;
}
