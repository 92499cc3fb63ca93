// tamvex_xshot <window id | root> <picture.png> - saves what an X window shows
// as an RGB PNG, for the screenshots of the build and the tests that drive
// the real game under Xvfb.
//
// The window id is decimal or 0x-hex, as xdotool and xwininfo print it;
// "root" takes the whole screen. The picture is read with XGetImage, so the
// window must be mapped; only its part on the screen is saved (under Xvfb
// nothing covers it unless another window overlaps). On success prints
// "<width>x<height>" of the picture saved and exits 0; a bad window, a
// failed read or a failed write exits 1 with a message on standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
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
  // Only the part of the window that lies on the screen can be read: clip
  // the window's rectangle to the root window's.
  int left = 0, top = 0;
  Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
  const int screenW = DisplayWidth(display, DefaultScreen(display));
  const int screenH = DisplayHeight(display, DefaultScreen(display));
  const int x0 = left < 0 ? -left : 0;
  const int y0 = top < 0 ? -top : 0;
  const int width = std::min(attributes.width, screenW - left) - x0;
  const int height = std::min(attributes.height, screenH - top) - y0;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "game_xshot: window %s lies off the screen\n", argv[1]);
    return 1;
  }
  XImage* image = XGetImage(display, window, x0, y0, static_cast<unsigned>(width),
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
