// game_xshot <window id | root> <picture.png> - saves what an X window shows
// as an RGB PNG, for the tests that drive the real game under Xvfb.
//
// The window id is decimal or 0x-hex, as xdotool and xwininfo print it;
// "root" takes the whole screen. The picture is read with XGetImage, so the
// window must be mapped and on the screen (under Xvfb nothing covers it
// unless another window overlaps). On success prints "<width>x<height>" and
// exits 0; a bad window, a failed read or a failed write exits 1 with a
// message on standard error.
//
// (A .cc file, so the tests_game glob leaves this program's main out.)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// The channel of a pixel under a mask such as 0xff0000, scaled to 0..255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
}

int ErrorCount = 0;  // X errors seen since the last XSync
int CountError(Display*, XErrorEvent*) {
  ++ErrorCount;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: game_xshot <window id | root> <picture.png>\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "game_xshot: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(CountError);
  const Window window = std::strcmp(argv[1], "root") == 0 ? DefaultRootWindow(display)
                                                          : std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || ErrorCount > 0) {
    std::fprintf(stderr, "game_xshot: no window %s\n", argv[1]);
    return 1;
  }
  const int width = attributes.width;
  const int height = attributes.height;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  XSync(display, False);
  if (!image || ErrorCount > 0) {
    std::fprintf(stderr, "game_xshot: cannot read window %s (not mapped?)\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      out[0] = Channel(p, image->red_mask);
      out[1] = Channel(p, image->green_mask);
      out[2] = Channel(p, image->blue_mask);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  if (!stbi_write_png(argv[2], width, height, 3, rgb.data(), width * 3)) {
    std::fprintf(stderr, "game_xshot: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%dx%d\n", width, height);
  return 0;
}
