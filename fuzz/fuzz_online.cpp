// fuzz_online.cpp - the online scoreboard's reply reader on arbitrary text.
//
// Any reply is read without a crash; the board shows only for a reply whose
// first token is "OnlineScores", and every name read stays within its length
// and free of control characters. Input: first byte picks one code unit per
// byte or two (fuzz_input.h).
#include <cstdint>

#include "fuzz_input.h"
#include "scores/online.h"
#include "toolkit/kivo_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bbString reply = FuzzTextTagged(data, size);
  bb_kivo_ReadOnlineScores(reply);
  const bool tagged = reply.substr(0, reply.find(u'{')) == u"OnlineScores";
  if (bb_kivo_KIVO_OnlineBoard != (tagged ? 1 : 0) || bb_kivo_KIVO_CanSend != 1) __builtin_trap();
  for (const bbString& name : bb_kivo_KIVO_OnName) {
    for (char16_t c : name) {
      if (c < 32 || (c >= 127 && c < 160)) __builtin_trap();
    }
  }
  return 0;
}
