// scores_targets N FILE [GAME] [rising]: writes N distinct submission
// targets, one a line, as the game builds them (scrambled, escaped), for the
// wrk load of scripts/bench-scores.sh. Identities and scores come from a
// fixed seed; with "rising" the scores grow with the line instead, so that
// read in order every submission is a new best that gets onto a full board.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "scores/online_codec.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: scores_targets N FILE [GAME]\n");
    return 2;
  }
  const long n = std::atol(argv[1]);
  const int game = argc > 3 ? std::atoi(argv[3]) : 517;
  const bool rising = argc > 4 && std::string(argv[4]) == "rising";
  FILE* out = std::fopen(argv[2], "w");
  if (!out || n <= 0) return 1;
  tv_online::KeyTable key{};
  tv_online::BuildKey(tv_online::DefaultKeyword(), game, &key);
  const std::u16string g = tv_online::FourDigits(game);
  std::mt19937_64 rng(517);
  for (long i = 0; i < n; ++i) {
    char id[32];
    std::snprintf(id, sizeof id, "%017llu", static_cast<unsigned long long>(rng() % 100000000000000000ULL));
    std::string p = std::string(id) + "{LOAD" + std::to_string(i % 10) + "        {" + std::string(g.begin(), g.end()) +
                    "{0001{0000{";
    for (int r = 0; r < 3; ++r) {
      const unsigned long long score = rising ? 100000 + i : rng() % 100000;
      p += std::to_string(score) + "{" + std::to_string(rng() % 50) + "{";
    }
    p += "KIVO{";
    const std::u16string s = tv_online::Escape(tv_online::Scramble(std::u16string(p.begin(), p.end()), key));
    std::fprintf(out, "/Scores.php?Game=%s&Score=%s\n", std::string(g.begin(), g.end()).c_str(),
                 std::string(s.begin(), s.end()).c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
