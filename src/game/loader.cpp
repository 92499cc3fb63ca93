// loader.cpp - the staged asset loader and the loading screen.
//
// The game's images, font and sounds are loaded a small batch per update
// over the first 61 updates (stage 1..60, then 0), while the toolkit's logo
// assembles from tiles and "Loading" blinks below it. A missing file leaves
// its slot empty; nothing is reported. The level's tune is decoded on a
// worker from stage 3; every later stage that loads nothing checks on it and,
// once the decoding has finished, puts it into its sound buffer, so that
// starting a game does not have to (the title keeps checking if loading ends
// first).
//
// No update holds a frame for a decoding: stage 1 hands every image file to
// the graphics module's preload worker, in stage order, and an image stage
// only takes the decoded pixels and uploads them. An image whose decoding
// has not finished by its stage waits for a later update (one such image per
// update), but never past the last stage at which nothing shows it: the
// mosaic's tiles are all off screen until stage 11, everything else is
// first drawn by the title. Large pictures also reach GL a slice per update
// (gxtkSetUploadStep); the last loading update sends whatever is left. Main
// thread only (the worker is the graphics module's).

#include <climits>
#include <cmath>

#include "audio/audio.h"
#include "game/gameinfo.h"
#include "graphics/graphics.h"
#include "game/mygame.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/particles.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

constexpr int kLastStage = 60;        // the stage after which loading is over
constexpr int kSetLoaded = 100;       // settings slot set at the first stage
constexpr int kFontSlot = 99;
constexpr const char* kFontName = "bandwidth";
constexpr int kMosaicSlot = 95;       // the logo cut into 32 x 32 tiles
constexpr int kMosaicTiles = 32;      // tiles per side
constexpr int kPreloadStage = 3;      // an idle stage: start decoding the level's tune
// The last stage at which every mosaic tile is still above the screen (the
// lift of the lowest tiles first lets them in at stage 11 on an 800-unit high
// screen): the mosaic's image may arrive as late as this.
constexpr int kMosaicDeadline = 10;
// Texture bytes sent per loading update: the 2,048 x 2,048 title picture
// reaches GL over eight updates instead of holding one frame.
constexpr int kUploadStep = 2 << 20;
// From the stage after the last picture's, once every picture is in GL and
// the tune in its buffer, the level grid's pages are made resident a slice
// per update (seven slices hold the level's rows): the decodings' buffers are
// gone by then, and the first game does not fault them in all at once.
constexpr int kGridWarmStage = 48;
constexpr size_t kGridWarmStep = 2 << 20;

struct ImageStage {
  int stage;
  int slot;
  const char* name;
  int w, h, frames;
  int sound;  // effect slot loaded in the same stage, 0 for none
};

// Stages that load one image (and maybe one effect).
const ImageStage kImageStages[] = {
    {2, 95, "KIVOLogo", 32, 32, 1024, 96},
    {30, 96, "KIVOLogo", 1024, 1024, 1, 98},
    {31, 70, "part-shapefull", 32, 32, 16, 99},
    {32, 71, "parts_shape", 32, 32, 16, 99},
    {33, 72, "parts_smoke", 32, 32, 16, 99},
    {34, 73, "parts_cluster", 32, 32, 16, 99},
    {35, 74, "parts_stars", 32, 32, 16, 0},
    {36, 80, "Buttons", 64, 64, 16, 0},
    {37, KIVO_IMG_ICONS, "icons", 128, 128, 16, 0},
    {38, KIVO_IMG_CIRCLE, "circle", 256, 256, 4, 0},
    {39, KIVO_IMG_LOGO, "logo", 1024, 512, 1, 0},
    {40, KIVO_IMG_MENU, "menu", 1024, 1024, 4, 0},
    {41, 81, "options", 68, 68, 49, 0},
    {42, 82, "scoreboard", 256, 256, 1, 0},
    {43, 5, "land0", 36, 36, 49, 0},
    {44, 1, "gfx", 36, 36, 49, 0},
    {45, 6, "land1", 36, 36, 49, 1},
    {46, 7, "land2", 36, 36, 49, 2},
    {47, 8, "land3", 36, 36, 49, 3},
};

constexpr int kImageStageCount = sizeof kImageStages / sizeof kImageStages[0];
bool g_imageLoaded[kImageStageCount];  // reset at stage 1
bool g_trimmed = false;                // the heap trimmed before the grid's pages came in (reset at stage 1)

bbString ImageFile(const ImageStage& s) { return bb_kivo_ImgPath(s.slot, bbStr(s.name)); }

// The last stage an image may wait for its decoding.
int Deadline(const ImageStage& s) { return s.slot == kMosaicSlot ? kMosaicDeadline : kLastStage; }

// Starts decoding every image of the loader, in the order of their stages.
void PreloadImages() {
  for (int i = 0; i < kImageStageCount; ++i) {
    g_imageLoaded[i] = false;
    bb_graphics_PreloadImage(ImageFile(kImageStages[i]));
  }
}

// Loads the images whose stage has come: each as soon as its pixels are
// decoded, one waiting image per update, every one by its deadline. True if
// one was loaded.
bool LoadDueImages(int stage) {
  bool loaded = false;
  for (int i = 0; i < kImageStageCount; ++i) {
    const ImageStage& s = kImageStages[i];
    if (g_imageLoaded[i] || s.stage > stage) continue;
    const bool onTime = s.stage == stage && bb_graphics_ImagePreloaded(ImageFile(s));
    const bool late = s.stage < stage && !loaded && bb_graphics_ImagePreloaded(ImageFile(s));
    if (!onTime && !late && stage < Deadline(s)) continue;
    bb_kivo_LoadImg(s.slot, bbStr(s.name), s.w, s.h, s.frames);
    g_imageLoaded[i] = true;
    loaded = true;
  }
  return loaded;
}

// The action of one stage; false for a stage that has none.
bool RunStage(int stage) {
  bool busy = LoadDueImages(stage);
  if (stage == 1) {
    g_trimmed = false;
    PreloadImages();
    gxtkSetUploadStep(kUploadStep);
    bb_kivo_KIVO_Set[kSetLoaded] = 1;
    bb_kivo_LoadFont(kFontSlot, bbStr(kFontName));
    bb_kivo_LoadSFX(KIVO_SFX_JINGLE);
    return true;
  }
  if (stage == kPreloadStage) {
    bb_kivo_PreloadTune(bbStr(GAME_LEVEL_TUNE));  // so the first game starts without a pause
    return true;
  }
  if (stage == 5) {
    bb_kivo_PlaySFX(KIVO_SFX_JINGLE);
    return true;
  }
  if (stage >= 48 && stage <= 51) {
    bb_kivo_LoadSFX(stage - 44);  // effects 4..7
    return true;
  }
  for (const ImageStage& s : kImageStages) {
    if (s.stage != stage || s.sound <= 0) continue;
    bb_kivo_LoadSFX(s.sound);
    busy = true;
  }
  return busy;
}

void DrawLoadingScreen(int stage) {
  const int w = bb_kivo_jscrw, h = bb_kivo_jscrh;
  bb_kivo_ResetDraw();
  bb_kivo_Alpha(bb_kivo_KIVO_DrawStyle[KIVO_STYLE_ALPHA]);
  bb_kivo_SetCol(180, 160, 120);
  bb_kivo_Rect(-128, -128, static_cast<float>(w + 256), static_cast<float>(h + 256));

  if (stage > 2) {
    bb_kivo_SetSize(0.5f);
    const float left = static_cast<float>(w / 2) - 239.85f;
    const float top = static_cast<float>(h / 2) - 239.85f;
    for (int i = 0; i < kMosaicTiles; ++i) {
      for (int j = 0; j < kMosaicTiles; ++j) {
        const float o = 30.0f - (static_cast<float>(j) - 0.3f * static_cast<float>(i)) * 0.25f -
                        static_cast<float>(stage);
        const float lift = o >= 0 ? 5.0f * o * o : 0.0f;
        bb_kivo_DrawImg(kMosaicSlot, left + static_cast<float>(i) * 15.99f,
                        top + static_cast<float>(j) * 15.99f - lift, i + kMosaicTiles * j);
      }
    }
  }

  bb_kivo_ResetDraw();
  const bbString dots(static_cast<size_t>(stage % 4 + 1), u'.');
  bb_kivo_Text(static_cast<float>(w / 2), static_cast<float>(h - 64), dots + bbStr("Loading") + dots, 1, 1, 0, 0);
}

}  // namespace

int c_MyGame::p_PreloadLoadScreen() {
  // The font and the mosaic the first stages show decode while the window's
  // first frame is made; the other pictures follow from the first stage.
  bb_graphics_PreloadImage(bb_kivo_ImgPath(kFontSlot, bbStr(kFontName)));
  for (const ImageStage& s : kImageStages)
    if (s.slot == kMosaicSlot) bb_graphics_PreloadImage(ImageFile(s));
  return 0;
}

int c_MyGame::p_LoadScreen() {
  const bool busy = RunStage(bb_kivo_KIVO_Loader);
  // Uploading the decoded tune takes tens of milliseconds: only in a stage
  // that loads nothing else.
  if (!busy && bb_kivo_KIVO_Loader > kPreloadStage) bb_kivo_PrepareTune(bbStr(GAME_LEVEL_TUNE));
  const int uploading = gxtkContinueUploads(kUploadStep);
  if (bb_kivo_KIVO_Loader >= kGridWarmStage && uploading == 0 &&
      bb_kivo_TuneReady(bbStr(GAME_LEVEL_TUNE)) == MUSIC_UPLOADED) {
    if (!g_trimmed) bbTrimHeap();  // what the decodings left free goes back first
    g_trimmed = true;
    bb_kivo_WarmGrid(kGridWarmStep);
  }
  if (bb_kivo_KIVO_Loader > kLastStage) {
    bb_kivo_KIVO_Loader = 0;
    gxtkSetUploadStep(0);
    while (gxtkContinueUploads(INT_MAX) > 0) {
    }
    bbTrimHeap();  // what loading's workers and slices left free goes back
  }
  if (bb_kivo_KIVO_Loader > 0) {
    ++bb_kivo_KIVO_Loader;
    bb_kivo_KIVO_MenuPos[KIVO_MENU_INTRO] = KIVO_INTRO_START;
  }
  DrawLoadingScreen(bb_kivo_KIVO_Loader);
  return 0;
}
