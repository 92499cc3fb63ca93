// device.cpp - gxtkGraphics: the batching renderer.
//
// Calls down only: the surfaces (surface.cpp, which load and decode files)
// and the GL seam (gxtkgl.cpp); see graphics/graphics_local.h for the order.
//
// Index
//   construction, frame . . gxtkGraphics(), BeginRender, EndRender
//   state . . . . . . . . . Cls, SetAlpha, SetColor, SetBlend, SetScissor, SetMatrix
//   batching  . . . . . . . Begin, Flush
//   primitives  . . . . . . DrawPoint ... DrawSurface2
//   pixels  . . . . . . . . ReadPixels, WritePixels2
//   surfaces  . . . . . . . LoadSurface, CreateSurface, LoadSurface__UNSAFE__
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/graphics_local.h"
#include "graphics/gxtkgl.h"
#include "host/bbgame.h"    // BBGame::_game: the drawable size
#include "host/glfwgame.h"  // glfwGraphicsSeq: the GL context a texture or buffer belongs to

// The packed colour is written as one 32-bit word whose bytes must land in
// memory as red, green, blue, alpha.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "vertex colour packing assumes little-endian");

namespace {
// Full angle in the single-precision value the oval uses.
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// ---------------------------------------------------------------------------
// Construction and frame.

gxtkGraphics::gxtkGraphics(int width, int height) : m_width(width), m_height(height) {
  std::memset(m_vertices, 0, sizeof m_vertices);
  for (int k = 0; k < GXTK_MAX_QUADS; ++k) {
    uint16_t* q = m_quadIndices + k * 6;
    const uint16_t b = static_cast<uint16_t>(k * 4);
    q[0] = b, q[1] = static_cast<uint16_t>(b + 1), q[2] = static_cast<uint16_t>(b + 2);
    q[3] = b, q[4] = static_cast<uint16_t>(b + 2), q[5] = static_cast<uint16_t>(b + 3);
  }
  PackColor();
}

gxtkGraphics::~gxtkGraphics() {
  if (m_primSurf) m_primSurf->Release();
}

int gxtkGraphics::Width() { return m_width; }
int gxtkGraphics::Height() { return m_height; }

void gxtkGraphics::ReadWindowSize() {
  // The host knows the drawable size; without a host (or with no window) the
  // size given at creation stays.
  BBGame* host = BBGame::_game;
  if (!host) return;
  const int w = host->GetDeviceWidth(), h = host->GetDeviceHeight();
  if (w > 0 && h > 0) m_width = w, m_height = h;
}

int gxtkGraphics::BeginRender() {
  ReadWindowSize();
  gxtkGL* gl = gxtkGetGL();
  gl->Viewport(0, 0, m_width, m_height);
  gl->MatrixMode(GXTK_GL_PROJECTION);
  gl->LoadIdentity();
  gl->Ortho(0, m_width, m_height, 0, -1, 1);
  gl->MatrixMode(GXTK_GL_MODELVIEW);
  gl->LoadIdentity();

  SetUpArrays(gl);

  gl->Enable(GXTK_GL_BLEND);
  gl->BlendFunc(GXTK_GL_ONE, GXTK_GL_ONE_MINUS_SRC_ALPHA);
  gl->Disable(GXTK_GL_TEXTURE_2D);
  m_texturing = false;
  gxtkForgetBinding();

  m_primCount = 0;
  return 1;
}

namespace {
// True when a GL version string ("major.minor...") is 1.5 or later.
bool HasBuffers(const char* version) {
  int major = 0, minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > 1 || (major == 1 && minor >= 5);
}
}  // namespace

void gxtkGraphics::SetUpArrays(gxtkGL* gl) {
  if (m_bufferSeq != glfwGraphicsSeq || m_bufferGL != gl) {
    // A new context (or driver): the old buffer names went with the old one.
    m_bufferSeq = glfwGraphicsSeq;
    m_bufferGL = gl;
    m_useBuffers = glfwGraphicsSeq != 0 && HasBuffers(gl->GetString(GXTK_GL_VERSION));
    if (m_useBuffers) {
      gl->GenBuffers(1, &m_vertexBuffer);
      gl->GenBuffers(1, &m_indexBuffer);
      gl->BindBuffer(GXTK_GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
      gl->BufferData(GXTK_GL_ELEMENT_ARRAY_BUFFER, static_cast<long>(sizeof m_quadIndices), m_quadIndices,
                     GXTK_GL_STATIC_DRAW);
    }
  }
  // With a buffer bound the pointers are offsets into it.
  const char* base = reinterpret_cast<const char*>(m_vertices);
  if (m_useBuffers) {
    gl->BindBuffer(GXTK_GL_ARRAY_BUFFER, m_vertexBuffer);
    gl->BindBuffer(GXTK_GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    base = nullptr;
  }
  gl->EnableClientState(GXTK_GL_VERTEX_ARRAY);
  gl->VertexPointer(2, GXTK_GL_FLOAT, GXTK_VERTEX_STRIDE, base + offsetof(gxtkVertex, x));
  gl->EnableClientState(GXTK_GL_TEXTURE_COORD_ARRAY);
  gl->TexCoordPointer(2, GXTK_GL_FLOAT, GXTK_VERTEX_STRIDE, base + offsetof(gxtkVertex, u));
  gl->EnableClientState(GXTK_GL_COLOR_ARRAY);
  gl->ColorPointer(4, GXTK_GL_UNSIGNED_BYTE, GXTK_VERTEX_STRIDE, base + offsetof(gxtkVertex, color));
}

int gxtkGraphics::EndRender() {
  Flush();
  return 0;
}

int gxtkGraphics::DiscardGraphics() { return 0; }

// ---------------------------------------------------------------------------
// State.

int gxtkGraphics::Cls(float r, float g, float b) {
  gxtkGL* gl = gxtkGetGL();
  gl->ClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
  gl->Clear(GXTK_GL_COLOR_BUFFER_BIT);
  m_primCount = 0;  // pending vertices never reach the screen
  return 0;
}

void gxtkGraphics::PackColor() {
  const uint32_t r = static_cast<uint32_t>(static_cast<int>(m_colorR * m_alpha));
  const uint32_t g = static_cast<uint32_t>(static_cast<int>(m_colorG * m_alpha));
  const uint32_t b = static_cast<uint32_t>(static_cast<int>(m_colorB * m_alpha));
  const uint32_t a = static_cast<uint32_t>(static_cast<int>(255.0f * m_alpha));
  m_color = r | (g << 8) | (b << 16) | (a << 24);
}

int gxtkGraphics::SetAlpha(float alpha) {
  m_alpha = alpha;
  PackColor();
  return 0;
}

int gxtkGraphics::SetColor(float r, float g, float b) {
  m_colorR = r, m_colorG = g, m_colorB = b;
  PackColor();
  return 0;
}

int gxtkGraphics::SetBlend(int blend) {
  Flush();
  gxtkGL* gl = gxtkGetGL();
  if (blend == 1)
    gl->BlendFunc(GXTK_GL_ONE, GXTK_GL_ONE);
  else
    gl->BlendFunc(GXTK_GL_ONE, GXTK_GL_ONE_MINUS_SRC_ALPHA);
  return 0;
}

int gxtkGraphics::SetScissor(int x, int y, int width, int height) {
  Flush();
  gxtkGL* gl = gxtkGetGL();
  if (x == 0 && y == 0 && width == Width() && height == Height()) {
    gl->Disable(GXTK_GL_SCISSOR_TEST);
  } else {
    gl->Enable(GXTK_GL_SCISSOR_TEST);
    gl->Scissor(x, Height() - y - height, width, height);
  }
  return 0;
}

int gxtkGraphics::SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty) {
  m_ix = ix, m_iy = iy, m_jx = jx, m_jy = jy, m_tx = tx, m_ty = ty;
  m_tformed = !(ix == 1 && iy == 0 && jx == 0 && jy == 1 && tx == 0 && ty == 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Batching.

gxtkVertex* gxtkGraphics::Begin(int kind, int count, gxtkSurface* surface, int tile) {
  // Make the texture now if this context has none yet: the texture
  // coordinates the caller writes need its final scale.
  if (surface) {
    if (surface->m_seq != glfwGraphicsSeq) surface->Bind();
    surface->Complete();
  }
  if (kind != m_primType || surface != m_primSurf || tile != m_primTile) {
    if (m_primCount) Flush();
    m_primType = kind;
    m_primTile = tile;
    if (surface != m_primSurf) {
      // The batch keeps its surface alive until the batch moves on, so a
      // surface released in mid-frame never leaves the batch dangling.
      if (surface) surface->Retain();
      if (m_primSurf) m_primSurf->Release();
      m_primSurf = surface;
    }
  } else if (m_primCount + count > GXTK_MAX_VERTS) {
    Flush();
  }
  gxtkVertex* v = m_vertices + m_primCount;
  m_primCount += count;
  return v;
}

void gxtkGraphics::Flush() {
  if (!m_primCount) return;
  gxtkGL* gl = gxtkGetGL();
  // Texturing and the bound texture stay as the last batch left them unless
  // this one needs otherwise.
  if (m_primSurf) {
    if (!m_texturing) gl->Enable(GXTK_GL_TEXTURE_2D);
    m_primSurf->BindTile(m_primTile);
  } else if (m_texturing) {
    gl->Disable(GXTK_GL_TEXTURE_2D);
  }
  m_texturing = m_primSurf != nullptr;
  // A fresh store each time: GL never waits for the draw that reads the last one.
  if (m_useBuffers)
    gl->BufferData(GXTK_GL_ARRAY_BUFFER, static_cast<long>(m_primCount) * GXTK_VERTEX_STRIDE, m_vertices,
                   GXTK_GL_STREAM_DRAW);
  const void* quadIndices = m_useBuffers ? nullptr : m_quadIndices;
  switch (m_primType) {
    case 1:
      gl->DrawArrays(GXTK_GL_POINTS, 0, m_primCount);
      break;
    case 2:
      gl->DrawArrays(GXTK_GL_LINES, 0, m_primCount);
      break;
    case 3:
      gl->DrawArrays(GXTK_GL_TRIANGLES, 0, m_primCount);
      break;
    case 4:
      gl->DrawElements(GXTK_GL_TRIANGLES, m_primCount / 4 * 6, GXTK_GL_UNSIGNED_SHORT, quadIndices);
      break;
    default:
      for (int j = 0; j < m_primCount; j += m_primType) gl->DrawArrays(GXTK_GL_TRIANGLE_FAN, j, m_primType);
      break;
  }
  m_primCount = 0;
}

// ---------------------------------------------------------------------------
// Primitives.

// Stores one position, through the matrix when it is not the identity.
inline void gxtkGraphics::Put(gxtkVertex* v, float x, float y) const {
  if (m_tformed) {
    v->x = m_ix * x + m_jx * y + m_tx;
    v->y = m_iy * x + m_jy * y + m_ty;
  } else {
    v->x = x;
    v->y = y;
  }
}

// The four corners of an axis-aligned rectangle, clockwise from (x0, y0), in the current colour.
inline void gxtkGraphics::PutQuad(gxtkVertex* v, float x0, float y0, float x1, float y1) const {
  Put(v, x0, y0);
  Put(v + 1, x1, y0);
  Put(v + 2, x1, y1);
  Put(v + 3, x0, y1);
  v[0].color = v[1].color = v[2].color = v[3].color = m_color;
}

namespace {
inline void QuadUV(gxtkVertex* v, float u0, float v0, float u1, float v1) {
  v[0].u = u0, v[0].v = v0;
  v[1].u = u1, v[1].v = v0;
  v[2].u = u1, v[2].v = v1;
  v[3].u = u0, v[3].v = v1;
}
}  // namespace

int gxtkGraphics::DrawPoint(float x, float y) {
  gxtkVertex* v = Begin(1, 1, nullptr);
  Put(v, x, y);
  v->x += 0.5f, v->y += 0.5f;
  v->color = m_color;
  return 0;
}

int gxtkGraphics::DrawLine(float x1, float y1, float x2, float y2) {
  gxtkVertex* v = Begin(2, 2, nullptr);
  Put(v, x1, y1);
  Put(v + 1, x2, y2);
  for (int i = 0; i < 2; ++i) {
    v[i].x += 0.5f, v[i].y += 0.5f;
    v[i].color = m_color;
  }
  return 0;
}

int gxtkGraphics::DrawRect(float x, float y, float width, float height) {
  PutQuad(Begin(4, 4, nullptr), x, y, x + width, y + height);
  return 0;
}

int gxtkGraphics::DrawOval(float x, float y, float width, float height) {
  const float rx = width * 0.5f, ry = height * 0.5f;
  const float cx = x + rx, cy = y + ry;
  // Segment count from the radii as they appear on screen.
  float size;
  if (m_tformed)
    size = std::fabs(rx) * std::sqrt(m_ix * m_ix + m_iy * m_iy) + std::fabs(ry) * std::sqrt(m_jx * m_jx + m_jy * m_jy);
  else
    size = std::fabs(rx) + std::fabs(ry);
  int segs;
  if (!(size < static_cast<float>(GXTK_MAX_PRIM_VERTS + 4)))  // also catches NaN and infinities
    segs = GXTK_MAX_PRIM_VERTS;
  else
    segs = static_cast<int>(size);
  if (segs <= GXTK_MIN_OVAL_SEGS - 1)
    segs = GXTK_MIN_OVAL_SEGS;
  else
    segs = segs & ~3;
  if (segs > GXTK_MAX_PRIM_VERTS) segs = GXTK_MAX_PRIM_VERTS;

  gxtkVertex* v = Begin(segs, segs, nullptr);
  for (int i = 0; i < segs; ++i) {
    const float th = static_cast<float>(i) * kTwoPi / static_cast<float>(segs);
    Put(v + i, cx + std::cos(th) * rx, cy - std::sin(th) * ry);
    v[i].color = m_color;
  }
  return 0;
}

int gxtkGraphics::DrawPoly(const float* vertices, int length) {
  const int n = length / 2;
  if (!vertices || n < 1 || n > GXTK_MAX_PRIM_VERTS) return 0;
  gxtkVertex* v = Begin(n, n, nullptr);
  for (int i = 0; i < n; ++i) {
    Put(v + i, vertices[i * 2], vertices[i * 2 + 1]);
    v[i].color = m_color;
  }
  return 0;
}

int gxtkGraphics::DrawPoly2(const float* vertices, int length, gxtkSurface* surface, int srcX, int srcY) {
  const int n = length / 4;
  if (!vertices || !surface || n < 1 || n > GXTK_MAX_PRIM_VERTS) return 0;
  // A tiled surface: the tile under the first vertex (a polygon reaching
  // over into the next tile takes that tile's edge texels there).
  const int tile = surface->TileAt(srcX + static_cast<int>(std::floor(vertices[2])),
                                   srcY + static_cast<int>(std::floor(vertices[3])));
  gxtkVertex* v = Begin(n, n, surface, tile);
  float originX = 0, originY = 0, us = surface->m_uscale, vs = surface->m_vscale;
  if (surface->Tiled()) {
    const gxtkSurface::Tile& t = surface->TileInfo(tile);
    originX = static_cast<float>(t.x), originY = static_cast<float>(t.y), us = t.uscale, vs = t.vscale;
  }
  for (int i = 0; i < n; ++i) {
    const float* p = vertices + i * 4;
    Put(v + i, p[0], p[1]);
    v[i].u = (static_cast<float>(srcX) + p[2] - originX) * us;
    v[i].v = (static_cast<float>(srcY) + p[3] - originY) * vs;
    v[i].color = m_color;
  }
  return 0;
}

int gxtkGraphics::DrawSurface(gxtkSurface* surface, float x, float y) {
  if (!surface) return 0;
  if (surface->Tiled()) {
    DrawTiles(surface, x, y, 0, 0, surface->Width(), surface->Height());
    return 0;
  }
  gxtkVertex* v = Begin(4, 4, surface);
  const float w = static_cast<float>(surface->Width()), h = static_cast<float>(surface->Height());
  PutQuad(v, x, y, x + w, y + h);
  QuadUV(v, 0, 0, w * surface->m_uscale, h * surface->m_vscale);
  return 0;
}

int gxtkGraphics::DrawSurface2(gxtkSurface* surface, float x, float y, int srcX, int srcY, int srcWidth,
                               int srcHeight) {
  if (!surface) return 0;
  if (surface->Tiled()) {
    DrawTiles(surface, x, y, srcX, srcY, srcWidth, srcHeight);
    return 0;
  }
  gxtkVertex* v = Begin(4, 4, surface);
  const float us = surface->m_uscale, vs = surface->m_vscale;
  PutQuad(v, x, y, x + static_cast<float>(srcWidth), y + static_cast<float>(srcHeight));
  QuadUV(v, static_cast<float>(srcX) * us, static_cast<float>(srcY) * vs, static_cast<float>(srcX + srcWidth) * us,
         static_cast<float>(srcY + srcHeight) * vs);
  return 0;
}

void gxtkGraphics::DrawTiles(gxtkSurface* surface, float x, float y, int srcX, int srcY, int srcWidth,
                             int srcHeight) {
  // A mirrored or empty rectangle stays one quad, on the tile of its corner.
  const bool split = srcWidth > 0 && srcHeight > 0;
  const long long sx1 = static_cast<long long>(srcX) + srcWidth, sy1 = static_cast<long long>(srcY) + srcHeight;
  const int first = surface->TileAt(srcX, srcY);
  const int tiles = split ? static_cast<int>(surface->m_tiles.size()) : 1;
  if (surface->m_seq != glfwGraphicsSeq) surface->Bind();  // the tiles' final scales
  surface->Complete();
  for (int k = 0; k < tiles; ++k) {
    const int tile = split ? k : first;
    const gxtkSurface::Tile& t = surface->TileInfo(tile);
    // The edge tiles reach on past the surface, as one texture's edge
    // texels would (clamped) for a rectangle outside it.
    const long long lo = t.x == 0 ? LLONG_MIN : t.x, hi = t.x + t.width == surface->Width() ? LLONG_MAX : t.x + t.width;
    const long long top = t.y == 0 ? LLONG_MIN : t.y, bottom = t.y + t.height == surface->Height() ? LLONG_MAX : t.y + t.height;
    long long px0 = srcX, py0 = srcY, px1 = sx1, py1 = sy1;
    if (split) {
      px0 = std::max(px0, lo), px1 = std::min(px1, hi);
      py0 = std::max(py0, top), py1 = std::min(py1, bottom);
      if (px0 >= px1 || py0 >= py1) continue;
    }
    gxtkVertex* v = Begin(4, 4, surface, tile);
    PutQuad(v, x + static_cast<float>(px0 - srcX), y + static_cast<float>(py0 - srcY),
            x + static_cast<float>(px1 - srcX), y + static_cast<float>(py1 - srcY));
    QuadUV(v, static_cast<float>(px0 - t.x) * t.uscale, static_cast<float>(py0 - t.y) * t.vscale,
           static_cast<float>(px1 - t.x) * t.uscale, static_cast<float>(py1 - t.y) * t.vscale);
  }
}

// ---------------------------------------------------------------------------
// Pixels.

int gxtkGraphics::ReadPixels(int* pixels, int x, int y, int width, int height, int offset, int pitch) {
  Flush();
  if (!pixels || width <= 0 || height <= 0) return 0;
  std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
  gxtkGL* gl = gxtkGetGL();
  gl->PixelStorei(GXTK_GL_PACK_ALIGNMENT, 4);
  gl->ReadPixels(x, Height() - y - height, width, height, GXTK_GL_BGRA, GXTK_GL_UNSIGNED_BYTE, rows.data());
  // GL hands the rows bottom first; BGRA bytes read as one little-endian word are 0xAARRGGBB.
  for (int i = 0; i < height; ++i)
    std::memcpy(pixels + offset + static_cast<ptrdiff_t>(i) * pitch,
                rows.data() + static_cast<size_t>(height - 1 - i) * width, static_cast<size_t>(width) * 4);
  return 0;
}

int gxtkGraphics::WritePixels2(gxtkSurface* surface, const int* pixels, int x, int y, int width, int height,
                               int offset, int pitch) {
  if (!surface || !pixels || surface->m_depth != 4) return 0;
  surface->SetSubData(x, y, width, height, pixels + offset, pitch);
  return 0;
}

// ---------------------------------------------------------------------------
// Surfaces.

gxtkSurface* gxtkGraphics::LoadSurface(const bbString& path) { return gxtkLoadFileSurface(path); }

gxtkSurface* gxtkGraphics::CreateSurface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  gxtkSurface* surface = new gxtkSurface();
  surface->SetData(nullptr, width, height, 4);
  surface->Bind();
  return surface;
}

bool gxtkGraphics::LoadSurface__UNSAFE__(gxtkSurface* surface, const bbString& path) {
  return surface && gxtkFillSurface(surface, path);
}
