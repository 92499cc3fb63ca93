// The board's verifier on any bytes, as an upload would bring them: a
// verdict always, never a fault, and its JSON line is one line. Each input
// is tried as it is and with its checksum made right, so the fuzzer reaches
// the checks behind the CRC; games are bounded to ten seconds of play so a
// run stays short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "game/replay.h"
#include "game/verify.h"

namespace {

void Check(const uint8_t* data, size_t size) {
  VerifyLimits limits;
  limits.maxUpdates = 600;
  const VerifyVerdict v = bb_replay_Verify(data, size, limits);
  const std::string json = bb_replay_VerdictJson(v);
  if (json.find('\n') != std::string::npos || v.reason.empty() || v.id.size() != 64) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAsIsAndSealed(data, size, Check, bb_replay_Crc32);
  return 0;
}
