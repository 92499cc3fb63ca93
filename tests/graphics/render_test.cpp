// Real pictures: the device draws through the real GL driver into a GLFW
// window (under Xvfb, Mesa's software renderer gives the same pixels every
// run) and the tests read the frame buffer back with ReadPixels.
#include <GLFW/glfw3.h>

#include <cstdlib>

#include "gfx_fixtures.h"

namespace {

constexpr int kW = 200, kH = 150;

struct Rgb {
  int r, g, b;
};

class RealPictures : public ::testing::Test {
 protected:
  // GLFW stays up until the process ends: glfwTerminate would unload the GL
  // driver, and the few blocks it keeps for good would then show as leaks
  // with no module to name them by.
  static void SetUpTestSuite() { glfwReady_ = glfwReady_ || glfwInit() == GLFW_TRUE; }

  void SetUp() override {
    ASSERT_TRUE(glfwReady_) << "these tests need an X display (run them under Xvfb)";
    savedGL_ = gxtkSetGL(nullptr);  // the real driver
    savedSeq_ = glfwGraphicsSeq;
    OpenWindow();
    ASSERT_NE(window_, nullptr) << "no GL window could be made";
    host = new GfxHost(dir.path());
    host->width = kW;
    host->height = kH;
    bb_graphics_ResetGlobals();
    dev = new gxtkGraphics(kW, kH);
    bb_graphics_SetGraphicsDevice(dev);
    bb_app__devWidth = kW;
    bb_app__devHeight = kH;
  }

  void TearDown() override {
    bb_graphics_ResetGlobals();
    delete dev;
    delete host;
    if (window_) glfwDestroyWindow(window_);
    window_ = nullptr;
    glfwGraphicsSeq = savedSeq_;
    gxtkSetGL(savedGL_);
  }

  // A new window and context, as the host makes one (and counts it).
  void OpenWindow() {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    window_ = glfwCreateWindow(kW, kH, "graphics test", nullptr, nullptr);
    if (!window_) return;
    glfwMakeContextCurrent(window_);
    ++glfwGraphicsSeq;
  }

  void ReopenWindow() {
    glfwDestroyWindow(window_);
    window_ = nullptr;
    OpenWindow();
    ASSERT_NE(window_, nullptr);
  }

  // Starts a frame cleared to the colour (0..255).
  void Begin(int r, int g, int b) {
    dev->BeginRender();
    bb_graphics_BeginRender();
    bb_graphics_Cls(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
  }
  void End() {
    bb_graphics_EndRender();
    dev->EndRender();
  }

  // One pixel of the frame buffer as 0xAARRGGBB (flushes the batch first).
  uint32_t Pixel(int x, int y) {
    int p = 0;
    dev->ReadPixels(&p, x, y, 1, 1, 0, 1);
    return static_cast<uint32_t>(p);
  }

  // Expects the colour within 1 per component (GL rounds blends its own way).
  void ExpectAt(int x, int y, Rgb want) {
    const uint32_t p = Pixel(x, y);
    const Rgb got{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
    EXPECT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
        << "at (" << x << ", " << y << "): got " << got.r << "," << got.g << "," << got.b << " want " << want.r
        << "," << want.g << "," << want.b;
  }

  struct Probe {
    int x, y;
    Rgb want;
  };
  void ExpectPixels(std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) ExpectAt(p.x, p.y, p.want);
  }

  // Four 8 x 8 frames: 0 blue, 1 white, 2 left half red and right half green,
  // 3 red at half alpha. Loaded from a PNG through the data folder.
  c_Image* LoadFrames(int flags) {
    std::vector<uint8_t> px = SolidRgba(32, 8, 0, 0, 255, 255);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        PutRgba(&px, 32, 8 + x, y, 255, 255, 255, 255);
        PutRgba(&px, 32, 16 + x, y, x < 4 ? 255 : 0, x < 4 ? 0 : 255, 0, 255);
        PutRgba(&px, 32, 24 + x, y, 255, 0, 0, 128);
      }
    EXPECT_TRUE(WritePng(dir.File("frames.png"), 32, 8, 4, px));
    return bb_graphics_LoadImage(u"frames.png", 4, flags);
  }

  tv::TempDir dir{"tv_gfx_"};
  GfxHost* host = nullptr;
  gxtkGraphics* dev = nullptr;

 private:
  static bool glfwReady_;
  GLFWwindow* window_ = nullptr;
  gxtkGL* savedGL_ = nullptr;
  int savedSeq_ = 0;
};

bool RealPictures::glfwReady_ = false;

const Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

TEST_F(RealPictures, RectanglesCoverTheirPixelsFromTheTopLeft) {
  Begin(0, 0, 255);
  bb_graphics_SetColor(255, 0, 0);
  bb_graphics_DrawRect(10, 20, 30, 40);
  ExpectPixels({
      {10, 20, kRed},
      {39, 59, kRed},
      {9, 20, kBlue},
      {10, 19, kBlue},
      {40, 59, kBlue},
      {39, 60, kBlue},
  });
  EXPECT_EQ(Pixel(0, 0) & 0xffffffu, 0x0000ffu) << "ReadPixels gives 0x..RRGGBB";
  End();
}

TEST_F(RealPictures, PremultipliedAndAdditiveBlending) {
  Begin(0, 0, 255);
  bb_graphics_SetColor(255, 0, 0);
  bb_graphics_SetAlpha(0.5f);
  bb_graphics_DrawRect(0, 0, 50, 50);
  // Source (127, 0, 0, 127) over blue: 255 * (1 - 127/255) = 128 of the blue stays.
  ExpectAt(25, 25, {127, 0, 128});

  bb_graphics_SetAlpha(1);
  bb_graphics_SetColor(100, 0, 0);
  bb_graphics_DrawRect(100, 0, 50, 50);
  bb_graphics_SetBlend(1);
  bb_graphics_SetColor(100, 50, 0);
  bb_graphics_DrawRect(100, 0, 50, 50);
  ExpectAt(125, 25, {200, 50, 0});
  bb_graphics_DrawRect(100, 0, 50, 50);
  ExpectAt(125, 25, {255, 100, 0});  // additive light saturates
  End();
}

TEST_F(RealPictures, ScissorClipsDrawingAndClearing) {
  Begin(0, 0, 0);
  bb_graphics_SetScissor(10, 20, 30, 40);
  bb_graphics_SetColor(0, 255, 0);
  bb_graphics_DrawRect(0, 0, kW, kH);
  ExpectPixels({
      {10, 20, kGreen},
      {39, 59, kGreen},
      {9, 20, kBlack},
      {40, 20, kBlack},
      {10, 60, kBlack},
      {10, 19, kBlack},
  });
  bb_graphics_Cls(255, 255, 255);
  ExpectPixels({
      {20, 30, kWhite},
      {100, 100, kBlack},
  });
  bb_graphics_SetScissor(0, 0, kW, kH);
  bb_graphics_DrawRect(100, 100, 5, 5);
  ExpectAt(100, 100, kGreen);
  End();
}

TEST_F(RealPictures, ImageFramesWithHandleRotationAndScale) {
  c_Image* img = LoadFrames(0);
  ASSERT_NE(img, nullptr);
  Begin(0, 0, 0);
  bb_graphics_DrawImage(img, 50, 60, 2);
  ExpectPixels({
      {50, 60, kRed},
      {53, 67, kRed},
      {54, 60, kGreen},
      {57, 67, kGreen},
      {58, 60, kBlack}, // the next frame is not drawn
      {49, 60, kBlack},
      {50, 68, kBlack},
  });

  // Handle at the centre (4, 4); scaled twice and turned a quarter
  // anticlockwise: the green right half ends up on top.
  img->p_SetHandle(4, 4);
  bb_graphics_DrawImage2(img, 100, 100, 90, 2, 2, 2);
  ExpectPixels({
      {93, 92, kGreen},
      {106, 99, kGreen},
      {93, 100, kRed},
      {106, 107, kRed},
      {91, 100, kBlack},
      {108, 100, kBlack},
      {100, 91, kBlack},
      {100, 108, kBlack},
  });

  // Translucent texels are premultiplied: red at half alpha over blue.
  bb_graphics_SetColor(0, 0, 255);
  bb_graphics_DrawRect(150, 10, 20, 20);
  bb_graphics_SetColor(255, 255, 255);
  bb_graphics_DrawImage2(img, 152, 12, 0, 1, 1, 3);
  ExpectPixels({
      {153, 13, Rgb{128, 0, 127}},
      {165, 20, kBlue},
  });
  End();
  delete img;
}

// A picture over 1,024 pixels a side is drawn from several textures (tiles):
// across a seam at 1:1 and scaled down, every pixel shows the picture's own.
TEST_F(RealPictures, LargePicturesShowWholeAcrossTheirTiles) {
  constexpr int w = 2048, h = 1100;  // seams at x = 1024 and y = 1024
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      PutRgba(&px, w, x, y, x < 1024 ? 255 : 0, x < 1024 ? 0 : 255, y < 1024 ? 0 : 255, 255);
  ASSERT_TRUE(WritePng(dir.File("big.png"), w, h, 4, px));
  c_Image* img = bb_graphics_LoadImage(u"big.png", 1, 0);
  ASSERT_NE(img, nullptr);
  const Rgb kMagenta{255, 0, 255}, kCyan{0, 255, 255};

  Begin(0, 0, 0);
  bb_graphics_DrawImage(img, -990, -990, 0);  // picture (1024, 1024) at window (34, 34)
  ExpectPixels({
      {33, 33, kRed},
      {34, 33, kGreen},
      {33, 34, kMagenta},
      {34, 34, kCyan},
      {0, 0, kRed},
      {199, 0, kGreen},
      {0, 109, kMagenta},
      {199, 109, kCyan},
      {100, 110, kBlack},  // below the picture
  });
  End();

  Begin(0, 0, 0);
  bb_graphics_DrawImage2(img, 0, 0, 0, 0.0625f, 0.0625f, 0);  // 128 x 68.75
  ExpectPixels({
      {20, 20, kRed},
      {63, 63, kRed},
      {64, 63, kGreen},
      {100, 20, kGreen},
      {20, 65, kMagenta},
      {100, 65, kCyan},
      {130, 20, kBlack},
  });
  End();
  delete img;
}

TEST_F(RealPictures, VertexColourTintsTheTexture) {
  c_Image* img = LoadFrames(IMAGE_MIDHANDLE);
  ASSERT_NE(img, nullptr);
  Begin(0, 0, 0);
  bb_graphics_SetColor(255, 128, 0);
  bb_graphics_DrawImage(img, 20, 20, 1);  // white frame, handle at its centre
  ExpectPixels({
      {16, 16, Rgb{255, 128, 0}},
      {23, 23, Rgb{255, 128, 0}},
      {15, 16, kBlack},
  });
  End();
  delete img;
}

TEST_F(RealPictures, OvalsPolygonsLinesAndPoints) {
  Begin(0, 0, 0);
  bb_graphics_DrawOval(100, 100, 40, 20);  // centre (120, 110)
  ExpectPixels({
      {120, 110, kWhite},
      {138, 110, kWhite},
      {120, 102, kWhite},
      {102, 102, kBlack},
      {137, 118, kBlack},
      {141, 110, kBlack},
  });

  bb_graphics_SetColor(255, 0, 0);
  bb_graphics_DrawPoly(std::vector<float>{10, 10, 60, 10, 10, 60});
  ExpectPixels({
      {15, 15, kRed},
      {12, 50, kRed},
      {50, 50, kBlack},
  });

  bb_graphics_SetColor(0, 255, 0);
  bb_graphics_DrawPoly(std::vector<float>{150, 10, 190, 10, 195, 40, 170, 60, 145, 40});  // five points: a fan
  ExpectPixels({
      {170, 30, kGreen},
      {170, 55, kGreen},
      {148, 55, kBlack},
  });

  bb_graphics_SetColor(0, 0, 255);
  bb_graphics_DrawPoint(5, 80);
  ExpectPixels({
      {5, 80, kBlue},
      {6, 80, kBlack},
      {5, 81, kBlack},
  });
  bb_graphics_DrawLine(10, 90, 30, 90);
  ExpectPixels({
      {20, 90, kBlue},
      {20, 91, kBlack},
  });
  End();
}

TEST_F(RealPictures, ImagesShowAgainAfterTheWindowIsRecreated) {
  c_Image* img = LoadFrames(0);
  ASSERT_NE(img, nullptr);
  Begin(0, 0, 0);
  bb_graphics_DrawImage(img, 10, 10, 2);
  ExpectPixels({
      {10, 10, kRed},
      {14, 10, kGreen},
  });
  End();
  const int seqBefore = img->m_surface->m_seq;

  ReopenWindow();  // a new context: the old texture is gone with it
  Begin(0, 0, 0);
  bb_graphics_DrawImage(img, 10, 10, 2);
  bb_graphics_DrawImage(img, 30, 10, 0);
  ExpectPixels({
      {10, 10, kRed},
      {14, 10, kGreen},
      {30, 10, kBlue},
  });
  End();
  EXPECT_EQ(img->m_surface->m_seq, seqBefore + 1);
  delete img;
}

}  // namespace
