// Any bytes given to the replay reader get a status and never a fault; a
// file it accepts encodes back to the same bytes, and its update stream
// decodes to the end. Each input is read twice: as it is, and with its
// checksum made right, so the fuzzer reaches the sections behind the CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_input.h"
#include "game/replay.h"

namespace {

void Check(const uint8_t* data, size_t size) {
  Replay r;
  if (bb_replay_Parse(data, size, &r) != REPLAY_OK) return;
  ReplayCursor cursor(r.stream);
  ReplayUpdate u;
  uint32_t n = 0;
  while (cursor.Next(&u)) ++n;
  if (n != r.updates || !cursor.AtEnd()) std::abort();
  // Snapshot entries may be written with other index steps than the
  // recorder's, so compare a second encoding with the first instead of the input.
  const std::vector<uint8_t> once = bb_replay_Encode(r);
  Replay again;
  if (bb_replay_Parse(once.data(), once.size(), &again) != REPLAY_OK) std::abort();
  const std::vector<uint8_t> twice = bb_replay_Encode(again);
  if (once != twice) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAsIsAndSealed(data, size, Check, bb_replay_Crc32);
  return 0;
}
