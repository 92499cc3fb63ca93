// The scores server's reader of decimal numbers: digits and nothing else,
// the count of digits, the bound, and no overflow at the edge of 64 bits.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "digits.h"

namespace {

using tv_server::ReadDigits;

// Many cases sit on either side of a limit: the value's bound, the 64-bit edge or the digit count.
// 18446744073709551616 would wrap to 0, and a wrapped value passes a bound of UINT64_MAX, so
// overflow has to be caught apart from the bound.
TEST(Digits, TakesDigitsUpToTheBoundAndNothingElse) {
  const uint64_t kAll = UINT64_MAX;
  struct Case {
    const char* name;
    std::string text;
    uint64_t max;
    // Leading zeros use up this count, so ten digits fail a limit of 9 although the number itself
    // fits. ANY_DIGITS sets no such limit, and 40 zeros before a 1 are read as 1.
    size_t maxDigits;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"one digit", "7", 9, tv_server::ANY_DIGITS, true, 7},
      {"zero", "0", 0, tv_server::ANY_DIGITS, true, 0},
      {"leading zeros", "0517", 9999, 4, true, 517},
      {"at the bound", "65535", 65535, tv_server::ANY_DIGITS, true, 65535},
      {"past the bound", "65536", 65535, tv_server::ANY_DIGITS, false, 0},
      {"a digit past a small bound", "5", 3, tv_server::ANY_DIGITS, false, 0},
      {"the largest 64-bit number", "18446744073709551615", kAll, tv_server::ANY_DIGITS, true, kAll},
      {"one more wraps 64 bits", "18446744073709551616", kAll, tv_server::ANY_DIGITS, false, 0},
      {"ten times more", "184467440737095516150", kAll, tv_server::ANY_DIGITS, false, 0},
      {"many zeros, then a digit", std::string(40, '0') + "1", kAll, tv_server::ANY_DIGITS, true, 1},
      {"at the digit count", "123456789", kAll, 9, true, 123456789},
      {"past the digit count", "0123456789", kAll, 9, false, 0},
      {"empty", "", kAll, tv_server::ANY_DIGITS, false, 0},
      {"plus sign", "+5", kAll, tv_server::ANY_DIGITS, false, 0},
      {"minus sign", "-0", kAll, tv_server::ANY_DIGITS, false, 0},
      {"leading space", " 5", kAll, tv_server::ANY_DIGITS, false, 0},
      {"trailing space", "5 ", kAll, tv_server::ANY_DIGITS, false, 0},
      {"hex prefix", "0x10", kAll, tv_server::ANY_DIGITS, false, 0},
      {"exponent", "1e3", kAll, tv_server::ANY_DIGITS, false, 0},
      {"NUL inside", std::string("1\0" "2", 3), kAll, tv_server::ANY_DIGITS, false, 0},
      {"8-bit digit look-alike", "\xd9\xa1", kAll, tv_server::ANY_DIGITS, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No accepted case has the value 42, so finding it afterwards shows that nothing was written.
    uint64_t v = 42;
    EXPECT_EQ(ReadDigits(c.text, c.max, &v, c.maxDigits), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 42u) << "a refused number leaves the value alone";
    EXPECT_EQ(ReadDigits(c.text, c.max, nullptr, c.maxDigits), c.ok) << "without a value wanted";
  }
}

// Into an int: the bound is the int's, so a count of 2^31 never wraps to a
// negative one.
TEST(Digits, IntoAnIntTheBoundKeepsItPositive) {
  int v = -1;
  EXPECT_TRUE(ReadDigits("2147483647", INT_MAX, &v));
  EXPECT_EQ(v, INT_MAX);
  // As a 32-bit int, 2^31 would turn negative and 2^32 would become 0. The bound refuses both, and
  // v keeps INT_MAX from the first call.
  EXPECT_FALSE(ReadDigits("2147483648", INT_MAX, &v));
  EXPECT_FALSE(ReadDigits("4294967296", INT_MAX, &v));
  EXPECT_EQ(v, INT_MAX);
  // Converted to unsigned, -1 would become the largest bound there is and let the 0 in.
  EXPECT_FALSE(ReadDigits("0", -1, &v)) << "a negative bound takes nothing";
}

}  // namespace
