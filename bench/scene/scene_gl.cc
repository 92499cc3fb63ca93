// scene_gl - the sprite scene (scene.h) drawn with raw OpenGL 1.x: a GLFW
// window, one client-side vertex array rebuilt each frame, one indexed draw
// per frame. With "vbo" as third argument the vertices stream through a GL
// 1.5 vertex buffer instead, orphaned every frame (BufferData with no data,
// then BufferSubData).
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "scene.h"

namespace {

// Interleaved layout: four floats, then four colour bytes. The array pointers set in main take
// their stride and offsets from this struct, and glColorPointer reads the colour as four unsigned
// bytes.
struct Vertex {
  float x, y, u, v;
  uint32_t color;
};

template <typename F>
F Proc(const char* name) {
  // The lookup needs a current context, so main calls it only after glfwMakeContextCurrent.
  return reinterpret_cast<F>(glfwGetProcAddress(name));
}

}  // namespace

int main(int argc, char** argv) {
  const SceneArgs args = SceneParse(argc, argv);
  const bool vbo = argc > 3 && std::strcmp(argv[3], "vbo") == 0;
  if (!glfwInit()) return 1;
  GLFWwindow* window = glfwCreateWindow(kSceneWidth, kSceneHeight, "scene", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);

  unsigned char rgba[kAtlasSide * kAtlasSide * 4];
  SceneAtlas(rgba);
  // The integer division rounds down: red 64 under alpha 249 becomes 62. Alpha itself is left as
  // it was.
  for (int i = 0; i < kAtlasSide * kAtlasSide; ++i)  // premultiplied, as the blend function below wants
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<unsigned char>(rgba[i * 4 + c] * rgba[i * 4 + 3] / 255);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAtlasSide, kAtlasSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);

  std::vector<Vertex> verts(kSceneSprites * 4);
  std::vector<uint16_t> indices;  // 20,000 vertices fit 16-bit indices
  // Each sprite is two triangles sharing the diagonal from corner 0 to corner 2; sprite 1 gives 4,
  // 5, 6 and 4, 6, 7. The corners never change order, so the list is built once.
  for (int k = 0; k < kSceneSprites; ++k) {
    const uint16_t b = static_cast<uint16_t>(k * 4);
    const uint16_t q[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), b,
                           static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    indices.insert(indices.end(), q, q + 6);
  }

  PFNGLGENBUFFERSPROC genBuffers = Proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  PFNGLBINDBUFFERPROC bindBuffer = Proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  PFNGLBUFFERDATAPROC bufferData = Proc<PFNGLBUFFERDATAPROC>("glBufferData");
  PFNGLBUFFERSUBDATAPROC bufferSubData = Proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
  const size_t bytes = verts.size() * sizeof(Vertex);
  const char* base = reinterpret_cast<const char*>(verts.data());
  if (vbo) {
    GLuint buffer = 0;
    genBuffers(1, &buffer);
    // The buffer must be bound before the gl...Pointer calls below, because each of them records
    // the buffer bound at that moment. It stays bound, so the uploads in the frame loop reach it
    // too.
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    base = nullptr;  // offsets into the buffer
  }

  glViewport(0, 0, kSceneWidth, kSceneHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top and bottom are swapped so that one unit is one window pixel with y growing downwards, as
  // the scene's positions expect.
  glOrtho(0, kSceneWidth, kSceneHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // Set once for the whole run: verts is never resized, so the client-side addresses stay valid
  // while its contents are rewritten each frame.
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, x));
  glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), base + offsetof(Vertex, u));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + offsetof(Vertex, color));
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

  const float texel = 1.0f / kAtlasSide, half = kSpriteSide * 0.5f * args.scale;
  const int perRow = kAtlasSide / kSpriteSide;
  for (int f = 0; f < args.frames; ++f) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < kSceneSprites; ++i) {
      const SceneSprite s = SceneSpriteAt(i, f);
      const float r = s.angle * 0.0174532924f;
      const float c = std::cos(r), sn = std::sin(r);
      // Alpha goes into all four bytes because the texels are premultiplied: fading a sprite must
      // scale its colour as well as its alpha. An alpha of 0.5 gives 127, or 0x7f7f7f7f, which
      // reads the same in either byte order.
      const uint32_t a = static_cast<uint32_t>(255 * s.alpha);
      const uint32_t color = a | a << 8 | a << 16 | a << 24;
      // Frame 10 lies in column 2, row 1, so u0 is 16/64 = 0.25 and v0 is 8/64 = 0.125.
      const float u0 = (s.frame % perRow) * kSpriteSide * texel, v0 = (s.frame / perRow) * kSpriteSide * texel;
      const float u1 = u0 + kSpriteSide * texel, v1 = v0 + kSpriteSide * texel;
      const float cx[4] = {-half, half, half, -half}, cy[4] = {-half, -half, half, half};
      const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
      Vertex* v = &verts[static_cast<size_t>(i) * 4];
      for (int k = 0; k < 4; ++k) {
        // The signs of sn turn the sprite anticlockwise although y points down: at 90 degrees the
        // offset (half, 0) becomes (0, -half), straight up.
        v[k].x = s.x + cx[k] * c + cy[k] * sn;
        v[k].y = s.y - cx[k] * sn + cy[k] * c;
        v[k].u = us[k], v[k].v = vs[k];
        v[k].color = color;
      }
    }
    if (vbo) {
      // Fresh storage lets the driver keep the old contents for draws still in flight, instead of
      // making the upload wait for them.
      bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
      bufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), verts.data());
    }
    // No element buffer is bound, so the indices come from client memory in both modes.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    glfwSwapBuffers(window);
    glfwPollEvents();
  }
  glfwTerminate();
  return 0;
}
