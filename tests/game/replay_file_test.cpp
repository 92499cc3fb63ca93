// The replay file on its own: update records survive the codec, every kind
// of bad file gets its status (never a crash), the recorder's folder keeps
// each difficulty's best and the last games, and the command line's verify
// exits 2 on a damaged file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/replay.h"
#include "game/replay_check.h"
#include "game/replay_folder.h"
#include "harness/tempdir.h"

namespace {

// A small replay of a few updates that uses every record form.
Replay Sample() {
  Replay r;
  r.difficulty = 2;
  r.endReason = 2;
  r.finalScore = 125;
  r.recordedAt = 1700000000000;
  r.snapshot = {{1, 0, 7}, {1, 1, 7}, {1, 11, 1}, {100, 44, 0xDEADBEEF}};
  ReplayWriter w;
  for (int i = 0; i < 2 * REPLAY_HASH_EVERY + 5; ++i) {
    ReplayUpdate u;
    u.renders = i % 5;
    u.width = i < 70 ? 640 : 800;
    u.height = 480;
    u.input.keyDown[KEY_RIGHT] = i > 10;
    if (i == 11) u.input.hitCodes[u.input.hits++] = KEY_RIGHT;
    if (i == 20) u.input.charCodes[u.input.chars++] = 'z';
    u.input.mouseX = i > 30 ? 12.5f : 0.0f;
    u.input.touchY[3] = i > 40 ? 3.0f : 0.0f;
    u.input.joy[1].m_joyx[0] = i > 50 ? -1.0f : 0.0f;
    u.input.joy[1].m_buttons[5] = i > 51;
    u.input.accel[2] = i > 60 ? 9.8f : 0.0f;
    const int t = 1000 + i * 16 + i / 3;
    u.clock = i == 7 ? std::vector<int>{t, t + 1, t + 1} : std::vector<int>{t, t};
    w.Add(u);
  }
  r.stream = w.Stream();
  r.updates = w.Updates();
  r.hashes = {11, 22};
  r.finalHash = 33;
  return r;
}

std::vector<uint8_t> Bytes() { return bb_replay_Encode(Sample()); }

// Fixes the CRC after an edit, so a test reaches the check behind it.
void Reseal(std::vector<uint8_t>& b) {
  const uint32_t crc = bb_replay_Crc32(b.data(), b.size() - 4);
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
}

TEST(ReplayCodec, EveryUpdateComesBackAsRecorded) {
  const Replay r = Sample();
  Replay back;
  const std::vector<uint8_t> b = bb_replay_Encode(r);
  ASSERT_EQ(bb_replay_Parse(b.data(), b.size(), &back), REPLAY_OK);
  EXPECT_EQ(back.difficulty, 2);
  EXPECT_EQ(back.endReason, 2);
  EXPECT_EQ(back.finalScore, 125);
  EXPECT_EQ(back.recordedAt, r.recordedAt);
  ASSERT_EQ(back.snapshot.size(), r.snapshot.size());
  EXPECT_EQ(back.snapshot[3].array, 100);
  EXPECT_EQ(back.snapshot[3].index, 44u);
  EXPECT_EQ(back.snapshot[3].bits, 0xDEADBEEFu);
  EXPECT_EQ(back.hashes, r.hashes);

  // The same updates again, decoded one by one.
  ReplayCursor cursor(back.stream);
  ReplayUpdate u;
  for (int i = 0; i < static_cast<int>(r.updates); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(cursor.Next(&u));
    EXPECT_EQ(u.renders, i % 5);
    EXPECT_EQ(u.width, i < 70 ? 640 : 800);
    EXPECT_EQ(u.input.keyDown[KEY_RIGHT], i > 10);
    EXPECT_EQ(u.input.hits, i == 11 ? 1 : 0);
    EXPECT_EQ(u.input.chars, i == 20 ? 1 : 0);
    EXPECT_EQ(u.input.mouseX, i > 30 ? 12.5f : 0.0f);
    EXPECT_EQ(u.input.touchY[3], i > 40 ? 3.0f : 0.0f);
    EXPECT_EQ(u.input.joy[1].m_joyx[0], i > 50 ? -1.0f : 0.0f);
    EXPECT_EQ(u.input.joy[1].m_buttons[5], i > 51);
    EXPECT_EQ(u.input.accel[2], i > 60 ? 9.8f : 0.0f);
    const int t = 1000 + i * 16 + i / 3;
    EXPECT_EQ(u.clock, i == 7 ? std::vector<int>({t, t + 1, t + 1}) : std::vector<int>({t, t}));
  }
  EXPECT_FALSE(cursor.Next(&u));
}

// Format 2's fields come back as written; a format 1 file (no such fields,
// the 48-byte header) is still read, with the fields empty.
TEST(ReplayCodec, FormatTwoFieldsAndFormatOneFiles) {
  Replay r = Sample();
  r.gameNumber = 517;
  r.rulesVersion = 3;
  r.identity = "20261213154500123";
  r.name = "JOE {~       ";
  const std::vector<uint8_t> b2 = bb_replay_Encode(r);
  Replay back;
  ASSERT_EQ(bb_replay_Parse(b2.data(), b2.size(), &back), REPLAY_OK);
  EXPECT_EQ(back.version, 2);
  EXPECT_EQ(back.gameNumber, 517);
  EXPECT_EQ(back.rulesVersion, 3);
  EXPECT_EQ(back.identity, r.identity);
  EXPECT_EQ(back.name, r.name);
  EXPECT_EQ(bb_replay_Encode(back), b2);

  r.version = 1;
  const std::vector<uint8_t> b1 = bb_replay_Encode(r);
  EXPECT_EQ(b2.size() - b1.size(), static_cast<size_t>(REPLAY_HEADER_BYTES - REPLAY_HEADER_BYTES_V1));
  ASSERT_EQ(bb_replay_Parse(b1.data(), b1.size(), &back), REPLAY_OK);
  EXPECT_EQ(back.version, 1);
  EXPECT_EQ(back.gameNumber, 0);
  EXPECT_TRUE(back.identity.empty());
  EXPECT_EQ(back.stream, r.stream);
  EXPECT_EQ(back.snapshot.size(), r.snapshot.size());
}

TEST(ReplayCodec, AQuietUpdateTakesOneByte) {
  ReplayWriter w;
  ReplayUpdate u;
  u.width = 640, u.height = 480;
  u.clock = {1000};
  w.Add(u);
  const size_t first = w.Stream().size();
  for (int i = 1; i <= 60; ++i) {
    u.clock = {1000 + i * 16 + i / 3};  // 16 and 17 ms steps, as a 60 Hz loop reads the clock
    u.renders = 1;
    w.Add(u);
  }
  EXPECT_EQ(w.Stream().size() - first, 60u);
}

TEST(ReplayFile, BadFilesGetTheirStatus) {
  const std::vector<uint8_t> good = Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, REPLAY_TRUNCATED});
  cases.push_back({"text", {'K', 'I', 'V', 'O', '_', 'v', '2', '.', '0', '|'}, REPLAY_FOREIGN});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + REPLAY_HEADER_BYTES), REPLAY_TRUNCATED});
  cases.push_back({"last byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1), REPLAY_TRUNCATED});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  cases.push_back({"a byte too many", longer, REPLAY_CORRUPTED});
  std::vector<uint8_t> newer = good;
  newer[4] = REPLAY_VERSION + 1;
  Reseal(newer);
  cases.push_back({"newer version", newer, REPLAY_NEWER});
  std::vector<uint8_t> badDifficulty = good;
  badDifficulty[8] = 4;
  Reseal(badDifficulty);
  cases.push_back({"difficulty 4, sealed", badDifficulty, REPLAY_CORRUPTED});
  std::vector<uint8_t> badTag = good;
  const size_t snapshotBytes = good[20] | good[21] << 8;  // the first update record follows the snapshot
  badTag[REPLAY_HEADER_BYTES + snapshotBytes] |= 0xC0;
  Reseal(badTag);
  cases.push_back({"update record with unknown bits, sealed", badTag, REPLAY_CORRUPTED});
  // Snapshot runs for arrays 1 and 2; array 2's byte turned into 1 splits
  // array 1's entries (index 5, then 0) into two runs.
  Replay twoRuns = Sample();
  twoRuns.snapshot = {{1, 5, 7}, {2, 0, 0}};
  std::vector<uint8_t> splitRun = bb_replay_Encode(twoRuns);
  const size_t secondRun = REPLAY_HEADER_BYTES + 1 + 1 + 1 + 4;  // array, count, index, bits
  ASSERT_EQ(splitRun[secondRun], 2);
  splitRun[secondRun] = 1;
  Reseal(splitRun);
  cases.push_back({"an array's snapshot entries in two runs, sealed", splitRun, REPLAY_CORRUPTED});
  // Found by fuzzing: a sealed file whose clock deltas add up past the
  // int64 range (and far outside any reading a clock gives).
  std::ifstream fixture(std::string(TAMVEX_SOURCE_DIR) + "/tests/game/fixtures/replay_clock_overflow.tvr",
                        std::ios::binary);
  const std::vector<uint8_t> overflow((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(overflow.empty());
  cases.push_back({"clock readings beyond any clock, sealed", overflow, REPLAY_CORRUPTED});
  // The fields of format 2: fixed texts of digits and printable characters, zero padding.
  const struct {
    const char* name;
    size_t at;
    uint8_t value;
  } fields[] = {
      {"identity not a digit, sealed", 56 + 4, 'x'},
      {"name with a control character, sealed", 73 + 2, 9},
      {"name beyond ASCII, sealed", 73, 0xC3},
      {"padding not zero, sealed", 86, 1},
      {"game number beyond int, sealed", 51, 0x80},
  };
  for (const auto& f : fields) {
    std::vector<uint8_t> b = good;
    b[f.at] = f.value;
    Reseal(b);
    cases.push_back({f.name, b, REPLAY_CORRUPTED});
  }
  std::vector<uint8_t> v2HeaderCut = good;
  v2HeaderCut.resize(REPLAY_HEADER_BYTES_V1 + REPLAY_CRC_BYTES + 10);
  cases.push_back({"format 2 cut inside its header", v2HeaderCut, REPLAY_TRUNCATED});
  for (const Case& c : cases) {
    Replay r;
    EXPECT_EQ(bb_replay_Parse(c.bytes.data(), c.bytes.size(), &r), c.status) << c.name;
  }
}

TEST(ReplayFile, EveryChangedByteAndEveryCutIsRefused) {
  const std::vector<uint8_t> good = Bytes();
  for (size_t i = 0; i < good.size(); ++i) {
    std::vector<uint8_t> b = good;
    b[i] ^= 0x01;
    Replay r;
    EXPECT_NE(bb_replay_Parse(b.data(), b.size(), &r), REPLAY_OK) << "byte " << i;
    EXPECT_NE(bb_replay_Parse(good.data(), i, &r), REPLAY_OK) << "cut at " << i;
  }
}

// --- The recorder's folder --------------------------------------------------------------

TEST(ReplayFolder, KeepsEachDifficultysBestAndTheLastTen) {
  tv::TempDir dir("tamvex-prune-");
  // 15 games, oldest first: the best Easy game is the oldest, the best Hard
  // game (two equal scores: the older counts) is the fourth.
  for (int i = 0; i < 15; ++i) {
    Replay r = Sample();
    r.difficulty = i % 3 + 1;
    r.finalScore = i == 0 ? 900 : (i == 2 || i == 5 ? 800 : 10 * i);
    r.recordedAt = 1000 + i;
    dir.Write("game" + std::to_string(100 + i) + ".tvr", bb_replay_Encode(r));
  }
  dir.Write("notes.tvr", "hi");  // not a replay: left alone
  bb_replay_Prune(dir.path());
  for (int i = 0; i < 15; ++i) {
    const bool kept = i >= 5 || i == 0 || i == 2;
    EXPECT_EQ(dir.Has("game" + std::to_string(100 + i) + ".tvr"), kept) << i;
  }
  EXPECT_TRUE(dir.Has("notes.tvr"));
}

// --- The command line ----------------------------------------------------------------------

TEST(ReplayCommandLine, VerifyExitsTwoWithOneLineOnADamagedFile) {
  tv::TempDir dir("tamvex-prune-");
  std::vector<uint8_t> b = Bytes();
  b[REPLAY_HEADER_BYTES + 3] ^= 0x20;
  dir.Write("damaged.tvr", b);
  const std::string out = dir.path() + "/out.txt";
  const std::string cmd = std::string(TAMVEX_BINARY_DIR) + "/tamvex --verify-replay '" + dir.path() +
                          "/damaged.tvr' >'" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), REPLAY_EXIT_BAD);
  std::ifstream in(out);
  std::string line, rest;
  std::getline(in, line);
  EXPECT_NE(line.find("damaged"), std::string::npos) << line;
  EXPECT_FALSE(std::getline(in, rest)) << "one line only";
}

}  // namespace
