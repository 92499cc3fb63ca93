// tamvex-level - the level of a difficulty as text or as one picture.
//
//   tamvex-level dump D          one line per cell whose terrain or item is
//                                set, rows then columns ascending:
//                                "row column terrain sub-height item item-facing land-style"
//   tamvex-level map D out.png   the whole 64 x 5,000 level, MAP_CELL pixels a
//                                cell: terrain coloured by land style and
//                                slope (fill darker), items in their own colours
//
// D is 1 (Easy), 2 (Normal) or 3 (Hard). The level comes from the game's own
// generator (c_MyGame::p_GetLev), so it is the level the game plays. No device
// is created; anything the game's modules print while the level is built is
// kept off standard output, which carries only the dump.
//
// Exit status: 0 done, 1 the picture could not be written, 2 bad arguments.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <unistd.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/mygame.h"
#include "game/world.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/particles.h"

namespace {

enum : int {
  EXIT_USAGE = 2,
  MAP_CELL = 4,         // pixels a cell, both ways
  MAP_GUIDE_ROWS = 500, // a faint guide line every this many rows
};

struct Rgb {
  uint8_t r, g, b;
};

// Land styles 0..3: grass, sand, slate, clay.
const Rgb kStyle[4] = {{70, 190, 70}, {214, 182, 96}, {120, 146, 206}, {204, 108, 74}};
const Rgb kItem[6] = {
    {0, 0, 0},        // none
    {255, 232, 0},    // pickup
    {255, 40, 40},    // creature (kind 2)
    {255, 70, 230},   // creature (kind 3)
    {0, 230, 255},    // marker: the path turns left
    {255, 255, 255},  // marker: the path goes right
};
const Rgb kSky = {14, 16, 34};
const Rgb kGuide = {34, 38, 70};

void Usage() {
  std::fprintf(stderr, "usage: tamvex-level dump D | tamvex-level map D out.png   (D: 1 Easy, 2 Normal, 3 Hard)\n");
}

// Builds the level of difficulty t the way a game start does, with standard
// output pointed at /dev/null meanwhile.
void BuildLevel(int t) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  const int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) {
    dup2(null_fd, STDOUT_FILENO);
    close(null_fd);
  }
  bbInit();
  bb_kivo_FlushGame(1, 1, 1);
  bb_kivo_plr[PLR_LEVELNUM] = 1;
  bb_kivo_plr[PLR_LIVES] = PLR_START_LIVES;
  bb_kivo_KIVO_GameType = t;
  c_MyGame game;
  game.p_GetLev();
  std::fflush(stdout);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
}

int Dump() {
  for (int row = 0; row < WORLD_ROWS; ++row) {
    for (int column = 0; column < WORLD_COLS; ++column) {
      const float* cell = bb_world_Cell(column, row);
      const int terrain = static_cast<int>(cell[CELL_TERRAIN]);
      const int item = static_cast<int>(cell[CELL_ITEM]);
      if (terrain == 0 && item == 0) continue;
      std::printf("%d %d %d %d %d %d %d\n", row, column, terrain, static_cast<int>(cell[CELL_SUB]), item,
                  static_cast<int>(cell[CELL_FACING]), static_cast<int>(cell[CELL_STYLE]));
    }
  }
  std::fflush(stdout);
  return std::ferror(stdout) ? 1 : 0;
}

Rgb Scale(Rgb c, int percent) {
  auto ch = [percent](uint8_t v) {
    const int s = v * percent / 100;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  };
  return {ch(c.r), ch(c.g), ch(c.b)};
}

// Colours one cell's MAP_CELL x MAP_CELL block of the picture.
void PaintCell(std::vector<uint8_t>& pixels, int width, int column, int row) {
  const float* cell = bb_world_Cell(column, row);
  const int terrain = static_cast<int>(cell[CELL_TERRAIN]);
  const int item = static_cast<int>(cell[CELL_ITEM]);
  const int style = static_cast<int>(cell[CELL_STYLE]) & 3;
  const int sub = static_cast<int>(cell[CELL_SUB]);
  // Surface line: where the surface crosses the cell, sevenths mapped to pixels.
  const int line = sub * MAP_CELL / WORLD_SEVENTHS;
  for (int py = 0; py < MAP_CELL; ++py) {
    for (int px = 0; px < MAP_CELL; ++px) {
      Rgb c = row % MAP_GUIDE_ROWS == 0 && py == 0 ? kGuide : kSky;
      if (terrain == TERRAIN_FILL) {
        c = Scale(kStyle[style], 40);
      } else if (terrain >= TERRAIN_STEEP_RISE && terrain <= TERRAIN_STEEP_FALL) {
        // Rises lighter, falls darker; below the line the ground shows.
        const int tone = 100 + (TERRAIN_FLAT - terrain) * 18;
        if (py == line) c = Scale(kStyle[style], tone);
        else if (py > line) c = Scale(kStyle[style], 55);
      }
      if (item > 0 && item < 6 && px > 0 && py > 0) c = kItem[item];
      uint8_t* p = &pixels[(static_cast<size_t>(row * MAP_CELL + py) * width + column * MAP_CELL + px) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
}

int Map(const char* path) {
  const int width = WORLD_COLS * MAP_CELL, height = WORLD_ROWS * MAP_CELL;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  for (int row = 0; row < WORLD_ROWS; ++row) {
    for (int column = 0; column < WORLD_COLS; ++column) PaintCell(pixels, width, column, row);
  }
  if (!stbi_write_png(path, width, height, 3, pixels.data(), width * 3)) {
    std::fprintf(stderr, "tamvex-level: cannot write %s\n", path);
    return 1;
  }
  return 0;
}

// "1", "2" or "3"; 0 for anything else.
int Difficulty(const char* arg) {
  if (std::strlen(arg) != 1 || arg[0] < '1' || arg[0] > '3') return 0;
  return arg[0] - '0';
}

}  // namespace

int main(int argc, char** argv) {
  static char out_buffer[1 << 16];  // the dump is about 70,000 lines
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const std::string command = argc > 1 ? argv[1] : "";
  const int t = argc > 2 ? Difficulty(argv[2]) : 0;
  const bool dump = command == "dump" && argc == 3;
  const bool map = command == "map" && argc == 4 && argv[3][0] != '\0';
  if (t == 0 || (!dump && !map)) {
    Usage();
    return EXIT_USAGE;
  }
  BuildLevel(t);
  return dump ? Dump() : Map(argv[3]);
}
