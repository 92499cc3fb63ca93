// The batching renderer seen through the recording GL driver: how many draw
// calls reach GL, and the vertices exactly as GL reads them.
#include <cstring>

#include "gfx_fixtures.h"

namespace {

using Draw = gxtkRecordingGL::DrawCall;

// Byte 0 is the lowest eight bits, whatever the byte order of the machine: 0x7f00407f gives 0x7f,
// 0x40, 0x00, 0x7f for i = 0 to 3.
uint8_t ColorByte(uint32_t color, int i) { return static_cast<uint8_t>(color >> (8 * i)); }

// Tests start inside an open frame with an empty recording, so the counts they check come from
// their own calls. They talk to the device directly, without the graphics module and its lazy
// matrix.
class Batching : public RecordingGfx {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since dev and gl are used right after it.
    RecordingGfx::SetUp();
    dev->BeginRender();
    // Cleared after BeginRender, so that the GL calls which open the frame are not counted.
    gl.Reset();
  }

  // A 64 x 32 RGBA surface with a texture in the current context.
  gxtkSurface* MakeSurface(int w = 64, int h = 32) {
    // The caller holds a reference and has to Release it. The check is an EXPECT because the
    // ASSERT macros return without a value and do not compile in a function that returns one.
    gxtkSurface* s = dev->CreateSurface(w, h);
    EXPECT_NE(s, nullptr);
    return s;
  }
};

// Draws 44 rectangles more than the buffer holds. The full buffer goes to GL in the middle of the
// loop, the rest at EndRender. Each rectangle has its own number as x, so a vertex tells which
// rectangle it came from.
TEST_F(Batching, FullBufferFlushes) {
  for (int i = 0; i < GXTK_MAX_QUADS + 44; ++i) dev->DrawRect(static_cast<float>(i), 0, 1, 1);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 2u);
  EXPECT_TRUE(gl.draws[0].indexed);
  EXPECT_EQ(gl.draws[0].mode, GXTK_GL_TRIANGLES);
  // A quad is two triangles, so it counts six indices: the remaining 44 rectangles make 264.
  EXPECT_EQ(gl.draws[0].count, GXTK_MAX_QUADS * 6);
  EXPECT_EQ(gl.draws[1].count, 44 * 6);
  // The first rectangle that does not fit starts the second batch.
  EXPECT_EQ(gl.draws[1].vertices[0].x, static_cast<float>(GXTK_MAX_QUADS));
}

TEST_F(Batching, QuadIndicesShareTheFirstToThirdDiagonal) {
  dev->DrawRect(10, 20, 5, 6);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 1u);
  const std::vector<gxtkVertex>& v = gl.draws[0].vertices;
  ASSERT_EQ(v.size(), 6u);
  // The corners run top left, top right, bottom right, bottom left, and the triangles are 0-1-2
  // and 0-2-3. The recording lists vertices in index order, so the four corners show up as six
  // entries.
  const float expect[6][2] = {{10, 20}, {15, 20}, {15, 26}, {10, 20}, {15, 26}, {10, 26}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, expect[i][0]) << i;
    EXPECT_EQ(v[i].y, expect[i][1]) << i;
  }
}

// The driver rebuilds its state at every switch: batches that follow each
// other on one texture switch texturing on and bind once.
TEST_F(Batching, TextureStateIsKeptAcrossBatches) {
  gxtkSurface* a = MakeSurface();
  gxtkSurface* b = MakeSurface();
  // Making the surfaces may have used GL too, so the frame is opened again and the recording
  // cleared before anything is counted.
  dev->BeginRender();
  gl.Reset();
  for (int i = 0; i < 3; ++i) {
    dev->DrawSurface(a, 0, 0);
    // SetBlend ends the batch even when the mode stays the same, as with i = 0, so the three draws
    // of one surface arrive as three draw calls.
    dev->SetBlend(i % 2);
  }
  dev->DrawSurface(b, 0, 0);
  dev->DrawRect(0, 0, 1, 1);
  dev->DrawSurface(b, 0, 0);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 6u);
  const bool textured[6] = {true, true, true, true, false, true};
  const unsigned int texture[6] = {a->m_texture, a->m_texture, a->m_texture, b->m_texture, 0, b->m_texture};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(gl.draws[i].textured, textured[i]) << i;
    // The 0 in the table for the rectangle is a filler. An untextured draw has no texture worth
    // comparing.
    if (textured[i]) {
      EXPECT_EQ(gl.draws[i].texture, texture[i]) << i;
    }
  }
  EXPECT_EQ(gl.textureSwitches, 3) << "on, off for the rectangle, on again";
  EXPECT_EQ(gl.textureBinds, 2) << "a once, b once";
  a->Release();
  b->Release();
}

// GL 1.5 and later get the batch through buffers, older GL through the client
// arrays; GL reads the same vertices either way.
TEST_F(Batching, BuffersFromGl15ClientArraysBefore) {
  // The version string alone picks the path. One without a usable number, such as "garbage", is
  // expected to take the client arrays, like GL 1.4.
  const struct {
    const char* version;
    bool buffers;
  } cases[] = {{"1.1 Mesa", false}, {"1.4", false}, {"1.5", true}, {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
               {"", false},         {"garbage", false}};
  std::vector<gxtkVertex> reference;
  // The vector gets its full size here and does not grow, so the pointers handed to gxtkSetGL stay
  // valid. All drivers exist at once and so have different addresses, which drivers declared
  // inside the loop might not.
  std::vector<gxtkRecordingGL> drivers(sizeof cases / sizeof cases[0]);  // each a new driver to the device
  for (size_t k = 0; k < drivers.size(); ++k) {
    const auto& c = cases[k];
    gxtkRecordingGL& fresh = drivers[k];
    // The version must be in place before the device gets the driver and can ask for it.
    fresh.version = c.version;
    gxtkSetGL(&fresh);
    gxtkSurface* s = MakeSurface();
    dev->BeginRender();
    dev->DrawRect(1, 2, 3, 4);
    dev->DrawSurface2(s, 5, 6, 8, 8, 8, 8);
    dev->DrawLine(0, 0, 9, 9);
    dev->EndRender();
    EXPECT_EQ(fresh.bufferUploads > 0, c.buffers) << c.version;
    ASSERT_EQ(fresh.draws.size(), 3u) << c.version;
    std::vector<gxtkVertex> seen;
    // Joins the three draws into one list: six vertices for the rectangle, six for the surface,
    // two for the line.
    for (const Draw& d : fresh.draws) seen.insert(seen.end(), d.vertices.begin(), d.vertices.end());
    ASSERT_EQ(seen.size(), 6u + 6u + 2u) << c.version;
    // The first case, which uses client arrays, becomes the reference that the later cases are
    // compared with.
    if (reference.empty()) reference = seen;
    for (size_t i = 0; i < seen.size(); ++i) {  // untextured vertices carry no texture coordinates
      EXPECT_EQ(seen[i].x, reference[i].x) << c.version << " vertex " << i;
      EXPECT_EQ(seen[i].y, reference[i].y) << c.version << " vertex " << i;
      EXPECT_EQ(seen[i].color, reference[i].color) << c.version << " vertex " << i;
    }
    // Released while its own driver is still installed, because the texture was made there and not
    // in the shared recorder.
    s->Release();
    gxtkSetGL(&gl);
  }
}

// Texturing is GL state, so going from rectangle to surface and back costs three draws. Colour,
// alpha and matrix are worked into each vertex as it is stored, so changing them leaves the batch
// whole.
TEST_F(Batching, SurfaceChangesBreakTheBatchColourAndMatrixDoNot) {
  gxtkSurface* s = MakeSurface();
  dev->DrawRect(0, 0, 1, 1);
  dev->DrawSurface(s, 0, 0);
  dev->DrawRect(0, 0, 1, 1);
  dev->EndRender();
  EXPECT_EQ(gl.draws.size(), 3u);
  EXPECT_FALSE(gl.draws[0].textured);
  EXPECT_TRUE(gl.draws[1].textured);
  EXPECT_EQ(gl.draws[1].texture, s->m_texture);
  EXPECT_FALSE(gl.draws[2].textured);

  gl.Reset();
  dev->DrawRect(0, 0, 1, 1);
  dev->SetColor(10, 20, 30);
  dev->SetAlpha(0.5f);
  dev->SetMatrix(2, 0, 0, 2, 5, 5);
  dev->DrawRect(0, 0, 1, 1);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 1u);
  // Two rectangles of six indices each in one draw; entry 6 is the first corner of the second one,
  // at 0 * 2 + 5 = 5.
  EXPECT_EQ(gl.draws[0].count, 12);
  EXPECT_NE(gl.draws[0].vertices[0].color, gl.draws[0].vertices[6].color);
  EXPECT_EQ(gl.draws[0].vertices[6].x, 5.0f);  // second rectangle through the new matrix
  s->Release();
}

// The batch holds primitives of one vertex count. The last point cannot join the first two across
// the line, because that would change the drawing order.
TEST_F(Batching, VertexCountPerPrimitiveBreaksTheBatch) {
  dev->DrawPoint(0, 0);
  dev->DrawPoint(1, 1);
  dev->DrawLine(0, 0, 5, 5);
  dev->DrawPoint(2, 2);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 3u);
  EXPECT_EQ(gl.draws[0].mode, GXTK_GL_POINTS);
  EXPECT_EQ(gl.draws[0].count, 2);
  EXPECT_EQ(gl.draws[1].mode, GXTK_GL_LINES);
  EXPECT_EQ(gl.draws[2].mode, GXTK_GL_POINTS);
}

TEST_F(Batching, PointsAndLinesSitOnPixelCentresRectanglesDoNot) {
  dev->DrawPoint(10, 20);
  // Every call in this test has another vertex count than the one before, so it starts a new batch
  // and its vertices begin at index 0.
  EXPECT_EQ(dev->Vertices()[0].x, 10.5f);
  EXPECT_EQ(dev->Vertices()[0].y, 20.5f);
  dev->DrawLine(1, 2, 3, 4);
  EXPECT_EQ(dev->Vertices()[0].x, 1.5f);
  EXPECT_EQ(dev->Vertices()[1].y, 4.5f);
  dev->DrawRect(10, 20, 5, 5);
  EXPECT_EQ(dev->Vertices()[0].x, 10.0f);
  EXPECT_EQ(dev->Vertices()[0].y, 20.0f);
  // The offset comes after the matrix.
  dev->SetMatrix(2, 0, 0, 2, 0, 0);
  // The matrix gives 10 * 2 = 20 and the half pixel is added to that. Adding it first would give
  // 10.5 * 2 = 21.
  dev->DrawPoint(10, 20);
  EXPECT_EQ(dev->Vertices()[0].x, 20.5f);
  EXPECT_EQ(dev->Vertices()[0].y, 40.5f);
}

// The expected counts are multiples of 4 from 12 to 1024, taken from the size after scaling. Size
// 23.9 goes down to 20, 100 at scale 2 gives 200, and 100 at scale 0.1 is 10 on screen and is
// raised to 12. The huge last size checks that the limit holds for values no int can store.
TEST_F(Batching, OvalSegmentsFollowTheOnScreenSize) {
  struct Case {
    float size;
    float scale;
    int segments;
  } cases[] = {
      {4, 1, 12},  {22, 1, 20},  {23.9f, 1, 20}, {24, 1, 24},   {26, 1, 24},   {400, 1, 400},
      {4000, 1, 1024}, {100, 2, 200}, {100, 0.1f, 12}, {1e30f, 1, 1024},
  };
  for (const Case& c : cases) {
    dev->SetMatrix(c.scale, 0, 0, c.scale, 0, 0);
    dev->DrawOval(0, 0, c.size, c.size);
    // For an oval the batch kind is its number of vertices.
    EXPECT_EQ(dev->BatchKind(), c.segments) << c.size << " x" << c.scale;
    EXPECT_EQ(dev->BatchCount(), c.segments);
    // Empties the batch. Without it the second of two ovals with 20 segments would join the first
    // and the count would be 40.
    dev->Flush();
  }
}

TEST_F(Batching, OvalVerticesGoAnticlockwiseFromTheRight) {
  dev->DrawOval(10, 20, 40, 20);  // centre (30, 30), radii 20 and 10
  const gxtkVertex* v = dev->Vertices();
  // A multiple of 4, so n / 4 = 7 is exactly a quarter turn and that vertex lies at the top, at y
  // = 30 - 10 = 20.
  const int n = dev->BatchKind();
  ASSERT_EQ(n, 28);
  EXPECT_FLOAT_EQ(v[0].x, 50.0f);
  EXPECT_FLOAT_EQ(v[0].y, 30.0f);
  EXPECT_NEAR(v[n / 4].x, 30.0f, 1e-4);  // a quarter turn: top of the oval (y grows downwards)
  EXPECT_NEAR(v[n / 4].y, 20.0f, 1e-4);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 1u);
  EXPECT_EQ(gl.draws[0].mode, GXTK_GL_TRIANGLE_FAN);
}

// Both ovals have 100 segments and wait in the same batch, but a single fan over 200 vertices
// would tie them together. The flush therefore issues one call per oval, the second starting at
// vertex 100.
TEST_F(Batching, OvalsOfEqualSegmentsShareOneFlushOfOneFanEach) {
  dev->DrawOval(0, 0, 100, 100);
  dev->DrawOval(200, 0, 100, 100);
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 2u);
  EXPECT_EQ(gl.draws[0].first, 0);
  EXPECT_EQ(gl.draws[1].first, 100);
  EXPECT_EQ(gl.draws[1].count, 100);
}

// The count is in floats, two per vertex. Four vertices go out as an indexed quad, five or more as
// a fan. The limit is 1024 vertices: 2048 floats are still drawn, 2050 draw nothing. A single
// float is no whole vertex and draws nothing either.
TEST_F(Batching, PolygonSizeChoosesThePrimitive) {
  struct Case {
    int floats;
    size_t draws;
    unsigned int mode;
    bool indexed;
  } cases[] = {
      {0, 0, 0, false},
      {1, 0, 0, false},
      {2, 1, GXTK_GL_POINTS, false},
      {4, 1, GXTK_GL_LINES, false},
      {6, 1, GXTK_GL_TRIANGLES, false},
      {8, 1, GXTK_GL_TRIANGLES, true},
      {10, 1, GXTK_GL_TRIANGLE_FAN, false},
      {2048, 1, GXTK_GL_TRIANGLE_FAN, false},
      {2050, 0, 0, false},
  };
  // Only the number of vertices matters here, so all of them may lie on one spot.
  std::vector<float> verts(2050, 3.0f);
  for (const Case& c : cases) {
    gl.Reset();
    dev->DrawPoly(verts.data(), c.floats);
    dev->Flush();
    ASSERT_EQ(gl.draws.size(), c.draws) << c.floats;
    // Without a draw there is no entry 0 to look at.
    if (c.draws) {
      EXPECT_EQ(gl.draws[0].mode, c.mode) << c.floats;
      EXPECT_EQ(gl.draws[0].indexed, c.indexed) << c.floats;
    }
  }
  EXPECT_EQ(dev->DrawPoly(nullptr, 6), 0);
}

TEST_F(Batching, TexturedPolygonScalesTexelsFromTheFrame) {
  gxtkSurface* s = MakeSurface(64, 32);
  // Four floats per vertex: x, y, then the texel within the frame. The frame starts at (16, 8), so
  // the last vertex with texel (8, 8) reads (24, 16) on the 64 x 32 surface.
  const float tri[] = {0, 0, 0, 0, 10, 0, 8, 0, 10, 10, 8, 8};
  dev->DrawPoly2(tri, 12, s, 16, 8);
  const gxtkVertex* v = dev->Vertices();
  EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 8.0f / 32);
  EXPECT_FLOAT_EQ(v[2].u, 24.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 16.0f / 32);
  EXPECT_EQ(dev->BatchSurface(), s);
  s->Release();
}

TEST_F(Batching, SurfaceQuadsCarryTextureCoordinates) {
  gxtkSurface* s = MakeSurface(64, 32);
  dev->DrawSurface(s, 5, 6);
  const gxtkVertex* v = dev->Vertices();
  // The corner opposite the first: 5 + 64 = 69 and 6 + 32 = 38.
  EXPECT_EQ(v[2].x, 69.0f);
  EXPECT_EQ(v[2].y, 38.0f);
  EXPECT_FLOAT_EQ(v[2].u, 1.0f);
  EXPECT_FLOAT_EQ(v[2].v, 1.0f);
  dev->DrawSurface2(s, 0, 0, 8, 4, 16, 8);
  // The second quad follows the four stored vertices of the first. Its source starts at (8, 4) and
  // is 16 x 8, so it ends at texel (24, 12).
  v = dev->Vertices() + 4;
  EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64);
  EXPECT_FLOAT_EQ(v[0].v, 4.0f / 32);
  EXPECT_FLOAT_EQ(v[2].u, 24.0f / 64);
  EXPECT_FLOAT_EQ(v[2].v, 12.0f / 32);
  EXPECT_EQ(v[2].x, 16.0f);
  EXPECT_EQ(v[2].y, 8.0f);
  EXPECT_EQ(dev->BatchCount(), 8);  // one batch for both quads of the surface
  s->Release();
}

TEST_F(Batching, SurfaceReleasedInMidFrameLivesUntilTheBatchMovesOn) {
  gxtkSurface* s = MakeSurface();
  // Copied now, because the test may not touch s after giving up its reference.
  const unsigned int texture = s->m_texture;
  dev->DrawSurface(s, 0, 0);
  s->Release();  // the caller lets go; the batch still holds it
  dev->EndRender();
  ASSERT_EQ(gl.draws.size(), 1u);
  EXPECT_EQ(gl.draws[0].texture, texture);
  // Drawing the batch does not drop its surface; the reference lasts until a draw with another
  // surface or none.
  EXPECT_TRUE(gl.deletedTextures.empty());
  dev->DrawRect(0, 0, 1, 1);  // the batch moves on: now the surface goes
  EXPECT_EQ(gl.deletedTextures.size(), 1u);
}

// Colour is multiplied by alpha and cut off, not rounded: 255 * 0.5 = 127.5 becomes 127, and 128 *
// 0.5 gives 64. Alpha 0 leaves all four bytes 0.
TEST_F(Batching, ColourIsPremultipliedAndPackedRedFirst) {
  struct Case {
    float r, g, b, a;
    uint8_t bytes[4];
  } cases[] = {
      {255, 128, 0, 0.5f, {127, 64, 0, 127}},
      {255, 255, 255, 1, {255, 255, 255, 255}},
      {10, 20, 30, 0, {0, 0, 0, 0}},
      {200, 100, 50, 1, {200, 100, 50, 255}},
  };
  for (const Case& c : cases) {
    dev->SetColor(c.r, c.g, c.b);
    dev->SetAlpha(c.a);
    dev->DrawPoint(0, 0);
    uint8_t mem[4];
    // A new colour does not end the batch, so the points pile up and the newest is the last one.
    // Copying the bytes shows the order GL reads from memory, which agrees with ColorByte where
    // the low byte is stored first.
    std::memcpy(mem, &dev->Vertices()[dev->BatchCount() - 1].color, 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(ColorByte(dev->PackedColor(), i), c.bytes[i]) << c.r << " byte " << i;
      EXPECT_EQ(mem[i], c.bytes[i]) << "memory order, byte " << i;
    }
  }
}

// Mode 1 adds to the picture, and the other values tried, even a negative one, give normal
// blending. The source factor stays GL_ONE because the colours already contain alpha.
TEST_F(Batching, BlendModes) {
  struct Case {
    int mode;
    unsigned int dst;
  } cases[] = {{1, GXTK_GL_ONE}, {0, GXTK_GL_ONE_MINUS_SRC_ALPHA}, {2, GXTK_GL_ONE_MINUS_SRC_ALPHA},
               {-5, GXTK_GL_ONE_MINUS_SRC_ALPHA}};
  for (const Case& c : cases) {
    dev->DrawRect(0, 0, 1, 1);
    // Cleared while the rectangle is still waiting, so the one draw found below was caused by
    // SetBlend.
    gl.Reset();
    dev->SetBlend(c.mode);
    ASSERT_EQ(gl.draws.size(), 1u) << "the pending rectangle is drawn under the old mode";
    EXPECT_EQ(gl.blendSrc, GXTK_GL_ONE);
    EXPECT_EQ(gl.blendDst, c.dst) << c.mode;
  }
}

TEST_F(Batching, ScissorCoveringTheWindowIsOff) {
  dev->SetScissor(0, 0, 100, 50);
  EXPECT_TRUE(gl.scissor);
  EXPECT_EQ(gl.scissorBox[0], 0);
  // GL measures from the bottom of the 480 high window, the device from the top: 480 - 0 - 50 =
  // 430.
  EXPECT_EQ(gl.scissorBox[1], 430);
  EXPECT_EQ(gl.scissorBox[2], 100);
  EXPECT_EQ(gl.scissorBox[3], 50);
  dev->SetScissor(10, 20, 30, 40);
  EXPECT_EQ(gl.scissorBox[1], 480 - 20 - 40);
  dev->DrawRect(0, 0, 1, 1);
  dev->SetScissor(0, 0, 640, 480);
  EXPECT_FALSE(gl.scissor);
  ASSERT_EQ(gl.draws.size(), 1u);
  EXPECT_TRUE(gl.draws[0].scissor) << "the rectangle was drawn before the scissor changed";
}

// A clear would paint over whatever was drawn before it, so the waiting rectangles are thrown away
// instead of being sent to GL.
TEST_F(Batching, ClsDropsPendingVertices) {
  dev->DrawRect(0, 0, 10, 10);
  dev->DrawRect(0, 0, 10, 10);
  dev->Cls(0, 0, 0);
  dev->EndRender();
  EXPECT_EQ(gl.clears, 1);
  EXPECT_TRUE(gl.draws.empty());
}

TEST_F(Batching, BeginRenderSetsUpTheFrameFromTheHostWindow) {
  host->width = 800;
  host->height = 600;
  // Left waiting on purpose, without an EndRender: the next BeginRender has to discard it.
  dev->DrawRect(0, 0, 1, 1);
  dev->BeginRender();
  EXPECT_EQ(dev->Width(), 800);
  EXPECT_EQ(dev->Height(), 600);
  EXPECT_EQ(gl.viewport[2], 800);
  EXPECT_EQ(gl.viewport[3], 600);
  EXPECT_TRUE(gl.blend);
  EXPECT_EQ(gl.blendDst, GXTK_GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(dev->BatchCount(), 0);
  dev->EndRender();
  EXPECT_TRUE(gl.draws.empty()) << "vertices of an earlier frame are not drawn";
}

// A driver whose frame buffer reads back as a known pattern, bottom row first.
class PatternGL : public gxtkRecordingGL {
 public:
  int lastY = -1;
  // Each pixel tells where it came from, row in the second byte and column in the lowest:
  // 0xff000203 is row 2, column 3, counted from the bottom.
  void ReadPixels(int, int y, int width, int height, unsigned int format, unsigned int, void* pixels) override {
    lastY = y;
    EXPECT_EQ(format, GXTK_GL_BGRA);
    uint32_t* p = static_cast<uint32_t*>(pixels);
    for (int row = 0; row < height; ++row)
      for (int col = 0; col < width; ++col) p[row * width + col] = 0xff000000u | (row << 8) | col;
  }
};

TEST_F(Batching, ReadPixelsFlushesAndReturnsTopRowFirst) {
  PatternGL pattern;
  gxtkSetGL(&pattern);
  dev->DrawRect(0, 0, 1, 1);
  // Filled with -1, a value the pattern does not produce at this size, so any element that was not
  // written can be recognised.
  std::vector<int> out(2 + 3 * 5, -1);
  // Reads 4 x 3 pixels at (10, 20) into out from offset 2 with a pitch of 5, so the rows start at
  // elements 2, 7 and 12 and element 6 is a gap.
  dev->ReadPixels(out.data(), 10, 20, 4, 3, 2, 5);
  // The waiting rectangle is drawn before the read, or it would be missing from the pixels.
  EXPECT_EQ(pattern.draws.size(), 1u);
  EXPECT_EQ(pattern.lastY, 480 - 20 - 3);
  EXPECT_EQ(out[0], -1);
  EXPECT_EQ(static_cast<uint32_t>(out[2]), 0xff000200u);  // top row = GL's last row
  EXPECT_EQ(static_cast<uint32_t>(out[2 + 3]), 0xff000203u);
  EXPECT_EQ(out[2 + 4], -1) << "the pitch gap is left alone";
  EXPECT_EQ(static_cast<uint32_t>(out[2 + 2 * 5]), 0xff000000u);
  // The pattern driver is a local and ends with this test, so the device must be given the shared
  // recorder again.
  gxtkSetGL(&gl);
}

}  // namespace
