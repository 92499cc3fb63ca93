// gfx_fixtures.h - shared pieces of the graphics tests.
//
// GfxHost      a GLFW host whose data folder is a temporary directory of the
//              test (tv::TempDir, harness/tempdir.h) and whose device size is
//              fixed by the test; image files are opened through it and
//              decoded by the real loader.
// WritePng     writes a picture made at test time (stb_image_write).
// RecordingGfx fixture: a device over the recording GL driver, a fresh
//              graphics module, a host and a context sequence number of 1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/gxtkgl.h"
#include "host/app.h"
#include "host/glfwgame.h"
#include "harness/tempdir.h"

class GfxHost : public BBGlfwGame {
 public:
  explicit GfxHost(const std::string& dataDir) : dataDir_(dataDir) {}
  // "velmor://data/<rest>" names <dataDir>/<rest>; other paths are used as they are.
  bbString PathToFilePath(const bbString& path) override;
  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
  int width = 640, height = 480;  // the window size the device reads at BeginRender

 private:
  std::string dataDir_;
};

// Writes a PNG of `comp` channels (1..4), rows top first. Returns false on failure.
bool WritePng(const std::string& path, int width, int height, int comp, const std::vector<uint8_t>& pixels);
// The same as a baseline JPEG (quality 90).
bool WriteJpg(const std::string& path, int width, int height, int comp, const std::vector<uint8_t>& pixels);

// RGBA picture of w x h filled with one colour.
std::vector<uint8_t> SolidRgba(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Sets one RGBA pixel of a picture w pixels wide.
void PutRgba(std::vector<uint8_t>* pixels, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// A device of 640 x 480 over the recording GL driver, inside a frame.
class RecordingGfx : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Begins a frame of the device and the module (as the host's render does).
  void BeginFrame();
  // Ends it (module, then device: the final flush).
  void EndFrame();

  gxtkRecordingGL gl;
  tv::TempDir dir{"tv_gfx_"};
  GfxHost* host = nullptr;
  gxtkGraphics* dev = nullptr;
  gxtkGL* savedGL = nullptr;
  int savedSeq = 0;
};
