// Data buffer: clipped byte transfers and the two text encodings.
#include <gtest/gtest.h>
#include <unistd.h>

#include "net/databuffer.h"

namespace {

std::vector<int> Bytes(c_DataBuffer& b, int address, int count) {
  std::vector<int> v = b.p_PeekBytes2(address, count);
  for (int& x : v) x &= 0xFF;
  return v;
}

void Fill(c_DataBuffer& b, const std::vector<int>& bytes) { b.p_PokeBytes(0, bytes, 0, int(bytes.size())); }

}  // namespace

TEST(DataBuffer, PokeStringEncodesAndReturnsFullLength) {
  struct Case {
    const char* encoding;
    bbString text;
    std::vector<int> bytes;
  } cases[] = {
      {"utf8", u"\u0041\u00E9\u20AC", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"ascii", u"\u0041\u00E9\u20AC", {0x41, 0xE9, 0xAC}},
      {"utf8", bbString(1, char16_t(0xD83D)), {0xED, 0xA0, 0xBD}},  // a lone surrogate: 3 bytes of its own
      {"utf8", u"", {}},
  };
  for (const Case& c : cases) {
    c_DataBuffer b;
    b.m_new(16);
    EXPECT_EQ(b.p_PokeString(0, c.text, bbStr(c.encoding)), int(c.bytes.size())) << c.encoding;
    EXPECT_EQ(Bytes(b, 0, int(c.bytes.size())), c.bytes) << c.encoding;
  }
}

TEST(DataBuffer, PeekStringDecodesOrFallsBackToBytes) {
  struct Case {
    std::vector<int> bytes;
    const char* encoding;
    bbString text;
  } cases[] = {
      {{0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, "utf8", u"\u0041\u00E9\u20AC"},
      {{0x41, 0xE9, 0x42}, "utf8", u"\u0041\u00E9\u0042"},  // invalid: one unit per byte
      {{0x41, 0xE9, 0x42}, "ascii", u"\u0041\u00E9\u0042"},
      {{0xC3}, "utf8", u"\u00C3"},                          // cut off
      {{0xC0, 0x81}, "utf8", u"\u0001"},                    // overlong accepted
      {{0xF0, 0x9F, 0x98, 0x80}, "utf8", u"\u00F0\u009F\u0098\u0080"},  // 4-byte lead refused
      {{0xE2, 0x41, 0xAC}, "utf8", u"\u00E2\u0041\u00AC"},  // bad continuation
  };
  for (const Case& c : cases) {
    c_DataBuffer b;
    b.m_new(int(c.bytes.size()));
    Fill(b, c.bytes);
    EXPECT_EQ(b.p_PeekString(0, int(c.bytes.size()), bbStr(c.encoding)), c.text);
  }
  c_DataBuffer b;
  b.m_new(4);
  EXPECT_EQ(b.p_PeekString(2, 0, u"utf8"), u"");
}

TEST(DataBuffer, TransfersAreClippedToBothEnds) {
  c_DataBuffer b;
  b.m_new(4096);
  EXPECT_EQ(b.p_PokeString(4092, u"0123456789", u"ascii"), 10);
  EXPECT_EQ(b.p_PeekString2(4092, u"ascii"), u"0123");

  c_DataBuffer small;
  small.m_new(3);
  Fill(small, {0xFF, 0x00, 0x7F});
  EXPECT_EQ(small.p_PeekBytes2(0, 3), (std::vector<int>{-1, 0, 127}));
  EXPECT_EQ(small.p_PeekBytes2(1, 10), (std::vector<int>{0, 127}));
  EXPECT_TRUE(small.p_PeekBytes2(3, 1).empty());
  EXPECT_TRUE(small.p_PeekBytes2(-1, 2).empty());

  std::vector<int> into(2, 9);
  small.p_PeekBytes(0, into, 1, 3);  // the array has room for one
  EXPECT_EQ(into, (std::vector<int>{9, -1}));
  small.p_PokeBytes(2, {1, 2, 3}, 0, 3);  // one byte of room
  EXPECT_EQ(small.p_PeekBytes2(0, 3), (std::vector<int>{-1, 0, 1}));
}

TEST(DataBuffer, CopyBytesHandlesOverlapInBothDirections) {
  std::vector<int> start(20);
  for (int i = 0; i < 20; ++i) start[i] = i;
  c_DataBuffer b;
  b.m_new(20);
  Fill(b, start);
  b.p_CopyBytes(10, &b, 0, 10);
  EXPECT_EQ(Bytes(b, 0, 10), std::vector<int>(start.begin() + 10, start.end()));

  Fill(b, start);
  b.p_CopyBytes(0, &b, 5, 10);
  EXPECT_EQ(Bytes(b, 5, 10), std::vector<int>(start.begin(), start.begin() + 10));

  c_DataBuffer other;
  other.m_new(4);
  b.p_CopyBytes(0, &other, 2, 10);  // clipped to the destination
  EXPECT_EQ(Bytes(other, 2, 2), (std::vector<int>{0, 1}));
}

TEST(DataBufferDeathTest, BadEncodingNameAndSecondAllocationAreFatal) {
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the runtime error goes to standard output
        c_DataBuffer b;
        b.m_new(4);
        b.p_PeekString(0, 1, u"UTF8");
      },
      ::testing::ExitedWithCode(255), "Invalid string encoding:UTF8");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        c_DataBuffer b;
        b.m_new(4);
        b.m_new(4);
      },
      ::testing::ExitedWithCode(255), "Allocate DataBuffer failed");
}
