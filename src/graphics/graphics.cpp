// graphics.cpp - the graphics module: drawing state (c_GraphicsContext) and the bb_graphics_ functions.
//
// Index
//   globals, reset
//   device and frame  . . SetGraphicsDevice, BeginRender, EndRender
//   matrix  . . . . . . . SetMatrix ... PopMatrix (lazy: sent by p_Validate before drawing)
//   state . . . . . . . . SetColor, SetAlpha, SetBlend, SetScissor, SetFont
//   drawing . . . . . . . Cls ... DrawImage2, ReadPixels
//   images  . . . . . . . LoadImage, LoadImage2, PreloadImage, ImagePreloaded
//
// The top of the module: calls the device, the surfaces and the preload
// worker below it, never the other way (graphics/graphics_local.h).
#include <cmath>

#include "files/files.h"
#include "graphics/graphics_local.h"
#include "host/app.h"  // bb_app__devWidth/Height: the scissor a frame starts with

namespace {
// Must stay above zero and a multiple of 6: Push grows the stack by doubling its size, so a start
// of 0 would never grow.
constexpr int kMatrixStackStart = 192;       // floats: 32 saved matrices
constexpr float kDegToRad = 0.0174532924f;   // single-precision pi / 180
// With the first character 32, 96 frames cover the character codes 32 to 127.
constexpr int kDefaultFontFrames = 96;
constexpr int kDefaultFirstChar = 32;
const char16_t* const kDefaultFontPath = u"rilo_font.png";
}  // namespace

gxtkGraphics* bb_graphics_device = nullptr;
gxtkGraphics* bb_graphics_renderDevice = nullptr;
// Exists before any device does, so matrix and state calls made early have somewhere to store
// their values.
c_GraphicsContext* bb_graphics_context = new c_GraphicsContext();

// The vector's size is the room available, not the depth in use; m_matrixSp marks that, so Push
// and Pop move an index and write in place.
c_GraphicsContext::c_GraphicsContext() : m_matrixStack(kMatrixStackStart, 0.0f) {}

// Several matrix changes between two draws cost one device call, because the flag just stays set
// until here. Needs a render device: the pointer is not checked when the matrix is dirty, and
// Ready tests it first.
int c_GraphicsContext::p_Validate() {
  if (m_matDirty) {
    bb_graphics_renderDevice->SetMatrix(m_ix, m_iy, m_jx, m_jy, m_tx, m_ty);
    m_matDirty = 0;
  }
  return 0;
}

void bb_graphics_DropPreloads() { gxtkFinishPreloads(); }

void bb_graphics_ResetGlobals() {
  // Comes first so that the preload worker is idle before the images and devices go.
  gxtkFinishPreloads();
  gxtkSetUploadStep(0);
  // The context has no destructor that frees its font, so this must happen while the context still
  // holds the pointer. m_font is left alone: it is either this same image or one that belongs to a
  // caller.
  if (bb_graphics_context) delete bb_graphics_context->m_defaultFont;
  delete bb_graphics_context;
  bb_graphics_context = new c_GraphicsContext();
  bb_graphics_device = nullptr;
  bb_graphics_renderDevice = nullptr;
}

// ---------------------------------------------------------------------------
// Device and frame.

int bb_graphics_SetGraphicsDevice(gxtkGraphics* device) {
  bb_graphics_device = device;
  return 0;
}

int bb_graphics_BeginRender() {
  // Set before the resets below, because the state setters forward to the device only through this
  // pointer.
  bb_graphics_renderDevice = bb_graphics_device;
  if (!bb_graphics_renderDevice) return 0;
  c_GraphicsContext* ctx = bb_graphics_context;
  // Forgets pushes that the last frame left without a pop, so they cannot pile up from frame to
  // frame.
  ctx->m_matrixSp = 0;
  // Marks the matrix dirty as well, so the identity reaches the device with the first draw of the
  // frame.
  bb_graphics_SetMatrix(1, 0, 0, 1, 0, 0);
  bb_graphics_SetColor(255, 255, 255);
  bb_graphics_SetAlpha(1);
  bb_graphics_SetBlend(0);
  bb_graphics_SetScissor(0, 0, static_cast<float>(bb_app__devWidth), static_cast<float>(bb_app__devHeight));
  return 0;
}

// The context keeps its matrix and state; drawing calls do nothing until the next BeginRender.
int bb_graphics_EndRender() {
  bb_graphics_renderDevice = nullptr;
  return 0;
}

// ---------------------------------------------------------------------------
// Matrix.

namespace {
// Every change of the current matrix ends here, which keeps m_tformed and m_matDirty in step with
// the six values. A point maps to x' = ix*x + jx*y + tx and y' = iy*x + jy*y + ty.
inline void StoreMatrix(c_GraphicsContext* ctx, float ix, float iy, float jx, float jy, float tx, float ty) {
  ctx->m_ix = ix, ctx->m_iy = iy, ctx->m_jx = jx, ctx->m_jy = jy, ctx->m_tx = tx, ctx->m_ty = ty;
  ctx->m_tformed = (ix != 1 || iy != 0 || jx != 0 || jy != 1 || tx != 0 || ty != 0) ? 1 : 0;
  ctx->m_matDirty = 1;
}

// The given matrix applies to points before the current one.
inline void MulMatrix(c_GraphicsContext* ctx, float ix, float iy, float jx, float jy, float tx, float ty) {
  // Example: with a current scale of 2 and tx = 10, a translation by (3, 0) gives tx = 3*2 + 0*0 +
  // 10 = 16, so the new offset is itself scaled.
  const float a = ctx->m_ix, b = ctx->m_iy, c = ctx->m_jx, d = ctx->m_jy;
  StoreMatrix(ctx, ix * a + iy * c, ix * b + iy * d, jx * a + jy * c, jx * b + jy * d, tx * a + ty * c + ctx->m_tx,
              tx * b + ty * d + ctx->m_ty);
}

// At 90 degrees co is about 0 and si is 1, so (1, 0) goes to (0, -1): upwards on a screen whose y
// grows downwards, hence anticlockwise.
inline void MulRotation(c_GraphicsContext* ctx, float angle) {
  const double r = static_cast<double>(angle * kDegToRad);
  const float co = static_cast<float>(std::cos(r)), si = static_cast<float>(std::sin(r));
  MulMatrix(ctx, co, -si, si, co, 0, 0);
}

inline void Push(c_GraphicsContext* ctx) {
  std::vector<float>& stack = ctx->m_matrixStack;
  // The 33rd nested push finds 192 floats in use: 192 + 6 > 192, so the stack grows to 384. The
  // data pointer is taken afterwards because resize may move the storage.
  if (static_cast<size_t>(ctx->m_matrixSp) + 6 > stack.size()) stack.resize(stack.size() * 2);
  float* m = stack.data() + ctx->m_matrixSp;
  m[0] = ctx->m_ix, m[1] = ctx->m_iy, m[2] = ctx->m_jx, m[3] = ctx->m_jy, m[4] = ctx->m_tx, m[5] = ctx->m_ty;
  ctx->m_matrixSp += 6;
}

// Restores through StoreMatrix, so the matrix is dirty again and the next draw sends it. The stack
// keeps its size.
inline void Pop(c_GraphicsContext* ctx) {
  if (ctx->m_matrixSp < 6) return;  // unmatched pop: nothing to restore
  ctx->m_matrixSp -= 6;
  const float* m = ctx->m_matrixStack.data() + ctx->m_matrixSp;
  StoreMatrix(ctx, m[0], m[1], m[2], m[3], m[4], m[5]);
}
}  // namespace

int bb_graphics_SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
  StoreMatrix(bb_graphics_context, ix, iy, jx, jy, tx, ty);
  return 0;
}

int bb_graphics_SetMatrix2(const float* m) { return bb_graphics_SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]); }

std::vector<float> bb_graphics_GetMatrix() {
  std::vector<float> m(6);
  bb_graphics_GetMatrix2(m.data());
  return m;
}

int bb_graphics_GetMatrix2(float* m) {
  const c_GraphicsContext* ctx = bb_graphics_context;
  m[0] = ctx->m_ix, m[1] = ctx->m_iy, m[2] = ctx->m_jx, m[3] = ctx->m_jy, m[4] = ctx->m_tx, m[5] = ctx->m_ty;
  return 0;
}

int bb_graphics_Transform(float ix, float iy, float jx, float jy, float tx, float ty) {
  MulMatrix(bb_graphics_context, ix, iy, jx, jy, tx, ty);
  return 0;
}

int bb_graphics_Transform2(const float* m) { return bb_graphics_Transform(m[0], m[1], m[2], m[3], m[4], m[5]); }

int bb_graphics_Translate(float x, float y) { return bb_graphics_Transform(1, 0, 0, 1, x, y); }

int bb_graphics_Scale(float x, float y) { return bb_graphics_Transform(x, 0, 0, y, 0, 0); }

int bb_graphics_Rotate(float angle) {
  MulRotation(bb_graphics_context, angle);
  return 0;
}

// Saves the matrix alone; colour, alpha, blend and scissor are not on the stack.
int bb_graphics_PushMatrix() {
  Push(bb_graphics_context);
  return 0;
}

int bb_graphics_PopMatrix() {
  Pop(bb_graphics_context);
  return 0;
}

// ---------------------------------------------------------------------------
// State.

int bb_graphics_SetColor(float r, float g, float b) {
  // The context records the colour even without a render device, but BeginRender sets white again,
  // so a colour set between frames does not carry into the next one. Alpha, blend and scissor work
  // the same way.
  c_GraphicsContext* ctx = bb_graphics_context;
  ctx->m_color_r = r, ctx->m_color_g = g, ctx->m_color_b = b;
  if (bb_graphics_renderDevice) bb_graphics_renderDevice->SetColor(r, g, b);
  return 0;
}

int bb_graphics_SetAlpha(float alpha) {
  bb_graphics_context->m_alpha = alpha;
  if (bb_graphics_renderDevice) bb_graphics_renderDevice->SetAlpha(alpha);
  return 0;
}

int bb_graphics_SetBlend(int blend) {
  bb_graphics_context->m_blend = blend;
  if (bb_graphics_renderDevice) bb_graphics_renderDevice->SetBlend(blend);
  return 0;
}

int bb_graphics_SetScissor(float x, float y, float width, float height) {
  c_GraphicsContext* ctx = bb_graphics_context;
  ctx->m_scissor_x = x, ctx->m_scissor_y = y, ctx->m_scissor_width = width, ctx->m_scissor_height = height;
  // The context keeps the fractions while the device gets each value cut towards zero: x = 0.5
  // with width 10.5 becomes 0 and 10. The current matrix plays no part.
  if (bb_graphics_renderDevice)
    bb_graphics_renderDevice->SetScissor(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
                                         static_cast<int>(height));
  return 0;
}

int bb_graphics_SetFont(c_Image* font, int firstChar) {
  c_GraphicsContext* ctx = bb_graphics_context;
  if (font) {
    ctx->m_font = font;
    ctx->m_firstChar = firstChar;
    return 0;
  }
  // A failed load leaves the pointer null, so the next call with a null font tries again; until
  // one succeeds the current font is null too.
  if (!ctx->m_defaultFont) ctx->m_defaultFont = bb_graphics_LoadImage(kDefaultFontPath, kDefaultFontFrames, IMAGE_XPADDING);
  ctx->m_font = ctx->m_defaultFont;
  // The caller's firstChar is ignored for the default font.
  ctx->m_firstChar = kDefaultFirstChar;
  return 0;
}

c_Image* bb_graphics_GetFont() { return bb_graphics_context->m_font; }

// ---------------------------------------------------------------------------
// Drawing. Each call validates the matrix first; outside a frame it does nothing.

namespace {
// The render device with the current matrix sent, or nullptr outside a frame.
inline gxtkGraphics* Ready() {
  if (!bb_graphics_renderDevice) return nullptr;
  bb_graphics_context->p_Validate();
  return bb_graphics_renderDevice;
}

// The one check for DrawPoly2, DrawImage and DrawImage2. The result points into the image's own
// frame list, so it holds only while that list is unchanged.
inline const c_Frame* FrameOf(const c_Image* image, int frame) {
  if (!image || !image->m_surface || frame < 0 || static_cast<size_t>(frame) >= image->m_frames.size())
    return nullptr;
  return &image->m_frames[static_cast<size_t>(frame)];
}

inline void DrawFrame(gxtkGraphics* dev, const c_Image* image, const c_Frame* f, float x, float y) {
  if (image->m_flags & IMAGE_FULLFRAME)
    dev->DrawSurface(image->m_surface, x, y);
  else
    dev->DrawSurface2(image->m_surface, x, y, f->m_x, f->m_y, image->m_width, image->m_height);
}
}  // namespace

int bb_graphics_Cls(float r, float g, float b) {
  if (gxtkGraphics* dev = Ready()) dev->Cls(r, g, b);
  return 0;
}

int bb_graphics_DrawPoint(float x, float y) {
  if (gxtkGraphics* dev = Ready()) dev->DrawPoint(x, y);
  return 0;
}

int bb_graphics_DrawRect(float x, float y, float width, float height) {
  if (gxtkGraphics* dev = Ready()) dev->DrawRect(x, y, width, height);
  return 0;
}

int bb_graphics_DrawLine(float x1, float y1, float x2, float y2) {
  if (gxtkGraphics* dev = Ready()) dev->DrawLine(x1, y1, x2, y2);
  return 0;
}

int bb_graphics_DrawOval(float x, float y, float width, float height) {
  if (gxtkGraphics* dev = Ready()) dev->DrawOval(x, y, width, height);
  return 0;
}

int bb_graphics_DrawPoly(const float* vertices, int length) {
  if (gxtkGraphics* dev = Ready()) dev->DrawPoly(vertices, length);
  return 0;
}

int bb_graphics_DrawPoly(const std::vector<float>& vertices) {
  // The length counts floats, not points: a triangle passes 6.
  return bb_graphics_DrawPoly(vertices.data(), static_cast<int>(vertices.size()));
}

int bb_graphics_DrawPoly2(const float* vertices, int length, c_Image* image, int frame) {
  const c_Frame* f = FrameOf(image, frame);
  if (!f) return 0;
  // Passing the frame's corner makes the u and v of the vertices relative to the frame, so the
  // same polygon works for any frame.
  if (gxtkGraphics* dev = Ready()) dev->DrawPoly2(vertices, length, image->m_surface, f->m_x, f->m_y);
  return 0;
}

int bb_graphics_DrawImage(c_Image* image, float x, float y, int frame) {
  const c_Frame* f = FrameOf(image, frame);
  if (!f) return 0;
  // The handle is subtracted before the matrix applies: with x = 100 and a handle of 8 the frame
  // starts at 92, and a current scale then acts on that 92.
  if (gxtkGraphics* dev = Ready()) DrawFrame(dev, image, f, x - image->m_tx, y - image->m_ty);
  return 0;
}

int bb_graphics_DrawImage2(c_Image* image, float x, float y, float rotation, float scaleX, float scaleY,
                           int frame) {
  const c_Frame* f = FrameOf(image, frame);
  // Tested before the push, so an early return leaves the stack balanced and Ready below cannot
  // return nullptr.
  if (!f || !bb_graphics_renderDevice) return 0;
  c_GraphicsContext* ctx = bb_graphics_context;
  Push(ctx);
  // Each product applies before the earlier ones, so a point is shifted by the handle, scaled,
  // rotated and moved, in that order. With handle (8, 8), scale 2, no rotation and position (100,
  // 50), the frame corner goes to (-8, -8), (-16, -16), then (84, 34), while the handle point
  // lands on (100, 50).
  MulMatrix(ctx, 1, 0, 0, 1, x, y);
  MulRotation(ctx, rotation);
  MulMatrix(ctx, scaleX, 0, 0, scaleY, 0, 0);
  MulMatrix(ctx, 1, 0, 0, 1, -image->m_tx, -image->m_ty);
  // Ready sends the combined matrix, so it has to run after the products and before Pop.
  DrawFrame(Ready(), image, f, 0, 0);
  Pop(ctx);
  return 0;
}

int bb_graphics_ReadPixels(int* pixels, int x, int y, int width, int height, int offset, int pitch) {
  if (gxtkGraphics* dev = Ready()) dev->ReadPixels(pixels, x, y, width, height, offset, pitch);
  return 0;
}

std::vector<unsigned char> bb_graphics_ReadRgba(int width, int height) {
  // Uses the device itself rather than the render device, so it also works outside a frame.
  if (!bb_graphics_device || width <= 0 || height <= 0) return {};
  // The cast comes first so that the product is computed as size_t and not as int.
  std::vector<unsigned int> argb(static_cast<size_t>(width) * height);
  bb_graphics_device->ReadPixels(reinterpret_cast<int*>(argb.data()), 0, 0, width, height, 0, width);
  std::vector<unsigned char> rgba(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    // The cast keeps the low byte: 0xFF204060 >> 16 is 0xFF20, which gives red 0x20; green is 0x40
    // and blue 0x60. The alpha that was read is dropped for 255.
    rgba[i * 4 + 0] = static_cast<unsigned char>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(argb[i]);
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

// ---------------------------------------------------------------------------
// Images.

c_Image* bb_graphics_LoadImage(const bbString& path, int frameCount, int flags) {
  if (!bb_graphics_device) return nullptr;
  gxtkSurface* surface = bb_graphics_device->LoadSurface(bb_data_FixDataPath(path));
  if (!surface) return nullptr;
  // The image takes over the one reference LoadSurface returned, so there is no Release here.
  return (new c_Image())->p_Init(surface, frameCount, flags);
}

c_Image* bb_graphics_LoadImage2(const bbString& path, int frameWidth, int frameHeight, int frameCount,
                                int flags) {
  if (!bb_graphics_device) return nullptr;
  gxtkSurface* surface = bb_graphics_device->LoadSurface(bb_data_FixDataPath(path));
  if (!surface) return nullptr;
  // The grid starts at (0, 0) and may use the whole surface; the source is nullptr because no
  // other image shares this surface.
  return (new c_Image())->p_Init2(surface, 0, 0, frameWidth, frameHeight, frameCount, flags, nullptr, 0, 0,
                                  surface->Width(), surface->Height());
}

// Fixes the path the same way as LoadImage does, so both name the same file.
int bb_graphics_PreloadImage(const bbString& path) { return gxtkPreloadFile(bb_data_FixDataPath(path)); }

int bb_graphics_ImagePreloaded(const bbString& path) { return gxtkFileReady(bb_data_FixDataPath(path)) ? 1 : 0; }
