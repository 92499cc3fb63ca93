// surface.cpp - gxtkSurface (pixels and lazily made textures) and c_Image (frames, handle, flags).
//
// The surfaces decoded from files live here too, by path, so every "already
// loaded?" question is answered here: a second load of a file shares its
// surface, and a file with a live surface is neither queued for the preload
// worker nor waited for. A file's pixels come from the worker when it was
// queued, else from the loader on this thread. Calls down only: preload.cpp,
// loadimage.cpp and the GL seam (graphics/graphics_local.h gives the order).
//
// Index
//   helpers . . . . . . . FormatOfDepth, Pending, LoadedSurfaces, MakeTexture
//   file surfaces . . . . gxtkFindLoadedSurface, gxtkLoadFileSurface, gxtkFillSurface,
//                         gxtkPreloadFile, gxtkFileReady
//   gxtkSurface . . . . . Discard ... FinishUpload, gxtkSetUploadStep, gxtkContinueUploads
//   c_Image . . . . . . . p_Init, p_Init2, p_ApplyFlags, p_SetHandle
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <map>

#include <sys/mman.h>
#include <unistd.h>

#include "graphics/graphics_local.h"
#include "graphics/gxtkgl.h"
#include "host/glfwgame.h"  // glfwGraphicsSeq: the GL context a texture belongs to

namespace {
// GL pixel format of a depth (bytes per pixel).
unsigned int FormatOfDepth(int depth) {
  switch (depth) {
    case 1:
      return GXTK_GL_LUMINANCE;
    case 2:
      return GXTK_GL_LUMINANCE_ALPHA;
    case 3:
      return GXTK_GL_RGB;
    default:
      return GXTK_GL_RGBA;
  }
}

// Bytes of pixels a first upload sends at most (0: all of them); the rest
// follows through gxtkContinueUploads or when the surface is drawn.
int g_uploadStep = 0;

// Surfaces whose texture still lacks some of its rows.
std::vector<gxtkSurface*>& Pending() {
  static std::vector<gxtkSurface*>* v = new std::vector<gxtkSurface*>;
  return *v;
}

void Unpend(gxtkSurface* s) {
  std::vector<gxtkSurface*>& v = Pending();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] == s) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i)), --i;
}

// Surfaces decoded from a file, by file path, while they live: a second load
// of the same file shares the surface instead of decoding it again.
std::map<bbString, gxtkSurface*>& LoadedSurfaces() {
  static std::map<bbString, gxtkSurface*>* m = new std::map<bbString, gxtkSurface*>;
  return *m;
}

// Gives the whole pages inside [from, to) back to the system; the bytes read
// as zero afterwards. The page holding `from` stays (it may hold the
// allocator's own header of the block).
void ReleasePages(const unsigned char* from, const unsigned char* to) {
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(from) / page + 1) * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(to) / page * page;
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// Smallest power of two not below n (n >= 1).
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// A new empty texture of width x height under the current context, left
// bound, and the scales its texel coordinates take: a driver that refuses
// the size gets the next powers of two.
unsigned int MakeTexture(gxtkGL* gl, int format, int width, int height, float* uscale, float* vscale) {
  unsigned int texture = 0;
  gl->GenTextures(1, &texture);
  gxtkBindTexture(gl, texture);
  gl->TexParameteri(GXTK_GL_TEXTURE_2D, GXTK_GL_TEXTURE_MAG_FILTER, GXTK_GL_NEAREST);
  gl->TexParameteri(GXTK_GL_TEXTURE_2D, GXTK_GL_TEXTURE_MIN_FILTER, GXTK_GL_NEAREST);
  gl->TexParameteri(GXTK_GL_TEXTURE_2D, GXTK_GL_TEXTURE_WRAP_S, GXTK_GL_CLAMP_TO_EDGE);
  gl->TexParameteri(GXTK_GL_TEXTURE_2D, GXTK_GL_TEXTURE_WRAP_T, GXTK_GL_CLAMP_TO_EDGE);

  // Errors left over from earlier calls must not be taken for a refusal.
  for (int i = 0; i < 16 && gl->GetError() != GXTK_GL_NO_ERROR; ++i) {
  }
  const unsigned int pixelFormat = static_cast<unsigned int>(format);
  int texWidth = width, texHeight = height;
  gl->TexImage2D(GXTK_GL_TEXTURE_2D, 0, format, texWidth, texHeight, 0, pixelFormat, GXTK_GL_UNSIGNED_BYTE, nullptr);
  if (gl->GetError() != GXTK_GL_NO_ERROR) {
    texWidth = PowerOfTwoAtLeast(width);
    texHeight = PowerOfTwoAtLeast(height);
    gl->TexImage2D(GXTK_GL_TEXTURE_2D, 0, format, texWidth, texHeight, 0, pixelFormat, GXTK_GL_UNSIGNED_BYTE,
                   nullptr);
  }
  *uscale = 1.0f / static_cast<float>(texWidth);
  *vscale = 1.0f / static_cast<float>(texHeight);
  return texture;
}
}  // namespace

// ---------------------------------------------------------------------------
// File surfaces

gxtkSurface* gxtkFindLoadedSurface(const bbString& file) {
  auto it = LoadedSurfaces().find(file);
  return it == LoadedSurfaces().end() ? nullptr : it->second;
}

gxtkSurface* gxtkLoadFileSurface(const bbString& file) {
  if (gxtkSurface* loaded = gxtkFindLoadedSurface(file)) {
    loaded->Retain();
    return loaded;
  }
  gxtkSurface* surface = new gxtkSurface();
  if (!gxtkFillSurface(surface, file)) {
    surface->Release();
    return nullptr;
  }
  surface->Bind();
  return surface;
}

bool gxtkFillSurface(gxtkSurface* surface, const bbString& file) {
  int width = 0, height = 0, depth = 0;
  unsigned char* data = nullptr;
  if (!gxtkTakePreloadedImage(file, &data, &width, &height, &depth))
    data = gxtkDecodeImage(file, &width, &height, &depth);
  if (!data) return false;
  surface->SetData(data, width, height, depth, true);
  surface->SetFile(file);
  return true;
}

int gxtkPreloadFile(const bbString& file) {
  if (gxtkFindLoadedSurface(file)) return 0;  // decoded already, and still in use
  return gxtkQueueDecode(file);
}

bool gxtkFileReady(const bbString& file) { return gxtkFindLoadedSurface(file) || gxtkDecodeDone(file); }

// ---------------------------------------------------------------------------
// gxtkSurface

gxtkSurface::gxtkSurface() = default;

gxtkSurface::~gxtkSurface() { Discard(); }

void gxtkSurface::Release() {
  if (--m_refs <= 0) delete this;
}

int gxtkSurface::Discard() {
  Unpend(this);
  if (!m_path.empty()) {
    auto it = LoadedSurfaces().find(m_path);
    if (it != LoadedSurfaces().end() && it->second == this) LoadedSurfaces().erase(it);
    m_path.clear();
  }
  DeleteTextures();
  m_tiles.clear();
  std::free(m_data);
  m_data = nullptr;
  m_dataTrimmed = false;
  return 0;
}

void gxtkSurface::DeleteTextures() {
  if (m_seq != glfwGraphicsSeq) return;  // none of the current context (m_seq is -1 when there is none)
  gxtkGL* gl = gxtkGetGL();
  auto remove = [gl](unsigned int* texture) {
    gl->DeleteTextures(1, texture);
    if (gxtkBoundTexture() == *texture) gxtkForgetBinding();  // GL falls back to texture 0
  };
  if (m_tiles.empty()) remove(&m_texture);
  for (Tile& t : m_tiles) {
    if (t.texture) remove(&t.texture);
    t.texture = 0;
  }
  m_seq = -1;
}

int gxtkSurface::Width() { return m_width; }
int gxtkSurface::Height() { return m_height; }
int gxtkSurface::Loaded() { return 1; }

int gxtkSurface::OnUnsafeLoadComplete() {
  Bind();
  return 1;
}

void gxtkSurface::SetFile(const bbString& file) {
  if (!m_path.empty() || file.empty() || gxtkFindLoadedSurface(file)) return;
  m_path = file;
  LoadedSurfaces()[file] = this;
}

void gxtkSurface::SetData(unsigned char* data, int width, int height, int depth, bool premultiplied) {
  std::free(m_data);
  m_data = data;
  m_dataTrimmed = false;
  m_width = width;
  m_height = height;
  m_depth = depth;
  m_format = static_cast<int>(FormatOfDepth(depth));
  // Until a texture exists, texel coordinates scale by the exact size.
  m_uscale = width > 0 ? 1.0f / static_cast<float>(width) : 0.0f;
  m_vscale = height > 0 ? 1.0f / static_cast<float>(height) : 0.0f;
  LayOutTiles();
  if (data && !premultiplied) gxtkPremultiply(data, width, height, depth);
}

void gxtkSurface::LayOutTiles() {
  m_tiles.clear();
  if (m_width <= GXTK_TEXTURE_TILE && m_height <= GXTK_TEXTURE_TILE) return;
  for (int y = 0; y < m_height; y += GXTK_TEXTURE_TILE) {
    for (int x = 0; x < m_width; x += GXTK_TEXTURE_TILE) {
      Tile t;
      t.x = x, t.y = y;
      t.width = std::min(static_cast<int>(GXTK_TEXTURE_TILE), m_width - x);
      t.height = std::min(static_cast<int>(GXTK_TEXTURE_TILE), m_height - y);
      t.uscale = 1.0f / static_cast<float>(t.width);
      t.vscale = 1.0f / static_cast<float>(t.height);
      m_tiles.push_back(t);
    }
  }
}

int gxtkSurface::TileAt(int x, int y) const {
  if (m_tiles.empty()) return 0;
  x = std::max(0, std::min(x, m_width - 1));
  y = std::max(0, std::min(y, m_height - 1));
  const int columns = (m_width + GXTK_TEXTURE_TILE - 1) / GXTK_TEXTURE_TILE;
  return (y / GXTK_TEXTURE_TILE) * columns + x / GXTK_TEXTURE_TILE;
}

// The pixels of a file surface whose bytes went with their upload: decoded
// again (a new context, or pixels written into it).
void gxtkSurface::Redecode() {
  if (m_dataTrimmed) {  // an upload broke off: the rows it sent are gone from the block
    std::free(m_data);
    m_data = nullptr;
    m_dataTrimmed = false;
  }
  if (m_data || m_path.empty()) return;
  int w = 0, h = 0, d = 0;
  unsigned char* data = gxtkDecodeImage(m_path, &w, &h, &d);
  if (data && w == m_width && h == m_height && d == m_depth) {
    m_data = data;
  } else {
    std::free(data);  // the file changed under us: the texture stays empty
  }
}

void gxtkSurface::SetSubData(int x, int y, int width, int height, const int* pixels, int pitch) {
  if (m_depth != 4 || !pixels || m_width <= 0 || m_height <= 0) return;
  // Clip to the surface.
  const int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
  const int x1 = x + width > m_width ? m_width : x + width;
  const int y1 = y + height > m_height ? m_height : y + height;
  if (x0 >= x1 || y0 >= y1) return;
  Redecode();
  if (!m_data) {
    m_data = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(m_width) * m_height, 4));
    if (!m_data) return;
  }
  for (int row = y0; row < y1; ++row) {
    const int* src = pixels + static_cast<ptrdiff_t>(row - y) * pitch + (x0 - x);
    unsigned char* dst = m_data + (static_cast<size_t>(row) * m_width + x0) * 4;
    for (int col = x0; col < x1; ++col, ++src, dst += 4) {
      const uint32_t argb = static_cast<uint32_t>(*src);
      const uint32_t a = argb >> 24;
      dst[0] = static_cast<unsigned char>(((argb >> 16) & 0xff) * a / 255);
      dst[1] = static_cast<unsigned char>(((argb >> 8) & 0xff) * a / 255);
      dst[2] = static_cast<unsigned char>((argb & 0xff) * a / 255);
      dst[3] = static_cast<unsigned char>(a);
    }
  }
  if (m_seq != glfwGraphicsSeq) return;  // no texture in this context: made from the block at next bind
  Complete();
  gxtkGL* gl = gxtkGetGL();
  gl->PixelStorei(GXTK_GL_UNPACK_ALIGNMENT, 1);
  // Each texture (the one, or every tile) takes the part of the rectangle it holds.
  Tile whole;
  whole.width = m_width, whole.height = m_height, whole.texture = m_texture;
  for (const Tile& t : m_tiles.empty() ? std::vector<Tile>{whole} : m_tiles) {
    const int tx0 = std::max(x0, t.x), tx1 = std::min(x1, t.x + t.width);
    const int ty0 = std::max(y0, t.y), ty1 = std::min(y1, t.y + t.height);
    if (tx0 >= tx1 || ty0 >= ty1) continue;
    gxtkBindTexture(gl, t.texture);
    for (int row = ty0; row < ty1; ++row)
      gl->TexSubImage2D(GXTK_GL_TEXTURE_2D, 0, tx0 - t.x, row - t.y, tx1 - tx0, 1, GXTK_GL_RGBA,
                        GXTK_GL_UNSIGNED_BYTE, m_data + (static_cast<size_t>(row) * m_width + tx0) * 4);
  }
}

void gxtkSurface::Bind() {
  if (glfwGraphicsSeq == 0) return;
  gxtkGL* gl = gxtkGetGL();
  if (m_seq == glfwGraphicsSeq) {
    gxtkBindTexture(gl, m_texture);
    return;
  }
  // First use under this context. The old texture names belonged to a
  // context that is gone, so they are not deleted.
  m_seq = glfwGraphicsSeq;
  m_rowsUploaded = 0;
  const int step = g_uploadStep > 0 ? g_uploadStep : INT_MAX;
  if (Tiled()) {
    // Each tile is made when the upload comes to it.
    for (Tile& t : m_tiles) t.texture = 0;
    m_tileNext = m_tileRows = 0;
    Redecode();
    UploadRows(step);
    m_texture = m_tiles[0].texture;
    m_uscale = m_tiles[0].uscale, m_vscale = m_tiles[0].vscale;
    gxtkBindTexture(gl, m_texture);
  } else {
    m_texture = MakeTexture(gl, m_format, m_width, m_height, &m_uscale, &m_vscale);
    Redecode();
    UploadRows(step);
  }
  if (m_rowsUploaded < m_height) Pending().push_back(this);
}

void gxtkSurface::BindTile(int tile) {
  if (!Tiled()) {
    Bind();
    return;
  }
  if (glfwGraphicsSeq == 0) return;
  if (m_seq != glfwGraphicsSeq) Bind();
  Complete();
  gxtkBindTexture(gxtkGetGL(), m_tiles[static_cast<size_t>(tile)].texture);
}

void gxtkSurface::UploadRows(int bytes) {
  if (Tiled()) {
    UploadTileRows(bytes, bytes == INT_MAX);
    return;
  }
  if (!m_data) {
    m_rowsUploaded = m_height;  // nothing to send: the texture is as made
    return;
  }
  const int rowBytes = m_width * m_depth;
  int rows = rowBytes > 0 ? bytes / rowBytes : m_height;
  if (rows < 1) rows = 1;
  if (rows > m_height - m_rowsUploaded) rows = m_height - m_rowsUploaded;
  gxtkGL* gl = gxtkGetGL();
  gxtkBindTexture(gl, m_texture);
  gl->PixelStorei(GXTK_GL_UNPACK_ALIGNMENT, 1);
  gl->TexSubImage2D(GXTK_GL_TEXTURE_2D, 0, 0, m_rowsUploaded, m_width, rows, static_cast<unsigned int>(m_format),
                    GXTK_GL_UNSIGNED_BYTE, m_data + static_cast<size_t>(m_rowsUploaded) * rowBytes);
  RowsDone(m_rowsUploaded + rows);
}

// One step of a stepped upload: the next tile's texture made, or one slice of
// the tile being filled (a slice never goes past its tile). With `all`, every
// tile and row still missing.
void gxtkSurface::UploadTileRows(int bytes, bool all) {
  gxtkGL* gl = gxtkGetGL();
  while (m_tileNext < static_cast<int>(m_tiles.size())) {
    Tile& t = m_tiles[static_cast<size_t>(m_tileNext)];
    if (!t.texture) {
      t.texture = MakeTexture(gl, m_format, t.width, t.height, &t.uscale, &t.vscale);
      if (!all && m_data) return;
    }
    int rows = t.height - m_tileRows;
    if (m_data) {
      const int rowBytes = t.width * m_depth;
      if (!all) rows = std::max(1, std::min(rows, bytes / rowBytes));
      gxtkBindTexture(gl, t.texture);
      gl->PixelStorei(GXTK_GL_UNPACK_ALIGNMENT, 1);
      gl->PixelStorei(GXTK_GL_UNPACK_ROW_LENGTH, m_width);
      gl->TexSubImage2D(GXTK_GL_TEXTURE_2D, 0, 0, m_tileRows, t.width, rows, static_cast<unsigned int>(m_format),
                        GXTK_GL_UNSIGNED_BYTE,
                        m_data + (static_cast<size_t>(t.y + m_tileRows) * m_width + t.x) * m_depth);
      gl->PixelStorei(GXTK_GL_UNPACK_ROW_LENGTH, 0);
    }
    m_tileRows += rows;
    if (m_tileRows < t.height) return;
    m_tileRows = 0;
    ++m_tileNext;
    // The rows are done once every tile across them has them.
    if (m_tileNext == static_cast<int>(m_tiles.size()) || m_tiles[static_cast<size_t>(m_tileNext)].y != t.y)
      RowsDone(t.y + t.height);
    if (!all && m_data) return;
  }
}

// A file's pixels live on in the textures; the file gives them again if a
// later context needs them. A large picture sent in slices gives back the
// pages of each slice at once, so the picture is not held twice meanwhile.
void gxtkSurface::RowsDone(int rows) {
  m_rowsUploaded = rows;
  if (m_path.empty() || !m_data) return;
  if (rows == m_height) {
    std::free(m_data);
    m_data = nullptr;
    m_dataTrimmed = false;
  } else {
    ReleasePages(m_data, m_data + static_cast<size_t>(rows) * m_width * m_depth);
    m_dataTrimmed = true;
  }
}

void gxtkSurface::FinishUpload() {
  if (m_seq != glfwGraphicsSeq || glfwGraphicsSeq == 0) return;  // made whole at its next bind
  UploadRows(INT_MAX);
  Unpend(this);
}

void gxtkSetUploadStep(int bytes) { g_uploadStep = bytes > 0 ? bytes : 0; }

int gxtkContinueUploads(int bytes) {
  std::vector<gxtkSurface*>& v = Pending();
  while (!v.empty()) {
    gxtkSurface* s = v.front();
    if (s->m_seq != glfwGraphicsSeq || s->m_rowsUploaded >= s->m_height) {  // stale, or drawn meanwhile
      v.erase(v.begin());
      continue;
    }
    s->UploadRows(bytes);
    if (s->m_rowsUploaded >= s->m_height) v.erase(v.begin());
    break;
  }
  return static_cast<int>(v.size());
}

// ---------------------------------------------------------------------------
// c_Image

c_Image::~c_Image() {
  if (m_surface) m_surface->Release();
}

c_Image* c_Image::p_Init(gxtkSurface* surface, int frameCount, int flags) {
  if (m_surface) bbError("Image already initialized");
  if (frameCount < 1) frameCount = 1;
  m_surface = surface;
  m_width = surface->Width() / frameCount;
  m_height = surface->Height();
  m_frames.resize(static_cast<size_t>(frameCount));
  for (int i = 0; i < frameCount; ++i) m_frames[static_cast<size_t>(i)].m_new(i * m_width, 0);
  p_ApplyFlags(flags);
  return this;
}

c_Image* c_Image::p_Init2(gxtkSurface* surface, int x, int y, int frameWidth, int frameHeight, int frameCount,
                          int flags, c_Image* source, int srcX, int srcY, int srcWidth, int srcHeight) {
  if (m_surface) bbError("Image already initialized");
  if (frameCount < 1) frameCount = 1;
  m_surface = surface;
  m_source = source;
  m_width = frameWidth;
  m_height = frameHeight;
  m_frames.resize(static_cast<size_t>(frameCount));
  int cx = x, cy = y;
  for (int i = 0; i < frameCount; ++i) {
    if (cx + frameWidth > srcWidth) {
      cy += frameHeight;
      if (frameWidth > srcWidth) bbError("Image frame outside surface");
      cx = 0;
    }
    if (cy + frameHeight > srcHeight) bbError("Image frame outside surface");
    m_frames[static_cast<size_t>(i)].m_new(srcX + cx, srcY + cy);
    cx += frameWidth;
  }
  p_ApplyFlags(flags);
  return this;
}

int c_Image::p_ApplyFlags(int flags) {
  m_flags = flags;
  if (m_flags & IMAGE_XPADDING) {
    for (c_Frame& f : m_frames) f.m_x += 1;
    m_width -= 2;
  }
  if (m_flags & IMAGE_YPADDING) {
    for (c_Frame& f : m_frames) f.m_y += 1;
    m_height -= 2;
  }
  if (m_flags & IMAGE_MIDHANDLE) {
    m_flags &= ~IMAGE_MIDHANDLE;
    p_SetHandle(static_cast<float>(m_width) * 0.5f, static_cast<float>(m_height) * 0.5f);
  }
  if (m_frames.size() == 1 && m_frames[0].m_x == 0 && m_frames[0].m_y == 0 && m_surface &&
      m_width == m_surface->Width() && m_height == m_surface->Height())
    m_flags |= IMAGE_FULLFRAME;
  return 0;
}

int c_Image::p_SetHandle(float x, float y) {
  m_tx = x;
  m_ty = y;
  m_flags &= ~IMAGE_MIDHANDLE;
  return 0;
}
