// fuzz_request.cpp - the scores server's decoding of a request target and the
// reply built from what it decoded.
//
// Input: the raw request target, as the server reads it from the request line.
// A decoded submission always carries a well-formed identity, a storable name
// (or none), a four-digit game and at most MAX_LEVELS scores; its reply never
// lets a name's "{" split a token. Seeds: fuzz/seeds/fuzz_request.
#include <cstdint>
#include <string>
#include <vector>

#include "request.h"
#include "scores/online_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::u16string keyword = tv_online::DefaultKeyword();
  const std::string target(reinterpret_cast<const char*>(data), size);
  tv_server::Submission s;
  const tv_server::Target t = tv_server::DecodeTarget(target, keyword, &s);
  tv_server::QueryValue(target, "Game");
  if (t != tv_server::Target::SUBMISSION) return 0;

  if (!tv_server::ValidId(s.id)) __builtin_trap();
  if (!s.name.empty() && !tv_server::ValidName(s.name)) __builtin_trap();
  if (s.game < 0 || s.game > tv_server::MAX_GAME) __builtin_trap();
  if (s.levels.size() > size_t(tv_server::MAX_LEVELS)) __builtin_trap();

  // The reply of a board holding this submission: one entry per difficulty sent.
  std::vector<std::vector<tv_server::Entry>> tables(s.levels.size());
  for (size_t r = 0; r < s.levels.size(); ++r) {
    if (s.levels[r].first > 0 && !s.name.empty()) {
      tables[r].push_back({s.id, s.name, s.levels[r].first, s.levels[r].second, false, ""});
    }
  }
  const std::string reply = tv_server::BuildReply(s.game, tables);
  if (tv_server::ReplyName(s.name).find('{') != std::string::npos) __builtin_trap();
  if (reply.rfind("OnlineScores{", 0) != 0) __builtin_trap();
  return 0;
}
