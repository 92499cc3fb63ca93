// decode.cpp - the WAV reader, the Ogg Vorbis decoder (stb_vorbis, compiled
// here and nowhere else) and the host's LoadAudioData.
#include "audio/decode.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "host/glfwgame.h"

// The whole decoder lives in this header; this is its one implementation file.
#include <stb_vorbis.h>

namespace {

enum : int {
  WAV_FMT_MIN = 16,         // bytes of the PCM format chunk body
  WAV_FORMAT_PCM = 1,       // format tag of integer PCM
  OGG_FRAMES_ROOM = 4096,   // frames of room kept free per decoded frame
  OGG_PAGE_HEAD = 27,       // bytes of an Ogg page header before its lacing values
};

// The Ogg decoder's own memory: first arena size and the largest tried.
constexpr size_t OGG_ARENA_FIRST = size_t(1) << 20;
constexpr size_t OGG_ARENA_MAX = size_t(16) << 20;

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(std::memory_order_relaxed); }

// Little-endian reads; a read that hits the end of the file gives -1.
int32_t Read32(FILE* f) {
  unsigned char b[4];
  if (fread(b, 1, 4, f) != 4) return -1;
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

int Read16(FILE* f) {
  unsigned char b[2];
  if (fread(b, 1, 2, f) != 2) return -1;
  return b[0] | b[1] << 8;
}

bool ReadTag(FILE* f, const char* tag) {
  char b[4];
  return fread(b, 1, 4, f) == 4 && memcmp(b, tag, 4) == 0;
}

// Bytes from the current position to the end of the file; -1 if unknown.
long Remaining(FILE* f) {
  long here = ftell(f);
  if (here < 0 || fseek(f, 0, SEEK_END) != 0) return -1;
  long end = ftell(f);
  if (fseek(f, here, SEEK_SET) != 0 || end < here) return -1;
  return end - here;
}

// A stored chunk size is usable when it is not negative and the file still
// holds that many bytes. Anything else is a damaged header.
bool SizeFits(FILE* f, int32_t size) {
  if (size < 0) return false;
  long left = Remaining(f);
  return left >= 0 && size <= left;
}

// Reads the first two packets of the Ogg stream at the file's position (the
// Vorbis identification and comment headers) into *packets; false when the
// file ends or stops being Ogg before both are whole. Leaves the file
// anywhere.
bool ReadHeaderPackets(FILE* f, std::vector<std::string>* packets) {
  packets->assign(1, std::string());
  unsigned char page[OGG_PAGE_HEAD];
  unsigned char lacing[255];
  char piece[255];
  for (;;) {
    if (fread(page, 1, OGG_PAGE_HEAD, f) != OGG_PAGE_HEAD || memcmp(page, "OggS", 4) != 0) return false;
    const int segments = page[OGG_PAGE_HEAD - 1];
    if (fread(lacing, 1, segments, f) != size_t(segments)) return false;
    for (int i = 0; i < segments; ++i) {
      if (fread(piece, 1, lacing[i], f) != lacing[i]) return false;
      packets->back().append(piece, lacing[i]);
      if (lacing[i] == 255) continue;  // the packet goes on in the next segment
      if (packets->size() == 2) return true;
      packets->emplace_back();
    }
  }
}

// Whether a comment header's lengths fit the packet that holds them. The
// decoder trusts them: a count or length near 2^32 makes it index a table it
// could not allocate, or write before the start of a zero-sized block.
bool CommentHeaderFits(const std::string& p) {
  if (p.size() < 7 || p[0] != 3 || p.compare(1, 6, "vorbis") != 0) return false;
  size_t at = 7;
  auto take32 = [&p, &at](uint32_t* v) {
    if (p.size() - at < 4) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(p.data() + at);
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    at += 4;
    return true;
  };
  uint32_t n = 0, count = 0;
  if (!take32(&n) || n > p.size() - at) return false;  // vendor
  at += n;
  if (!take32(&count) || count > (p.size() - at) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!take32(&n) || n > p.size() - at) return false;
    at += n;
  }
  return true;
}

// Opens an Ogg Vorbis stream with all of stb_vorbis's memory (setup tables,
// decoding buffers) in one arena of ours, *arena, which must outlive the
// decoder. Left to itself, the decoder forgets temporary blocks on some of
// its error paths and sizes tables from the header alone; in the arena a
// damaged header can neither leak nor ask for more than OGG_ARENA_MAX. The
// arena starts small and grows fourfold while the decoder runs out of room.
stb_vorbis* OpenVorbis(FILE* f, std::unique_ptr<char[]>* arena) {
  const long start = ftell(f);
  std::vector<std::string> packets;
  if (start < 0 || !ReadHeaderPackets(f, &packets) || !CommentHeaderFits(packets[1]) ||
      fseek(f, start, SEEK_SET) != 0)
    return nullptr;
  for (size_t size = OGG_ARENA_FIRST; size <= OGG_ARENA_MAX; size *= 4) {
    arena->reset(new char[size]);
    stb_vorbis_alloc room{arena->get(), static_cast<int>(size)};
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_file(f, 0, &error, &room);
    if (v || error != VORBIS_outofmem || fseek(f, start, SEEK_SET) != 0) return v;
  }
  return nullptr;
}

}  // namespace

unsigned char* LoadWAV(FILE* f, int* length, int* channels, int* format, int* hertz,
                       const std::atomic<bool>* stop) {
  if (!ReadTag(f, "RIFF")) return nullptr;
  Read32(f);  // RIFF size: not trusted
  if (!ReadTag(f, "WAVE")) return nullptr;
  if (!ReadTag(f, "fmt ")) return nullptr;
  int32_t fmtSize = Read32(f);
  if (!SizeFits(f, fmtSize)) return nullptr;
  if (Read16(f) != WAV_FORMAT_PCM) return nullptr;
  *channels = Read16(f);
  *hertz = Read32(f);
  Read32(f);  // byte rate
  Read16(f);  // block alignment
  int bits = Read16(f);
  *format = bits < 0 ? 0 : bits / 8;
  if (*format <= 0 || *channels <= 0) return nullptr;
  if (fmtSize > WAV_FMT_MIN && fseek(f, fmtSize - WAV_FMT_MIN, SEEK_CUR) != 0) return nullptr;

  for (;;) {
    char id[4] = {0, 0, 0, 0};
    if (fread(id, 1, 4, f) != 4 || feof(f)) return nullptr;
    int32_t size = Read32(f);
    if (!SizeFits(f, size)) return nullptr;
    if (memcmp(id, "data", 4) == 0) {
      // At least one byte, so an empty chunk still gives a block.
      unsigned char* data = static_cast<unsigned char*>(malloc(size > 0 ? size : 1));
      if (!data) return nullptr;
      size_t got = 0;
      for (size_t piece = 1; got < static_cast<size_t>(size) && piece > 0 && !Stopped(stop); got += piece)
        piece = fread(data + got, 1, std::min(static_cast<size_t>(size) - got, static_cast<size_t>(WAV_READ_PIECE)), f);
      if (got == static_cast<size_t>(size) && !Stopped(stop)) {
        *length = size / (*format * *channels);
        return data;
      }
      free(data);
      if (Stopped(stop)) return nullptr;
      continue;  // the next id read meets the end of the file
    }
    if (fseek(f, size, SEEK_CUR) != 0) return nullptr;
  }
}

unsigned char* LoadOGG(FILE* f, int* length, int* channels, int* format, int* hertz, size_t maxSamples,
                       const std::atomic<bool>* stop) {
  std::unique_ptr<char[]> arena;
  stb_vorbis* v = OpenVorbis(f, &arena);
  if (!v) return nullptr;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  *channels = info.channels;
  *hertz = static_cast<int>(info.sample_rate);

  // The block never grows past the cap plus one frame's room, so a stream
  // that goes on and on costs at most that much before it is refused.
  const size_t room = static_cast<size_t>(info.channels) * OGG_FRAMES_ROOM;  // samples
  const size_t limit = maxSamples + room;
  size_t capacity = room;
  size_t used = 0;  // samples
  short* data = static_cast<short*>(malloc(capacity * sizeof(short)));
  bool ok = data != nullptr;
  *length = 0;
  while (ok) {
    if (Stopped(stop)) {
      ok = false;
      break;
    }
    int frames = stb_vorbis_get_frame_short_interleaved(v, info.channels, data + used,
                                                        static_cast<int>(capacity - used));
    if (frames == 0) break;
    *length += frames;
    used += static_cast<size_t>(frames) * info.channels;
    if (used > maxSamples) {
      ok = false;  // longer than any file the game plays: refused
    } else if (capacity - used < room) {
      const size_t grownCapacity = std::min(capacity * 2, limit);
      short* grown = static_cast<short*>(realloc(data, grownCapacity * sizeof(short)));
      ok = grown != nullptr;
      if (grown) data = grown, capacity = grownCapacity;
    }
  }
  stb_vorbis_close(v);
  if (!ok) {
    free(data);
    return nullptr;
  }
  *format = 2;
  return reinterpret_cast<unsigned char*>(data);
}

int AudioFileKind(const bbString& path) {
  bbString lower(path);
  for (char16_t& c : lower) c = static_cast<char16_t>(towlower(c));
  auto endsWith = [&lower](const char16_t* ext) {
    bbString e(ext);
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(u".wav")) return 1;
  if (endsWith(u".ogg")) return 2;
  return 0;
}

unsigned char* DecodeAudioFile(FILE* f, const bbString& path, int* length, int* channels,
                               int* format, int* hertz, const std::atomic<bool>* stop) {
  switch (AudioFileKind(path)) {
    case 1: return LoadWAV(f, length, channels, format, hertz, stop);
    case 2: return LoadOGG(f, length, channels, format, hertz, AUDIO_MAX_DECODED_SAMPLES, stop);
    default: return nullptr;
  }
}

unsigned char* BBGlfwGame::LoadAudioData(const bbString& path, int* length, int* channels,
                                         int* format, int* hertz) {
  FILE* f = OpenFile(path, u"rb");
  if (!f) return nullptr;
  unsigned char* data = DecodeAudioFile(f, path, length, channels, format, hertz);
  fclose(f);
  return data;
}
