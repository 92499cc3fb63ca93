// sheets.h - the painters of each picture (internal to the asset generator).
//
// Each function returns one finished picture laid out as the game cuts it
// (see GameSheets() in assetgen.h for the grids). Frames are painted on
// their own canvas and placed with PlaceFrame. All painters are pure
// functions of their arguments.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"
#include "text.h"

namespace assetgen {

// Puts frame i of a sheet with the given frame size and columns.
void PlaceFrame(Canvas& sheet, const Canvas& frame, int i, int columns);
// Paints a shape with a dark outline of the given width (smooth art).
void FillOutlined(Canvas& c, const Sdf& d, const Paint& p, float outline, Box box = {0, 0, 0, 0});
// Word of the shared font, centred on (cx, baseline-centre cy), with outline,
// light-from-above shading between top and bottom colours and a drop shadow;
// the capital height shrinks until the text is at most maxWidth wide (0: any).
void DrawTitleText(Canvas& c, const Ttf& ttf, const std::string& text, float cx, float cy, float capPx,
                   float outline, Col top, Col bottom, float maxWidth = 0.0f);

// Outline of one letter of the font, its capitals capPx tall and centred on
// (cx, cy), as a distance function (keeps its own copy of the glyph).
Sdf LetterSdf(const Ttf& ttf, char letter, float capPx, float cx, float cy);

// Fonts.
Canvas BuildBandwidthFont(const Ttf& ttf, const int* kern, int kernLen);
Canvas BuildRiloFont(const Ttf& ttf);

// Game sheets.
Canvas BuildGfx();
Canvas BuildLand(int style);
Canvas BuildMenu();
Canvas BuildLogo(const Ttf& ttf);
Canvas BuildKivoLogo(const Ttf& ttf);

// Toolkit sheets.
Canvas BuildParticles(int which);  // 0 part-shapefull, 1 parts_shape, 2 parts_smoke, 3 parts_cluster, 4 parts_stars
Canvas BuildButtons(const Ttf& ttf);
Canvas BuildOptions(const Ttf& ttf);
Canvas BuildScoreboard(const Ttf& ttf);
Canvas BuildIcons(const Ttf& ttf);
Canvas BuildCircle();

// The desktop icon at its largest size (appicon.cpp).
Canvas BuildAppIcon();

// Contact sheet of every picture (for review).
struct NamedSheet {
  std::string name;
  const Canvas* picture;
  int frameW, frameH, frames, columns;
};
Canvas BuildContactSheet(const Ttf& ttf, const std::vector<NamedSheet>& sheets);

// Sounds: 16-bit mono PCM at kSampleRate.
std::vector<int16_t> BuildEffect(int slot);
std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate);
// The music loop as interleaved stereo 16-bit PCM, and its Ogg Vorbis file.
std::vector<int16_t> BuildMusicPcm();
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, int rate, std::string* error);

}  // namespace assetgen
