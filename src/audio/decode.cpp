// decode.cpp - the WAV reader, the Ogg Vorbis decoder (stb_vorbis, compiled
// here and nowhere else) and the host's LoadAudioData.
#include "audio/decode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>

#include "host/glfwgame.h"

// The whole decoder lives in this header; this is its one implementation file.
#include <stb_vorbis.h>

namespace {

enum : int {
  WAV_FMT_MIN = 16,         // bytes of the PCM format chunk body
  WAV_FORMAT_PCM = 1,       // format tag of integer PCM
  OGG_FRAMES_ROOM = 4096,   // frames of room kept free per decoded frame
};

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

}  // namespace

unsigned char* LoadWAV(FILE* f, int* length, int* channels, int* format, int* hertz) {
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
      if (fread(data, 1, size, f) == static_cast<size_t>(size)) {
        *length = size / (*format * *channels);
        return data;
      }
      free(data);
      continue;  // the next id read meets the end of the file
    }
    if (fseek(f, size, SEEK_CUR) != 0) return nullptr;
  }
}

unsigned char* LoadOGG(FILE* f, int* length, int* channels, int* format, int* hertz) {
  int error = 0;
  stb_vorbis* v = stb_vorbis_open_file(f, 0, &error, nullptr);
  if (!v) return nullptr;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  *channels = info.channels;
  *hertz = static_cast<int>(info.sample_rate);

  const size_t room = static_cast<size_t>(info.channels) * OGG_FRAMES_ROOM;  // samples
  size_t capacity = room;
  size_t used = 0;  // samples
  short* data = static_cast<short*>(malloc(capacity * sizeof(short)));
  if (!data) {
    stb_vorbis_close(v);
    return nullptr;
  }
  *length = 0;
  for (;;) {
    int frames = stb_vorbis_get_frame_short_interleaved(v, info.channels, data + used,
                                                        static_cast<int>(capacity - used));
    if (frames == 0) break;
    *length += frames;
    used += static_cast<size_t>(frames) * info.channels;
    if (capacity - used < room) {
      short* grown = static_cast<short*>(realloc(data, capacity * 2 * sizeof(short)));
      if (!grown) {
        free(data);
        stb_vorbis_close(v);
        return nullptr;
      }
      data = grown;
      capacity *= 2;
    }
  }
  *format = 2;
  stb_vorbis_close(v);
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
                               int* format, int* hertz) {
  switch (AudioFileKind(path)) {
    case 1: return LoadWAV(f, length, channels, format, hertz);
    case 2: return LoadOGG(f, length, channels, format, hertz);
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
