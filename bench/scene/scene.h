// scene.h - the sprite scene every peer program draws: 5,000 rotated, scaled,
// alpha-blended 8 x 8 sprites from one 64 x 64 atlas, the same numbers in
// every program (a fixed generator, no clock).
//
//   scene_<peer> [scale] [frames]   scale of every sprite (1 or 0.125),
//                                   frames to draw (600); no vsync.
//
// Each program opens a window of kSceneWidth x kSceneHeight, builds the atlas
// from SceneAtlas, and for frame f draws sprite i at SceneSprite(i, f).
#pragma once

#include <cstdint>
#include <cstdlib>

enum : int {
  kSceneWidth = 640,
  kSceneHeight = 480,
  kSceneSprites = 5000,
  kSceneFrames = 600,
  kAtlasSide = 64,
  kSpriteSide = 8,
  kAtlasFrames = (kAtlasSide / kSpriteSide) * (kAtlasSide / kSpriteSide),
};

struct SceneSprite {
  float x, y;      // centre, window pixels
  float angle;     // degrees, anticlockwise on screen
  float alpha;     // 0..1
  int frame;       // 0..kAtlasFrames-1, left to right, top to bottom
};

// Sprite i at frame f: fixed positions drifting slowly, each turning at its own speed.
inline SceneSprite SceneSpriteAt(int i, int f) {
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u + 12345u;
  auto next = [&h] {
    h = h * 1664525u + 1013904223u;
    return static_cast<float>(h >> 8) / 16777216.0f;
  };
  SceneSprite s;
  s.x = next() * kSceneWidth + static_cast<float>(f % 200) * 0.25f;
  s.y = next() * kSceneHeight;
  s.angle = next() * 360.0f + static_cast<float>(f) * (next() * 4.0f - 2.0f);
  s.alpha = 0.25f + next() * 0.75f;
  s.frame = static_cast<int>(next() * kAtlasFrames) % kAtlasFrames;
  return s;
}

// The atlas as straight (not premultiplied) RGBA bytes, rows top first:
// every sprite a coloured disc with a soft edge.
inline void SceneAtlas(unsigned char* rgba) {
  for (int y = 0; y < kAtlasSide; ++y) {
    for (int x = 0; x < kAtlasSide; ++x) {
      unsigned char* p = rgba + (y * kAtlasSide + x) * 4;
      const int cell = (y / kSpriteSide) * (kAtlasSide / kSpriteSide) + x / kSpriteSide;
      const int dx = 2 * (x % kSpriteSide) - kSpriteSide + 1, dy = 2 * (y % kSpriteSide) - kSpriteSide + 1;
      const int d2 = dx * dx + dy * dy;  // 2..98
      p[0] = static_cast<unsigned char>(64 + cell * 3);
      p[1] = static_cast<unsigned char>(255 - cell * 3);
      p[2] = static_cast<unsigned char>((cell * 37) & 255);
      p[3] = static_cast<unsigned char>(d2 > 64 ? 0 : 255 - d2 * 3);
    }
  }
}

struct SceneArgs {
  float scale = 1;
  int frames = kSceneFrames;
};

inline SceneArgs SceneParse(int argc, char** argv) {
  SceneArgs a;
  if (argc > 1) a.scale = static_cast<float>(std::atof(argv[1]));
  if (argc > 2) a.frames = std::atoi(argv[2]);
  if (a.frames < 1) a.frames = 1;
  return a;
}
