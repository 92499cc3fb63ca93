// gfx_fixtures.cpp - shared pieces of the graphics tests (the one stb_image_write implementation).
#include "gfx_fixtures.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// Sets up and takes down the recorded graphics environment the tests run in, and makes the
// pictures they load. SetUp and TearDown must pair, since the GL driver and the context sequence
// number are process-wide and are saved and put back. BeginFrame and EndFrame nest the module's
// frame inside the device's. Pictures are tightly packed byte vectors that pass from SolidRgba and
// PutRgba to the writers.
bbString GfxHost::PathToFilePath(const bbString& path) {
  const bbString prefix = u"velmor://data/";
  if (path.compare(0, prefix.size(), prefix) == 0) return bbStr(dataDir_ + "/") + path.substr(prefix.size());
  return path;
}

bool WritePng(const std::string& path, int width, int height, int comp, const std::vector<uint8_t>& pixels) {
  return stbi_write_png(path.c_str(), width, height, comp, pixels.data(), width * comp) != 0;
}

bool WriteJpg(const std::string& path, int width, int height, int comp, const std::vector<uint8_t>& pixels) {
  return stbi_write_jpg(path.c_str(), width, height, comp, pixels.data(), 90) != 0;
}

std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  return p;
}

void PutRgba(std::vector<uint8_t>* pixels, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // The offset is unchecked, so x and y must lie inside the picture. With width 32, pixel (8, 1)
  // starts at byte (1 * 32 + 8) * 4 = 160.
  uint8_t* p = pixels->data() + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

void RecordingGfx::SetUp() {
  savedGL = gxtkSetGL(&gl);
  savedSeq = glfwGraphicsSeq;
  // A number of 0 means no context, under which surfaces make no texture.
  glfwGraphicsSeq = 1;
  host = new GfxHost(dir.path());
  bb_graphics_ResetGlobals();
  dev = new gxtkGraphics(640, 480);
  bb_graphics_SetGraphicsDevice(dev);
  bb_app__devWidth = 640;
  bb_app__devHeight = 480;
}

void RecordingGfx::TearDown() {
  bb_graphics_ResetGlobals();
  delete dev;
  delete host;
  glfwGraphicsSeq = savedSeq;
  gxtkSetGL(savedGL);
}

void RecordingGfx::BeginFrame() {
  dev->BeginRender();
  bb_graphics_BeginRender();
}

void RecordingGfx::EndFrame() {
  bb_graphics_EndRender();
  dev->EndRender();
}
