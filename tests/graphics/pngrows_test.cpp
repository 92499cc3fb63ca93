// The PNG row reader against stb_image: the same bytes for every file it
// takes, the file left untouched for every file it does not, and nothing for
// damaged ones.
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx_fixtures.h"
#include "graphics/graphics_local.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

// Builds PNG files in memory and compares the row reader's result with stb_image's. RawRows makes
// filtered rows, Deflate packs them, Chunk frames them, and the tests join the pieces behind
// kSignature. RowReader and Stb each turn such bytes into a Decoded. Its handled and pixels fields
// tell three outcomes apart: both set for a good file, handled alone for a damaged or stopped one,
// neither for a kind the reader does not take.
std::string U32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the checksum covers type and data. The type must have
// four characters. An empty IEND is therefore 4 + 4 + 0 + 4 = 12 bytes.
std::string Chunk(const char* type, const std::string& data) {
  std::string body = std::string(type, 4) + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return U32(static_cast<uint32_t>(data.size())) + body + U32(static_cast<uint32_t>(crc));
}

// The colour is PNG's own number: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. The data is
// 13 bytes and the chunk 25, so after the 8-byte signature the next chunk starts at byte 33.
std::string Ihdr(int w, int h, int colour, int bits = 8, int interlace = 0) {
  return Chunk("IHDR", U32(w) + U32(h) + std::string{static_cast<char>(bits), static_cast<char>(colour), 0, 0,
                                                     static_cast<char>(interlace)});
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

std::string Deflate(const std::string& raw) {
  // The bound covers the worst case, so compress has room enough; it then overwrites size with the
  // length really used, which the resize below depends on.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// Filtered rows (each led by its filter byte) of a picture with n bytes per
// pixel: a gradient that every filter changes.
std::string RawRows(int w, int h, int n, int filter) {
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(static_cast<char>(filter));
    // These are bytes as stored after filtering, so the same values under another filter decode to
    // another picture. For example, i = 7 in row 1 gives 259 + 11 = 270, stored as 14.
    for (int i = 0; i < w * n; ++i) raw.push_back(static_cast<char>((i * 37 + y * 11) & 0xff));
  }
  return raw;
}

// One decoder's result. The position stays -1 for Stb, which reads from memory and has no file to
// leave anywhere.
struct Decoded {
  bool handled = false;
  std::vector<unsigned char> pixels;  // empty: nothing came back
  int w = 0, h = 0, d = 0;
  long position = -1;  // where the file was left
};

Decoded RowReader(const std::string& bytes, const std::atomic<bool>* stop = nullptr) {
  Decoded r;
  std::vector<char> keep(bytes.begin(), bytes.end());
  // The spare byte gives even an empty input real storage. It is left out of the size passed to
  // fmemopen, so it is not part of the file.
  keep.push_back(0);
  FILE* f = fmemopen(keep.data(), bytes.size(), "rb");
  unsigned char* p = gxtkDecodePngRows(f, &r.w, &r.h, &r.d, GXTK_MAX_IMAGE_SIDE, &r.handled, stop);
  // Must be read before fclose; the tests use it to check that the stream is back at its start.
  r.position = std::ftell(f);
  if (p) r.pixels.assign(p, p + static_cast<size_t>(r.w) * r.h * r.d);
  std::free(p);
  std::fclose(f);
  return r;
}

Decoded Stb(const std::string& bytes) {
  Decoded r;
  // The final 0 asks for the file's own channel count, so that d can be compared with the row
  // reader's.
  unsigned char* p = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &r.w, &r.h, &r.d, 0);
  if (p) r.pixels.assign(p, p + static_cast<size_t>(r.w) * r.h * r.d);
  stbi_image_free(p);
  return r;
}

void ExpectSameAsStb(const std::string& png, const std::string& what) {
  const Decoded ours = RowReader(png), stb = Stb(png);
  EXPECT_TRUE(ours.handled) << what;
  // Without this check, two decoders that both returned nothing would compare as equal.
  ASSERT_FALSE(stb.pixels.empty()) << what;
  EXPECT_EQ(ours.w, stb.w) << what;
  EXPECT_EQ(ours.h, stb.h) << what;
  EXPECT_EQ(ours.d, stb.d) << what;
  EXPECT_TRUE(ours.pixels == stb.pixels) << what;
  EXPECT_EQ(ours.position, 0) << what;
}

TEST(PngRows, EveryColourTypeAndFilterGivesStbImagesBytes) {
  // Each PNG colour type with its bytes per pixel at 8 bits; n must match, or the rows would have
  // the wrong length.
  const struct {
    int colour, n;
  } kinds[] = {{0, 1}, {4, 2}, {2, 3}, {6, 4}};
  // A 1 x 1 picture has no left or upper neighbour, so the filters must treat both as zero there.
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {7, 5}, {33, 17}};
  for (const auto& k : kinds)
    for (int filter = 0; filter <= 4; ++filter)
      for (const auto& s : sizes) {
        const std::string png = kSignature + Ihdr(s.w, s.h, k.colour) +
                                Chunk("IDAT", Deflate(RawRows(s.w, s.h, k.n, filter))) + Chunk("IEND", "");
        ExpectSameAsStb(png, "colour " + std::to_string(k.colour) + " filter " + std::to_string(filter) + " " +
                                 std::to_string(s.w) + "x" + std::to_string(s.h));
      }
}

TEST(PngRows, FilesAsAnEncoderWritesThemGiveStbImagesBytes) {
  // Several IDAT chunks with an ancillary chunk between them, and a writer's
  // own choice of filters.
  const std::string data = Deflate(RawRows(40, 30, 4, 4));
  // The stream is cut after 10 bytes and again after 11, so the reader has to carry its inflate
  // state from one IDAT to the next, even over a chunk of a single byte.
  const std::string split = kSignature + Ihdr(40, 30, 6) + Chunk("tEXt", "Comment\0x") +
                            Chunk("IDAT", data.substr(0, 10)) + Chunk("tIME", "1234567") +
                            Chunk("IDAT", data.substr(10, 1)) + Chunk("IDAT", data.substr(11)) + Chunk("IEND", "");
  ExpectSameAsStb(split, "split IDAT");
  tv::TempDir dir{"tv_gfx_"};
  std::vector<uint8_t> px(64 * 48 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7919) >> 3);
  ASSERT_TRUE(WritePng(dir.File("w.png"), 64, 48, 4, px));
  FILE* f = std::fopen(dir.File("w.png").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string bytes;
  // c is an int so that a 0xFF byte is not mistaken for EOF.
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<char>(c));
  std::fclose(f);
  ExpectSameAsStb(bytes, "stb_image_write");
}

TEST(PngRows, OtherFilesAreLeftWhereTheyWere) {
  // All four PNG cases that have image data share these 8-bit RGB rows, so only the header or the
  // chunk before the data can make the reader decline.
  const std::string idat = Chunk("IDAT", Deflate(RawRows(4, 4, 3, 0)));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"palette", kSignature + Ihdr(4, 4, 3) + Chunk("PLTE", std::string(9, 'x')) + idat + Chunk("IEND", "")},
      {"transparency", kSignature + Ihdr(4, 4, 2) + Chunk("tRNS", std::string(6, '\0')) + idat + Chunk("IEND", "")},
      {"16 bits", kSignature + Ihdr(4, 4, 2, 16) + idat + Chunk("IEND", "")},
      {"interlaced", kSignature + Ihdr(4, 4, 2, 8, 1) + idat + Chunk("IEND", "")},
      {"not a PNG", "GIF89a and more bytes than a PNG head has"},
      {"short", kSignature + "IHDR"},
  };
  for (const auto& c : cases) {
    const Decoded ours = RowReader(c.bytes);
    EXPECT_FALSE(ours.handled) << c.what;
    EXPECT_TRUE(ours.pixels.empty()) << c.what;
    // Back at 0, another decoder can read the same stream from its first byte.
    EXPECT_EQ(ours.position, 0) << c.what;
  }
}

TEST(PngRows, DamagedFilesGiveNothing) {
  // Each row is 1 + 6 * 4 = 25 bytes, 100 in all. The short case drops just the last byte, and the
  // long one adds a whole row for 125.
  const std::string rows = RawRows(6, 4, 4, 2);
  std::string badFilter = rows;
  // PNG defines filters 0 to 4, so 5 is the first invalid one.
  badFilter[0] = 5;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"a filter that does not exist", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(badFilter)) + Chunk("IEND", "")},
      {"a row short", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(rows.substr(0, rows.size() - 1))) + Chunk("IEND", "")},
      {"a row too many", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(rows + rows.substr(0, 25))) + Chunk("IEND", "")},
      {"cut in the data", (kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(rows))).substr(0, 50)},
      {"no end", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(rows))},
      {"transparency after the data", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(rows)) +
                                          Chunk("tRNS", std::string(6, '\0')) + Chunk("IEND", "")},
      {"not deflate", kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", rows) + Chunk("IEND", "")},
  };
  for (const auto& c : cases) {
    const Decoded ours = RowReader(c.bytes);
    // Damage still counts as handled, unlike the files in the test above: the reader took the file
    // and failed.
    EXPECT_TRUE(ours.handled) << c.what;
    EXPECT_TRUE(ours.pixels.empty()) << c.what;
  }
}

// A decoding whose stop flag is up (the program is leaving while the preload
// worker decodes) gives up before its next row and returns nothing, in the
// row reader and through the loader that calls it; with the flag down the
// same file decodes.
TEST(PngRows, ADecodingToldToStopGivesUp) {
  const std::string png = kSignature + Ihdr(6, 4, 6) + Chunk("IDAT", Deflate(RawRows(6, 4, 4, 2))) + Chunk("IEND", "");
  // The false pass proves that the file decodes, so the empty result of the true pass can only
  // come from the flag.
  for (const bool stop : {false, true}) {
    std::atomic<bool> flag{stop};
    const Decoded ours = RowReader(png, &flag);
    EXPECT_TRUE(ours.handled) << "stop " << stop;
    EXPECT_EQ(ours.pixels.empty(), stop) << "row reader, stop " << stop;

    // RowReader has closed its own stream, so the loader gets a fresh one over a new copy.
    std::vector<char> keep(png.begin(), png.end());
    FILE* f = fmemopen(keep.data(), keep.size(), "rb");
    int w = 0, h = 0, d = 0;
    unsigned char* pixels = bb_graphics_DecodeImageFile(f, &w, &h, &d, GXTK_MAX_IMAGE_SIDE, &flag);
    std::fclose(f);
    EXPECT_EQ(pixels == nullptr, stop) << "loader, stop " << stop;
    std::free(pixels);
  }
}

}  // namespace
