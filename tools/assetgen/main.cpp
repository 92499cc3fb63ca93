// tamvex_assetgen DATA_DIR: writes the game's data folder (pictures, fonts,
// sounds, music) below DATA_DIR. The build runs it; see assetgen.h.
// tamvex_assetgen --icons DIR NAME: writes the desktop icon as
// DIR/hicolor/<n>x<n>/apps/NAME.png at every size of kAppIconSizes.
#include <cstdio>
#include <cstring>

#include "assetgen.h"
#include "toolkit/kivo_globals.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--icons") == 0) {
    size_t total = 0;
    return assetgen::WriteFiles(argv[2], assetgen::BuildAppIcons(argv[3]), &total);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: tamvex_assetgen DATA_DIR | tamvex_assetgen --icons DIR NAME\n");
    return 2;
  }
  bbInit();  // the toolkit's kerning table sizes the font's glyphs
  return assetgen::WriteAll(argv[1], bb_kivo_KIVO_FontKern, KIVO_FONTKERN_LEN);
}
