// gxtkgl.cpp - the real, null and recording GL drivers behind the device, the
// driver in use and the texture it has bound.
#include "graphics/gxtkgl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <cstring>

#include "host/glfwgame.h"  // glfwGraphicsSeq: the GL context a binding belongs to

// ---------------------------------------------------------------------------
// Driver in use and bound texture.

namespace {
// Not owned: gxtkSetGL swaps this pointer and deletes nothing, so a driver passed in must outlive
// its use here.
gxtkGL* g_gl = nullptr;  // nullptr: the real driver
// The texture GL has bound, and under which context (glfwGraphicsSeq; -1 none).
int g_boundSeq = -1;
// 0 can mean "texture 0 is bound" or "nothing known"; g_boundSeq at -1 marks the second, so
// binding 0 after gxtkForgetBinding still reaches GL.
unsigned int g_boundTexture = 0;
}  // namespace

// Returns the resolved driver, not the raw pointer, so the result can be passed back later to
// restore it. The binding is forgotten because the drivers number textures separately: with
// texture 1 bound under the old one, binding the new one's texture 1 would be skipped.
gxtkGL* gxtkSetGL(gxtkGL* gl) {
  gxtkGL* old = gxtkGetGL();
  g_gl = gl;
  gxtkForgetBinding();
  return old;
}

gxtkGL* gxtkGetGL() { return g_gl ? g_gl : gxtkRealGL::Instance(); }

// Both the context and the name must match for a skip. With texture 5 bound under sequence 2, a
// second bind of 5 does nothing, but at sequence 3 it goes through, as a new context starts
// without that binding. A BindTexture call made directly on a driver bypasses this record and
// needs gxtkForgetBinding after it.
void gxtkBindTexture(gxtkGL* gl, unsigned int texture) {
  if (g_boundSeq == glfwGraphicsSeq && g_boundTexture == texture) return;
  gl->BindTexture(GXTK_GL_TEXTURE_2D, texture);
  g_boundSeq = glfwGraphicsSeq;
  g_boundTexture = texture;
}

// Needed after a deletion because GL may hand out the same name again; the stale record would then
// skip the bind of the new texture.
void gxtkForgetBinding() {
  g_boundSeq = -1;
  g_boundTexture = 0;
}

unsigned int gxtkBoundTexture() { return g_boundTexture; }

// ---------------------------------------------------------------------------
// Real driver.

gxtkRealGL* gxtkRealGL::Instance() {
  static gxtkRealGL real;
  return &real;
}

void gxtkRealGL::Viewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }
void gxtkRealGL::MatrixMode(unsigned int mode) { glMatrixMode(mode); }
void gxtkRealGL::LoadIdentity() { glLoadIdentity(); }
void gxtkRealGL::Ortho(double left, double right, double bottom, double top, double zNear, double zFar) {
  glOrtho(left, right, bottom, top, zNear, zFar);
}
void gxtkRealGL::EnableClientState(unsigned int array) { glEnableClientState(array); }
// With no array buffer bound GL keeps only the address and reads the vertices at the draw call, so
// that memory must stay valid until then.
void gxtkRealGL::VertexPointer(int size, unsigned int type, int stride, const void* pointer) {
  glVertexPointer(size, type, stride, pointer);
}
void gxtkRealGL::TexCoordPointer(int size, unsigned int type, int stride, const void* pointer) {
  glTexCoordPointer(size, type, stride, pointer);
}
void gxtkRealGL::ColorPointer(int size, unsigned int type, int stride, const void* pointer) {
  glColorPointer(size, type, stride, pointer);
}
void gxtkRealGL::Enable(unsigned int cap) { glEnable(cap); }
void gxtkRealGL::Disable(unsigned int cap) { glDisable(cap); }
void gxtkRealGL::BlendFunc(unsigned int sfactor, unsigned int dfactor) { glBlendFunc(sfactor, dfactor); }
void gxtkRealGL::Scissor(int x, int y, int width, int height) { glScissor(x, y, width, height); }
void gxtkRealGL::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void gxtkRealGL::Clear(unsigned int mask) { glClear(mask); }
void gxtkRealGL::DrawArrays(unsigned int mode, int first, int count) { glDrawArrays(mode, first, count); }
void gxtkRealGL::DrawElements(unsigned int mode, int count, unsigned int type, const void* indices) {
  glDrawElements(mode, count, type, indices);
}
void gxtkRealGL::PixelStorei(unsigned int pname, int param) { glPixelStorei(pname, param); }
void gxtkRealGL::ReadPixels(int x, int y, int width, int height, unsigned int format, unsigned int type,
                            void* pixels) {
  glReadPixels(x, y, width, height, format, type, pixels);
}
void gxtkRealGL::GenTextures(int n, unsigned int* textures) { glGenTextures(n, textures); }
void gxtkRealGL::DeleteTextures(int n, const unsigned int* textures) { glDeleteTextures(n, textures); }
void gxtkRealGL::BindTexture(unsigned int target, unsigned int texture) { glBindTexture(target, texture); }
void gxtkRealGL::TexParameteri(unsigned int target, unsigned int pname, int param) {
  glTexParameteri(target, pname, param);
}
void gxtkRealGL::TexImage2D(unsigned int target, int level, int internalFormat, int width, int height,
                            int border, unsigned int format, unsigned int type, const void* pixels) {
  glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}
void gxtkRealGL::TexSubImage2D(unsigned int target, int level, int x, int y, int width, int height,
                               unsigned int format, unsigned int type, const void* pixels) {
  glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}
unsigned int gxtkRealGL::GetError() { return glGetError(); }
const char* gxtkRealGL::GetString(unsigned int name) {
  // glGetString gives null on an error or without a current context; the empty string spares
  // callers a null check.
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

// The GL 1.5 entry points come from the driver at their first use (a context
// is current by then); the same pointers serve every later context.
namespace {
template <typename F>
F Entry(F* cached, const char* name) {
  // A failed lookup leaves the cache null, so the next call asks again; a pointer once found is
  // kept.
  if (!*cached) *cached = reinterpret_cast<F>(glfwGetProcAddress(name));
  return *cached;
}
PFNGLGENBUFFERSPROC g_genBuffers;
PFNGLBINDBUFFERPROC g_bindBuffer;
PFNGLBUFFERDATAPROC g_bufferData;
}  // namespace

void gxtkRealGL::GenBuffers(int n, unsigned int* buffers) {
  // If the entry point is not found, `buffers` is left unwritten, which is why callers check the
  // GL version first.
  if (auto f = Entry(&g_genBuffers, "glGenBuffers")) f(n, buffers);
}
void gxtkRealGL::BindBuffer(unsigned int target, unsigned int buffer) {
  if (auto f = Entry(&g_bindBuffer, "glBindBuffer")) f(target, buffer);
}
void gxtkRealGL::BufferData(unsigned int target, long size, const void* data, unsigned int usage) {
  if (auto f = Entry(&g_bufferData, "glBufferData")) f(target, size, data, usage);
}

// ---------------------------------------------------------------------------
// Null driver.

namespace {
// n & (n - 1) clears the lowest set bit, so a power of two leaves nothing: 64 & 63 is 0, while 96
// & 95 is 64. Testing n > 0 first rejects 0, which would pass the bit test.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
}  // namespace

void gxtkNullGL::ReadPixels(int, int, int width, int height, unsigned int, unsigned int, void* pixels) {
  // Clears 4 bytes per pixel whatever the format, so a 2 x 3 read needs room for 24 bytes. The
  // cast comes first so that the product is computed in size_t, not int.
  if (width > 0 && height > 0) std::memset(pixels, 0, static_cast<size_t>(width) * height * 4);
}

void gxtkNullGL::GenTextures(int n, unsigned int* textures) {
  for (int i = 0; i < n; ++i) textures[i] = nextTexture++;
}

void gxtkNullGL::TexImage2D(unsigned int, int, int, int width, int height, int, unsigned int, unsigned int,
                            const void*) {
  // A 100 x 64 texture sets the error and 128 x 64 does not. An accepted size leaves an earlier
  // error pending, so a caller testing one upload should empty GetError beforehand.
  if (refuseNonPowerOfTwo && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    pendingError = GXTK_GL_INVALID_VALUE;
}

const char* gxtkNullGL::GetString(unsigned int name) { return name == GXTK_GL_VERSION ? version : ""; }

void gxtkNullGL::GenBuffers(int n, unsigned int* buffers) {
  // Names run without gaps, which lets the recording driver use them as indices into m_buffers.
  for (int i = 0; i < n; ++i) buffers[i] = nextBuffer++;
}

unsigned int gxtkNullGL::GetError() {
  // There is a single slot: two refused uploads before this call are reported as one error.
  unsigned int e = pendingError;
  pendingError = GXTK_GL_NO_ERROR;
  return e;
}

// ---------------------------------------------------------------------------
// Recording driver.

void gxtkRecordingGL::Viewport(int x, int y, int width, int height) {
  viewport[0] = x, viewport[1] = y, viewport[2] = width, viewport[3] = height;
}

// Remembers the array buffer bound now, as GL does, so a later BindBuffer does not change where
// the vertices come from. Size, type and stride are ignored: the pointer must lead to whole
// gxtkVertex records.
void gxtkRecordingGL::VertexPointer(int, unsigned int, int, const void* pointer) {
  m_vertexArray = pointer;
  m_vertexBuffer = m_arrayBuffer;
}

// The element buffer, unlike the vertex source, is looked up at the draw call, so the last one
// bound before DrawElements counts.
void gxtkRecordingGL::BindBuffer(unsigned int target, unsigned int buffer) {
  if (target == GXTK_GL_ARRAY_BUFFER) m_arrayBuffer = buffer;
  if (target == GXTK_GL_ELEMENT_ARRAY_BUFFER) m_elementBuffer = buffer;
}

void gxtkRecordingGL::BufferData(unsigned int target, long size, const void* data, unsigned int) {
  const unsigned int buffer = target == GXTK_GL_ARRAY_BUFFER ? m_arrayBuffer : m_elementBuffer;
  // Without a bound buffer, or with a negative size, nothing is stored and the upload is not
  // counted.
  if (!buffer || size < 0) return;
  // The buffer name is the index, so name 3 needs four slots; slot 0 stays unused because 0 means
  // no buffer.
  if (m_buffers.size() <= buffer) m_buffers.resize(buffer + 1);
  std::vector<unsigned char>& b = m_buffers[buffer];
  // Replaces the old contents entirely. Null `data` only reserves space, which reads as zeros
  // here; otherwise the bytes are copied, so the caller may reuse its memory at once.
  b.assign(static_cast<size_t>(size), 0);
  if (data) std::memcpy(b.data(), data, b.size());
  ++bufferUploads;
}

// A pointer argument read as GL reads it: an offset into `buffer` when one
// is bound, a client address otherwise.
const unsigned char* gxtkRecordingGL::BufferBytes(unsigned int buffer, const void* offset) const {
  if (!buffer) return static_cast<const unsigned char*>(offset);
  // A name past the table has received no data; null makes the draw calls record themselves
  // without vertices.
  if (buffer >= m_buffers.size()) return nullptr;
  // With a buffer the pointer value is a byte offset, so 40 means 40 bytes into the contents. It
  // must lie within them.
  return m_buffers[buffer].data() + reinterpret_cast<uintptr_t>(offset);
}

const gxtkVertex* gxtkRecordingGL::VertexArray() const {
  return reinterpret_cast<const gxtkVertex*>(BufferBytes(m_vertexBuffer, m_vertexArray));
}

void gxtkRecordingGL::Enable(unsigned int cap) {
  if (cap == GXTK_GL_BLEND) blend = true;
  if (cap == GXTK_GL_SCISSOR_TEST) scissor = true;
  // Counts redundant switches too: enabling texturing twice adds 2.
  if (cap == GXTK_GL_TEXTURE_2D) texturing = true, ++textureSwitches;
}

void gxtkRecordingGL::Disable(unsigned int cap) {
  if (cap == GXTK_GL_BLEND) blend = false;
  if (cap == GXTK_GL_SCISSOR_TEST) scissor = false;
  if (cap == GXTK_GL_TEXTURE_2D) texturing = false, ++textureSwitches;
}

void gxtkRecordingGL::BlendFunc(unsigned int sfactor, unsigned int dfactor) {
  blendSrc = sfactor;
  blendDst = dfactor;
}

void gxtkRecordingGL::Scissor(int x, int y, int width, int height) {
  scissorBox[0] = x, scissorBox[1] = y, scissorBox[2] = width, scissorBox[3] = height;
}

void gxtkRecordingGL::Clear(unsigned int) { ++clears; }

// Copies the state by value, so later changes do not alter a recorded call. The texture name and
// blend factors are stored even while texturing or blending is off. The caller fills in the
// vertices.
gxtkRecordingGL::DrawCall gxtkRecordingGL::MakeCall(unsigned int mode, bool indexed, int first, int count) {
  DrawCall c;
  c.mode = mode;
  c.indexed = indexed;
  c.first = first;
  c.count = count;
  c.textured = texturing;
  c.texture = boundTexture;
  c.blendSrc = blendSrc;
  c.blendDst = blendDst;
  c.scissor = scissor;
  std::memcpy(c.scissorBox, scissorBox, sizeof scissorBox);
  return c;
}

void gxtkRecordingGL::DrawArrays(unsigned int mode, int first, int count) {
  DrawCall c = MakeCall(mode, false, first, count);
  // Copied now because the vertex memory may be reused for the next batch. With first 4 and count
  // 2 it keeps v[4] and v[5], so the range must exist in the array.
  if (const gxtkVertex* v = VertexArray()) c.vertices.assign(v + first, v + first + count);
  draws.push_back(std::move(c));
}

void gxtkRecordingGL::DrawElements(unsigned int mode, int count, unsigned int type, const void* indices) {
  DrawCall c = MakeCall(mode, true, 0, count);
  const gxtkVertex* v = VertexArray();
  // With an element buffer bound, `indices` is a byte offset: 12 starts at the seventh 16-bit
  // index.
  const uint16_t* idx = reinterpret_cast<const uint16_t*>(BufferBytes(m_elementBuffer, indices));
  if (v && idx && type == GXTK_GL_UNSIGNED_SHORT) {
    // Indices 2, 0 store v[2] then v[0], so a shared vertex appears once per use. Index types
    // other than unsigned short leave the list empty, though the call is still recorded.
    for (int i = 0; i < count; ++i) c.vertices.push_back(v[idx[i]]);
  }
  draws.push_back(std::move(c));
}

void gxtkRecordingGL::DeleteTextures(int n, const unsigned int* textures) {
  deletedTextures.insert(deletedTextures.end(), textures, textures + n);
}

void gxtkRecordingGL::BindTexture(unsigned int, unsigned int texture) {
  boundTexture = texture;
  // Binds that gxtkBindTexture skips do not get here, so this counts only the calls that reach the
  // driver.
  ++textureBinds;
}

void gxtkRecordingGL::TexImage2D(unsigned int target, int level, int internalFormat, int width, int height,
                                 int border, unsigned int format, unsigned int type, const void* pixels) {
  // The base call keeps the power-of-two refusal working; a refused upload is still logged below.
  // Its pixel bytes are not kept, only whether there were some.
  gxtkNullGL::TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
  uploads.push_back({boundTexture, false, 0, 0, width, height, internalFormat, format, pixels != nullptr, {0, 0, 0, 0}});
}

void gxtkRecordingGL::TexSubImage2D(unsigned int, int, int x, int y, int width, int height, unsigned int format,
                                    unsigned int, const void* pixels) {
  TexUpload u = {boundTexture, true, x, y, width, height, 0, format, pixels != nullptr, {0, 0, 0, 0}};
  // Bytes in one pixel at one byte per channel: 1, 2 or 3, and 4 for the remaining formats such as
  // RGBA and BGRA. Unused entries of `first` stay 0.
  const size_t bytes = format == GXTK_GL_LUMINANCE ? 1 : format == GXTK_GL_LUMINANCE_ALPHA ? 2 : format == GXTK_GL_RGB ? 3 : 4;
  // An empty area may come with a pointer to no readable pixel, hence the size test before the
  // copy.
  if (pixels && width > 0 && height > 0) std::memcpy(u.first, pixels, bytes);
  uploads.push_back(u);
}
