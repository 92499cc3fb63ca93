// Decoding of WAV and Ogg Vorbis files to PCM blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "audio_fixtures.h"
#include "host/glfwgame.h"

using namespace audiotest;

namespace {

std::string Bytes(int n, char fill = '\x11') { return std::string(size_t(n), fill); }

// ---------------------------------------------------------------- WAV that load

struct GoodWav {
  const char* name;
  std::string file;
  int length, channels, format, hertz;
  std::string data;  // the bytes the block must hold
};

std::vector<GoodWav> GoodWavs() {
  std::string d400 = ToneData(440, 22050, 100, 2);
  std::string d8 = Bytes(50, '\x80');
  return {
      {"stereo16", PcmWav(2, 22050, 16, d400), 100, 2, 2, 22050, d400},
      {"mono8", PcmWav(1, 11025, 8, d8), 50, 1, 1, 11025, d8},
      {"fmt18", Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16, "\x07\x07")) + Chunk("data", d400)), 100, 2,
       2, 22050, d400},
      {"listBeforeData",
       Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16)) + Chunk("LIST", "INFOsomething") + Chunk("data", d400)),
       100, 2, 2, 22050, d400},
      // An odd-sized chunk is skipped by its size as stored (no pad byte).
      {"oddChunk", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 8)) + Chunk("cue ", "abc") + Chunk("data", d8)), 50,
       1, 1, 8000, d8},
      // Only the first data chunk counts; a partial last frame still belongs to the block.
      {"twoData",
       Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 16)) + Chunk("data", "abcdefg") + Chunk("data", d400)), 1, 2,
       2, 44100, "abcdefg"},
      {"emptyData", PcmWav(1, 8000, 16, ""), 0, 1, 2, 8000, ""},
      // 24-bit and 6-channel data decode; the device cannot play them.
      {"bits24", PcmWav(1, 8000, 24, Bytes(30)), 10, 1, 3, 8000, Bytes(30)},
      {"sixChannels", PcmWav(6, 8000, 16, Bytes(120)), 10, 6, 2, 8000, Bytes(120)},
  };
}

TEST(Wav, decodesPcmFilesWithTheirProperties) {
  for (const GoodWav& c : GoodWavs()) {
    SCOPED_TRACE(c.name);
    Decoded d;
    DecodeBytes(c.file, "x.wav", &d);
    ASSERT_TRUE(d);
    EXPECT_EQ(c.length, d.length);
    EXPECT_EQ(c.channels, d.channels);
    EXPECT_EQ(c.format, d.format);
    EXPECT_EQ(c.hertz, d.hertz);
    EXPECT_EQ(0, memcmp(d.data, c.data.data(), c.data.size()));
  }
}

// ---------------------------------------------------------------- WAV that give none

TEST(Wav, rejectsFilesItCannotRead) {
  std::string fmt = Chunk("fmt ", FmtBody(1, 2, 22050, 16));
  std::string data = Chunk("data", Bytes(400));
  struct Bad {
    const char* name;
    std::string file;
  } cases[] = {
      {"empty", ""},
      {"notRiff", "RIFX" + PcmWav(2, 22050, 16, Bytes(400)).substr(4)},
      {"notWave", "RIFF" + Le32(100) + "AVI " + fmt + data},
      {"junkBeforeFmt", Riff(Chunk("JUNK", Bytes(8)) + fmt + data)},
      {"float", Riff(Chunk("fmt ", FmtBody(3, 2, 22050, 32)) + data)},
      {"extensible", Riff(Chunk("fmt ", FmtBody(0xFFFE, 2, 22050, 16, Bytes(24))) + data)},
      {"noChannels", Riff(Chunk("fmt ", FmtBody(1, 0, 22050, 16)) + data)},
      {"fourBits", Riff(Chunk("fmt ", FmtBody(1, 1, 22050, 4)) + data)},
      {"noData", Riff(fmt + Chunk("LIST", Bytes(10)))},
      {"dataCut", Riff(fmt) + "data" + Le32(400) + Bytes(399)},
      {"headerCut", PcmWav(2, 22050, 16, Bytes(400)).substr(0, 30)},
      // Damaged sizes: a negative or oversized chunk must not seek backwards
      // forever or allocate what the file does not hold.
      {"negativeChunk", Riff(fmt + "LIST" + Le32(uint32_t(-12)) + data)},
      {"chunkPastEnd", Riff(fmt + ChunkSized("LIST", 1000000, Bytes(10)) + data)},
      {"hugeData", Riff(fmt) + "data" + Le32(0x7ffffff0u) + Bytes(400)},
      {"negativeData", Riff(fmt) + "data" + Le32(0xfffffff0u) + Bytes(400)},
      {"hugeFmt", Riff(ChunkSized("fmt ", 0x7fffffffu, FmtBody(1, 2, 22050, 16)) + data)},
      {"negativeFmt", Riff(ChunkSized("fmt ", 0x80000000u, FmtBody(1, 2, 22050, 16)) + data)},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d;
    DecodeBytes(c.file, "x.wav", &d);
    EXPECT_FALSE(d);
  }
}

// Every prefix of a valid file, and every single-byte change of its header,
// comes back (as none or as a block) without hanging or reading past the end.
TEST(Wav, damagedCopiesOfAValidFileEndCleanly) {
  std::string file = Riff(Chunk("fmt ", FmtBody(1, 2, 22050, 16, "\0\0")) + Chunk("LIST", Bytes(6)) +
                          Chunk("data", ToneData(440, 22050, 20, 2)));
  for (size_t n = 0; n < file.size(); ++n) {
    Decoded d;
    DecodeBytes(file.substr(0, n), "x.wav", &d);
    EXPECT_FALSE(d) << "prefix of " << n << " bytes";
  }
  const unsigned char values[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
  for (size_t i = 0; i < 60; ++i) {
    for (unsigned char v : values) {
      std::string bent = file;
      bent[i] = char(v);
      Decoded d;
      DecodeBytes(bent, "x.wav", &d);
      if (d) {
        EXPECT_GE(d.length, 0);
        EXPECT_LE(int64_t(d.length) * d.channels * d.format, int64_t(file.size()));
      }
    }
  }
}

// ---------------------------------------------------------------- choosing the decoder

TEST(AudioFile, extensionPicksTheDecoderInAnyCase) {
  struct Case {
    const char16_t* path;
    int kind;
  } cases[] = {
      {u"jump.WAV", 1}, {u"theme.Ogg", 2},     {u"a/b/c.wav", 1}, {u"theme.mp3", 0},
      {u"wav", 0},      {u"music.ogg.txt", 0}, {u".OGG", 2},      {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, AudioFileKind(c.path)) << bbToUtf8(c.path);
}

TEST(AudioFile, otherExtensionsGiveNoneEvenForValidData) {
  Decoded d;
  DecodeBytes(PcmWav(1, 8000, 16, Bytes(100)), "jump.mp3", &d);
  EXPECT_FALSE(d);
  Decoded w;
  DecodeBytes(PcmWav(1, 8000, 16, Bytes(100)), "JUMP.WAV", &w);
  EXPECT_TRUE(w);
}

TEST(AudioFile, hostLoadAudioDataOpensDecodesAndCloses) {
  tv::TempDir dir{"tvaudio-"};
  std::string wav = dir.Write("jump.WAV", PcmWav(2, 22050, 16, Bytes(400)));
  std::string mp3 = dir.Write("theme.mp3", PcmWav(2, 22050, 16, Bytes(400)));
  BBGlfwGame host;
  int length = 0, channels = 0, format = 0, hertz = 0;
  unsigned char* data = host.LoadAudioData(bbStr(wav), &length, &channels, &format, &hertz);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(100, length);
  EXPECT_EQ(22050, hertz);
  free(data);
  EXPECT_EQ(nullptr, host.LoadAudioData(bbStr(mp3), &length, &channels, &format, &hertz));
  EXPECT_EQ(nullptr, host.LoadAudioData(bbStr(dir.path() + "/missing.wav"), &length, &channels, &format, &hertz));
}

// ---------------------------------------------------------------- Ogg Vorbis

class Ogg : public ::testing::Test {
 protected:
  tv::TempDir dir{"tvaudio-"};
  std::string MakeTone(const std::string& name, int seconds, int hertz, int channels) {
    std::string path = dir.path() + "/" + name;
    bool made = Sox("-n -r " + std::to_string(hertz) + " -c " + std::to_string(channels) + " -b 16 " + path +
                    " synth " + std::to_string(seconds) + " sine 440");
    return made ? path : std::string();
  }
  static void DecodePath(const std::string& path, Decoded* out) {
    DecodeBytes(ReadFile(path), path.c_str(), out);
  }
};

TEST_F(Ogg, decodesTheWholeStreamAsSixteenBit) {
  std::string path = MakeTone("theme.Ogg", 10, 22050, 2);
  ASSERT_FALSE(path.empty()) << "sox could not write Ogg Vorbis";
  Decoded d;
  DecodePath(path, &d);
  ASSERT_TRUE(d);
  EXPECT_EQ(10 * 22050, d.length);
  EXPECT_EQ(2, d.channels);
  EXPECT_EQ(2, d.format);
  EXPECT_EQ(22050, d.hertz);
  // The tone is there: samples well away from the start swing widely.
  const int16_t* s = reinterpret_cast<const int16_t*>(d.data);
  int16_t lo = 0, hi = 0;
  for (int i = 44100; i < 44100 + 2 * 200; ++i) lo = std::min(lo, s[i]), hi = std::max(hi, s[i]);
  EXPECT_GT(hi - lo, 20000);
}

TEST_F(Ogg, monoStreamGivesOneChannel) {
  std::string path = MakeTone("m.ogg", 1, 44100, 1);
  ASSERT_FALSE(path.empty());
  Decoded d;
  DecodePath(path, &d);
  ASSERT_TRUE(d);
  EXPECT_EQ(44100, d.length);
  EXPECT_EQ(1, d.channels);
}

TEST_F(Ogg, damagedStreamsEndCleanly) {
  std::string path = MakeTone("t.ogg", 1, 22050, 2);
  ASSERT_FALSE(path.empty());
  std::string file = ReadFile(path);
  Decoded none;
  DecodeBytes(file.substr(0, 20), "t.ogg", &none);
  EXPECT_FALSE(none);
  Decoded garbage;
  DecodeBytes(Bytes(5000, 'x'), "t.ogg", &garbage);
  EXPECT_FALSE(garbage);
  // A stream cut in the middle gives what could be decoded, never more.
  Decoded half;
  DecodeBytes(file.substr(0, file.size() / 2), "t.ogg", &half);
  if (half) {
    EXPECT_LT(half.length, 22050);
  }
  Decoded wavAsOgg;
  DecodeBytes(PcmWav(1, 8000, 16, Bytes(100)), "x.ogg", &wavAsOgg);
  EXPECT_FALSE(wavAsOgg);
}

// A decoding whose stop flag is up gives up at its next block and returns
// nothing (the program is leaving while the tune decodes); the same file
// decodes whole while the flag is down. The WAV spans several read pieces.
TEST_F(Ogg, aDecodingToldToStopGivesUp) {
  const std::string ogg = MakeTone("s.ogg", 1, 22050, 2);
  ASSERT_FALSE(ogg.empty()) << "sox could not write Ogg Vorbis";
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"s.ogg", ReadFile(ogg)}, {"s.wav", PcmWav(2, 22050, 16, Bytes(3 * static_cast<int>(WAV_READ_PIECE)))}};
  for (const auto& file : files) {
    for (const bool stop : {false, true}) {
      std::atomic<bool> flag{stop};
      std::string copy = file.bytes + '\0';
      FILE* f = fmemopen(copy.data(), file.bytes.size(), "rb");
      Decoded d;
      d.data = DecodeAudioFile(f, bbStr(file.name), &d.length, &d.channels, &d.format, &d.hertz, &flag);
      fclose(f);
      EXPECT_EQ(bool(d), !stop) << file.name << (stop ? ", stopped" : "");
    }
  }
}

// A stream longer than the cap is refused as a whole, however small the
// file: here one second of 8 kHz mono against caps around its 8000 samples.
TEST_F(Ogg, streamLongerThanTheCapIsRefused) {
  std::string path = MakeTone("long.ogg", 1, 8000, 1);
  ASSERT_FALSE(path.empty());
  std::string file = ReadFile(path) + '\0';
  const struct {
    size_t cap;
    bool loads;
  } cases[] = {{8000, true}, {7999, false}, {100, false}, {0, false}};
  for (const auto& c : cases) {
    FILE* f = fmemopen(file.data(), file.size() - 1, "rb");
    Decoded d;
    d.data = LoadOGG(f, &d.length, &d.channels, &d.format, &d.hertz, c.cap);
    fclose(f);
    EXPECT_EQ(c.loads, bool(d)) << "cap " << c.cap;
    if (d) {
      EXPECT_EQ(8000, d.length);
    }
  }
}

// Damaged streams that once made the decoder crash, leak, ask for absurd
// blocks or shift a negative frame length (found by fuzz_ogg): each loads as
// nothing, or as a stream within the cap, and the sanitizer builds see that
// nothing leaks. Besides the fixtures, a valid file whose comment lengths are
// bent to near 2^32.
TEST_F(Ogg, damagedHeadersFromTheFuzzerLoadCleanly) {
  const std::string fixtures = std::string(TAMVEX_SOURCE_DIR) + "/tests/audio/fixtures/";
  for (const char* name : {"ogg_comment_count_unallocated.ogg", "ogg_setup_leak_a.ogg", "ogg_setup_leak_b.ogg",
                           "ogg_negative_window.ogg"}) {
    const std::string file = ReadFile(fixtures + name);
    ASSERT_FALSE(file.empty()) << name;
    Decoded d;
    DecodeBytes(file, "x.ogg", &d);
    if (d) {
      EXPECT_LE(size_t(d.length) * d.channels, size_t(AUDIO_MAX_DECODED_SAMPLES)) << name;
    }
  }

  std::string path = MakeTone("c.ogg", 1, 8000, 1);
  ASSERT_FALSE(path.empty());
  const std::string file = ReadFile(path);
  const size_t comment = file.find("\x03vorbis");
  ASSERT_NE(std::string::npos, comment);
  const size_t vendor = comment + 7;
  const uint32_t vendorLength = uint8_t(file[vendor]) | uint8_t(file[vendor + 1]) << 8;
  const size_t count = vendor + 4 + vendorLength;
  for (size_t at : {vendor, count}) {
    for (uint32_t bent : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u}) {
      std::string hostile = file;
      for (int i = 0; i < 4; ++i) hostile[at + i] = char(bent >> (8 * i));
      Decoded d;
      DecodeBytes(hostile, "x.ogg", &d);
      EXPECT_FALSE(d) << "length at " << at << " bent to " << bent;
    }
  }
}

}  // namespace
