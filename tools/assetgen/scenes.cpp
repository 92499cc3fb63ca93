// The big pictures: "menu" (title layers and the rising hazard), "logo" and
// the toolkit's "KIVOLogo". Flat-shaded vector style with soft edges and the
// shared dark outline; few distinct tones, so they compress well.
//
// Menu frames (1,024 x 1,024 each, two per row):
//   0 sky: tiles seamlessly both ways (the in-game backdrop repeats it),
//   1 foreground hill with the hero and the creatures (rises from below),
//   2 middle distance: mountains and floating islands (slides from the left),
//   3 the rising hazard: molten lava whose glowing crest is the top of the
//     frame, tiling left to right.
#include <algorithm>
#include <cmath>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSize = 1024;

// Soft threshold: 0 below edge - w, 1 above edge + w.
float Step(float edge, float w, float v) { return Smoothstep(edge - w, edge + w, v); }

void PaintPixels(Canvas& c, const std::function<Col(int x, int y)>& f) {
  for (int y = 0; y < c.H(); ++y)
    for (int x = 0; x < c.W(); ++x) {
      Col col = f(x, y);
      if (col.a > 0.0f) c.Set(x, y, col);
    }
}

// A smooth, tileable function sampled every `step` pixels and read back
// bilinearly: the noise behind the sky and the lava varies slowly, so this
// is as good as evaluating it at every pixel and many times cheaper.
class Sampled {
 public:
  Sampled(int size, int step, const std::function<float(float x, float y)>& f)
      : n_(size / step), step_(step), v_(static_cast<size_t>(n_) * n_) {
    for (int j = 0; j < n_; ++j)
      for (int i = 0; i < n_; ++i) v_[static_cast<size_t>(j) * n_ + i] = f(static_cast<float>(i * step), static_cast<float>(j * step));
  }
  // Value at (x, y) in pixels, wrapping round the picture's edges.
  float At(float x, float y) const {
    float gx = x / step_, gy = y / step_;
    int x0 = static_cast<int>(std::floor(gx)), y0 = static_cast<int>(std::floor(gy));
    float tx = gx - x0, ty = gy - y0;
    auto at = [this](int i, int j) {
      i = ((i % n_) + n_) % n_;
      j = ((j % n_) + n_) % n_;
      return v_[static_cast<size_t>(j) * n_ + i];
    };
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx;
    return a + (b - a) * ty;
  }

 private:
  int n_, step_;
  std::vector<float> v_;
};

// A floating island: grassy top, rocky underside tapering to a point.
void Island(Canvas& c, float cx, float cy, float w, Col top, Col rock, Col rockDark, float outline) {
  Sdf body = [=](float x, float y) {
    float t = (x - cx) / w;
    float under = cy + (1.0f - t * t) * w * 0.9f;
    float d = std::max({std::fabs(x - cx) - w, cy - y, y - under});
    return d;
  };
  Box box{static_cast<int>(cx - w - outline - 4), static_cast<int>(cy - w * 0.2f - outline - 4),
          static_cast<int>(cx + w + outline + 4), static_cast<int>(cy + w + outline + 4)};
  FillOutlined(c, body,
               [=](float x, float y) {
                 float k = (x - cx) / w + (y - cy) / (w * 0.9f);
                 return k > 0.6f ? rockDark : rock;
               },
               outline, box);
  Sdf grass = [=](float x, float y) {
    return std::max({std::fabs(x - cx) - w - 2, cy - w * 0.06f - y, y - (cy + w * 0.12f)});
  };
  c.Fill(grass, top, true, box);
}

// Sky: tileable clouds and stars over a twilight blue.
Canvas Sky() {
  Canvas c(kSize, kSize);
  const Col sky = Rgb(54, 78, 140), skyHi = Rgb(74, 104, 168), cloud = Rgb(112, 140, 196),
            cloudHi = Rgb(164, 190, 228), cloudShade = Rgb(88, 110, 170);
  const float k = 4.0f / kSize;
  Sampled clouds(kSize, 4, [k](float x, float y) { return Fbm(x * k, y * k * 2.0f, 4, 4, 11, 8); });  // twice as wide as tall
  Sampled tone(kSize, 8, [k](float x, float y) { return Fbm(x * k * 0.5f, y * k * 0.5f, 2, 2, 5); });
  PaintPixels(c, [&](int x, int y) {
    float band = clouds.At(x + 0.5f, y + 0.5f);
    float lit = clouds.At(x + 0.5f - 7.68f, y + 0.5f - 7.68f);  // lit from the upper left
    Col col = Mix(sky, skyHi, Step(0.5f, 0.01f, tone.At(x + 0.5f, y + 0.5f)));
    float cl = Step(0.56f, 0.006f, band);
    if (cl > 0.0f) {
      Col cc = Mix(cloudShade, cloud, Step(0.6f, 0.006f, band));
      cc = Mix(cc, cloudHi, Step(0.64f, 0.006f, lit));
      col = Mix(col, cc, cl);
    }
    return col;
  });
  // Stars: a fixed scatter, wrapped at the edges.
  Rng rng(517);
  for (int i = 0; i < 140; ++i) {
    float sx = rng.Range(0, kSize), sy = rng.Range(0, kSize), r = rng.Range(0.8f, 2.2f);
    for (int ox = -1; ox <= 1; ++ox)
      for (int oy = -1; oy <= 1; ++oy) {
        float px = sx + ox * kSize, py = sy + oy * kSize;
        Box b{static_cast<int>(px - 8), static_cast<int>(py - 8), static_cast<int>(px + 9), static_cast<int>(py + 9)};
        c.Fill([=](float x, float y) {
          float dx = std::fabs(x - px), dy = std::fabs(y - py);
          return std::min(std::hypot(dx, dy) - r, std::max(std::min(dx, dy) - 0.4f, dx + dy - r * 3.5f));
        }, Rgb(255, 248, 220, 0.9f), true, b);
      }
  }
  return c;
}

// Middle distance: two mountain ranges and floating islands; clear above.
Canvas Distance() {
  Canvas c(kSize, kSize);
  auto ridge = [](float x, float base, float amp, uint32_t seed) {
    float u = x / kSize;
    return base - amp * (0.55f * std::sin(u * 2 * kPi * 2 + seed) + 0.3f * std::sin(u * 2 * kPi * 5 + seed * 2.0f) +
                         0.15f * std::sin(u * 2 * kPi * 11 + seed * 3.0f));
  };
  PaintPixels(c, [&](int x, int y) {
    float fx = x + 0.5f, fy = y + 0.5f;
    float far = ridge(fx, 640, 90, 1), near = ridge(fx, 760, 70, 4);
    if (fy > near) {
      return Mix(Rgb(62, 60, 122), Rgb(50, 46, 100), Clamp01((fy - near) / 300));
    }
    if (fy > far) {
      Col col = Mix(Rgb(92, 96, 164), Rgb(78, 80, 148), Clamp01((fy - far) / 200));
      if (fy < far + 18 && far < 600) col = Rgb(200, 210, 240);  // snow caps on the high peaks
      return col;
    }
    return Col{0, 0, 0, 0};
  });
  Island(c, 190, 420, 90, Rgb(120, 200, 120), Rgb(120, 104, 150), Rgb(90, 76, 120), 5);
  Island(c, 820, 330, 70, Rgb(120, 200, 120), Rgb(120, 104, 150), Rgb(90, 76, 120), 5);
  Island(c, 560, 520, 50, Rgb(120, 200, 120), Rgb(120, 104, 150), Rgb(90, 76, 120), 4);
  // A thin waterfall from the big island.
  c.Fill([](float x, float y) { return std::max(std::fabs(x - 160 - std::sin(y / 9) * 1.5f) - 9, std::fabs(y - 570) - 110); },
         [](float x, float y) { return Mix(Rgb(190, 230, 255, 0.85f), Rgb(240, 250, 255, 0.9f), Clamp01(std::sin(x * 0.9f + y * 0.2f))); },
         true, Box{140, 440, 182, 690});
  return c;
}

// Pixel-art sprite of the gfx sheet, scaled up by an integer factor.
void Sprite(Canvas& c, const Canvas& gfx, int frame, int cx, int bottom, int scale, bool mirror) {
  Canvas f = gfx.Crop((frame % 7) * 36, (frame / 7) * 36, 36, 36);
  if (mirror) {
    Canvas m(36, 36);
    for (int y = 0; y < 36; ++y)
      for (int x = 0; x < 36; ++x) {
        const float* p = f.At(35 - x, y);
        if (p[3] > 0) m.Set(x, y, Col{p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]});
      }
    f = m;
  }
  c.DrawScaled(f, cx - 18 * scale, bottom - 36 * scale, scale);
}

// Foreground: a meadow hill across the bottom with the cast standing on it.
Canvas Foreground() {
  Canvas c(kSize, kSize);
  auto hill = [](float x) { return 760 - 60 * std::sin((x / kSize) * kPi * 1.2f + 0.3f) - 18 * std::sin(x / 70.0f); };
  FillOutlined(c, [&](float x, float y) { return hill(x) - y; },
               [&](float x, float y) {
                 float d = y - hill(x);
                 if (d < 10) return Rgb(196, 240, 120);
                 if (d < 44) return Rgb(110, 194, 72);
                 if (d < 56) return Rgb(58, 138, 66);
                 // soil with pebbles
                 float n = Noise2(x / 24, y / 24, 64, 9);
                 if (n > 0.72f) return Rgb(198, 156, 112);
                 return d < 200 ? Rgb(156, 100, 62) : Rgb(110, 66, 50);
               },
               6);
  Canvas gfx = BuildGfx();
  int heroX = 620, slimeX = 800, plantX = 170;
  // Glow and pickups floating above the hill.
  for (int i = 0; i < 3; ++i) {
    int px = 330 + i * 110, py = static_cast<int>(hill(330 + i * 110.0f)) - 150 - (i % 2) * 40;
    c.DrawScaled(gfx.Crop(1 * 36, 2 * 36, 36, 36), px - 72, py - 72, 4);  // glow (frame 15)
    c.DrawScaled(gfx.Crop(2 * 36, 2 * 36, 36, 36), px - 54, py - 54, 3);  // pickup (frame 16)
  }
  Sprite(c, gfx, 18, 470, static_cast<int>(hill(470)) + 2 * 4 + 4, 5, false);          // marker
  Sprite(c, gfx, 9, heroX, static_cast<int>(hill(heroX)) + 2 * 7 + 2, 7, false);       // hero shooting
  Sprite(c, gfx, 21, slimeX, static_cast<int>(hill(slimeX)) + 6 * 6 + 4, 6, false);    // slime
  Sprite(c, gfx, 30, plantX, static_cast<int>(hill(plantX)) + 6 * 6 + 4, 6, true);     // plant
  return c;
}

// The rising hazard: lava under a glowing, flickering crest.
Canvas Hazard() {
  Canvas c(kSize, kSize);
  auto crest = [](float x) {
    float u = x / kSize * 2 * kPi;
    return 70 + 14 * std::sin(u * 6) + 8 * std::sin(u * 13 + 1.0f) + 5 * std::sin(u * 29 + 2.0f);
  };
  Sampled lava(kSize, 4, [](float x, float y) { return Fbm(x / 64, (y - 40) / 64, 16, 3, 23); });
  PaintPixels(c, [&](int x, int y) {
    float fx = x + 0.5f, fy = y + 0.5f;
    float top = crest(fx);
    float u = fx / kSize * 2 * kPi;
    // Flame tongues and glow above the crest, reaching the frame's top.
    if (fy < top) {
      float tongue = 0.5f + 0.5f * std::sin(u * 17 + 0.7f * std::sin(u * 5));
      float reach = 0.45f + 0.55f * Noise2(fx / 64, 0.5f, kSize / 64, 31);
      float height = top - 10 - std::pow(tongue, 3.0f) * 66 * reach;
      if (fy > height) return Mix(Rgb(255, 120, 40, 0.85f), Rgb(255, 220, 90, 0.95f), Clamp01((fy - height) / (top - height)));
      float glow = Clamp01(1.0f - (top - fy) / top);
      return Rgb(255, 110, 40, glow * glow * 0.45f);
    }
    float d = fy - top;
    if (d < 5) return pal::kOutline;
    if (d < 16) return Rgb(255, 244, 170);
    if (d < 30) return Rgb(255, 190, 60);
    // Molten body: crust plates and hot seams, darker with depth.
    float n = lava.At(fx, fy);
    float seam = std::fabs(n - 0.5f);
    Col hot = Mix(Rgb(255, 120, 40), Rgb(200, 50, 40), Clamp01(d / 500));
    Col crust = Mix(Rgb(120, 30, 40), Rgb(60, 16, 36), Clamp01(d / 600));
    if (seam < 0.03f) return Mix(hot, Rgb(255, 210, 90), Step(0.5f, 0.2f, 1 - seam / 0.03f));
    return n > 0.5f ? crust : Mix(crust, hot, 0.35f);
  });
  // Bubbles on the crest.
  Rng rng(72);
  for (int i = 0; i < 12; ++i) {
    float bx = rng.Range(20, kSize - 20), r = rng.Range(6, 14);
    float by = crest(bx) + r * 0.3f;
    FillOutlined(c, [=](float x, float y) { return SdCircle(x, y, bx, by, r); },
                 [=](float x, float y) { return (x - bx) + (y - by) < -r * 0.6f ? Rgb(255, 250, 200) : Rgb(255, 200, 80); },
                 3, Box{static_cast<int>(bx - r - 6), static_cast<int>(by - r - 6), static_cast<int>(bx + r + 6),
                        static_cast<int>(by + r + 6)});
  }
  return c;
}

}  // namespace

Canvas BuildMenu() {
  Canvas sheet(2 * kSize, 2 * kSize);
  PlaceFrame(sheet, Sky(), 0, 2);
  PlaceFrame(sheet, Foreground(), 1, 2);
  PlaceFrame(sheet, Distance(), 2, 2);
  PlaceFrame(sheet, Hazard(), 3, 2);
  return sheet;
}

Canvas BuildLogo(const Ttf& ttf) {
  Canvas c(1024, 512);
  // A leafy swoosh behind the words.
  FillOutlined(c, [](float x, float y) {
    return std::max(SdEllipse(x, y, 512, 300, 470, 120), -SdEllipse(x, y, 530, 250, 470, 120));
  }, [](float, float y) { return Mix(pal::kTealLight, pal::kTeal, Clamp01((y - 330) / 80)); }, 8);
  DrawTitleText(c, ttf, "Tam Vex", 512, 236, 200, 14, pal::kYellowLight, pal::kOrange, 900);
  return c;
}

Canvas BuildKivoLogo(const Ttf& ttf) {
  Canvas c(1024, 1024);
  // Round badge: deep teal disc, light rim, a bold K mark and the name.
  FillOutlined(c, [](float x, float y) { return SdCircle(x, y, 512, 512, 440); },
               [](float x, float y) {
                 float t = Clamp01(((x - 512) + (y - 512)) / 1200 + 0.5f);
                 return Mix(Rgb(60, 200, 190), Rgb(24, 70, 110), t);
               },
               18);
  c.Fill([](float x, float y) { return std::fabs(SdCircle(x, y, 512, 512, 400)) - 8; }, Rgb(200, 250, 240), true);
  Sdf k = [](float x, float y) {
    float bar = SdBox(x, y, 400, 440, 48, 190, 18);
    float up = SdSegment(x, y, 440, 450, 640, 270, 48);
    float down = SdSegment(x, y, 470, 430, 650, 620, 48);
    return std::min({bar, up, down});
  };
  c.Fill([&k](float x, float y) { return k(x - 14, y - 18); }, Rgb(20, 40, 60, 0.5f), true);
  FillOutlined(c, k, [](float, float y) { return Mix(pal::kWhite, pal::kCream, Clamp01((y - 250) / 380)); }, 12);
  DrawTitleText(c, ttf, "KIVO", 512, 770, 120, 12, pal::kYellowLight, pal::kOrange, 560);
  return c;
}

}  // namespace assetgen
