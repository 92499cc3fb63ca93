// gxtkgl.h - the seam under the graphics device: every GL call it makes.
//
// What it does
//   gxtkGL lists the OpenGL 1.x calls that the device and its surfaces use,
//   and the GL 1.5 buffer calls the device streams its vertices through when
//   the context has them (GetString(GXTK_GL_VERSION) 1.5 or later).
//   gxtkRealGL forwards each one to the driver of the current context.
//   gxtkNullGL does nothing (hands out texture names, reports no error), for
//   benchmarks and headless runs; it can be told to refuse textures whose size
//   is not a power of two, as old drivers do. gxtkRecordingGL is a null driver
//   that also keeps every draw call with a copy of the vertices exactly as GL
//   would read them through the client arrays or the bound buffers, the GL
//   state that matters for a
//   picture (blend, scissor, bound texture) and the texture uploads.
//
// Threads: main thread only, like the device.
// Limits: the recording driver keeps everything until Clear(); tests use it
//   for a few frames at a time.
//
// Enum values are GL's own numbers, so no GL header is needed here.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics.h"

// GL constants the device uses (same values as <GL/gl.h>).
enum : unsigned int {
  GXTK_GL_POINTS = 0x0000,
  GXTK_GL_LINES = 0x0001,
  GXTK_GL_TRIANGLES = 0x0004,
  GXTK_GL_TRIANGLE_FAN = 0x0006,
  GXTK_GL_ZERO = 0,
  GXTK_GL_ONE = 1,
  GXTK_GL_ONE_MINUS_SRC_ALPHA = 0x0303,
  GXTK_GL_BLEND = 0x0BE2,
  GXTK_GL_SCISSOR_TEST = 0x0C11,
  GXTK_GL_TEXTURE_2D = 0x0DE1,
  GXTK_GL_UNPACK_ROW_LENGTH = 0x0CF2,
  GXTK_GL_UNPACK_ALIGNMENT = 0x0CF5,
  GXTK_GL_PACK_ALIGNMENT = 0x0D05,
  GXTK_GL_UNSIGNED_BYTE = 0x1401,
  GXTK_GL_UNSIGNED_SHORT = 0x1403,
  GXTK_GL_FLOAT = 0x1406,
  GXTK_GL_MODELVIEW = 0x1700,
  GXTK_GL_PROJECTION = 0x1701,
  GXTK_GL_RGB = 0x1907,
  GXTK_GL_RGBA = 0x1908,
  GXTK_GL_LUMINANCE = 0x1909,
  GXTK_GL_LUMINANCE_ALPHA = 0x190A,
  GXTK_GL_BGRA = 0x80E1,
  GXTK_GL_NEAREST = 0x2600,
  GXTK_GL_TEXTURE_MAG_FILTER = 0x2800,
  GXTK_GL_TEXTURE_MIN_FILTER = 0x2801,
  GXTK_GL_TEXTURE_WRAP_S = 0x2802,
  GXTK_GL_TEXTURE_WRAP_T = 0x2803,
  GXTK_GL_CLAMP_TO_EDGE = 0x812F,
  GXTK_GL_COLOR_BUFFER_BIT = 0x00004000,
  GXTK_GL_VERTEX_ARRAY = 0x8074,
  GXTK_GL_COLOR_ARRAY = 0x8076,
  GXTK_GL_TEXTURE_COORD_ARRAY = 0x8078,
  GXTK_GL_NO_ERROR = 0,
  GXTK_GL_INVALID_VALUE = 0x0501,
  GXTK_GL_VERSION = 0x1F02,
  GXTK_GL_ARRAY_BUFFER = 0x8892,
  GXTK_GL_ELEMENT_ARRAY_BUFFER = 0x8893,
  GXTK_GL_STREAM_DRAW = 0x88E0,
  GXTK_GL_STATIC_DRAW = 0x88E4,
};

class gxtkGL {
 public:
  virtual ~gxtkGL() = default;
  virtual void Viewport(int x, int y, int width, int height) = 0;
  virtual void MatrixMode(unsigned int mode) = 0;
  virtual void LoadIdentity() = 0;
  virtual void Ortho(double left, double right, double bottom, double top, double zNear, double zFar) = 0;
  virtual void EnableClientState(unsigned int array) = 0;
  virtual void VertexPointer(int size, unsigned int type, int stride, const void* pointer) = 0;
  virtual void TexCoordPointer(int size, unsigned int type, int stride, const void* pointer) = 0;
  virtual void ColorPointer(int size, unsigned int type, int stride, const void* pointer) = 0;
  virtual void Enable(unsigned int cap) = 0;
  virtual void Disable(unsigned int cap) = 0;
  virtual void BlendFunc(unsigned int sfactor, unsigned int dfactor) = 0;
  virtual void Scissor(int x, int y, int width, int height) = 0;
  virtual void ClearColor(float r, float g, float b, float a) = 0;
  virtual void Clear(unsigned int mask) = 0;
  virtual void DrawArrays(unsigned int mode, int first, int count) = 0;
  virtual void DrawElements(unsigned int mode, int count, unsigned int type, const void* indices) = 0;
  virtual void PixelStorei(unsigned int pname, int param) = 0;
  virtual void ReadPixels(int x, int y, int width, int height, unsigned int format, unsigned int type,
                          void* pixels) = 0;
  virtual void GenTextures(int n, unsigned int* textures) = 0;
  virtual void DeleteTextures(int n, const unsigned int* textures) = 0;
  virtual void BindTexture(unsigned int target, unsigned int texture) = 0;
  virtual void TexParameteri(unsigned int target, unsigned int pname, int param) = 0;
  virtual void TexImage2D(unsigned int target, int level, int internalFormat, int width, int height,
                          int border, unsigned int format, unsigned int type, const void* pixels) = 0;
  virtual void TexSubImage2D(unsigned int target, int level, int x, int y, int width, int height,
                             unsigned int format, unsigned int type, const void* pixels) = 0;
  virtual unsigned int GetError() = 0;
  virtual const char* GetString(unsigned int name) = 0;  // GXTK_GL_VERSION: "major.minor ..."
  // GL 1.5: only called when GetString(GXTK_GL_VERSION) says 1.5 or later.
  virtual void GenBuffers(int n, unsigned int* buffers) = 0;
  virtual void BindBuffer(unsigned int target, unsigned int buffer) = 0;
  virtual void BufferData(unsigned int target, long size, const void* data, unsigned int usage) = 0;
};

// The driver of the current GL context.
class gxtkRealGL : public gxtkGL {
 public:
  static gxtkRealGL* Instance();
  void Viewport(int x, int y, int width, int height) override;
  void MatrixMode(unsigned int mode) override;
  void LoadIdentity() override;
  void Ortho(double left, double right, double bottom, double top, double zNear, double zFar) override;
  void EnableClientState(unsigned int array) override;
  void VertexPointer(int size, unsigned int type, int stride, const void* pointer) override;
  void TexCoordPointer(int size, unsigned int type, int stride, const void* pointer) override;
  void ColorPointer(int size, unsigned int type, int stride, const void* pointer) override;
  void Enable(unsigned int cap) override;
  void Disable(unsigned int cap) override;
  void BlendFunc(unsigned int sfactor, unsigned int dfactor) override;
  void Scissor(int x, int y, int width, int height) override;
  void ClearColor(float r, float g, float b, float a) override;
  void Clear(unsigned int mask) override;
  void DrawArrays(unsigned int mode, int first, int count) override;
  void DrawElements(unsigned int mode, int count, unsigned int type, const void* indices) override;
  void PixelStorei(unsigned int pname, int param) override;
  void ReadPixels(int x, int y, int width, int height, unsigned int format, unsigned int type,
                  void* pixels) override;
  void GenTextures(int n, unsigned int* textures) override;
  void DeleteTextures(int n, const unsigned int* textures) override;
  void BindTexture(unsigned int target, unsigned int texture) override;
  void TexParameteri(unsigned int target, unsigned int pname, int param) override;
  void TexImage2D(unsigned int target, int level, int internalFormat, int width, int height, int border,
                  unsigned int format, unsigned int type, const void* pixels) override;
  void TexSubImage2D(unsigned int target, int level, int x, int y, int width, int height, unsigned int format,
                     unsigned int type, const void* pixels) override;
  unsigned int GetError() override;
  const char* GetString(unsigned int name) override;
  void GenBuffers(int n, unsigned int* buffers) override;
  void BindBuffer(unsigned int target, unsigned int buffer) override;
  void BufferData(unsigned int target, long size, const void* data, unsigned int usage) override;
};

// Does nothing. Texture and buffer names count up from 1. With
// refuseNonPowerOfTwo set, TexImage2D of a size that is not a power of two
// records GL_INVALID_VALUE, which the next GetError reports (and clears).
// It reports `version` as its GL version: below "1.5" the device keeps its
// vertices in client arrays.
class gxtkNullGL : public gxtkGL {
 public:
  bool refuseNonPowerOfTwo = false;
  const char* version = "2.1";
  unsigned int nextTexture = 1, nextBuffer = 1;
  unsigned int pendingError = GXTK_GL_NO_ERROR;

  void Viewport(int, int, int, int) override {}
  void MatrixMode(unsigned int) override {}
  void LoadIdentity() override {}
  void Ortho(double, double, double, double, double, double) override {}
  void EnableClientState(unsigned int) override {}
  void VertexPointer(int, unsigned int, int, const void*) override {}
  void TexCoordPointer(int, unsigned int, int, const void*) override {}
  void ColorPointer(int, unsigned int, int, const void*) override {}
  void Enable(unsigned int) override {}
  void Disable(unsigned int) override {}
  void BlendFunc(unsigned int, unsigned int) override {}
  void Scissor(int, int, int, int) override {}
  void ClearColor(float, float, float, float) override {}
  void Clear(unsigned int) override {}
  void DrawArrays(unsigned int, int, int) override {}
  void DrawElements(unsigned int, int, unsigned int, const void*) override {}
  void PixelStorei(unsigned int, int) override {}
  void ReadPixels(int, int, int width, int height, unsigned int, unsigned int, void* pixels) override;
  void GenTextures(int n, unsigned int* textures) override;
  void DeleteTextures(int, const unsigned int*) override {}
  void BindTexture(unsigned int, unsigned int) override {}
  void TexParameteri(unsigned int, unsigned int, int) override {}
  void TexImage2D(unsigned int target, int level, int internalFormat, int width, int height, int border,
                  unsigned int format, unsigned int type, const void* pixels) override;
  void TexSubImage2D(unsigned int, int, int, int, int, int, unsigned int, unsigned int, const void*) override {}
  unsigned int GetError() override;
  const char* GetString(unsigned int name) override;
  void GenBuffers(int n, unsigned int* buffers) override;
  void BindBuffer(unsigned int, unsigned int) override {}
  void BufferData(unsigned int, long, const void*, unsigned int) override {}
};

// The driver in use (gxtkSetGL, gxtkGetGL: graphics.h) and the texture it has
// bound. The device and the surfaces bind through gxtkBindTexture, which skips
// the call when the texture is bound already under the current context;
// gxtkForgetBinding makes the next one bind for certain (a new frame, another
// driver, a deleted texture). gxtkSetGL forgets the binding too.
void gxtkBindTexture(gxtkGL* gl, unsigned int texture);
void gxtkForgetBinding();
unsigned int gxtkBoundTexture();  // 0 when none is known

// A null driver that remembers what a real one would have been asked to do.
class gxtkRecordingGL : public gxtkNullGL {
 public:
  struct DrawCall {
    unsigned int mode;                 // GXTK_GL_POINTS ... GXTK_GL_TRIANGLE_FAN
    bool indexed;                      // DrawElements (quads) rather than DrawArrays
    int first, count;                  // DrawArrays range, or DrawElements index count
    std::vector<gxtkVertex> vertices;  // the vertices GL reads, in drawing order (indices resolved)
    bool textured;                     // GL_TEXTURE_2D enabled at the call
    unsigned int texture;              // bound texture name
    unsigned int blendSrc, blendDst;   // blend factors in force
    bool scissor;                      // scissor test enabled
    int scissorBox[4];                 // x, y, width, height (GL's bottom-left convention)
  };
  struct TexUpload {
    unsigned int texture;
    bool sub;                          // TexSubImage2D rather than TexImage2D
    int x, y, width, height;
    int internalFormat;
    unsigned int format;
    bool hasPixels;
    unsigned char first[4];            // the first pixel's bytes (as many as the format has)
  };

  std::vector<DrawCall> draws;
  std::vector<TexUpload> uploads;
  int clears = 0;
  int viewport[4] = {0, 0, 0, 0};
  unsigned int blendSrc = GXTK_GL_ONE, blendDst = GXTK_GL_ZERO;
  bool blend = false, scissor = false, texturing = false;
  int scissorBox[4] = {0, 0, 0, 0};
  unsigned int boundTexture = 0;
  std::vector<unsigned int> deletedTextures;
  int textureSwitches = 0;             // Enable/Disable(GL_TEXTURE_2D) calls
  int textureBinds = 0;                // BindTexture calls
  int bufferUploads = 0;               // BufferData calls

  void Reset() {
    draws.clear();
    uploads.clear();
    clears = 0;
    textureSwitches = textureBinds = bufferUploads = 0;
    deletedTextures.clear();
  }

  void Viewport(int x, int y, int width, int height) override;
  void VertexPointer(int size, unsigned int type, int stride, const void* pointer) override;
  void Enable(unsigned int cap) override;
  void Disable(unsigned int cap) override;
  void BlendFunc(unsigned int sfactor, unsigned int dfactor) override;
  void Scissor(int x, int y, int width, int height) override;
  void Clear(unsigned int mask) override;
  void DrawArrays(unsigned int mode, int first, int count) override;
  void DrawElements(unsigned int mode, int count, unsigned int type, const void* indices) override;
  void DeleteTextures(int n, const unsigned int* textures) override;
  void BindTexture(unsigned int target, unsigned int texture) override;
  void TexImage2D(unsigned int target, int level, int internalFormat, int width, int height, int border,
                  unsigned int format, unsigned int type, const void* pixels) override;
  void TexSubImage2D(unsigned int target, int level, int x, int y, int width, int height, unsigned int format,
                     unsigned int type, const void* pixels) override;
  void BindBuffer(unsigned int target, unsigned int buffer) override;
  void BufferData(unsigned int target, long size, const void* data, unsigned int usage) override;

 private:
  const void* m_vertexArray = nullptr;        // where VertexPointer points (an offset when from a buffer)
  unsigned int m_vertexBuffer = 0;            // the array buffer bound at VertexPointer, 0 for none
  unsigned int m_arrayBuffer = 0, m_elementBuffer = 0;  // bound buffers
  std::vector<std::vector<unsigned char>> m_buffers;    // contents by buffer name
  const unsigned char* BufferBytes(unsigned int buffer, const void* offset) const;
  const gxtkVertex* VertexArray() const;
  DrawCall MakeCall(unsigned int mode, bool indexed, int first, int count);
};
