// tamvex_assetgen DATA_DIR: writes the game's data folder (pictures, fonts,
// sounds, music) below DATA_DIR. The build runs it; see assetgen.h.
#include <cstdio>

#include "assetgen.h"
#include "toolkit/kivo_globals.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tamvex_assetgen DATA_DIR\n");
    return 2;
  }
  bbInit();  // the toolkit's kerning table sizes the font's glyphs
  return assetgen::WriteAll(argv[1], bb_kivo_KIVO_FontKern, KIVO_FONTKERN_LEN);
}
