// audio_fixtures.h - small audio files made by the tests, and a host that decodes them.
//
// WAV files are built byte by byte (Chunk, FmtBody, Riff) so each case shows
// exactly which header field it exercises. Tones are 16-bit sine waves.
// Ogg files come from sox at test time. Files go to a fresh folder below
// the system's temporary folder, removed when the fixture object dies.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/decode.h"
#include "harness/tempdir.h"
#include "host/bbgame.h"

namespace audiotest {

inline std::string Le16(uint16_t v) { return {char(v & 0xff), char(v >> 8)}; }
inline std::string Le32(uint32_t v) {
  return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

// A chunk with its stored size (the body's own length unless given).
inline std::string Chunk(const std::string& id, const std::string& body) {
  return id + Le32(uint32_t(body.size())) + body;
}
inline std::string ChunkSized(const std::string& id, uint32_t size, const std::string& body) {
  return id + Le32(size) + body;
}

// The body of a "fmt " chunk; extra bytes follow the 16 standard ones.
inline std::string FmtBody(int tag, int channels, int hertz, int bits, const std::string& extra = "") {
  int align = channels * bits / 8;
  return Le16(uint16_t(tag)) + Le16(uint16_t(channels)) + Le32(uint32_t(hertz)) +
         Le32(uint32_t(hertz * align)) + Le16(uint16_t(align)) + Le16(uint16_t(bits)) + extra;
}

// "RIFF" <size> "WAVE" followed by the chunks as given.
inline std::string Riff(const std::string& chunks) { return "RIFF" + Le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// A plain PCM WAV holding data.
inline std::string PcmWav(int channels, int hertz, int bits, const std::string& data) {
  return Riff(Chunk("fmt ", FmtBody(1, channels, hertz, bits)) + Chunk("data", data));
}

// Frames of a 16-bit sine tone, the same in every channel.
inline std::string ToneData(double freq, int hertz, int frames, int channels, double amplitude = 0.5) {
  std::string out;
  for (int i = 0; i < frames; ++i) {
    auto v = int16_t(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * freq * i / hertz)));
    for (int c = 0; c < channels; ++c) out += Le16(uint16_t(v));
  }
  return out;
}

// Result of decoding one byte string.
struct Decoded {
  unsigned char* data = nullptr;
  int length = -7, channels = -7, format = -7, hertz = -7;
  ~Decoded() { free(data); }
  explicit operator bool() const { return data != nullptr; }
};

// Decodes bytes as if they were a file named name.
inline void DecodeBytes(const std::string& bytes, const char* name, Decoded* out) {
  std::string copy = bytes + '\0';  // room for one byte even when empty
  FILE* f = fmemopen(copy.data(), bytes.size(), "rb");
  out->data = DecodeAudioFile(f, bbStr(name), &out->length, &out->channels, &out->format, &out->hertz);
  fclose(f);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs sox with the given arguments; true on success.
inline bool Sox(const std::string& args) {
  return std::system(("sox " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// A host whose LoadAudioData decodes plain file-system paths (no window).
class DecodingHost : public BBGame {
 public:
  int loads = 0;  // LoadAudioData calls
  unsigned char* LoadAudioData(const bbString& path, int* length, int* channels, int* format,
                               int* hertz) override {
    ++loads;
    FILE* f = OpenFile(path, u"rb");
    if (!f) return nullptr;
    unsigned char* data = DecodeAudioFile(f, path, length, channels, format, hertz);
    fclose(f);
    return data;
  }
};

}  // namespace audiotest
