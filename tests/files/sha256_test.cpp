// SHA-256 against the published test vectors, whole and fed in pieces of
// every awkward size (the block buffer's edges are where a slip would show).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/sha256.h"

namespace {

// A message and its expected digest as 64 lowercase hex digits, the form the hex functions return.
struct Vector {
  std::string message;
  const char* digest;
};

// The 56-byte message matters for padding: with the end byte and the 8-byte length it needs 65
// bytes, one more than a block, so a second block must follow.
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, PublishedVectors) {
  for (const Vector& v : kVectors) EXPECT_EQ(bb_sha256_HexOf(v.message.data(), v.message.size()), v.digest);
}

TEST(Sha256, PiecesGiveTheSameDigest) {
  for (const Vector& v : kVectors) {
    for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 1000u}) {
      Sha256 s;
      // For the empty message the loop does not run, so Finish is called without any Add. The last
      // piece is cut to what remains: 112 bytes in pieces of 65 go in as 65 and 47.
      for (size_t at = 0; at < v.message.size(); at += piece)
        s.Add(v.message.data() + at, std::min(piece, v.message.size() - at));
      EXPECT_EQ(bb_sha256_Hex(s.Finish()), v.digest) << "pieces of " << piece;
    }
  }
}

}  // namespace
