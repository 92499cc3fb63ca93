// loadimage.cpp - BBGlfwGame::LoadImageData: image files decoded with stb_image.
//
// The only place in the program that compiles stb_image's implementation. It
// is compiled private to this file (STB_IMAGE_STATIC), so a tool or test that
// carries its own copy links beside it without clashing.
// Sizes are checked from the file's header before anything is decoded, so a
// damaged or hostile file with absurd dimensions costs no memory: files wider
// or taller than GXTK_MAX_IMAGE_SIDE are refused like undecodable ones.
#include <cstdio>

#include "graphics/graphics.h"
#include "host/glfwgame.h"

#define STBI_MAX_DIMENSIONS GXTK_MAX_IMAGE_SIDE
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

unsigned char* bb_graphics_DecodeImageFile(FILE* file, int* width, int* height, int* depth, int maxSide) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = nullptr;
  // stbi_info_from_file leaves the file where it found it.
  if (stbi_info_from_file(file, &w, &h, &channels) && w > 0 && h > 0 && w <= maxSide && h <= maxSide &&
      channels >= 1 && channels <= 4)
    data = stbi_load_from_file(file, &w, &h, &channels, 0);
  if (!data) return nullptr;
  *width = w;
  *height = h;
  *depth = channels;
  return data;  // malloc'd by stb_image: the caller releases it with free()
}

unsigned char* BBGlfwGame::LoadImageData(const bbString& path, int* width, int* height, int* depth) {
  FILE* file = OpenFile(path, u"rb");
  if (!file) return nullptr;
  unsigned char* data = bb_graphics_DecodeImageFile(file, width, height, depth);
  std::fclose(file);
  return data;
}
