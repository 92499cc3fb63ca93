// tamvex-level: the dump's format and content, the map picture, bad arguments.
#include <gtest/gtest.h>

// stb_image compiled private to this file, to read the picture back.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "game/mygame.h"
#include "game/world.h"
#include "toolkit/kivo.h"

namespace {

struct Result {
  // Stays -1 unless the tool exits normally, so a run ended by a signal can't match an expected
  // status of 0, 1 or 2.
  int status = -1;  // exit status
  std::string out;  // standard output
  std::string err;  // standard error
};

std::string Tool() { return std::string(TAMVEX_BINARY_DIR) + "/tamvex-level"; }

// Binary mode keeps the bytes exactly as written; a file that can't be opened yields an empty
// string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the tool with the given arguments (a shell word list).
Result RunTool(const std::string& args) {
  const std::string dir = ::testing::TempDir();
  const std::string out = dir + "level_out.txt", err = dir + "level_err.txt";
  // The paths are quoted but args is not, so the shell splits it into words and a quoted ''
  // arrives as an empty argument. Each run overwrites the same two files, which is why both are
  // read back before returning.
  const std::string command = "'" + Tool() + "' " + args + " >'" + out + "' 2>'" + err + "'";
  Result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// The level of difficulty t built in this process by the same code.
void Build(int t) {
  // The level number and difficulty go in after the reset and flush and before the level is made.
  // The cells outlive the local game object: callers read them afterwards through bb_world_Cell.
  bb_kivo_ResetGlobals();
  bb_kivo_FlushGame(1, 1, 1);
  bb_kivo_plr[PLR_LEVELNUM] = 1;
  bb_kivo_KIVO_GameType = t;
  c_MyGame game;
  game.p_GetLev();
}

class LevelTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_EQ(access(Tool().c_str(), X_OK), 0) << Tool() << " is missing: build the tamvex-level target";
  }
  void TearDown() override { bb_kivo_ResetGlobals(); }
};

}  // namespace

TEST_F(LevelTool, DumpListsEverySetCellInOrder) {
  for (int t = 1; t <= 3; ++t) {
    const Result r = RunTool("dump " + std::to_string(t));
    ASSERT_EQ(r.status, 0) << r.err;
    Build(t);
    std::istringstream lines(r.out);
    std::string line;
    int count = 0;
    for (int row = 0; row < WORLD_ROWS; ++row) {
      for (int column = 0; column < WORLD_COLS; ++column) {
        const float* cell = bb_world_Cell(column, row);
        // A cell with neither terrain nor item has no line in the dump, whatever its other fields
        // hold.
        if (cell[CELL_TERRAIN] == 0 && cell[CELL_ITEM] == 0) continue;
        char expected[96];
        std::snprintf(expected, sizeof expected, "%d %d %d %d %d %d %d", row, column,
                      static_cast<int>(cell[CELL_TERRAIN]), static_cast<int>(cell[CELL_SUB]),
                      static_cast<int>(cell[CELL_ITEM]), static_cast<int>(cell[CELL_FACING]),
                      static_cast<int>(cell[CELL_STYLE]));
        // One line is consumed per set cell, so a missing, extra or reordered line shows up at the
        // first mismatch.
        ASSERT_TRUE(std::getline(lines, line)) << "dump ends early at line " << count;
        ASSERT_EQ(line, expected) << "line " << count << ", difficulty " << t;
        ++count;
      }
    }
    EXPECT_FALSE(std::getline(lines, line)) << "extra output: " << line;
    // Keeps the comparison from passing on a nearly empty level.
    EXPECT_GT(count, 40000);
    // getline also accepts a last line without its newline, so the ending is checked separately.
    EXPECT_EQ(r.out.back(), '\n');
  }
}

TEST_F(LevelTool, MapDrawsTheWholeLevel) {
  const std::string png = ::testing::TempDir() + "level_map.png";
  // Removes a picture left by an earlier run, so the load below can only succeed on a new one.
  std::remove(png.c_str());
  const Result r = RunTool("map 2 '" + png + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  int w = 0, h = 0, n = 0;
  unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w % WORLD_COLS, 0);
  EXPECT_EQ(h % WORLD_ROWS, 0);
  EXPECT_EQ(w / WORLD_COLS, h / WORLD_ROWS);
  const int cell = w / WORLD_COLS;
  ASSERT_GE(cell, 2);
  // The centre pixel of a cell tells empty, fill, and each item apart.
  Build(2);
  auto centre = [&](int column, int row) {
    // With 2-pixel cells, column 3 of row 1 is sampled at x = 3 * 2 + 1 = 7, y = 1 * 2 + 1 = 3,
    // three bytes per pixel.
    const unsigned char* p = pixels + ((row * cell + cell / 2) * w + column * cell + cell / 2) * 3;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  // Packed colours are never negative, so -1 means not seen yet. Items index the array directly,
  // leaving entry 0 unused.
  int empty = -1, fill = -1, items[6] = {-1, -1, -1, -1, -1, -1};
  for (int row = 1; row < WORLD_ROWS; ++row) {
    for (int column = 0; column < WORLD_COLS; ++column) {
      const float* c = bb_world_Cell(column, row);
      const int item = static_cast<int>(c[CELL_ITEM]);
      // Only items without terrain are sampled; later matches replace earlier ones.
      if (item > 0 && c[CELL_TERRAIN] == 0) items[item] = centre(column, row);
      if (c[CELL_TERRAIN] == 0 && item == 0 && row % 500 != 0) empty = centre(column, row);
      if (c[CELL_TERRAIN] == TERRAIN_FILL && item == 0 && c[CELL_STYLE] == 0) fill = centre(column, row);
    }
  }
  stbi_image_free(pixels);
  EXPECT_NE(fill, empty);
  for (int item = 1; item <= 5; ++item) {
    EXPECT_NE(items[item], empty) << "item " << item;
    for (int other = item + 1; other <= 5; ++other) EXPECT_NE(items[item], items[other]) << item << " " << other;
  }
}

TEST_F(LevelTool, BadArgumentsPrintUsageAndExit2) {
  // Covers missing, out-of-range, non-numeric and surplus arguments, an empty file name, and an
  // unknown or upper-case command.
  const char* cases[] = {"", "dump", "dump 0", "dump 4", "dump 12", "dump x", "dump 1 extra", "map 2",
                         "map 2 ''", "frob 1", "DUMP 1", "dump -1"};
  for (const char* args : cases) {
    const Result r = RunTool(args);
    EXPECT_EQ(r.status, 2) << "'" << args << "'";
    EXPECT_TRUE(r.out.empty()) << "'" << args << "'";
    EXPECT_NE(r.err.find("usage"), std::string::npos) << "'" << args << "'";
  }
}

TEST_F(LevelTool, UnwritablePictureFails) {
  // The arguments are well formed, so the failure comes from writing and gives status 1, not the
  // usage status 2.
  const Result r = RunTool("map 1 /nonexistent-folder/level.png");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_FALSE(r.err.empty());
}
