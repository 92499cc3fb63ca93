// The toolkit's sheets: particles and stars (white, so the toolkit can tint
// them), "Buttons", "options" icons and background tile, the "scoreboard"
// panel, "icons" and the "circle" rings.
//
// Icons frames that the screens draw: 0 pause, 1 quit, 3 resume, 6 cursor
// ring, 8 life, 9 "created using" badge, 10 title and author badge, 11 back,
// 12-14 the options gear (middle, outer, hub), plus 2, 4, 5, 7, 15 spares.
// Options frames: 0 back, 1 effects volume, 2 music volume, 3 screen, 4 and
// 5 left and right stick, 47 frame rate, 48 the 64-pixel background tile.
#include <algorithm>
#include <cmath>

#include "sheets.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265f;

// Corners alternate between the outer and inner radius, so 5 points make 10 corners 36 degrees
// apart. With y running down, the -kPi / 2 puts the first tip at the top, and a positive turn
// rotates clockwise on screen.
Sdf Star(float cx, float cy, int points, float outer, float inner, float turn = 0.0f) {
  std::vector<float> pts;
  for (int i = 0; i < points * 2; ++i) {
    float a = turn + i * kPi / points - kPi / 2;
    float r = (i % 2) ? inner : outer;
    pts.push_back(cx + std::cos(a) * r);
    pts.push_back(cy + std::sin(a) * r);
  }
  // The corner list is captured by value, so the returned shape stays valid after this function's
  // locals are gone.
  return [pts](float x, float y) { return SdPolygon(x, y, pts); };
}

// r reaches to the corners, not to the sides, and the first corner points up: four sides give a
// diamond, not an upright square.
Sdf RegularPolygon(float cx, float cy, int sides, float r, float turn = 0.0f) {
  std::vector<float> pts;
  for (int i = 0; i < sides; ++i) {
    float a = turn + i * 2 * kPi / sides - kPi / 2;
    pts.push_back(cx + std::cos(a) * r);
    pts.push_back(cy + std::sin(a) * r);
  }
  return [pts](float x, float y) { return SdPolygon(x, y, pts); };
}

Sdf Heart(float cx, float cy, float s) {
  return [=](float x, float y) {
    // The heart is built at unit size, about 1.05 to either side of the centre, and the result is
    // multiplied by s again. Without that the value would not be in pixels, and callers that grow
    // the shape by a pixel amount, such as Particle, would get a rim that changes with s.
    float u = (x - cx) / s, v = (y - cy) / s;
    float lobe = std::min(SdCircle(u, v, -0.5f, -0.25f, 0.55f), SdCircle(u, v, 0.5f, -0.25f, 0.55f));
    float tip = SdPolygon(u, v, {-1.02f, -0.05f, 1.02f, -0.05f, 0.0f, 1.05f});
    return std::min(lobe, tip) * s;
  };
}

Sdf Gear(float cx, float cy, int teeth, float r, float depth, float hole) {
  return [=](float x, float y) {
    float a = std::atan2(y - cy, x - cx);
    float wave = std::cos(a * teeth);
    // Each period of the cosine is one tooth: above 0.2 the rim stands at r + depth, below -0.2 at
    // r, and between them it ramps to form the flanks. At wave = 0 the ramp gives depth * 0.2 /
    // 0.4, half the tooth height. A whole number of teeth lets the pattern close where atan2 jumps
    // from pi to -pi.
    float edge = r + (wave > 0.2f ? depth : (wave < -0.2f ? 0.0f : depth * (wave + 0.2f) / 0.4f));
    float d = std::hypot(x - cx, y - cy);
    // Taking the larger value cuts the hole out: a point must lie inside the rim and also farther
    // than hole from the centre.
    return std::max(d - edge, hole - d);
  };
}

// White shape with a soft grey underside, for tinted particles.
Paint WhiteLit(float cx, float cy, float r) {
  return [=](float x, float y) {
    // The shade runs along the diagonal from the upper left to the lower right and is half way at
    // the centre. With r = 12 it is pure white where the two offsets sum to -15 and full grey
    // where they sum to 15.
    float t = Clamp01(((x - cx) + (y - cy)) / (2.5f * r) + 0.5f);
    return Mix(Rgb(255, 255, 255), Rgb(200, 200, 210), t);
  };
}

// A white shape with a thin soft dark edge so it reads on light backgrounds.
void Particle(Canvas& f, const Sdf& d, float cx, float cy, float r) {
  // The grown dark copy goes down first; the white shape then covers all but its outer 1.2 pixels.
  f.Fill([&d](float x, float y) { return d(x, y) - 1.2f; }, Rgb(40, 30, 50, 0.45f), true);
  f.Fill(d, WhiteLit(cx, cy, r), true);
}

Canvas ParticleFrame(int which, int i) {
  Canvas f(32, 32);
  // The seed depends only on the set and the frame, so a rebuild repeats the same picture. With i
  // below 16 and a step of 31 per set, no two frames share a seed. The smoke and bubble cases draw
  // from it; the other shapes are fixed.
  Rng rng(1000 + which * 31 + i);
  const float cx = 16, cy = 16;
  switch (which) {
    // The table needs i in 0..15, which the loop in BuildParticles supplies. The triangle sits 2
    // pixels lower because its corners reach 13 above its centre but its base only 6.5 below, so
    // it spans y 5 to 24.5.
    case 0: {  // full shapes: debris of every kind
      Sdf shapes[16] = {
          [](float x, float y) { return SdCircle(x, y, 16, 16, 11); },
          Star(cx, cy, 5, 13, 6),
          [](float x, float y) { return SdBox(x, y, 16, 16, 10, 10, 2); },
          RegularPolygon(cx, cy, 4, 13),
          RegularPolygon(cx, cy + 2, 3, 13),
          Heart(cx, cy, 10),
          RegularPolygon(cx, cy, 6, 12),
          [](float x, float y) { return std::fabs(SdCircle(x, y, 16, 16, 9)) - 3; },
          [](float x, float y) { return std::min(SdBox(x, y, 16, 16, 4, 12, 1), SdBox(x, y, 16, 16, 12, 4, 1)); },
          Star(cx, cy, 4, 14, 5),
          [](float x, float y) { return SdEllipse(x, y, 16, 16, 12, 7); },
          RegularPolygon(cx, cy, 5, 12),
          Star(cx, cy, 6, 13, 8),
          [](float x, float y) { return SdBox(x, y, 16, 16, 12, 6, 5); },
          Star(cx, cy, 8, 13, 9),
          [](float x, float y) { return SdPolygon(x, y, {6, 26, 12, 6, 26, 10, 22, 26}); },
      };
      Particle(f, shapes[i], cx, cy, 12);
      break;
    }
    case 1: {  // sparkles and outline shapes for shots and pickups
      // i % 4 picks the kind. The first three kinds come out the same at each of their four
      // indices; only the diamond varies.
      if (i % 4 == 0) {
        Particle(f, Star(cx, cy, 4, 14, 3), cx, cy, 10);
      } else if (i % 4 == 1) {
        Particle(f, [](float x, float y) { return std::fabs(SdCircle(x, y, 16, 16, 10)) - 2; }, cx, cy, 10);
      } else if (i % 4 == 2) {
        Particle(f, Star(cx, cy, 4, 13, 2, kPi / 4), cx, cy, 10);
        f.Fill([](float x, float y) { return SdCircle(x, y, 16, 16, 3); }, pal::kWhite, true);
      } else {
        // The diamond shrinks with i / 4: frames 3, 7, 11 and 15 get radius 11, 10, 9 and 8.
        Particle(f, RegularPolygon(cx, cy, 4, 11 - (i / 4)), cx, cy, 10);
      }
      break;
    }
    case 2: {  // smoke puffs: soft, lumpy, pale
      for (int k = 0; k < 5; ++k) {
        // The random draws happen in this order, so swapping or adding one changes the look of the
        // puffs that follow.
        float px = cx + rng.Range(-6, 6), py = cy + rng.Range(-5, 6), r = rng.Range(5, 9);
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 32; ++x) {
            float d = std::hypot(x + 0.5f - px, y + 0.5f - py) / r;
            // Opacity falls with the square of the distance to the rim, which keeps the edge soft:
            // the middle of a puff gets 0.7, half way out 0.25 * 0.7 = 0.175. Five overlapping
            // puffs build up the denser core.
            float a = Clamp01(1.0f - d);
            if (a > 0) f.Blend(x, y, Mix(Rgb(255, 255, 255), Rgb(200, 200, 214), Clamp01((y - py + r) / (2 * r))), a * a * 0.7f);
          }
      }
      break;
    }
    case 3: {  // clusters of little bubbles
      // Gives 3 to 7 bubbles, so frame 4 has 7 and frame 5 starts again at 3. Each is drawn whole,
      // dark rim included, so later bubbles visibly overlap earlier ones.
      int n = 3 + i % 5;
      for (int k = 0; k < n; ++k) {
        float px = cx + rng.Range(-9, 9), py = cy + rng.Range(-9, 9), r = rng.Range(2.5f, 5.0f);
        Particle(f, [=](float x, float y) { return SdCircle(x, y, px, py, r); }, px, py, r);
      }
      break;
    }
    // Any set number outside 0..3 ends here.
    default: {  // stars of the starfield and the score graph
      int points = 4 + i % 4;
      // i % 4 sets both the point count and the tint, and i / 4 the size: frame 9 has 5 points,
      // outer radius 14 - 2 * 1.5 = 11, inner radius 4.95 and the cream tint. Four-pointed stars
      // get a smaller inner radius, which makes their rays thinner.
      float outer = 14.0f - (i / 4) * 1.5f;
      Col tint[4] = {Rgb(255, 255, 255), Rgb(255, 244, 200), Rgb(210, 230, 255), Rgb(255, 220, 240)};
      Sdf s = Star(cx, cy, points, outer, outer * (points == 4 ? 0.3f : 0.45f));
      f.Fill([&s](float x, float y) { return s(x, y) - 1.5f; }, Rgb(255, 255, 255, 0.25f), true);
      // The middle is white and fades to the tint over 6 pixels, so the colour shows mainly in the
      // rays.
      f.Fill(s, [&](float x, float y) { return Mix(tint[i % 4], Rgb(255, 255, 255), Clamp01(1 - std::hypot(x - cx, y - cy) / 6)); },
             true);
      break;
    }
  }
  return f;
}

// A round button: coloured disc lit from above, outline.
void RoundButton(Canvas& f, float cx, float cy, float r, Col base, float outline) {
  FillOutlined(f, [=](float x, float y) { return SdCircle(x, y, cx, cy, r); },
               [=](float x, float y) {
                 // 0 at the top of the disc and 1 at the bottom; the colour runs from the base
                 // lightened by 35% white to the base at 75%.
                 float t = Clamp01((y - (cy - r)) / (2 * r));
                 Col c = Mix(Mix(base, pal::kWhite, 0.35f), Scale(base, 0.75f), t);
                 // A gloss spot with a hard edge, up and slightly left of the centre. It is part
                 // of the paint, not a shape of its own, so it can't spill past the disc.
                 if (SdCircle(x, y, cx - r * 0.1f, cy - r * 0.45f, r * 0.55f) < 0) c = Mix(c, pal::kWhite, 0.25f);
                 return c;
               },
               outline);
}

// Draws a symbol in flat white with an outline. It is unrelated to Ttf::Glyph, which renders font
// coverage; letters arrive here already turned into shapes.
void Glyph(Canvas& f, const Sdf& d, float outline) {
  FillOutlined(f, d, [](float, float) { return pal::kWhite; }, outline);
}

Sdf ArrowLeft(float cx, float cy, float s) {
  return [=](float x, float y) {
    float head = SdPolygon(x, y, {cx - s, cy, cx - s * 0.1f, cy - s * 0.8f, cx - s * 0.1f, cy + s * 0.8f});
    // The shaft starts at cx - 0.25 s and the head ends at cx - 0.1 s, so they overlap and the
    // outline runs round a single shape.
    float shaft = SdBox(x, y, cx + s * 0.35f, cy, s * 0.6f, s * 0.3f, s * 0.1f);
    return std::min(head, shaft);
  };
}

Sdf Play(float cx, float cy, float s) {
  // The triangle reaches 0.6 s to the left but a full s to the right of cx, which puts cx near its
  // centre of mass instead of the middle of its width.
  return [=](float x, float y) { return SdPolygon(x, y, {cx - s * 0.6f, cy - s, cx + s, cy, cx - s * 0.6f, cy + s}) ; };
}

Sdf Speaker(float cx, float cy, float s) {
  return [=](float x, float y) {
    float box = SdBox(x, y, cx - s * 0.7f, cy, s * 0.3f, s * 0.35f, 1);
    float cone = SdPolygon(x, y, {cx - s * 0.5f, cy - s * 0.35f, cx, cy - s * 0.85f, cx, cy + s * 0.85f, cx - s * 0.5f, cy + s * 0.35f});
    // Each sound wave is a thin ring cut by a vertical line, and only the part to the right of
    // that line stays. With s = 30 the first has radius 15 and a half thickness of 2.4, and is
    // kept where x > cx + 4.5, clear of the cone that ends at cx.
    float wave1 = std::max(std::fabs(SdCircle(x, y, cx, cy, s * 0.5f)) - s * 0.08f, cx + s * 0.15f - x);
    float wave2 = std::max(std::fabs(SdCircle(x, y, cx, cy, s * 0.85f)) - s * 0.08f, cx + s * 0.3f - x);
    return std::min({box, cone, wave1, wave2});
  };
}

Sdf Note(float cx, float cy, float s) {
  return [=](float x, float y) {
    float h1 = SdEllipse(x, y, cx - s * 0.55f, cy + s * 0.6f, s * 0.32f, s * 0.24f);
    float h2 = SdEllipse(x, y, cx + s * 0.5f, cy + s * 0.45f, s * 0.32f, s * 0.24f);
    float st1 = SdBox(x, y, cx - s * 0.27f, cy - s * 0.05f, s * 0.07f, s * 0.65f, 0);
    float st2 = SdBox(x, y, cx + s * 0.78f, cy - s * 0.2f, s * 0.07f, s * 0.65f, 0);
    // The beam's corners lie on the outer sides and tops of the two stems, from cx - 0.34 s to cx
    // + 0.85 s. Moving a stem means moving these corners too.
    float beam = SdPolygon(x, y, {cx - s * 0.34f, cy - s * 0.7f, cx + s * 0.85f, cy - s * 0.85f, cx + s * 0.85f,
                                  cy - s * 0.6f, cx - s * 0.34f, cy - s * 0.45f});
    return std::min({h1, h2, st1, st2, beam});
  };
}

Sdf Screen(float cx, float cy, float s) {
  return [=](float x, float y) {
    // The larger of the outer box and the negated inner box leaves just the bezel, so the screen
    // area is a hole. The neck below reaches slightly into both the bezel and the foot, which
    // joins the three parts.
    float frame = std::max(SdBox(x, y, cx, cy - s * 0.15f, s, s * 0.65f, s * 0.1f),
                           -SdBox(x, y, cx, cy - s * 0.15f, s * 0.78f, s * 0.45f, 0));
    float foot = SdBox(x, y, cx, cy + s * 0.75f, s * 0.45f, s * 0.1f, 0);
    float neck = SdBox(x, y, cx, cy + s * 0.58f, s * 0.12f, s * 0.12f, 0);
    return std::min({frame, foot, neck});
  };
}

Sdf Stick(float cx, float cy, float s) {
  return [=](float x, float y) {
    float base = SdEllipse(x, y, cx, cy + s * 0.6f, s * 0.8f, s * 0.3f);
    float shaft = SdBox(x, y, cx, cy + s * 0.1f, s * 0.12f, s * 0.45f, 0);
    float knob = SdCircle(x, y, cx, cy - s * 0.45f, s * 0.35f);
    // Two small triangles right of the stick, one pointing up and one down. Their bases at -0.5 s
    // and -0.3 s leave a gap of 0.2 s, so they read as separate arrows.
    float up = SdPolygon(x, y, {cx + s * 0.75f, cy - s * 0.9f, cx + s, cy - s * 0.5f, cx + s * 0.5f, cy - s * 0.5f});
    float down = SdPolygon(x, y, {cx + s * 0.75f, cy + s * 0.1f, cx + s, cy - s * 0.3f, cx + s * 0.5f, cy - s * 0.3f});
    return std::min({base, shaft, knob, up, down});
  };
}

Sdf Stopwatch(float cx, float cy, float s) {
  return [=](float x, float y) {
    // The dial sits 0.1 s below cy to leave room for the crown. Its outer edge tops out at cy -
    // 0.77 s, while the crown reaches down to cy - 0.72 s, so the two touch.
    float ring = std::fabs(SdCircle(x, y, cx, cy + s * 0.1f, s * 0.75f)) - s * 0.12f;
    float crown = SdBox(x, y, cx, cy - s * 0.82f, s * 0.2f, s * 0.1f, 0);
    float hand = SdSegment(x, y, cx, cy + s * 0.1f, cx + s * 0.35f, cy - s * 0.25f, s * 0.09f);
    return std::min({ring, crown, hand});
  };
}

// A drawing of the letter-free "brace" badge for tools and languages.
Sdf Braces(float cx, float cy, float s) {
  return [=](float x, float y) {
    // Both braces share one list of seven corners, mirrored by dir: xe is the end nearest the
    // centre, xv the upright part and xm the outward point at half height. Six round-ended strokes
    // join the corners.
    auto brace = [&](float dir) {  // dir -1 the opening brace, 1 the closing one
      float xe = cx + dir * s * 0.35f, xv = cx + dir * s * 0.5f, xm = cx + dir * s * 0.7f, w = s * 0.09f;
      const float pts[7][2] = {{xe, cy - s * 0.7f}, {xv, cy - s * 0.55f}, {xv, cy - s * 0.15f}, {xm, cy},
                               {xv, cy + s * 0.15f}, {xv, cy + s * 0.55f}, {xe, cy + s * 0.7f}};
      // Starts larger than any distance in a frame, so the first stroke replaces it.
      float d = 1e9f;
      for (int i = 0; i < 6; ++i) d = std::min(d, SdSegment(x, y, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], w));
      return d;
    };
    float slash = SdSegment(x, y, cx + s * 0.12f, cy - s * 0.45f, cx - s * 0.12f, cy + s * 0.45f, s * 0.08f);
    return std::min({brace(-1), brace(1), slash});
  };
}

Sdf Controller(float cx, float cy, float s) {
  return [=](float x, float y) {
    float body = SdBox(x, y, cx, cy, s, s * 0.45f, s * 0.4f);
    float gripL = SdCircle(x, y, cx - s * 0.65f, cy + s * 0.3f, s * 0.38f);
    float gripR = SdCircle(x, y, cx + s * 0.65f, cy + s * 0.3f, s * 0.38f);
    float pad = std::min(SdBox(x, y, cx - s * 0.55f, cy, s * 0.08f, s * 0.25f, 0), SdBox(x, y, cx - s * 0.55f, cy, s * 0.25f, s * 0.08f, 0));
    float b1 = SdCircle(x, y, cx + s * 0.45f, cy - s * 0.08f, s * 0.1f);
    float b2 = SdCircle(x, y, cx + s * 0.68f, cy + s * 0.1f, s * 0.1f);
    // The pad cross and the two buttons are cut out of the joined body, so they are holes in the
    // symbol, not marks on top of it.
    return std::max(std::min({body, gripL, gripR}), -std::min({pad, b1, b2}));
  };
}

}  // namespace

Canvas BuildParticles(int which) {
  Canvas sheet(4 * 32, 4 * 32);
  // ParticleFrame accepts frame numbers 0 to 15, which is exactly what a sheet of four by four
  // holds.
  for (int i = 0; i < 16; ++i) PlaceFrame(sheet, ParticleFrame(which, i), i, 4);
  return sheet;
}

Canvas BuildButtons(const Ttf& ttf) {
  Canvas sheet(4 * 64, 4 * 64);
  const Col colours[4] = {Rgb(96, 200, 96), Rgb(230, 80, 80), Rgb(80, 140, 240), Rgb(250, 200, 60)};
  const char* letters = "ABXY";
  for (int i = 0; i < 16; ++i) {
    Canvas f(64, 64);
    // Only the four lettered buttons have colours of their own; the other twelve share one grey
    // violet.
    RoundButton(f, 32, 32, 26, i < 4 ? colours[i] : Rgb(110, 104, 140), 3);
    if (i < 4) {
      Glyph(f, LetterSdf(ttf, letters[i], 24, 32, 32), 2);
    } else {
      // The other arrows reuse the left one by changing the coordinates it is asked about. Its tip
      // is at (18, 32): passing 64 - x puts it at x = 46, swapping x and y puts it at the top, and
      // passing 64 - y as x puts it at y = 46. Mirroring about the frame's middle keeps distances,
      // so the outlines stay equally wide. The order here fixes frames 4 to 15.
      Sdf glyphs[12] = {ArrowLeft(32, 32, 14),
                        [](float x, float y) { return ArrowLeft(32, 32, 14)(64 - x, y); },
                        [](float x, float y) { return ArrowLeft(32, 32, 14)(y, x); },
                        [](float x, float y) { return ArrowLeft(32, 32, 14)(64 - y, x); },
                        Play(32, 32, 12),
                        [](float x, float y) { return std::min(SdBox(x, y, 26, 32, 3.5f, 11, 1), SdBox(x, y, 38, 32, 3.5f, 11, 1)); },
                        [](float x, float y) { return std::min(SdBox(x, y, 32, 32, 3.5f, 13, 1), SdBox(x, y, 32, 32, 13, 3.5f, 1)); },
                        [](float x, float y) { return SdBox(x, y, 32, 32, 13, 3.5f, 1); },
                        [](float x, float y) { return std::min(SdSegment(x, y, 22, 33, 29, 40, 3.5f), SdSegment(x, y, 29, 40, 42, 24, 3.5f)); },
                        [](float x, float y) { return std::min(SdSegment(x, y, 23, 23, 41, 41, 3.5f), SdSegment(x, y, 41, 23, 23, 41, 3.5f)); },
                        Star(32, 33, 5, 14, 6),
                        Heart(32, 33, 11)};
      Glyph(f, glyphs[i - 4], 2);
    }
    PlaceFrame(sheet, f, i, 4);
  }
  return sheet;
}

Canvas BuildOptions(const Ttf& ttf) {
  // Seven by seven frames give indices 0 to 48; those not placed below stay empty.
  Canvas sheet(7 * 68, 7 * 68);
  auto icon = [&sheet](int i, const Sdf& d) {
    Canvas f(68, 68);
    Glyph(f, d, 2.5f);
    PlaceFrame(sheet, f, i, 7);
  };
  icon(0, ArrowLeft(34, 34, 20));
  icon(1, Speaker(38, 34, 22));
  icon(2, Note(32, 32, 22));
  icon(3, Screen(34, 30, 22));
  for (int side = 0; side < 2; ++side) {  // the left and the right stick, lettered
    Sdf letter = LetterSdf(ttf, side == 0 ? 'L' : 'R', 16, 14, 52);
    // The letter joins the stick as one shape, so a single outline goes round both. It is captured
    // by value because each pass of the loop makes its own.
    icon(4 + side, [letter](float x, float y) { return std::min(Stick(34, 32, 22)(x, y), letter(x, y)); });
  }
  icon(6, Play(34, 34, 18));
  icon(47, Stopwatch(34, 34, 24));
  // The background tile: 64 x 64 in the middle, seamless at 64-pixel steps.
  Canvas tile(68, 68);
  // Four motifs, centred at 18 or 50 in each direction: stars for k = 0 and 3, rings for 1 and 2,
  // so equal motifs sit on a diagonal. A star reaches 9 pixels from its centre, at most to 9 and
  // 59, well inside the tile's 2 to 66. Nothing crosses the border, which is why copies meet
  // without a seam; larger motifs would need to wrap round.
  for (int k = 0; k < 4; ++k) {
    float cx = 2 + (k % 2) * 32 + 16, cy = 2 + (k / 2) * 32 + 16;
    Sdf s = k % 3 == 0 ? Star(cx, cy, 4, 9, 3, kPi / 4 * (k % 2)) : Sdf([=](float x, float y) {
      return std::fabs(SdCircle(x, y, cx, cy, 6)) - 1.5f;
    });
    tile.Fill(s, Rgb(255, 255, 255, 0.9f), true, Box{2, 2, 66, 66});
  }
  PlaceFrame(sheet, tile, 48, 7);
  return sheet;
}

Canvas BuildScoreboard(const Ttf&) {
  Canvas c(256, 256);
  // Panel with a header tab; the left half is what shows at the screen's edge.
  FillOutlined(c, [](float x, float y) { return SdBox(x, y, 128, 136, 120, 112, 22); },
               [](float x, float y) {
                 Col base = Mix(Rgb(58, 44, 92, 0.88f), Rgb(36, 28, 62, 0.92f), Clamp01((y - 24) / 220));
                 // Five bands of 28 pixels between y = 58 and 198, of which 0, 2 and 4 are
                 // lightened. For example, y = 100 falls in band 1 and stays plain, while y = 120
                 // falls in band 2.
                 int row = static_cast<int>(std::floor((y - 58) / 28));
                 if (y > 58 && y < 198 && row % 2 == 0) base = Mix(base, Rgb(90, 70, 140, 0.9f), 0.35f);
                 (void)x;
                 return base;
               },
               5);
  // Drawn after the panel because the tab spans y 16 to 48 and has to cover the panel's top edge
  // at 24.
  FillOutlined(c, [](float x, float y) { return SdBox(x, y, 66, 32, 52, 16, 14); },
               [](float, float y) { return Mix(pal::kYellowLight, pal::kOrange, Clamp01((y - 16) / 32)); }, 4);
  // Graph area and its baseline.
  c.Fill([](float x, float y) { return SdBox(x, y, 70, 222, 60, 22, 6); }, Rgb(20, 14, 36, 0.55f), true);
  // The baseline spans y 239.5 to 242.5, just above the lower edge of the graph area at 244.
  c.Fill([](float x, float y) { return SdBox(x, y, 70, 241, 58, 1.5f, 0); }, Rgb(200, 190, 240, 0.8f), true);
  return c;
}

Canvas BuildIcons(const Ttf& ttf) {
  Canvas sheet(4 * 128, 4 * 128);
  auto put = [&sheet](int i, const Canvas& f) { PlaceFrame(sheet, f, i, 4); };
  // Round buttons with a white symbol.
  auto button = [&put](int i, Col colour, const Sdf& symbol) {
    Canvas f(128, 128);
    // The pause button is slightly larger than the other buttons made here, with radius 54 against
    // 50.
    RoundButton(f, 64, 64, i == 0 ? 54.0f : 50.0f, colour, 6);
    Glyph(f, symbol, 4);
    put(i, f);
  };
  button(0, Rgb(110, 104, 150), [](float x, float y) {  // pause
    return std::min(SdBox(x, y, 50, 64, 9, 26, 3), SdBox(x, y, 78, 64, 9, 26, 3));
  });
  button(1, pal::kRed, [](float x, float y) {  // quit
    return std::min(SdSegment(x, y, 46, 46, 82, 82, 8), SdSegment(x, y, 82, 46, 46, 82, 8));
  });
  button(2, pal::kOrange, [](float x, float y) {  // spare: restart
    // The second term keeps only the half of the ring below and to the right of a diagonal through
    // the centre. The ring ends near (47, 81) and (81, 47), and the triangle sits by the first of
    // these as the arrowhead.
    float ring = std::max(std::fabs(SdCircle(x, y, 64, 64, 24)) - 6, -(y - 64) - (x - 64));
    return std::min(ring, SdPolygon(x, y, {36, 56, 56, 56, 46, 74}));
  });
  button(3, Rgb(84, 196, 96), Play(68, 64, 24));      // resume
  button(4, pal::kTeal, Speaker(70, 64, 30));         // spare: sound
  button(5, pal::kPurple, Note(62, 62, 30));          // spare: music
  button(11, Rgb(110, 104, 150), ArrowLeft(62, 64, 30));  // back
  {  // 6 cursor ring: drawn a third larger than the pause buttons, it hugs them
    Canvas f(128, 128);
    const float r = 46;
    // The dark ring covers radii 41 to 51 and the yellow one, drawn over it, 43 to 49. That leaves
    // 2 pixels of dark on both sides.
    f.Fill([r](float x, float y) { return std::fabs(SdCircle(x, y, 64, 64, r)) - 5; }, pal::kOutline, true);
    f.Fill([r](float x, float y) { return std::fabs(SdCircle(x, y, 64, 64, r)) - 3; },
           [](float, float y) { return Mix(pal::kYellowLight, pal::kYellow, Clamp01((y - 16) / 96)); }, true);
    for (int k = 0; k < 4; ++k) {
      // Four studs centred on the ring's line, starting at 45 degrees so that they fall on the
      // diagonals.
      float a = k * kPi / 2 + kPi / 4;
      float px = 64 + std::cos(a) * r, py = 64 + std::sin(a) * r;
      FillOutlined(f, [=](float x, float y) { return SdCircle(x, y, px, py, 5); }, [](float, float) { return pal::kWhite; }, 2);
    }
    put(6, f);
  }
  {  // 7 spare: trophy star
    Canvas f(128, 128);
    FillOutlined(f, Star(64, 66, 5, 54, 24), [](float, float y) { return Mix(pal::kYellowLight, pal::kOrange, Clamp01((y - 12) / 110)); }, 6);
    put(7, f);
  }
  {  // 8 life: a bold heart that reads when small
    Canvas f(128, 128);
    FillOutlined(f, Heart(64, 60, 44), [](float x, float y) {
      // A highlight with a hard edge in the upper left: (38, 42) sums to -26 - 18 = -44 and is
      // pink, (40, 45) sums to -39 and is red. The gear paints below use the same test with other
      // limits.
      return (x - 64) + (y - 60) < -40 ? Rgb(255, 160, 170) : pal::kRed;
    }, 10);
    put(8, f);
  }
  {  // 9 "created using": a code badge, kept small so the captions above and below stay clear
    Canvas f(128, 128);
    FillOutlined(f, [](float x, float y) { return SdBox(x, y, 64, 64, 36, 36, 12); },
                 [](float, float y) { return Mix(Rgb(90, 120, 220), Rgb(60, 70, 160), Clamp01((y - 28) / 72)); }, 4);
    // With s = 30 the braces reach about 24 pixels from the centre, inside the badge's half width
    // of 36.
    Glyph(f, Braces(64, 64, 30), 2.5f);
    put(9, f);
  }
  {  // 10 title and author badge: a medallion with a controller
    Canvas f(128, 128);
    FillOutlined(f, Star(64, 64, 12, 38, 33), [](float, float y) { return Mix(pal::kYellowLight, pal::kOrange, Clamp01((y - 22) / 84)); }, 4);
    // The layers go from back to front. The disc's radius of 27 is smaller than the star's inner
    // corners at 33, so a golden rim stays visible round it.
    RoundButton(f, 64, 64, 27, pal::kTeal, 3);
    Glyph(f, Controller(64, 65, 19), 2.5f);
    put(10, f);
  }
  {  // 12 options gear, middle wheel (turns backwards)
    Canvas f(128, 128);
    // The three gear layers share the centre (64, 64), so they stay concentric when stacked and
    // turned about the frame's middle. This wheel has a hole of radius 14 and teeth reaching 42.
    FillOutlined(f, Gear(64, 64, 8, 34, 8, 14), [](float x, float y) {
      return (x - 64) + (y - 64) < -10 ? pal::kOrangeLight : pal::kOrange;
    }, 4);
    put(12, f);
  }
  {  // 13 options gear, outer ring with big teeth
    Canvas f(128, 128);
    // A ring from radius 40 to 50 with teeth up to 59. Its hole is slightly smaller than the
    // middle wheel's tooth radius of 42, so at equal scale the two layers overlap instead of
    // leaving a gap.
    FillOutlined(f, Gear(64, 64, 12, 50, 9, 40), [](float x, float y) {
      return (x - 64) + (y - 64) < -20 ? Rgb(180, 186, 210) : pal::kSteel;
    }, 4);
    put(13, f);
  }
  {  // 14 options gear, the hub: a cap with three spokes
    Canvas f(128, 128);
    // The cap of radius 13 nearly fills the middle wheel's hole of 14, and the spokes, reaching 24
    // + 5 = 29, extend over the wheel's body.
    FillOutlined(f, [](float x, float y) {
      float cap = SdCircle(x, y, 64, 64, 13);
      float spokes = 1e9f;
      for (int k = 0; k < 3; ++k) {
        // The spokes are 120 degrees apart, the first pointing straight up.
        float a = k * 2 * kPi / 3 - kPi / 2;
        spokes = std::min(spokes, SdSegment(x, y, 64, 64, 64 + std::cos(a) * 24, 64 + std::sin(a) * 24, 5));
      }
      return std::min(cap, spokes);
    }, [](float x, float y) { return (x - 64) + (y - 64) < -6 ? pal::kWhite : pal::kCream; }, 3);
    f.Fill([](float x, float y) { return SdCircle(x, y, 64, 64, 4); }, pal::kOrangeDark, true);
    put(14, f);
  }
  {  // 15 spare: a notice badge
    Canvas f(128, 128);
    RoundButton(f, 64, 64, 50, pal::kGreen, 6);
    Glyph(f, LetterSdf(ttf, '!', 52, 64, 64), 4);
    put(15, f);
  }
  return sheet;
}

Canvas BuildCircle() {
  Canvas sheet(2 * 256, 2 * 256);
  const float c = 128;
  {  // 0 dashed thick ring
    Canvas f(256, 256);
    f.Fill([=](float x, float y) {
      float a = std::atan2(y - c, x - c);
      float ring = std::fabs(SdCircle(x, y, c, c, 100)) - 14;
      // The sine is positive twelve times a turn, which gives twelve dashes of 15 degrees with
      // gaps of 15 degrees. The factor 40 only sets how steep the dash ends are, not how long the
      // dashes are. The multiplier of a has to stay whole, or the pattern breaks where atan2
      // jumps.
      float gap = std::sin(a * 12) * 40;  // dashes
      return std::max(ring, -gap);
    }, Rgb(255, 255, 255), true);
    PlaceFrame(sheet, f, 0, 2);
  }
  {  // 1 ring of dots round a thin ring
    Canvas f(256, 256);
    f.Fill([=](float x, float y) { return std::fabs(SdCircle(x, y, c, c, 108)) - 3; }, Rgb(255, 255, 255), true);
    for (int k = 0; k < 16; ++k) {
      // The sixteen dots are 22.5 degrees apart and alternate between radius 12 and 8. The large
      // ones reach 90 + 12 = 102, just short of the thin ring's inner edge at 105.
      float a = k * kPi / 8, r = (k % 2) ? 8.0f : 12.0f;
      float px = c + std::cos(a) * 90, py = c + std::sin(a) * 90;
      f.Fill([=](float x, float y) { return SdCircle(x, y, px, py, r); }, Rgb(255, 255, 255), true);
    }
    PlaceFrame(sheet, f, 1, 2);
  }
  {  // 2 double ring with notches
    Canvas f(256, 256);
    f.Fill([=](float x, float y) {
      float a = std::atan2(y - c, x - c);
      float outer = std::fabs(SdCircle(x, y, c, c, 118)) - 4;
      // The inner ring is cut where sin(6a) drops below -1/3. Each 60-degree period therefore
      // keeps about 36.5 degrees of ring and loses 23.5, giving six notches; the -10 is what makes
      // them narrower than the parts between. The outer ring has no such term and stays whole.
      float inner = std::max(std::fabs(SdCircle(x, y, c, c, 96)) - 8, -std::sin(a * 6) * 30 - 10);
      return std::min(outer, inner);
    }, Rgb(255, 255, 255), true);
    PlaceFrame(sheet, f, 2, 2);
  }
  {  // 3 soft halo disc
    Canvas f(256, 256);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        float r = std::hypot(x + 0.5f - c, y + 0.5f - c) / 124.0f;
        float a = Clamp01(1.0f - r);
        // Opacity falls evenly from 0.7 at the centre, and a band from r = 0.9 to 1 gets 0.3 on
        // top, so the disc ends in a brighter rim: r = 0.5 gives 0.35 and r = 0.95 gives 0.335.
        // The r < 1 test keeps the corners of the frame empty.
        a = a * 0.7f + (r < 1.0f && r > 0.9f ? 0.3f : 0.0f);
        if (a > 0) f.Set(x, y, Rgb(255, 255, 255, a));
      }
    PlaceFrame(sheet, f, 3, 2);
  }
  return sheet;
}

}  // namespace assetgen
