// assetgen.h - builds every picture, font, sound and tune the game reads.
//
// What it does: BuildAll() paints and synthesises the whole data folder in
// memory (paths relative to the folder, e.g. "517/gfx.png", "common/096.wav",
// "517/sfx/Broccoli.ogg", "rilo_font.png") plus a contact sheet for review
// ("contact-sheet.png", which the game never reads); WriteAll() writes them
// below a folder. The same sources give the same bytes on every run: no
// clock, no unseeded randomness, no thread-order effects.
//
// The geometry the game relies on lives here as functions, so the tests can
// check the pictures against it:
//   - terrain frames: the surface line where the floor query stands the
//     player's feet (TerrainSurfaceY);
//   - sprite frames: feet rows of the hero, the creatures and the markers;
//   - font frames: each glyph's ink inside its advance (GlyphInkLeft).
//
// Threads: BuildAll may run the music on a second thread; callers see one
// blocking call. Limits: needs the DejaVu Sans Bold font file (fonts-dejavu-core)
// at kFontPath; without it BuildAll fails with a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/gameinfo.h"

namespace assetgen {

// The game's own asset folder (its game number) and the shared one.
constexpr const char* kGameFolder = GAME_FOLDER;
constexpr const char* kCommonFolder = "common";
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct OutFile {
  std::string path;            // relative to the data folder, '/' separated
  std::vector<uint8_t> bytes;  // the file's contents
};

// One image file the game cuts into frames, left to right, top to bottom.
struct SheetSpec {
  std::string path;  // relative to the data folder
  int frameW, frameH, frames;
  int columns;       // frames per row of the picture
};
// Every image the game loads, with the frame grid it loads it with.
const std::vector<SheetSpec>& GameSheets();

// Sound effect files: slot number and path.
struct SoundSpec {
  int slot;
  std::string path;
};
const std::vector<SoundSpec>& GameSounds();
constexpr int kSampleRate = 44100;  // every effect and the music
std::string MusicPath();            // "517/sfx/Broccoli.ogg"
constexpr int kMusicSeconds = 64;   // loop length: 32 bars at 120 beats a minute

// Builds everything. fontKern holds the advance of character 32 + i for
// i < kernLen (the toolkit's kerning table). On failure returns an empty
// list and sets *error.
std::vector<OutFile> BuildAll(const int* fontKern, int kernLen, std::string* error);
// BuildAll, then writes each file below dataDir, creating folders. Returns
// 0 on success, else prints the reason to stderr and returns 1.
int WriteAll(const std::string& dataDir, const int* fontKern, int kernLen);
// Writes files below folder, creating folders; *total gets the bytes
// written. 0 on success, else prints the file to stderr and returns 1.
int WriteFiles(const std::string& folder, const std::vector<OutFile>& files, size_t* total);

// The desktop icon (not part of the data folder): the hero on a grass block
// before the sky in a rounded square, drawn at kAppIconSizes[last] pixels
// and reduced for the smaller sizes. Paths are "hicolor/<n>x<n>/apps/<name>.png".
constexpr int kAppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
std::vector<OutFile> BuildAppIcons(const std::string& name);

// --- Geometry the game's code assumes (shared with the tests) ---

// Terrain frames are 36 x 36, drawn twice as large and centred on the
// 64-pixel cell. Frame y (in frame pixels, 0 = top) of the walkable surface
// at frame x (pixel-centre coordinate, 0..36) for a terrain type 1..5 and a
// sub-height 0..6: the player's feet stand there, half a row (32 world
// pixels) below the height the floor query returns.
float TerrainSurfaceY(int terrain, int sub, float frameX);
constexpr int kFillOpenRows = 4;  // fill frames of sub-height >= 4 leave this many top rows
                                  // to the surface cell above (its grass reaches into them)
constexpr int kFillOpenFromSub = 4;
// Lowest opaque row + 1 of the hero's frames (feet on the surface).
constexpr int kHeroFeetRow = 34;
// The same for creatures (drawn 4x, 16 world pixels above the item row).
constexpr int kCreatureFeetRow = 30;

// Font "bandwidth": 64 x 64 frames drawn with the frame's centre on the pen.
// A glyph's ink (outline included) lies in columns kGlyphInkLeft ..
// kGlyphInkLeft + advance - 1, that is from 20 pixels left of the pen to
// the next glyph's start, so letters never overlap and a centred text is
// centred; capitals are centred on row kGlyphCapCentre. Together these put a
// letter in the middle of the name-entry boxes, which draw each letter 9
// right of and 7 above the box's middle.
constexpr int kGlyphInkLeft = 12;
constexpr int kGlyphCapCentre = 35;
constexpr int kFontFrame = 64;
constexpr int kFontFrames = 128;

}  // namespace assetgen
