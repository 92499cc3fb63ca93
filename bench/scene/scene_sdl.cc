// scene_sdl - the sprite scene (scene.h) drawn the way SDL2 users draw it:
// the default accelerated renderer without vsync, one texture, and
// SDL_RenderCopyExF per sprite with the alpha as the texture's alpha mod.
#include <SDL2/SDL.h>

#include "scene.h"

int main(int argc, char** argv) {
  const SceneArgs args = SceneParse(argc, argv);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("scene", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kSceneWidth,
                                        kSceneHeight, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
  if (!renderer) return 1;
  static unsigned char rgba[kAtlasSide * kAtlasSide * 4];
  SceneAtlas(rgba);
  // ABGR8888 names a packed 32-bit value; on a little-endian machine its bytes lie in memory as R,
  // G, B, A, the order SceneAtlas writes.
  SDL_Texture* atlas =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, kAtlasSide, kAtlasSide);
  SDL_UpdateTexture(atlas, nullptr, rgba, kAtlasSide * 4);
  // This mode multiplies the colour by alpha while blending, so the atlas is uploaded straight,
  // without premultiplying.
  SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);

  const int perRow = kAtlasSide / kSpriteSide;
  const float side = kSpriteSide * args.scale;
  for (int f = 0; f < args.frames; ++f) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < kSceneSprites; ++i) {
      const SceneSprite s = SceneSpriteAt(i, f);
      const SDL_Rect src = {(s.frame % perRow) * kSpriteSide, (s.frame / perRow) * kSpriteSide, kSpriteSide,
                            kSpriteSide};
      // SDL places by the top left corner, so half a side is taken off the centre. Floats keep the
      // fractions, which matter at scale 0.125, where a sprite is one pixel wide.
      const SDL_FRect dst = {s.x - side * 0.5f, s.y - side * 0.5f, side, side};
      SDL_SetTextureAlphaMod(atlas, static_cast<Uint8>(255 * s.alpha));
      // SDL turns clockwise for positive angles, hence the minus sign; the null centre means
      // turning about the middle of dst.
      SDL_RenderCopyExF(renderer, atlas, &src, &dst, -s.angle, nullptr, SDL_FLIP_NONE);
    }
    SDL_RenderPresent(renderer);
    SDL_Event e;
    // Events are drained and dropped, so a close request does not cut the run short.
    while (SDL_PollEvent(&e)) {
    }
  }
  SDL_Quit();
  return 0;
}
