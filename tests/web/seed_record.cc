// seed_record.cc - tamvex_seed_record OUT NAME EASY_SCORE: writes a settings
// and scores record (the game's own record writer, with its checksums) for a
// player with a chosen name and one best score on Easy. The browser test puts
// it where the page keeps its record, so the game's start-up submits it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "game/gameinfo.h"
#include "scores/record.h"
#include "toolkit/kivo_globals.h"

namespace {

constexpr int kEasyRow = 20;          // row 1 of the score table: Easy
constexpr int kEventCountOffset = 10; // a best score's score-event count, same place + 10
constexpr int kNameCodeBase = 32;     // name code c is the character c + 32
constexpr int kNameLength = 13;       // characters of a name
constexpr int kIdentityDate = 20250101;   // YYYYMMDD
constexpr int kIdentityTime = 120000123;  // hhmmssrrr

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strlen(argv[2]) == 0 || std::strlen(argv[2]) > kNameLength || std::atoi(argv[3]) <= 0) {
    std::fprintf(stderr, "usage: tamvex_seed_record OUT NAME EASY_SCORE (a name of 1 to %d characters, a score above 0)\n",
                 kNameLength);
    return 2;
  }
  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = GAME_NUMBER;
  bb_kivo_SetDefaults();
  // A fixed identity (a date and a time, as a first run would make them).
  bb_kivo_KIVO_UserIDA = kIdentityDate;
  bb_kivo_KIVO_UserIDB = kIdentityTime;
  for (int i = 0; i < KIVO_USERNAME_LEN; ++i) bb_kivo_KIVO_Username[i] = 0;
  for (size_t i = 0; argv[2][i]; ++i) bb_kivo_KIVO_Username[i] = static_cast<unsigned char>(argv[2][i]) - kNameCodeBase;
  bb_kivo_KIVO_Score[kEasyRow] = std::atoi(argv[3]);
  bb_kivo_KIVO_Score[kEasyRow + kEventCountOffset] = 1;
  if (bb_files_SaveStateFile(bbStr(argv[1]), bb_kivo_SaveText()) != BB_SAVE_OK) {
    std::fprintf(stderr, "tamvex_seed_record: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
