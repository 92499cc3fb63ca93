// graphics.h - the graphics device, surfaces and images, and the graphics module.
//
// What it does
//   gxtkGraphics is the one object that talks to OpenGL (1.x fixed function,
//   client-side arrays). Every primitive becomes coloured, optionally textured
//   vertices appended to one 16,384-vertex buffer; the buffer is drawn in a
//   single call only when the next primitive cannot join the batch (other
//   vertex count per primitive, other surface, buffer full) or when GL state
//   changes (SetBlend, SetScissor, ReadPixels, EndRender). Colour, alpha and
//   matrix changes never break a batch: positions are transformed on the CPU
//   and the premultiplied colour travels with each vertex. GL state is kept
//   across batches: texturing is switched and a texture bound only when the
//   next batch needs another one (the driver rebuilds its state at each
//   switch, which costs far more than the draw itself). Where GL 1.5 is
//   there the batch streams through a vertex buffer, orphaned at every flush;
//   older GL reads it from the client arrays.
//   gxtkSurface is one decoded picture: its pixel bytes (kept for its whole
//   life) and a texture made from them lazily under each new GL context
//   (glfwGraphicsSeq). c_Image divides a surface into equal frames with a
//   handle point and flags. The bb_graphics_ functions keep the drawing state
//   (c_GraphicsContext: lazy matrix, matrix stack, colour, alpha, blend,
//   scissor, font) and forward to the device.
//
// Threads: main thread only (it owns the GL context). Nothing is locked.
//
// Limits: 16,384 vertices per batch (4,096 quads); polygons of more than
//   1,024 points are ignored; ovals use 12..1,024 segments. Colour components are
//   not clamped: callers keep r, g, b in 0..255 and alpha in 0..1.
//
// Ownership
//   - The device does not own surfaces; it holds one reference to the batch
//     surface until the batch moves to another surface (so a surface released
//     in mid-frame is still drawn, then freed).
//   - Surfaces are reference counted (Retain/Release); an image holds one
//     reference to its surface. LoadSurface/CreateSurface return a surface with
//     one reference that belongs to the caller.
//   - bb_graphics_LoadImage/LoadImage2 return a new image owned by the caller
//     (the toolkit keeps its images for the whole run).
//
// GL seam: every GL call of this module goes through gxtkGL (graphics/gxtkgl.h):
//   the real driver by default, a recording or null driver in tests and
//   benchmarks (gxtkSetGL).
//
// Files: this header is the module's contract. The files behind it call one
//   way, graphics -> device -> surface -> preload -> loadimage -> pngrows
//   (graphics/graphics_local.h lists them with the internals they share).
//
// Index
//   gxtkVertex, GXTK_ constants
//   gxtkSurface . . . . decoded picture + lazily made texture
//   gxtkGraphics  . . . the batching device
//   c_Frame, c_Image  . frames of a surface, handle, flags
//   c_GraphicsContext . drawing state of the module
//   bb_graphics_  . . . module globals and functions
#pragma once

#include <cstdint>
#include <vector>

#include "host/bbstd.h"

class gxtkGL;

enum : int {
  GXTK_MAX_VERTS = 16384,          // vertex buffer size (one batch at most); quad indices stay 16-bit
  GXTK_MAX_QUADS = GXTK_MAX_VERTS / 4,
  GXTK_MAX_PRIM_VERTS = 1024,      // largest polygon, most oval segments
  GXTK_MIN_OVAL_SEGS = 12,
  GXTK_VERTEX_STRIDE = 20,         // bytes per vertex as GL reads them
  GXTK_MAX_IMAGE_SIDE = 8192,      // pixels; larger image files are refused before decoding
  GXTK_TEXTURE_TILE = 1024,        // pixels; a larger picture is kept as tiles, textures of at most this side
};

// Image flags (c_Image::m_flags).
enum : int {
  IMAGE_MIDHANDLE = 1,             // handle at the frame centre (cleared once applied)
  IMAGE_XPADDING = 2,              // one-pixel border left and right of each frame
  IMAGE_YPADDING = 4,              // one-pixel border above and below each frame
  IMAGE_XYPADDING = 6,
  IMAGE_FULLFRAME = 65536,         // single frame covering the whole surface
};

// One vertex exactly as GL receives it (stride 20 bytes).
struct gxtkVertex {
  float x, y;       // window pixels, after the matrix
  float u, v;       // texture coordinates (0..1 of the texture); untouched for untextured primitives
  uint32_t color;   // premultiplied colour, bytes in memory order red, green, blue, alpha
};
static_assert(sizeof(gxtkVertex) == GXTK_VERTEX_STRIDE, "vertex layout must match the GL arrays");

// Selects the GL driver used by all devices and surfaces; nullptr restores the
// real one. Returns the previous driver. The driver is not owned.
gxtkGL* gxtkSetGL(gxtkGL* gl);
gxtkGL* gxtkGetGL();

// ---------------------------------------------------------------------------
// gxtkSurface: decoded pixels plus a texture made on demand.
class gxtkSurface {
 public:
  gxtkSurface();
  virtual ~gxtkSurface();  // releases the texture (if of the current context) and the bytes

  virtual int Discard();             // same as destruction, but the object stays usable (empty)
  virtual int Width();               // pixels
  virtual int Height();              // pixels
  virtual int Loaded();              // always 1
  virtual int OnUnsafeLoadComplete();  // same as Bind

  // Takes over `data` (malloc'd, released with free(); may be nullptr) and
  // premultiplies it (gxtkPremultiply) unless it already is.
  void SetData(unsigned char* data, int width, int height, int depth, bool premultiplied = false);
  // Marks the surface as decoded from `file` (a fixed path): its bytes are
  // freed once uploaded and decoded again from the file when a later context
  // needs them, and loads of the same file share it while it lives. Ignored
  // when another live surface has the file already.
  void SetFile(const bbString& file);
  // RGBA surfaces only: writes ARGB ints (rows `pitch` ints apart) as
  // premultiplied bytes at (x, y); allocates the block if there is none;
  // re-uploads the rectangle if the texture belongs to the current context.
  // The rectangle is clipped to the surface.
  void SetSubData(int x, int y, int width, int height, const int* pixels, int pitch);
  // Makes the texture under the current context if needed and binds it (a
  // tiled surface: its first tile). Does nothing while no context exists
  // (glfwGraphicsSeq == 0). A new texture gets at most gxtkSetUploadStep's
  // bytes of its pixels at once.
  void Bind();
  // Tiles. A surface wider or taller than GXTK_TEXTURE_TILE is kept as
  // several textures of at most that side, row-major from the top left: a
  // software GL fills a texture's whole store inside the one call that makes
  // it, so tiles spread a large picture's cost (and its memory) over the
  // updates of a stepped upload, one tile after another. Drawing picks the
  // tile that holds the source rectangle (device.cpp).
  struct Tile {
    int x = 0, y = 0, width = 0, height = 0;  // the part of the surface, pixels
    unsigned int texture = 0;                 // GL texture name, 0 until made under this context
    float uscale = 0, vscale = 0;             // 1 / texture width, 1 / texture height
  };
  bool Tiled() const { return !m_tiles.empty(); }
  // The tile holding pixel (x, y), clamped to the surface; 0 when not tiled.
  int TileAt(int x, int y) const;
  const Tile& TileInfo(int tile) const { return m_tiles[static_cast<size_t>(tile)]; }
  // Bind for one tile (any index on a surface that is not tiled binds its texture).
  void BindTile(int tile);
  // Sends the rows of the texture that a stepped upload left out.
  void Complete() {
    if (m_rowsUploaded < m_height) FinishUpload();
  }
  void UploadRows(int bytes);  // the next rows of the current texture, at least one
  // Reference count: a new surface has one reference.
  void Retain() { ++m_refs; }
  void Release();  // deletes the surface at zero

  unsigned char* m_data = nullptr;  // width*height*depth bytes, rows top first, premultiplied; owned
                                    // (of a file surface: only until uploaded)
  bbString m_path;                  // file decoded from (fixed path), empty for made surfaces
  int m_width = 0, m_height = 0;    // pixels
  int m_depth = 0;                  // bytes per pixel, 1..4
  int m_format = 0;                 // GL pixel format for the depth
  int m_seq = -1;                   // glfwGraphicsSeq the texture was made under; -1 = none
  unsigned int m_texture = 0;       // GL texture name
  float m_uscale = 0, m_vscale = 0; // 1 / texture width, 1 / texture height
  int m_refs = 1;
  int m_rowsUploaded = 0;           // rows of the current texture(s) that hold their pixels
  bool m_dataTrimmed = false;       // pages of uploaded rows given back (file surfaces): m_data is
                                    // good only for the rows not uploaded yet
  std::vector<Tile> m_tiles;        // empty unless tiled
  int m_tileNext = 0;               // tiled: the first tile still missing rows,
  int m_tileRows = 0;               // and how many of its rows it has

 private:
  void Redecode();      // a file surface without bytes: decodes the file again
  void FinishUpload();  // the rows still missing from the current texture
  void LayOutTiles();   // m_tiles for the size (none when one texture will do)
  void UploadTileRows(int bytes, bool all);  // UploadRows for a tiled surface
  void RowsDone(int rows);  // m_rowsUploaded = rows: gives back what a file surface no longer needs
  void DeleteTextures();    // those of the current context
};

// Stepped uploads: from now on a new texture gets at most `bytes` of its
// pixels (whole rows, at least one) when made; 0 (the start) sends all at
// once. A loading screen spreads a large picture over several updates this
// way; a surface that is drawn, or written into, first gets all its rows.
void gxtkSetUploadStep(int bytes);
// Sends up to `bytes` more of the oldest unfinished texture; returns how many
// textures still miss rows.
int gxtkContinueUploads(int bytes);

// ---------------------------------------------------------------------------
// gxtkGraphics: the batching device.
class gxtkGraphics {
 public:
  gxtkGraphics(int width, int height);  // window size in pixels (0 if no window yet)
  virtual ~gxtkGraphics();

  virtual int Width();
  virtual int Height();
  virtual int BeginRender();      // viewport, projection, arrays, blending; returns 1
  virtual int EndRender();        // final flush
  virtual int DiscardGraphics();  // nothing to do on this platform

  // Surface creation. Return nullptr on failure; the caller owns one reference.
  virtual gxtkSurface* LoadSurface(const bbString& path);
  virtual gxtkSurface* CreateSurface(int width, int height);
  virtual bool LoadSurface__UNSAFE__(gxtkSurface* surface, const bbString& path);

  virtual int Cls(float r, float g, float b);  // 0..255; drops the pending batch
  virtual int SetAlpha(float alpha);
  virtual int SetColor(float r, float g, float b);
  virtual int SetBlend(int blend);  // 1 additive, anything else premultiplied alpha
  virtual int SetScissor(int x, int y, int width, int height);  // window pixels, top-left origin
  virtual int SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);

  virtual int DrawPoint(float x, float y);
  virtual int DrawRect(float x, float y, float width, float height);
  virtual int DrawLine(float x1, float y1, float x2, float y2);
  virtual int DrawOval(float x, float y, float width, float height);
  // x, y pairs; `length` floats. Ignored when length/2 is outside 1..1024.
  virtual int DrawPoly(const float* vertices, int length);
  // x, y, u, v quadruples, u and v in texels from (srcX, srcY). Ignored when length/4 is outside 1..1024.
  virtual int DrawPoly2(const float* vertices, int length, gxtkSurface* surface, int srcX, int srcY);
  virtual int DrawSurface(gxtkSurface* surface, float x, float y);
  virtual int DrawSurface2(gxtkSurface* surface, float x, float y, int srcX, int srcY, int srcWidth,
                           int srcHeight);

  // Reads the window rectangle (x, y, width, height) into `pixels` as
  // 0xAARRGGBB ints, top row first: row i at pixels[offset + i * pitch].
  virtual int ReadPixels(int* pixels, int x, int y, int width, int height, int offset, int pitch);
  // ARGB ints into an RGBA surface (others are left unchanged).
  virtual int WritePixels2(gxtkSurface* surface, const int* pixels, int x, int y, int width, int height,
                           int offset, int pitch);

  // Reserves `count` vertices of a primitive with `kind` vertices on `surface`
  // (nullptr: untextured), flushing first if the batch cannot take them.
  // count must be 1..GXTK_MAX_PRIM_VERTS.
  // tile: which of a tiled surface's textures the vertices' coordinates refer to.
  gxtkVertex* Begin(int kind, int count, gxtkSurface* surface, int tile = 0);
  void Flush();  // draws and empties the batch if it holds any vertex

  // Inspection (tests, statistics).
  int BatchKind() const { return m_primType; }
  int BatchCount() const { return m_primCount; }
  gxtkSurface* BatchSurface() const { return m_primSurf; }
  const gxtkVertex* Vertices() const { return m_vertices; }
  uint32_t PackedColor() const { return m_color; }
  bool Transformed() const { return m_tformed; }

 protected:
  int m_width, m_height;                  // window size, pixels
  float m_colorR = 255, m_colorG = 255, m_colorB = 255;  // 0..255
  float m_alpha = 1;                      // 0..1
  uint32_t m_color = 0xffffffffu;         // packed premultiplied colour (see gxtkVertex::color)
  float m_ix = 1, m_iy = 0, m_jx = 0, m_jy = 1, m_tx = 0, m_ty = 0;  // matrix a, b, c, d, tx, ty
  bool m_tformed = false;                 // false exactly when the matrix is the identity
  gxtkVertex m_vertices[GXTK_MAX_VERTS];  // the batch
  uint16_t m_quadIndices[GXTK_MAX_QUADS * 6];  // 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3
  int m_primType = 0;                     // vertices per primitive in the batch
  int m_primCount = 0;                    // vertices in the batch, 0..GXTK_MAX_VERTS
  gxtkSurface* m_primSurf = nullptr;      // texture of the batch (not owned)
  int m_primTile = 0;                     // and which tile of it
  bool m_texturing = false;               // GL_TEXTURE_2D is enabled (set at BeginRender, kept across batches)
  // GL 1.5 buffers, made once per context: each flush hands the batch to GL
  // as a fresh vertex buffer store; the quad indices live in a static one.
  int m_bufferSeq = -1;                   // glfwGraphicsSeq the buffers were made under
  gxtkGL* m_bufferGL = nullptr;           // and the driver
  bool m_useBuffers = false;              // false: client arrays (GL before 1.5)
  unsigned int m_vertexBuffer = 0, m_indexBuffer = 0;

  void PackColor();
  void ReadWindowSize();
  void SetUpArrays(gxtkGL* gl);  // buffers or client arrays, and the pointers into them
  void Put(gxtkVertex* v, float x, float y) const;  // position through the matrix
  void PutQuad(gxtkVertex* v, float x0, float y0, float x1, float y1) const;  // 4 corners + colour
  // DrawSurface2 on a tiled surface: a quad for each tile the source
  // rectangle covers, each placed where its part of the rectangle goes.
  void DrawTiles(gxtkSurface* surface, float x, float y, int srcX, int srcY, int srcWidth, int srcHeight);
};

// ---------------------------------------------------------------------------
// Images.
class c_Frame {
 public:
  int m_x = 0, m_y = 0;  // texel position of the frame's top-left corner in the surface
  c_Frame* m_new(int x, int y) {
    m_x = x;
    m_y = y;
    return this;
  }
};

class c_Image {
 public:
  c_Image* m_new() { return this; }
  ~c_Image();  // releases its surface reference

  gxtkSurface* m_surface = nullptr;  // one reference held
  int m_width = 0, m_height = 0;     // frame size, pixels (after borders)
  std::vector<c_Frame> m_frames;
  int m_flags = 0;                   // IMAGE_ bits
  float m_tx = 0, m_ty = 0;          // handle, pixels from the frame's top-left corner
  c_Image* m_source = nullptr;       // image whose surface this one shares (not owned; the
                                     // surface reference keeps the pixels alive)

  // Strip of frameCount frames across the whole surface (a count below 1 is
  // taken as 1). Takes over one reference to `surface` (Retain it first to
  // share it). "Image already initialized" if called twice.
  c_Image* p_Init(gxtkSurface* surface, int frameCount, int flags);
  // Grid of frameWidth x frameHeight cells inside (srcX, srcY, srcWidth, srcHeight),
  // starting at (x, y). "Image frame outside surface" when the frames do not fit.
  c_Image* p_Init2(gxtkSurface* surface, int x, int y, int frameWidth, int frameHeight, int frameCount,
                   int flags, c_Image* source, int srcX, int srcY, int srcWidth, int srcHeight);
  int p_ApplyFlags(int flags);
  int p_SetHandle(float x, float y);

  int p_Width() const { return m_width; }
  int p_Height() const { return m_height; }
  int p_Frames() const { return static_cast<int>(m_frames.size()); }
  int p_Flags() const { return m_flags; }
  float p_HandleX() const { return m_tx; }
  float p_HandleY() const { return m_ty; }
};

// ---------------------------------------------------------------------------
// Graphics context: the module's drawing state.
class c_GraphicsContext {
 public:
  c_GraphicsContext();
  c_GraphicsContext* m_new() { return this; }

  c_Image* m_defaultFont = nullptr;  // loaded by SetFont(nullptr, ...) until found (owned, lives for the run)
  c_Image* m_font = nullptr;         // current font (not owned)
  int m_firstChar = 0;               // character code of frame 0 of the font
  int m_matrixSp = 0;                // floats in use on the matrix stack (multiple of 6)
  float m_ix = 1, m_iy = 0, m_jx = 0, m_jy = 1, m_tx = 0, m_ty = 0;  // current matrix
  int m_tformed = 0;                 // 1 when the matrix is not the identity
  int m_matDirty = 0;                // 1 when the device has not received the matrix
  float m_color_r = 0, m_color_g = 0, m_color_b = 0;  // 0..255
  float m_alpha = 0;                 // 0..1
  int m_blend = 0;
  float m_scissor_x = 0, m_scissor_y = 0, m_scissor_width = 0, m_scissor_height = 0;  // window pixels
  std::vector<float> m_matrixStack;  // 192 floats at creation, doubled when a push finds it full

  int p_Validate();  // sends the matrix to the render device if it changed
};

// ---------------------------------------------------------------------------
// Module globals.
extern gxtkGraphics* bb_graphics_device;        // set once when the game starts (not owned)
extern gxtkGraphics* bb_graphics_renderDevice;  // the device during a frame, nullptr otherwise
extern c_GraphicsContext* bb_graphics_context;  // created at program start

// Restores the module's globals to their start-up state (a fresh context, no
// devices). For tests; the previous context and its default font are freed.
void bb_graphics_ResetGlobals();

// Device and frame. All return 0 unless stated.
int bb_graphics_SetGraphicsDevice(gxtkGraphics* device);
int bb_graphics_BeginRender();  // after the device's BeginRender: resets matrix, colour, alpha, blend, scissor
int bb_graphics_EndRender();    // forgets the render device (before the device's EndRender)

// Matrix (may be called at any time; reaches the device lazily).
int bb_graphics_SetMatrix(float ix, float iy, float jx, float jy, float tx, float ty);
int bb_graphics_SetMatrix2(const float* m);  // m[0..5]
std::vector<float> bb_graphics_GetMatrix();  // six floats
int bb_graphics_GetMatrix2(float* m);        // writes m[0..5]
int bb_graphics_Transform(float ix, float iy, float jx, float jy, float tx, float ty);
int bb_graphics_Transform2(const float* m);
int bb_graphics_Translate(float x, float y);
int bb_graphics_Scale(float x, float y);
int bb_graphics_Rotate(float angle);  // degrees, anticlockwise on screen
int bb_graphics_PushMatrix();
int bb_graphics_PopMatrix();  // an unmatched pop is ignored

// State (need a render device; ignored outside a frame).
int bb_graphics_SetColor(float r, float g, float b);
int bb_graphics_SetAlpha(float alpha);
int bb_graphics_SetBlend(int blend);
int bb_graphics_SetScissor(float x, float y, float width, float height);
// font nullptr: the default font "rilo_font.png" (loaded once; may be none) and first character 32.
int bb_graphics_SetFont(c_Image* font, int firstChar);
c_Image* bb_graphics_GetFont();

// Drawing (need a render device; ignored outside a frame).
int bb_graphics_Cls(float r, float g, float b);
int bb_graphics_DrawPoint(float x, float y);
int bb_graphics_DrawRect(float x, float y, float width, float height);
int bb_graphics_DrawLine(float x1, float y1, float x2, float y2);
int bb_graphics_DrawOval(float x, float y, float width, float height);
int bb_graphics_DrawPoly(const float* vertices, int length);
int bb_graphics_DrawPoly(const std::vector<float>& vertices);
int bb_graphics_DrawPoly2(const float* vertices, int length, c_Image* image, int frame);
// A frame number outside the image's frames or a null image draws nothing.
int bb_graphics_DrawImage(c_Image* image, float x, float y, int frame);
int bb_graphics_DrawImage2(c_Image* image, float x, float y, float rotation, float scaleX, float scaleY,
                           int frame);
int bb_graphics_ReadPixels(int* pixels, int x, int y, int width, int height, int offset, int pitch);
// The device's whole picture, width x height from the top left, as opaque
// 8-bit RGBA rows (for writing a PNG); empty without a device.
std::vector<unsigned char> bb_graphics_ReadRgba(int width, int height);

// Decoding ahead: queues the file for the preload worker (preload.cpp), so a
// later LoadImage of it only uploads. 0, or -1 when no worker can run (the
// load then decodes it itself). ImagePreloaded: 1 when a LoadImage of the
// file would not wait for the worker (decoded, already loaded, or never
// queued), 0 while the worker still has it.
int bb_graphics_PreloadImage(const bbString& path);
int bb_graphics_ImagePreloaded(const bbString& path);
// Drops every queued preload and waits for the worker to finish the one in
// hand (a headless check of a game, which never shows them).
void bb_graphics_DropPreloads();

// Images. nullptr when the file is missing or cannot be decoded (no error).
// Paths go through bb_data_FixDataPath. Needs bb_graphics_device.
c_Image* bb_graphics_LoadImage(const bbString& path, int frameCount, int flags);
c_Image* bb_graphics_LoadImage2(const bbString& path, int frameWidth, int frameHeight, int frameCount,
                                int flags);
