// fuzz_load.cpp - the stored-record loader on arbitrary state text.
//
// Checks that any text loads without a crash or hang, and that whatever it
// loaded saves and loads back unchanged (slots 21 and 23, which every load
// resets, excepted).
//
// Input: first byte picks the form. Even: the rest is the state text, two
// bytes per code unit when the byte's bit 1 is set, else one unit per byte.
// Odd: a complete valid record with edits: each edit is a 2-byte offset, a
// length byte and that many bytes that replace the text there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "host/bbgame.h"
#include "scores/record.h"
#include "toolkit/kivo_globals.h"

namespace {

// A host with a fixed clock and calendar, so loads are repeatable.
class FuzzHost : public BBGame {
 public:
  int Millisecs() override { return 4242; }
  void GetDate(int* d, int n) override {
    const int date[7] = {2026, 12, 12, 21, 30, 15, 0};
    for (int i = 0; i < n && i < 7; ++i) d[i] = date[i];
  }
};

struct State {
  std::vector<int> set, name, score;
  int a = 0, b = 0;
  static State Take() {
    State s;
    s.set.assign(bb_kivo_KIVO_Set, bb_kivo_KIVO_Set + KIVO_RECORD_SETTINGS);
    s.set[KIVO_SET_OVERSCAN] = s.set[KIVO_SET_SCREENSHOT] = 0;
    s.name.assign(bb_kivo_KIVO_Username, bb_kivo_KIVO_Username + KIVO_USERNAME_LEN);
    s.score.assign(bb_kivo_KIVO_Score, bb_kivo_KIVO_Score + KIVO_SCORE_LEN);
    s.a = bb_kivo_KIVO_UserIDA;
    s.b = bb_kivo_KIVO_UserIDB;
    return s;
  }
  bool operator==(const State& o) const {
    return set == o.set && name == o.name && score == o.score && a == o.a && b == o.b;
  }
};

// The stored state back to its start-up values (the rest of the toolkit's
// globals play no part in loading).
void Fresh() {
  std::fill(bb_kivo_KIVO_Set, bb_kivo_KIVO_Set + KIVO_SET_LEN, 0);
  std::fill(bb_kivo_KIVO_Username, bb_kivo_KIVO_Username + KIVO_USERNAME_LEN, 0);
  std::fill(bb_kivo_KIVO_Score, bb_kivo_KIVO_Score + KIVO_SCORE_LEN, 0);
  bb_kivo_KIVO_UserIDA = bb_kivo_KIVO_UserIDB = 0;
  bb_kivo_KIVO_DebugMode = bb_kivo_KIVO_ScreenshotMode = 0;
  bb_kivo_KIVO_GameNum = 517;
}

const bbString& ValidRecord() {
  static const bbString text = [] {
    Fresh();
    bb_kivo_SetDefaults();
    for (int m = 0; m < KIVO_SCORE_LEN; ++m) bb_kivo_KIVO_Score[m] = (m * 37) % 5000;
    bb_kivo_KIVO_Set[KIVO_SET_PLAYS] = 12;
    bb_kivo_KIVO_UserIDA = 20261212;
    bb_kivo_KIVO_UserIDB = 213015123;
    return bb_kivo_SaveText();
  }();
  return text;
}

bbString TextFrom(const uint8_t* data, size_t size) {
  bbString text;
  if (size == 0) return text;
  const uint8_t form = data[0];
  ++data, --size;
  if ((form & 1) == 0) return FuzzText(data, size, (form & 2) != 0);
  text = ValidRecord();
  size_t i = 0;
  while (i + 3 <= size) {
    size_t at = (static_cast<size_t>(data[i]) | (static_cast<size_t>(data[i + 1]) << 8)) * 4;
    size_t len = data[i + 2];
    i += 3;
    if (at > text.size()) at = text.size();
    bbString piece;
    for (size_t k = 0; k < len && i < size; ++k, ++i) piece.push_back(static_cast<char16_t>(data[i]));
    text.replace(at, piece.size() > text.size() - at ? text.size() - at : piece.size(), piece);
  }
  if (form & 2) text.resize(text.size() / 2 + (form >> 2));  // a cut-off record
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzHost* host = new FuzzHost;  // lives for the process
  (void)host;
  const bbString text = TextFrom(data, size);

  Fresh();
  bb_kivo_LoadText(text);
  const bbString saved = bb_kivo_SaveText();  // also stamps slot 6 with the game number
  const State loaded = State::Take();

  Fresh();
  bb_kivo_LoadText(saved);
  if (!(State::Take() == loaded)) std::abort();
  return 0;
}
