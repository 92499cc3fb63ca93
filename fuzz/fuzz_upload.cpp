// The scores server's upload route on any bytes, as a client would send
// them: the body's id (its SHA-256), the verifier's verdict (the game's own
// code, as its worker runs it), the worker's JSON line read back by the
// server (VerdictOf), the board's checks (JudgeVerdict) and the verdict's
// log line. A verdict always comes out, never a fault: the server reads
// every line the verifier writes (a genuine game never turns into a
// "worker" rejection), the id is the body's, and a verified game names
// everything its board entry needs. Each input is tried as it is and with
// its checksum made right, so the fuzzer reaches the checks behind the CRC;
// games are bounded to ten seconds of play so a run stays short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/sha256.h"
#include "fuzz_input.h"
#include "game/replay.h"
#include "game/verify.h"
#include "store.h"
#include "verifier.h"

namespace {

void Check(const uint8_t* data, size_t size) {
  const std::string id = bb_sha256_HexOf(data, size);
  VerifyLimits limits;
  limits.maxUpdates = 600;
  const VerifyVerdict played = bb_replay_Verify(data, size, limits);
  const tv_server::Verdict v = tv_server::VerdictOf(id, true, bb_replay_VerdictJson(played), "", "");
  if (v.code == "worker" || v.id != id || v.verified != played.Verified()) std::abort();
  if (v.verified && (!tv_server::ValidId(v.identity) || v.difficulty < 1 || v.difficulty > 3 || v.score < 0 ||
                     !tv_server::ValidName(tv_server::EntryName("", v.name)))) {
    std::abort();
  }
  for (bool copy : {false, true}) {
    tv_server::Verdict judged = v;
    tv_server::JudgeVerdict(&judged, false, copy);
    if (judged.verified != (v.verified && !copy) || judged.reason.empty()) std::abort();
    if (tv_server::VerdictLogLine(judged, 1, 0).find('\n') != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckAsIsAndSealed(data, size, Check, bb_replay_Crc32);
  return 0;
}
