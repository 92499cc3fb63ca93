// fixed_work - the same work on every run, with no window, driver or
// threads: copies through 64 MB (more than any cache) and a chain of integer
// multiplies. scene/run.sh runs it among the scene peers so that the spread
// of its CPU time shows how far this machine's own speed moves from run to
// run; the scene programs' spreads are read beside it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main() {
  constexpr size_t kBytes = size_t{64} << 20;
  constexpr int kCopies = 20;
  constexpr long kMultiplies = 200000000;
  std::vector<unsigned char> a(kBytes, 1), b(kBytes, 2);
  for (int k = 0; k < kCopies; ++k) {
    std::memcpy(b.data(), a.data(), kBytes);
    a[static_cast<size_t>(k)] = b[kBytes - 1 - static_cast<size_t>(k)];
  }
  uint32_t x = 1;
  for (long k = 0; k < kMultiplies; ++k) x = x * 1664525u + 1013904223u;
  // The result is printed so that none of the work can be left out.
  std::printf("%u\n", (x ^ a[0] ^ b[kBytes / 2]) & 1u);
  return 0;
}
