// The graphics module: lazy matrix, matrix stack, state forwarding, image
// drawing and the default font, over a device with the recording GL driver.
#include <cmath>

#include "gfx_fixtures.h"

namespace {

// Tests start outside a frame, where matrix and state calls already work but drawing does not.
// Those that look at device vertices call BeginFrame first, and since this resets the matrix, they
// set it up after that.
class Context : public RecordingGfx {
 protected:
  // A recording device that counts the matrices it receives.
  void ExpectMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
    // Reads the matrix kept by the module, not the one in the device, so it works without a frame
    // and before any draw. A point maps to (ix * x + jx * y + tx, iy * x + jy * y + ty). The
    // tolerance is for rotations, whose zeros may come out slightly off.
    float m[6];
    bb_graphics_GetMatrix2(m);
    const float want[6] = {ix, iy, jx, jy, tx, ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], want[i], 1e-6) << "element " << i;
  }

  // An image of `frames` frames of fw x fh from a blank RGBA surface.
  c_Image* MakeImage(int fw, int fh, int frames, int flags) {
    // The frames lie side by side in one row, so frame n starts at x = n * fw. The tests delete
    // the image themselves.
    gxtkSurface* s = dev->CreateSurface(fw * frames, fh);
    return (new c_Image())->p_Init(s, frames, flags);
  }
};

TEST_F(Context, TranslateThenScaleAppliesScaleFirst) {
  bb_graphics_Translate(10, 0);
  bb_graphics_Scale(2, 2);
  ExpectMatrix(2, 0, 0, 2, 10, 0);
  BeginFrame();
  // Repeated because BeginFrame has put the identity back. The corner (1, 1) is scaled to (2, 2)
  // and then moved to (12, 2); the other order would give x = (1 + 10) * 2 = 22.
  bb_graphics_Translate(10, 0);
  bb_graphics_Scale(2, 2);
  bb_graphics_DrawRect(1, 1, 1, 1);
  EXPECT_EQ(dev->Vertices()[0].x, 12.0f);
  EXPECT_EQ(dev->Vertices()[0].y, 2.0f);
  EndFrame();
}

TEST_F(Context, RotateTurnsAnticlockwiseOnScreen) {
  bb_graphics_Rotate(90);
  // The x axis now points to (0, -1), which is up, as y grows downwards.
  ExpectMatrix(0, -1, 1, 0, 0, 0);
  BeginFrame();
  bb_graphics_Rotate(90);
  bb_graphics_DrawPoly(std::vector<float>{1, 0, 2, 0, 2, 1});
  EXPECT_NEAR(dev->Vertices()[0].x, 0.0f, 1e-6);
  EXPECT_NEAR(dev->Vertices()[0].y, -1.0f, 1e-6) << "(1, 0) lands above the origin";
  EndFrame();
}

TEST_F(Context, MatrixReachesTheDeviceOnlyWhenSomethingIsDrawn) {
  BeginFrame();
  EXPECT_EQ(bb_graphics_context->m_matDirty, 1) << "the first drawing call sends the identity";
  // Changes the module's matrix alone. The dirty flag stays set until a drawing call hands the
  // matrix over and clears it.
  bb_graphics_Translate(5, 5);
  EXPECT_FALSE(dev->Transformed()) << "matrix functions never touch the device";
  bb_graphics_DrawRect(0, 0, 1, 1);
  EXPECT_TRUE(dev->Transformed());
  EXPECT_EQ(bb_graphics_context->m_matDirty, 0);

  bb_graphics_SetMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_EQ(bb_graphics_context->m_tformed, 0);
  EXPECT_EQ(bb_graphics_context->m_matDirty, 1);
  // The module already has the identity, but the device keeps the old translation until the next
  // draw.
  EXPECT_TRUE(dev->Transformed());
  bb_graphics_DrawRect(0, 0, 1, 1);
  EXPECT_FALSE(dev->Transformed());
  // Two rectangles of four stored vertices each, in one batch although the matrix changed between
  // them.
  EXPECT_EQ(dev->BatchCount(), 8) << "a matrix change does not break the batch";
  EndFrame();
}

TEST_F(Context, MatrixArraysAndTransform2) {
  const float m[6] = {1, 2, 3, 4, 5, 6};
  bb_graphics_SetMatrix2(m);
  EXPECT_EQ(bb_graphics_GetMatrix(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  const float t[6] = {1, 0, 0, 1, 1, 1};
  bb_graphics_Transform2(t);
  // The new translation (1, 1) goes through the current matrix before it is added: x = 1 * 1 + 3 *
  // 1 + 5 = 9 and y = 2 * 1 + 4 * 1 + 6 = 12. The axes stay as they are.
  ExpectMatrix(1, 2, 3, 4, 5 + 1 + 3, 6 + 2 + 4);
  EXPECT_EQ(bb_graphics_context->m_tformed, 1);
}

TEST_F(Context, StackGrowsByDoublingAndRestoresInReverse) {
  c_GraphicsContext* ctx = bb_graphics_context;
  // Sizes and the stack pointer count floats, six per matrix: 192 holds 32 matrices, so the 33rd
  // push doubles the stack to 384.
  ASSERT_EQ(ctx->m_matrixStack.size(), 192u);
  for (int i = 0; i < 33; ++i) {
    // A different tx for each level shows that the pops return the matrices in reverse order.
    bb_graphics_SetMatrix(1, 0, 0, 1, static_cast<float>(i), 0);
    bb_graphics_PushMatrix();
  }
  EXPECT_EQ(ctx->m_matrixStack.size(), 384u);
  EXPECT_EQ(ctx->m_matrixSp, 33 * 6);
  for (int i = 32; i >= 0; --i) {
    bb_graphics_PopMatrix();
    EXPECT_EQ(ctx->m_tx, static_cast<float>(i));
  }
  // The last matrix popped is the identity, and the flag has to follow the restored values.
  EXPECT_EQ(ctx->m_tformed, 0);
  bb_graphics_PopMatrix();  // unmatched: nothing changes
  EXPECT_EQ(ctx->m_matrixSp, 0);
  EXPECT_EQ(ctx->m_tx, 0.0f);
}

TEST_F(Context, BeginRenderResetsTheFrameStateButKeepsTheFont) {
  bb_graphics_Translate(3, 3);
  // Left on the stack without a pop, so that there is something for BeginFrame to drop.
  bb_graphics_PushMatrix();
  c_Image* font = MakeImage(8, 8, 4, 0);
  bb_graphics_SetFont(font, 48);
  BeginFrame();
  c_GraphicsContext* ctx = bb_graphics_context;
  EXPECT_EQ(ctx->m_matrixSp, 0);
  ExpectMatrix(1, 0, 0, 1, 0, 0);
  EXPECT_EQ(ctx->m_color_r, 255.0f);
  EXPECT_EQ(ctx->m_alpha, 1.0f);
  EXPECT_EQ(ctx->m_blend, 0);
  EXPECT_EQ(ctx->m_scissor_width, 640.0f);
  EXPECT_FALSE(gl.scissor) << "a scissor covering the window is off";
  // White at full alpha, so all four bytes are 255.
  EXPECT_EQ(dev->PackedColor(), 0xffffffffu);
  EXPECT_EQ(bb_graphics_GetFont(), font);
  EXPECT_EQ(ctx->m_firstChar, 48);
  EndFrame();
  delete font;
}

TEST_F(Context, ScissorIsTruncatedForTheDeviceAndStoredAsGiven) {
  BeginFrame();
  // The device gets whole numbers with the fraction cut off: 10.9 becomes 10, not 11. The box then
  // starts 480 - 20 - 50 = 410 above the bottom of the window.
  bb_graphics_SetScissor(10.9f, 20.2f, 100.7f, 50.5f);
  EXPECT_EQ(bb_graphics_context->m_scissor_x, 10.9f);
  EXPECT_EQ(bb_graphics_context->m_scissor_height, 50.5f);
  EXPECT_TRUE(gl.scissor);
  EXPECT_EQ(gl.scissorBox[0], 10);
  EXPECT_EQ(gl.scissorBox[1], 480 - 20 - 50);
  EXPECT_EQ(gl.scissorBox[2], 100);
  EXPECT_EQ(gl.scissorBox[3], 50);
  EndFrame();
}

TEST_F(Context, OutsideAFrameStateIsKeptAndNothingIsDrawn) {
  bb_graphics_SetColor(1, 2, 3);
  bb_graphics_SetAlpha(0.5f);
  bb_graphics_DrawRect(0, 0, 10, 10);
  // Outside a frame even a null image has to be harmless.
  bb_graphics_DrawImage(nullptr, 0, 0, 0);
  EXPECT_EQ(bb_graphics_context->m_color_b, 3.0f);
  EXPECT_EQ(dev->BatchCount(), 0);
  // Opens and closes a frame, so the next draw shows that EndFrame stops drawing again.
  BeginFrame();
  EndFrame();
  bb_graphics_DrawRect(0, 0, 10, 10);
  EXPECT_EQ(dev->BatchCount(), 0);
}

TEST_F(Context, DrawImageUsesTheHandleAndTheFrame) {
  c_Image* img = MakeImage(16, 8, 4, IMAGE_MIDHANDLE);
  BeginFrame();
  bb_graphics_DrawImage(img, 100, 50, 2);
  const gxtkVertex* v = dev->Vertices();
  // The handle is the middle of the frame, (8, 4), so the left edge is at 100 - 8 = 92 and the
  // right one at 92 + 16 = 108. Frame 2 covers texels 32 to 48 of 64.
  EXPECT_EQ(v[0].x, 92.0f);
  EXPECT_EQ(v[0].y, 46.0f);
  EXPECT_EQ(v[2].x, 108.0f);
  EXPECT_FLOAT_EQ(v[0].u, 32.0f / 64);
  EXPECT_FLOAT_EQ(v[2].u, 48.0f / 64);
  // Frames outside the image draw nothing.
  bb_graphics_DrawImage(img, 0, 0, 4);
  bb_graphics_DrawImage(img, 0, 0, -1);
  bb_graphics_DrawImage2(img, 0, 0, 0, 1, 1, 4);
  // Still the four vertices of the first call. Frames run from 0 to 3, so 4 and -1 are both
  // refused, by DrawImage2 as well.
  EXPECT_EQ(dev->BatchCount(), 4);
  EndFrame();
  delete img;
}

TEST_F(Context, DrawImage2WithoutRotationOrScaleMatchesDrawImage) {
  c_Image* img = MakeImage(16, 8, 4, IMAGE_MIDHANDLE);
  // Its single frame covers the whole surface, while the other image draws a part of its own. Both
  // kinds must give the same result from the two functions.
  c_Image* whole = MakeImage(10, 10, 1, 0);
  ASSERT_TRUE(whole->p_Flags() & IMAGE_FULLFRAME);
  BeginFrame();
  bb_graphics_Translate(3, 4);
  for (c_Image* im : {img, whole}) {
    bb_graphics_DrawImage(im, 100, 50, 0);
    bb_graphics_DrawImage2(im, 100, 50, 0, 1, 1, 0);
    // The two calls for one image share a batch, so its last eight vertices are the pair to
    // compare, DrawImage first.
    const gxtkVertex* v = dev->Vertices() + dev->BatchCount() - 8;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(v[i].x, v[i + 4].x) << i;
      EXPECT_FLOAT_EQ(v[i].y, v[i + 4].y) << i;
      EXPECT_EQ(v[i].u, v[i + 4].u) << i;
      EXPECT_EQ(v[i].v, v[i + 4].v) << i;
    }
  }
  EXPECT_EQ(bb_graphics_context->m_matDirty, 1) << "DrawImage2 restores the matrix and marks it";
  ExpectMatrix(1, 0, 0, 1, 3, 4);
  EndFrame();
  delete img;
  delete whole;
}

TEST_F(Context, DrawImage2ScalesAndRotatesAboutTheHandle) {
  c_Image* img = MakeImage(16, 8, 1, IMAGE_MIDHANDLE);  // handle (8, 4)
  BeginFrame();
  // The unequal scales 2 and 3 reveal the order of the steps: turning before scaling would put the
  // top left corner at (92, 74).
  bb_graphics_DrawImage2(img, 100, 50, 90, 2, 3, 0);
  const gxtkVertex* v = dev->Vertices();
  // Top-left corner: (-8, -4) scaled to (-16, -12), turned a quarter anticlockwise
  // on screen to (-12, 16), moved to the drawing position.
  EXPECT_NEAR(v[0].x, 88.0f, 1e-4);
  EXPECT_NEAR(v[0].y, 66.0f, 1e-4);
  // Top-right corner: (8, -4) -> (16, -12) -> (-12, -16).
  EXPECT_NEAR(v[1].x, 88.0f, 1e-4);
  EXPECT_NEAR(v[1].y, 34.0f, 1e-4);
  EndFrame();
  delete img;
}

TEST_F(Context, StateGoesToTheDeviceAtOnce) {
  BeginFrame();
  bb_graphics_SetColor(255, 128, 0);
  bb_graphics_SetAlpha(0.5f);
  // From the low byte up: red 127, green 64, blue 0, alpha 127. Colour and alpha arrive without a
  // draw, unlike the matrix.
  EXPECT_EQ(dev->PackedColor(), 0x7f00407fu);
  bb_graphics_DrawRect(0, 0, 1, 1);
  // Cleared with the rectangle still waiting, so the draw counted next is the one SetBlend forces.
  gl.Reset();
  bb_graphics_SetBlend(1);
  EXPECT_EQ(gl.draws.size(), 1u);
  EXPECT_EQ(gl.blendDst, GXTK_GL_ONE);
  EXPECT_EQ(bb_graphics_context->m_blend, 1);
  bb_graphics_DrawOval(0, 0, 40, 40);
  bb_graphics_DrawLine(0, 0, 1, 1);
  bb_graphics_DrawPoint(0, 0);
  bb_graphics_Cls(0, 0, 0);
  EXPECT_EQ(gl.clears, 1);
  // The oval and the line were flushed as the vertex count changed; the point was still waiting
  // and Cls dropped it.
  EXPECT_EQ(dev->BatchCount(), 0);
  EndFrame();
}

TEST_F(Context, DefaultFontIsLookedUpOnceFoundAndAlwaysStartsAt32) {
  // The file does not exist yet. The failure is not remembered, so the same call finds the font
  // once it has been written.
  bb_graphics_SetFont(nullptr, 65);
  EXPECT_EQ(bb_graphics_GetFont(), nullptr) << "a missing font is no error";
  EXPECT_EQ(bb_graphics_context->m_firstChar, 32);

  ASSERT_TRUE(WritePng(dir.File("rilo_font.png"), 768, 12, 4, SolidRgba(768, 12, 255, 255, 255, 255)));
  bb_graphics_SetFont(nullptr, 65);
  c_Image* font = bb_graphics_GetFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->p_Frames(), 96);
  // Each of the 96 frames takes 768 / 96 = 8 pixels, of which one on either side is border: width
  // 6, starting at x = 1.
  EXPECT_EQ(font->p_Width(), 6);
  EXPECT_EQ(font->m_frames[0].m_x, 1);
  EXPECT_EQ(bb_graphics_context->m_firstChar, 32);

  c_Image* other = MakeImage(8, 8, 2, 0);
  bb_graphics_SetFont(other, 65);
  // The first character passed in counts for a font of the caller's own; with null it is replaced
  // by 32.
  EXPECT_EQ(bb_graphics_context->m_firstChar, 65);
  bb_graphics_SetFont(nullptr, 0);
  EXPECT_EQ(bb_graphics_GetFont(), font) << "the default font is loaded once";
  delete other;
}

TEST_F(Context, TexturedPolygonOfAnImageFrame) {
  c_Image* img = MakeImage(16, 16, 4, 0);  // 64 x 16 surface
  BeginFrame();
  const float quad[] = {0, 0, 0, 0, 16, 0, 16, 0, 16, 16, 16, 16, 0, 16, 0, 16};
  bb_graphics_DrawPoly2(quad, 16, img, 3);
  // Frame 3 starts at texel 48, so u runs from 48 / 64 to (48 + 16) / 64 = 1.
  EXPECT_FLOAT_EQ(dev->Vertices()[0].u, 48.0f / 64);
  EXPECT_FLOAT_EQ(dev->Vertices()[2].u, 1.0f);
  bb_graphics_DrawPoly2(quad, 16, img, 9);
  // Frame 9 does not exist in an image of four, so the second call added nothing.
  EXPECT_EQ(dev->BatchCount(), 4);
  EndFrame();
  delete img;
}

}  // namespace
