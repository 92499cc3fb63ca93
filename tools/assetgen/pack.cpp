// The data folder: which file holds what, built and written in one go.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {

namespace {
std::string Game(const std::string& name) { return std::string(kGameFolder) + "/" + name; }
std::string Common(const std::string& name) { return std::string(kCommonFolder) + "/" + name; }

// The palette as CSS custom properties (--name: #rrggbb) for the server's page.
std::vector<uint8_t> PaletteCss() {
  // Only the red, green and blue of a colour are used here; its alpha is dropped, since the lines
  // hold six hex digits.
  struct Named {
    const char* name;
    Col c;
  };
  const Named kColours[] = {
      {"outline", pal::kOutline},   {"shadow", pal::kShadow},       {"white", pal::kWhite},
      {"cream", pal::kCream},       {"orange", pal::kOrange},       {"orange-light", pal::kOrangeLight},
      {"teal", pal::kTeal},         {"teal-light", pal::kTealLight}, {"teal-dark", pal::kTealDark},
      {"green", pal::kGreen},       {"purple", pal::kPurple},       {"red", pal::kRed},
      {"yellow", pal::kYellow},     {"yellow-light", pal::kYellowLight}, {"sky-top", pal::kSkyTop},
      {"sky-mid", pal::kSkyMid},    {"sky-low", pal::kSkyLow},      {"steel", pal::kSteel},
  };
  std::string css = "/* Tam Vex palette, written by the asset generator */\n:root {\n";
  for (const Named& n : kColours) {
    char line[64];
    // Adding 0.5 before the cut to int rounds to the nearest step: a channel of 0.5 gives 127.5 +
    // 0.5 = 128, printed as 80. The longest name, yellow-light, makes a line of 27 characters,
    // well inside the 64-byte buffer.
    std::snprintf(line, sizeof line, "  --%s: #%02x%02x%02x;\n", n.name, int(n.c.r * 255.0f + 0.5f),
                  int(n.c.g * 255.0f + 0.5f), int(n.c.b * 255.0f + 0.5f));
    css += line;
  }
  css += "}\n";
  return std::vector<uint8_t>(css.begin(), css.end());
}
}  // namespace

// Each row gives path, frame width, frame height, frame count and columns, so 36, 36, 49, 7
// describes a 252 x 252 picture of seven rows. The numbers must agree with what the matching Build
// function draws. The table is built on the first call and lives until exit, so the reference may
// be kept.
const std::vector<SheetSpec>& GameSheets() {
  static const std::vector<SheetSpec> kSheets = {
      {Game("gfx.png"), 36, 36, 49, 7},
      {Game("land0.png"), 36, 36, 49, 7},
      {Game("land1.png"), 36, 36, 49, 7},
      {Game("land2.png"), 36, 36, 49, 7},
      {Game("land3.png"), 36, 36, 49, 7},
      {Game("menu.png"), 1024, 1024, 4, 2},
      {Game("logo.png"), 1024, 512, 1, 1},
      {Common("part-shapefull.png"), 32, 32, 16, 4},
      {Common("parts_shape.png"), 32, 32, 16, 4},
      {Common("parts_smoke.png"), 32, 32, 16, 4},
      {Common("parts_cluster.png"), 32, 32, 16, 4},
      {Common("parts_stars.png"), 32, 32, 16, 4},
      {Common("Buttons.png"), 64, 64, 16, 4},
      {Common("options.png"), 68, 68, 49, 7},
      {Common("scoreboard.png"), 256, 256, 1, 1},
      {Common("icons.png"), 128, 128, 16, 4},
      {Common("circle.png"), 256, 256, 4, 2},
      {Common("KIVOLogo.png"), 32, 32, 1024, 32},   // the loading screen's tiles
      {Common("KIVOLogo.png"), 1024, 1024, 1, 1},   // the same picture whole
      {Common("bandwidth.png"), kFontFrame, kFontFrame, kFontFrames, 16},
      {"rilo_font.png", 10, 16, 96, 96},  // strip; each frame has a clear column left and right
  };
  return kSheets;
}

// The slot number, not the path, selects the effect: BuildAll passes it to BuildEffect and stores
// the result under the path beside it.
const std::vector<SoundSpec>& GameSounds() {
  static const std::vector<SoundSpec> kSounds = {
      {1, Game("sfx/001.wav")}, {2, Game("sfx/002.wav")}, {3, Game("sfx/003.wav")},
      {4, Game("sfx/004.wav")}, {5, Game("sfx/005.wav")}, {6, Game("sfx/006.wav")},
      {7, Game("sfx/007.wav")}, {96, Common("096.wav")},  {98, Common("098.wav")},
      {99, Common("099.wav")},
  };
  return kSounds;
}

std::string MusicPath() { return Game("sfx/Broccoli.ogg"); }

// Builds every file in memory and writes nothing to disk. An empty list means failure, with the
// reason in error.
std::vector<OutFile> BuildAll(const int* fontKern, int kernLen, std::string* error) {
  std::vector<OutFile> out;
  Ttf ttf;
  if (!ttf.Load(kFontPath)) {
    *error = std::string("cannot read the font ") + kFontPath + " (package fonts-dejavu-core)";
    return out;
  }
  // The music takes longest: encode it beside the pictures.
  std::vector<uint8_t> ogg;
  std::string oggError;
  // The thread owns ogg and oggError until the join below, so nothing may read them earlier. Any
  // return added in between must join first, because destroying a running std::thread ends the
  // program.
  std::thread music([&ogg, &oggError] { ogg = EncodeOgg(BuildMusicPcm(), kSampleRate, &oggError); });

  struct Named {
    std::string path;
    Canvas picture;
  };
  std::vector<Named> pics;
  pics.push_back({Game("gfx.png"), BuildGfx()});
  for (int s = 0; s < 4; ++s) pics.push_back({Game("land" + std::to_string(s) + ".png"), BuildLand(s)});
  pics.push_back({Game("menu.png"), BuildMenu()});
  pics.push_back({Game("logo.png"), BuildLogo(ttf)});
  const char* kParticles[5] = {"part-shapefull", "parts_shape", "parts_smoke", "parts_cluster", "parts_stars"};
  // The index picks both the file name and the particle sheet, so the order of kParticles must
  // follow the numbering of BuildParticles.
  for (int i = 0; i < 5; ++i) pics.push_back({Common(std::string(kParticles[i]) + ".png"), BuildParticles(i)});
  pics.push_back({Common("Buttons.png"), BuildButtons(ttf)});
  pics.push_back({Common("options.png"), BuildOptions(ttf)});
  pics.push_back({Common("scoreboard.png"), BuildScoreboard(ttf)});
  pics.push_back({Common("icons.png"), BuildIcons(ttf)});
  pics.push_back({Common("circle.png"), BuildCircle()});
  pics.push_back({Common("KIVOLogo.png"), BuildKivoLogo(ttf)});
  pics.push_back({Common("bandwidth.png"), BuildBandwidthFont(ttf, fontKern, kernLen)});
  pics.push_back({"rilo_font.png", BuildRiloFont(ttf)});

  // These entries point at canvases inside pics. Nothing may be added to pics from here on, as a
  // reallocation would leave the pointers dangling.
  std::vector<NamedSheet> review;
  // Pairs specs with pictures by path, in the order of GameSheets. A spec whose path matches no
  // picture adds no entry.
  for (const SheetSpec& s : GameSheets()) {
    if (s.frames == 1 && s.frameW == 1024 && s.frameH == 1024) continue;  // KIVOLogo once is enough
    for (const Named& p : pics)
      if (p.path == s.path) review.push_back({s.path, &p.picture, s.frameW, s.frameH, s.frames, s.columns});
  }
  for (const Named& p : pics) out.push_back({p.path, EncodePng(p.picture)});
  // The scores server's leaderboard page shows the game's logo in its colours.
  for (const OutFile& f : std::vector<OutFile>(out)) {
    // The loop walks a copy because this push_back can reallocate out. The PNG bytes are reused,
    // so the logo is encoded once.
    if (f.path == Game("logo.png")) out.push_back({"server/logo.png", f.bytes});
  }
  out.push_back({"server/palette.css", PaletteCss()});
  out.push_back({"contact-sheet.png", EncodePng(BuildContactSheet(ttf, review))});

  for (const SoundSpec& s : GameSounds()) out.push_back({s.path, EncodeWav(BuildEffect(s.slot), kSampleRate)});
  music.join();
  // EncodeOgg returns no bytes when the encoder refuses its settings, so emptiness is the failure
  // test.
  if (ogg.empty()) {
    *error = "music encoding failed: " + oggError;
    // Drops the finished pictures and sounds too, since WriteAll recognises failure by an empty
    // list.
    out.clear();
    return out;
  }
  out.push_back({MusicPath(), std::move(ogg)});
  return out;
}

// Returns 0 or 1, which main passes on as the exit status. It stops at the first file that fails;
// files written before it stay on disk, and total counts just those.
int WriteFiles(const std::string& folder, const std::vector<OutFile>& files, size_t* total) {
  *total = 0;
  for (const OutFile& f : files) {
    // Paths in the list must be relative: joining an absolute one would discard folder.
    std::filesystem::path p = std::filesystem::path(folder) / f.path;
    std::error_code ec;
    // The error_code form does not throw on a file system error. A folder that could not be made
    // shows up as fopen failing below.
    std::filesystem::create_directories(p.parent_path(), ec);
    FILE* fp = std::fopen(p.string().c_str(), "wb");
    // A short write, such as on a full disk, counts as failure just like a file that did not open.
    if (!fp || std::fwrite(f.bytes.data(), 1, f.bytes.size(), fp) != f.bytes.size()) {
      if (fp) std::fclose(fp);
      std::fprintf(stderr, "assetgen: cannot write %s\n", p.string().c_str());
      return 1;
    }
    std::fclose(fp);
    *total += f.bytes.size();
  }
  return 0;
}

int WriteAll(const std::string& dataDir, const int* fontKern, int kernLen) {
  auto start = std::chrono::steady_clock::now();
  std::string error;
  std::vector<OutFile> files = BuildAll(fontKern, kernLen, &error);
  if (files.empty()) {
    std::fprintf(stderr, "assetgen: %s\n", error.c_str());
    return 1;
  }
  size_t total = 0;
  if (WriteFiles(dataDir, files, &total) != 0) return 1;
  // The time covers both building and writing; the size printed below is in units of 1024 x 1024
  // bytes.
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("assetgen: %zu files, %.1f MB, %.1f s\n", files.size(), total / 1048576.0, secs);
  return 0;
}

}  // namespace assetgen
