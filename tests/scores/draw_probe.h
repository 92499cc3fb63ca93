// draw_probe.h - reads back what an update recorded: the draw list of the
// current update as records, and the texts among them; and starts a game in
// the play harness.
//
// Texts are recovered from the font's glyph records: consecutive glyphs on
// one line in one colour form one text. Spaces draw no glyph, so they do not
// appear ("You Got" reads "YouGot").
#pragma once

#include <string>
#include <vector>

#include "harness/harness.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"

namespace probe {

constexpr int kFontSlot = 81;  // a font slot for tests that draw without loaded assets

// Makes text record glyphs without any loaded image.
inline void UseTestFont() {
  bb_kivo_KIVO_Font = kFontSlot;
  bb_kivo_KIVO_ImgD[kFontSlot] = 128;
}

// Loads, then starts a game of the given difficulty straight from the title
// (as the difficulty list does); afterwards one update of play has run, so
// the overlay has seen every control released.
inline void StartGame(tv::Harness& h, int difficulty = 1) {
  h.SkipLoading();
  bb_kivo_KIVO_GameType = difficulty;
  bb_kivo_KIVO_GameMode = 11;
  h.Run(2);
}

// Records of the current update's list (bb_kivo_KIVO_Draw).
inline std::vector<tv::DrawRecord> Recorded() {
  std::vector<tv::DrawRecord> out;
  for (int i = 0; i < bb_kivo_Sprtup; ++i) out.push_back(tv::UnpackRecord(bb_kivo_KIVO_Draw, i));
  return out;
}

struct Text {
  std::string text;
  float x0 = 0, x1 = 0, y = 0;  // first and last glyph x, glyph y
  float r = 0, g = 0, b = 0, alpha = 0, size = 0;
  float Mid() const { return (x0 + x1) / 2; }
  bool At(float line) const { return line - 0.01f < y && y < line + 0.01f; }
};

inline std::vector<Text> Texts(const std::vector<tv::DrawRecord>& recs) {
  std::vector<Text> out;
  bool open = false;
  for (const tv::DrawRecord& d : recs) {
    const bool glyph = d.kind == KIVO_KIND_IMAGE && d.slot == bb_kivo_KIVO_Font;
    if (!glyph) {
      open = false;
      continue;
    }
    const char c = static_cast<char>(static_cast<int>(d.p[2]) + 32);
    if (open) {
      Text& t = out.back();
      if (t.y == d.p[1] && t.r == d.r && t.g == d.g && t.b == d.b && d.p[0] > t.x1) {
        t.text += c;
        t.x1 = d.p[0];
        continue;
      }
    }
    Text t;
    t.text = std::string(1, c);
    t.x0 = t.x1 = d.p[0];
    t.y = d.p[1];
    t.r = d.r, t.g = d.g, t.b = d.b, t.alpha = d.alpha, t.size = d.sizeX;
    out.push_back(t);
    open = true;
  }
  return out;
}

inline std::vector<Text> Texts() { return Texts(Recorded()); }

// The first text that reads `s`, or nullptr.
inline const Text* Find(const std::vector<Text>& texts, const std::string& s) {
  for (const Text& t : texts)
    if (t.text == s) return &t;
  return nullptr;
}

// Records of one image slot (and frame when >= 0).
inline std::vector<tv::DrawRecord> Images(const std::vector<tv::DrawRecord>& recs, int slot, int frame = -1) {
  std::vector<tv::DrawRecord> out;
  for (const tv::DrawRecord& d : recs)
    if (d.kind == KIVO_KIND_IMAGE && d.slot == slot && (frame < 0 || static_cast<int>(d.p[2]) == frame))
      out.push_back(d);
  return out;
}

}  // namespace probe
