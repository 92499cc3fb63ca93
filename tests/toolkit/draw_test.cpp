// Draw list: recording, commit, replay, the virtual screen, style and primitives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graphics/gxtkgl.h"
#include "harness/harness.h"
#include "host/app.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

// Records n rectangles (one record each) at the current style.
void RecordRects(int n) {
  // Each rectangle takes one record, so n is also the number of records added while there is room.
  for (int i = 0; i < n; ++i) bb_kivo_Rect(static_cast<float>(i % 100), 0, 1, 1);
}

size_t VertexCount(const gxtkRecordingGL& gl) {
  size_t n = 0;
  for (const auto& d : gl.draws) n += d.vertices.size();
  return n;
}

// Bounding box of the vertices of one draw call.
struct Box {
  // The corners start inside out, so the first vertex sets all four.
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Box Bounds(const std::vector<gxtkVertex>& v, size_t from, size_t count) {
  Box b;
  for (size_t i = from; i < from + count && i < v.size(); ++i) {
    b.x0 = std::min(b.x0, v[i].x);
    b.y0 = std::min(b.y0, v[i].y);
    b.x1 = std::max(b.x1, v[i].x);
    b.y1 = std::max(b.y1, v[i].y);
  }
  return b;
}

// All vertices of a render, in drawing order.
std::vector<gxtkVertex> AllVertices(const gxtkRecordingGL& gl) {
  std::vector<gxtkVertex> all;
  for (const auto& d : gl.draws) all.insert(all.end(), d.vertices.begin(), d.vertices.end());
  return all;
}

// A harness drawing into a recording GL driver.
struct Recorded {
  gxtkRecordingGL gl;
  tv::Harness h;
  explicit Recorded(int w = 800, int hgt = 600) : h(Make(&gl, w, hgt)) {}
  static tv::Harness::Options Make(gxtkGL* gl, int w, int hgt) {
    tv::Harness::Options o;
    o.gl = gl;
    o.width = w;
    o.height = hgt;
    return o;
  }
  // Renders and returns the vertices GL received.
  std::vector<gxtkVertex> Render() {
    gl.Reset();
    h.Render();
    return AllVertices(gl);
  }
};

}  // namespace

TEST(DrawList, RecordCopiesStyleKindAndShape) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  bb_kivo_SetCol(10, 20, 30, 0.5f);
  bb_kivo_SetSize(2, 3);
  bb_kivo_SetRot(45);
  // The shape call copies the style as it stands, so the setters must come first.
  bb_kivo_Triangle(1, 2, 3, 4, 5, 6);
  ASSERT_EQ(bb_kivo_Sprtup, 1);
  const tv::DrawRecord d = tv::UnpackRecord(bb_kivo_KIVO_Draw, 0);
  EXPECT_EQ(d.alpha, 0.5f);
  EXPECT_EQ(d.r, 10);
  EXPECT_EQ(d.g, 20);
  EXPECT_EQ(d.b, 30);
  EXPECT_EQ(d.sizeX, 2);
  EXPECT_EQ(d.sizeY, 3);
  EXPECT_EQ(d.rot, 45);
  EXPECT_EQ(d.kind, KIVO_KIND_TRIANGLE);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(d.p[k], k + 1);
}

TEST(DrawList, AppendStopsAfter5001Records) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  // A record is refused once the count is above 5000, so one more than 5000 fits. The zero kind
  // behind the last record shows that the refused call wrote nothing there.
  RecordRects(5000);
  EXPECT_EQ(bb_kivo_Sprtup, 5000);
  bb_kivo_Rect(7, 7, 1, 1);  // appended: the count was 5000
  EXPECT_EQ(bb_kivo_Sprtup, 5001);
  bb_kivo_Rect(9, 9, 1, 1);  // the 5,002nd record is dropped
  EXPECT_EQ(bb_kivo_Sprtup, 5001);
  EXPECT_EQ(bb_kivo_KIVO_Draw[5001 * KIVO_REC_FLOATS + KIVO_REC_KIND], 0.0f);
}

TEST(DrawList, CommitNeedsMoreThanFifteenRecords) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  RecordRects(16);
  bb_kivo_Buffer();
  EXPECT_EQ(bb_kivo_Bufferup, 16);
  EXPECT_EQ(bb_kivo_Sprtup, 0);

  // Fifteen records in another colour are refused and the buffer keeps its 16 white ones: red is
  // still 255 and not 1. The count is reset by hand before each round.
  bb_kivo_Sprtup = 0;
  bb_kivo_SetCol(1, 2, 3);
  RecordRects(15);
  bb_kivo_Buffer();
  EXPECT_EQ(bb_kivo_Bufferup, 16) << "15 records leave the previous frame";
  EXPECT_EQ(bb_kivo_KIVO_Buffer[KIVO_STYLE_RED], 255.0f);

  bb_kivo_Sprtup = 0;
  bb_kivo_SetCol(1, 2, 3);  // the commit's particle pass reset the style
  RecordRects(17);
  bb_kivo_Buffer();
  EXPECT_EQ(bb_kivo_Bufferup, 17);
  EXPECT_EQ(bb_kivo_KIVO_Buffer[KIVO_STYLE_RED], 1.0f);
}

TEST(DrawList, ResetDrawAfterSkewAppendsPlainSkewRecord) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  // A skew is a record of its own and applies to what follows it. Three records come out: the
  // skew, the rectangle and, from ResetDraw, a zero skew that ends the effect for later shapes.
  bb_kivo_SetSkew(0.5f, 0.25f);
  bb_kivo_Rect(0, 0, 1, 1);
  bb_kivo_ResetDraw();
  ASSERT_EQ(bb_kivo_Sprtup, 3);
  const tv::DrawRecord a = tv::UnpackRecord(bb_kivo_KIVO_Draw, 0);
  const tv::DrawRecord c = tv::UnpackRecord(bb_kivo_KIVO_Draw, 2);
  EXPECT_EQ(a.kind, KIVO_KIND_SKEW);
  EXPECT_EQ(a.skewX, 0.5f);
  EXPECT_EQ(a.skewY, 0.25f);
  EXPECT_EQ(c.kind, KIVO_KIND_SKEW);
  EXPECT_EQ(c.skewX, 0.0f);
  EXPECT_EQ(c.skewY, 0.0f);
  // Without records a skewed style is just cleared.
  bb_kivo_Sprtup = 0;
  bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SKEWX] = 1;
  bb_kivo_ResetDraw();
  EXPECT_EQ(bb_kivo_Sprtup, 0);
  EXPECT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SKEWX], 0.0f);
}

TEST(DrawReplay, FullListDrawsOnly4999Records) {
  Recorded r;
  // One rectangle costs a fixed number of vertices; measure it with 16.
  bb_kivo_Sprtup = 0;
  RecordRects(16);
  bb_kivo_Buffer();
  r.Render();
  // The background goes through as one more rectangle, so 16 records give 17 equal shares of the
  // vertices.
  const size_t per = VertexCount(r.gl) / 17;  // 16 records and the background
  ASSERT_GT(per, 0u);

  bb_kivo_Sprtup = 0;
  // Of 5002 calls 5001 are stored and committed, and the replay cuts them to 4999. With the
  // background that makes 5000 rectangles.
  RecordRects(5002);
  bb_kivo_Buffer();
  EXPECT_EQ(bb_kivo_Bufferup, 5001);
  r.Render();
  EXPECT_EQ(bb_kivo_Bufferup, 4999);
  EXPECT_EQ(VertexCount(r.gl), per * 5000);
  EXPECT_EQ(bb_kivo_KIVO_Data[3], 4999.0f);
}

TEST(DrawReplay, PausedBackgroundIsBlack) {
  Recorded r;
  bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BG] = 200;
  bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BG + 1] = 100;
  bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGALPHA] = 1;
  std::vector<gxtkVertex> v = r.Render();
  ASSERT_FALSE(v.empty());
  // The background is drawn first, so v[0] belongs to it. It must differ from black here, or the
  // paused check below would prove nothing.
  EXPECT_NE(v[0].color, 0xff000000u);
  bb_kivo_KIVO_Paused = 1;
  v = r.Render();
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v[0].color, 0xff000000u);  // black, opaque
  // Six vertices, two triangles, make up the background. It reaches 128 units past each side of
  // the 800 by 600 screen.
  const Box b = Bounds(v, 0, 6);
  EXPECT_EQ(b.x0, -128);
  EXPECT_EQ(b.y0, -128);
  EXPECT_EQ(b.x1, 800 + 128);
  EXPECT_EQ(b.y1, 600 + 128);
}

TEST(DrawReplay, RenderingTwiceDrawsTheSamePicture) {
  Recorded r;
  bb_kivo_Sprtup = 0;
  bb_kivo_SetCol(255, 0, 0, 0.5f);
  // 20 rectangles and a line make 21 records, enough for a commit. The second render gets no new
  // commit, so the replay must leave the buffer fit to be drawn again.
  RecordRects(20);
  bb_kivo_Line(0, 0, 100, 100);
  bb_kivo_Buffer();
  const std::vector<gxtkVertex> a = r.Render();
  const std::vector<gxtkVertex> b = r.Render();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
    EXPECT_EQ(a[i].color, b[i].color);
  }
}

TEST(DrawReplay, OverscanShrinksAndShiftsUntilSkewRecord) {
  Recorded r(1000, 500);
  r.Render();  // the virtual screen follows the window: scale 1.25, 800 x 400
  bb_kivo_KIVO_Set[21] = 10;
  bb_kivo_Sprtup = 0;
  RecordRects(15);          // filler so the commit takes place
  bb_kivo_Rect(0, 0, 100, 100);
  bb_kivo_SetSkew(0, 0);    // kind 101: the plain mapping from here on
  bb_kivo_Rect(0, 0, 100, 100);
  bb_kivo_Buffer();
  const std::vector<gxtkVertex> v = r.Render();
  const size_t per = 6;
  ASSERT_GE(v.size(), per * 18);
  // s is about 0.802 * 1.25 = 1.0025, so the first rectangle starts near 100.25, 50.12 and is
  // about 100.25 wide.
  const float s = (1.0f - 20.0f / 101.0f) * 1.25f;
  const Box shifted = Bounds(v, per * 16, per);
  EXPECT_NEAR(shifted.x0, s * 100, 1e-3);
  EXPECT_NEAR(shifted.y0, s * 100 * 500 / 1000, 1e-3);
  EXPECT_NEAR(shifted.x1 - shifted.x0, s * 100, 1e-3);
  // Counting quads from the background at 0, the fillers are 1 to 15 and the shifted rectangle is
  // 16. The skew record draws nothing itself, so the plain one is 17, and at scale 1.25 its 100
  // units become 125.
  const Box plain = Bounds(v, per * 17, per);
  EXPECT_NEAR(plain.x0, 0, 1e-3);
  EXPECT_NEAR(plain.y0, 0, 1e-3);
  EXPECT_NEAR(plain.x1, 125, 1e-3);
  EXPECT_NEAR(plain.y1, 125, 1e-3);
}

TEST(DrawReplay, ImageRecordOfEmptySlotDrawsNothing) {
  Recorded r;
  bb_kivo_Sprtup = 0;
  // With four frames, frame 2 is in range, so only the missing image stops the drawing. The 17
  // quads are the 16 rectangles and the background.
  bb_kivo_KIVO_ImgD[5] = 4;
  RecordRects(16);
  bb_kivo_DrawImg(5, 10, 10, 2);  // slot 5 holds no image
  bb_kivo_Buffer();
  const std::vector<gxtkVertex> v = r.Render();
  EXPECT_EQ(v.size(), 6u * 17);
}

// Virtual screen from the window size, at the render.
TEST(VirtualScreen, FiguresForWindowShapes) {
  // The longer side becomes 800 units. For landscape 1280 / 800 = 1.6 and 720 / 1.6 = 450; for
  // portrait 1000 / 800 = 1.25 and 600 / 1.25 = 480.
  struct Case {
    int w, h;
    float scale;
    int vw, vh;
  } cases[] = {
      {1280, 720, 1.6f, 800, 450},   // landscape
      {800, 800, 1.0f, 800, 800},    // square
      {600, 1000, 1.25f, 480, 800},  // portrait
      {640, 480, 0.8f, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Recorded r(c.w, c.h);
    r.Render();
    EXPECT_FLOAT_EQ(bb_kivo_KIVO_Scale, c.scale);
    EXPECT_EQ(bb_kivo_jscrw, c.vw);
    EXPECT_EQ(bb_kivo_jscrh, c.vh);
    EXPECT_EQ(bb_kivo_RealW, c.w);
    EXPECT_EQ(bb_kivo_WRealH, c.h);
  }
}

TEST(VirtualScreen, OrientationFollowsOneRenderLater) {
  Recorded r(800, 800);
  r.Render();
  r.Render();
  EXPECT_EQ(bb_kivo_KIVO_Orientation, 0);
  r.h.Resize(800, 801);
  r.h.Run(1);  // the device size is taken at the next update or render
  r.Render();
  EXPECT_EQ(bb_kivo_KIVO_Orientation, 0) << "uses the previous render's figures";
  // The scale is 801 / 800 = 1.00125, and 800 / 1.00125 = 799.001 is cut to 799.
  EXPECT_EQ(bb_kivo_jscrw, 799);  // 800 units along the longer side
  EXPECT_EQ(bb_kivo_jscrh, 800);
  r.Render();
  EXPECT_EQ(bb_kivo_KIVO_Orientation, 1);
}

TEST(VirtualScreen, CameraEasesOneEighthPerRender) {
  Recorded r;
  // Each render covers an eighth of the distance to the aim: 80 / 8 = 10 takes scrx to 70 and
  // appears in ScrollX, and 16 / 8 = 2 moves scry.
  bb_kivo_scrx = 80;
  bb_kivo_aimx = 0;
  bb_kivo_scry = 0;
  bb_kivo_aimy = 16;
  r.Render();
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_ScrollX, 10);
  EXPECT_FLOAT_EQ(bb_kivo_scrx, 70);
  EXPECT_FLOAT_EQ(bb_kivo_scry, 2);
}

TEST(Statistics, SampledOncePerSecond) {
  tv::Harness h;
  h.Run(30);
  const float first = bb_kivo_KIVO_Data[1];
  h.Run(20);  // still within the same second of the clock
  EXPECT_EQ(bb_kivo_KIVO_Data[1], first);
  h.AdvanceClock(1000);
  h.Run(1);
  EXPECT_GT(bb_kivo_KIVO_Data[1], first);
  EXPECT_EQ(bb_kivo_KIVO_Data[8], 0.0f);
}

TEST(UpdateWorld, FunctionKeysToggleDisplayModes) {
  tv::Harness h;
  // Both taps are handled in one update. Each mode is also kept in a Set entry, 22 for F1 and 23
  // for F2, and the pair must agree.
  h.Tap(KEY_F1);
  h.Tap(KEY_F2);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_DebugMode, 1);
  EXPECT_EQ(bb_kivo_KIVO_Set[22], 1);
  EXPECT_EQ(bb_kivo_KIVO_ScreenshotMode, 1);
  EXPECT_EQ(bb_kivo_KIVO_Set[23], 1);
  h.Hold(KEY_F1);  // a new press toggles once, however long it is held
  h.Run(3);
  EXPECT_EQ(bb_kivo_KIVO_DebugMode, 0);
  EXPECT_EQ(bb_kivo_KIVO_Set[22], 0);
  h.Release(KEY_F1);
  h.Tap(KEY_F1);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_DebugMode, 1);
}

TEST(UpdateWorld, F11SwitchesFullScreen) {
  tv::Harness h;
  h.Tap(KEY_F11);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 1);
  EXPECT_EQ(bb_app_DeviceWidth(), 1920);
  h.Tap(KEY_F11);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 0);
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
  EXPECT_EQ(bb_app_DeviceHeight(), 480);
}

TEST(UpdateWorldDeathTest, F4QuitsAtOnce) {
  // The threadsafe style runs the test program afresh for the child, and the harness is built
  // inside the statement, so the exit ends only that child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tv::Harness h;
        h.Tap(KEY_F4);
        h.Run(1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(UpdateWorld, BackgroundEasesOneSixteenthAndVolumesClamp) {
  tv::Harness h;
  bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BG] = 0;
  bb_kivo_SetCLSCol(160, 300, -5, 1);
  bb_kivo_KIVO_Set[0] = 14;
  bb_kivo_KIVO_Set[1] = -3;
  h.Run(1);
  // The background starts 160 short of its aim, and one step is 160 / 16 = 10. The aims end up
  // within 0 to 255; the volumes, written straight into the settings, are cut to 0 to 10 by the
  // update.
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BG], 10);
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM + 1], 255);
  EXPECT_FLOAT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM + 2], 0);
  EXPECT_EQ(bb_kivo_KIVO_Set[0], 10);
  EXPECT_EQ(bb_kivo_KIVO_Set[1], 0);
}

TEST(UpdateWorld, OutsideGameClearsPauseAndPausePosition) {
  tv::Harness h;
  // No game has been started, so one update takes both planted values back: the pause to 0 and its
  // menu position to 1.
  bb_kivo_KIVO_Paused = 1;
  bb_kivo_KIVO_MenuPos[40] = 3;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 0);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[40], 1);
}

// Style setters and primitives.
TEST(DrawStyle, SettersClampAsDocumented) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  // s[0] is alpha, s[1] to s[3] are the colour, s[4] and s[5] the size.
  float* s = bb_kivo_KIVO_DrawStyle;
  bb_kivo_Alpha(0.3f);
  // KIVO_KEEP_ALPHA leaves the 0.3 set just before, while later an alpha of 2 is cut to 1 and -1
  // to 0.
  bb_kivo_SetCol(300, -5, 128, KIVO_KEEP_ALPHA);
  EXPECT_EQ(s[1], 255);
  EXPECT_EQ(s[2], 0);
  EXPECT_EQ(s[3], 128);
  EXPECT_EQ(s[0], 0.3f);
  bb_kivo_SetCol(0, 0, 0, 2);
  EXPECT_EQ(s[0], 1);
  bb_kivo_Alpha(-1);
  EXPECT_EQ(s[0], 0);
  bb_kivo_SetSize(2, KIVO_SAME_SIZE);
  EXPECT_EQ(s[4], 2);
  EXPECT_EQ(s[5], 2);
  bb_kivo_SetSize(2, 3);
  EXPECT_EQ(s[5], 3);
  EXPECT_EQ(bb_kivo_Sprtup, 0) << "setters record nothing";
}

TEST(DrawStyle, PaletteAndColourWheel) {
  bb_kivo_ResetGlobals();
  float* s = bb_kivo_KIVO_DrawStyle;
  // Inks 0 and 10 give the same values, 0.3 * 255 = 76.5.
  for (int n : {0, 10}) {
    bb_kivo_Ink(n, 1);
    EXPECT_NEAR(s[1], 76.5f, 1e-3);
    EXPECT_NEAR(s[3], 76.5f, 1e-3);
  }
  bb_kivo_Ink(3, 2);
  EXPECT_EQ(s[1], 255);
  EXPECT_EQ(s[2], 255);
  EXPECT_NEAR(s[3], 51, 1e-3);
  bb_kivo_InkRot(0, 1, 1);  // hue 0: red full, green and blue at a quarter
  EXPECT_NEAR(s[1], 255, 1e-3);
  EXPECT_NEAR(s[2], 63.75f, 1e-2);
  EXPECT_NEAR(s[3], 63.75f, 1e-2);
  bb_kivo_BGRot(0, 0, 0.5f);  // no saturation, darker: grey 0
  EXPECT_EQ(s[KIVO_STYLE_BGAIM], 0);
  EXPECT_EQ(s[KIVO_STYLE_BGALPHA], 1);
}

TEST(DrawPrimitives, RectHandleAndImageSlots) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  // A handle of 1, 1 centres the rectangle, and the record stores its corner: 100 - 40 / 2 = 80
  // and 100 - 20 / 2 = 90.
  bb_kivo_Rect(100, 100, 40, 20, 1, 1);
  tv::DrawRecord d = tv::UnpackRecord(bb_kivo_KIVO_Draw, 0);
  EXPECT_EQ(d.kind, KIVO_KIND_RECT);
  EXPECT_EQ(d.p[0], 80);
  EXPECT_EQ(d.p[1], 90);
  EXPECT_EQ(d.p[2], 40);
  EXPECT_EQ(d.p[3], 20);

  bb_kivo_Sprtup = 0;
  bb_kivo_DrawImg(0, 1, 1, 0);
  bb_kivo_DrawImg(100, 1, 1, 0);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
  // With four frames, frame 7 comes round to 3 and -1 to the last one, also 3. A frame count of 0
  // or less gives frame 0.
  struct {
    int frames, frame, expect;
  } cases[] = {{4, 7, 3}, {4, -1, 3}, {0, 5, 0}, {-2, 9, 0}, {49, 48, 48}};
  for (const auto& c : cases) {
    bb_kivo_Sprtup = 0;
    bb_kivo_KIVO_ImgD[5] = c.frames;
    bb_kivo_DrawImg(5, 3, 4, c.frame);
    d = tv::UnpackRecord(bb_kivo_KIVO_Draw, 0);
    EXPECT_EQ(d.kind, KIVO_KIND_IMAGE);
    EXPECT_EQ(d.slot, 5);
    EXPECT_EQ(d.p[2], c.expect) << c.frames << " frames, frame " << c.frame;
  }
}

TEST(DrawPrimitives, GradientBands) {
  bb_kivo_ResetGlobals();
  bb_kivo_ResetDraw();
  bb_kivo_CLSGradient(200, 100, 400);
  // Bands lie 32 apart from -128, so the 27th is at -128 + 26 * 32 = 704. Being 33 high, the first
  // reaches one unit into the next.
  ASSERT_EQ(bb_kivo_Sprtup, 27);
  const tv::DrawRecord first = tv::UnpackRecord(bb_kivo_KIVO_Draw, 0);
  const tv::DrawRecord last = tv::UnpackRecord(bb_kivo_KIVO_Draw, 26);
  EXPECT_EQ(first.p[1], -128);
  EXPECT_EQ(last.p[1], 704);
  EXPECT_EQ(first.p[2], 800 + 256);
  EXPECT_EQ(first.p[3], 33);
  // f = -128 / 1200 + 0.5 at the top band.
  EXPECT_EQ(first.r, static_cast<int>(200 * (-128.0f / 1200.0f + 0.5f)));
  EXPECT_EQ(first.b, static_cast<int>(255 * (-128.0f / 1200.0f + 0.5f)));
  EXPECT_EQ(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_BGAIM + 2], 255);
}

TEST(DrawImages, PathsFollowTheSlot) {
  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = 517;
  EXPECT_EQ(bbToUtf8(bb_kivo_ImgPath(1, u"gfx")), "517/gfx.png");
  // Slot 69 still belongs to the game's own folder, and slot 70 already to the shared one.
  EXPECT_EQ(bbToUtf8(bb_kivo_ImgPath(69, u"logo")), "517/logo.png");
  EXPECT_EQ(bbToUtf8(bb_kivo_ImgPath(70, u"parts")), "common/parts.png");
}

TEST(DrawImages, MissingFileLeavesSlotEmpty) {
  tv::Harness h;
  bb_kivo_LoadImg(12, u"no-such-picture", 32, 32, 3);
  // The frame count and width are kept even without a picture; the null image is what marks the
  // slot as empty.
  EXPECT_EQ(bb_kivo_KIVO_Img[12], nullptr);
  EXPECT_EQ(bb_kivo_KIVO_ImgD[12], 3);
  EXPECT_EQ(bb_kivo_KIVO_ImgW[12], 32);
}
