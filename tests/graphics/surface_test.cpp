// Surfaces (pixels, premultiplication, textures per context), images (frames,
// flags, handle) and image files decoded through the host.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include <unistd.h>

#include "gfx_fixtures.h"
#include "graphics/graphics_local.h"

namespace {

// A malloc'd copy of a pixel block, as a decoder hands it over.
unsigned char* Block(const std::vector<uint8_t>& bytes) {
  unsigned char* p = static_cast<unsigned char*>(std::malloc(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

using Surfaces = RecordingGfx;

TEST_F(Surfaces, RgbaAndGreyAlphaArePremultipliedOthersKept) {
  gxtkSurface s;
  std::vector<uint8_t> px = SolidRgba(100, 16, 10, 20, 30, 255);
  PutRgba(&px, 100, 3, 2, 255, 200, 100, 128);
  PutRgba(&px, 100, 4, 2, 255, 255, 255, 0);
  s.SetData(Block(px), 100, 16, 4);
  const uint8_t* p = s.m_data + (2 * 100 + 3) * 4;
  EXPECT_EQ(p[0], 128);  // 255 * 128 / 255
  EXPECT_EQ(p[1], 100);  // 200 * 128 / 255 = 100.39
  EXPECT_EQ(p[2], 50);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[4], 0);
  EXPECT_EQ(p[5], 0);
  EXPECT_EQ(p[6], 0);
  EXPECT_EQ(s.m_data[0], 10) << "opaque pixels are unchanged";
  EXPECT_EQ(s.m_format, static_cast<int>(GXTK_GL_RGBA));

  gxtkSurface grey;
  grey.SetData(Block({200, 128, 90, 255}), 2, 1, 2);
  EXPECT_EQ(grey.m_data[0], 100);
  EXPECT_EQ(grey.m_data[2], 90);
  EXPECT_EQ(grey.m_format, static_cast<int>(GXTK_GL_LUMINANCE_ALPHA));

  gxtkSurface rgb;
  rgb.SetData(Block({1, 2, 3, 4, 5, 6}), 2, 1, 3);
  EXPECT_EQ(rgb.m_data[5], 6);
  EXPECT_EQ(rgb.m_format, static_cast<int>(GXTK_GL_RGB));
}

TEST_F(Surfaces, TextureIsMadeOncePerContextFromTheRetainedBytes) {
  gxtkSurface s;
  s.SetData(Block(SolidRgba(4, 4, 1, 2, 3, 255)), 4, 4, 4);
  glfwGraphicsSeq = 0;
  s.Bind();
  EXPECT_TRUE(gl.uploads.empty()) << "no context, no texture";

  glfwGraphicsSeq = 1;
  s.Bind();
  s.Bind();
  ASSERT_EQ(gl.uploads.size(), 2u);  // allocation, then the pixels
  EXPECT_FALSE(gl.uploads[0].sub);
  EXPECT_FALSE(gl.uploads[0].hasPixels);
  EXPECT_TRUE(gl.uploads[1].sub);
  EXPECT_TRUE(gl.uploads[1].hasPixels);
  const unsigned int first = s.m_texture;

  glfwGraphicsSeq = 2;  // the host made a new window
  s.Bind();
  EXPECT_EQ(gl.uploads.size(), 4u);
  EXPECT_NE(s.m_texture, first);
  EXPECT_TRUE(gl.deletedTextures.empty()) << "the old context's texture is not deleted";
  EXPECT_NE(s.m_data, nullptr) << "bytes stay for the next context";
}

TEST_F(Surfaces, RefusedTextureSizeFallsBackToPowersOfTwo) {
  gl.refuseNonPowerOfTwo = true;
  gxtkSurface* s = dev->CreateSurface(100, 30);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(gl.uploads.size(), 2u);
  EXPECT_EQ(gl.uploads[1].width, 128);
  EXPECT_EQ(gl.uploads[1].height, 32);
  EXPECT_FLOAT_EQ(s->m_uscale, 1.0f / 128);
  EXPECT_FLOAT_EQ(s->m_vscale, 1.0f / 32);
  // The whole picture maps onto its 100 x 30 corner of the texture.
  dev->BeginRender();
  dev->DrawSurface(s, 0, 0);
  EXPECT_FLOAT_EQ(dev->Vertices()[2].u, 100.0f / 128);
  EXPECT_FLOAT_EQ(dev->Vertices()[2].v, 30.0f / 32);
  dev->Flush();
  s->Release();

  // A surface made before any window exists gets its texture, and its final
  // scale, when its first quad is added.
  glfwGraphicsSeq = 0;
  gxtkSurface* early = dev->CreateSurface(100, 30);
  glfwGraphicsSeq = 1;
  dev->BeginRender();
  dev->DrawSurface(early, 0, 0);
  EXPECT_FLOAT_EQ(dev->Vertices()[2].u, 100.0f / 128);
  dev->Flush();
  early->Release();

  gl.refuseNonPowerOfTwo = false;
  gl.pendingError = GXTK_GL_INVALID_VALUE;  // an error left by someone else
  gxtkSurface* t = dev->CreateSurface(100, 30);
  EXPECT_FLOAT_EQ(t->m_uscale, 1.0f / 100) << "a stale error is not taken for a refusal";
  t->Release();
}

TEST_F(Surfaces, DiscardDeletesOnlyATextureOfTheCurrentContext) {
  gxtkSurface* s = dev->CreateSurface(8, 8);
  const unsigned int tex = s->m_texture;
  s->Discard();
  ASSERT_EQ(gl.deletedTextures.size(), 1u);
  EXPECT_EQ(gl.deletedTextures[0], tex);
  s->Release();

  gxtkSurface* old = dev->CreateSurface(8, 8);
  glfwGraphicsSeq = 2;
  old->Release();
  EXPECT_EQ(gl.deletedTextures.size(), 1u);
}

TEST_F(Surfaces, WritePixelsStoresPremultipliedArgbAndUploadsTheRectangle) {
  gxtkSurface* s = dev->CreateSurface(4, 4);
  ASSERT_EQ(s->m_data, nullptr);
  gl.Reset();
  const int px[] = {static_cast<int>(0x80FF8000u), static_cast<int>(0xFF102030u), 0, 0,  // pitch 4
                    static_cast<int>(0x00FFFFFFu), static_cast<int>(0xFFFFFFFFu)};
  dev->WritePixels2(s, px, 1, 2, 2, 2, 0, 4);
  ASSERT_NE(s->m_data, nullptr);
  const uint8_t* p = s->m_data + (2 * 4 + 1) * 4;
  EXPECT_EQ(p[0], 128);
  EXPECT_EQ(p[1], 64);
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 128);
  EXPECT_EQ(p[4], 0x10);
  EXPECT_EQ(p[6], 0x30);
  const uint8_t* q = s->m_data + (3 * 4 + 1) * 4;
  EXPECT_EQ(q[0], 0);
  EXPECT_EQ(q[3], 0);
  EXPECT_EQ(q[4], 255);
  ASSERT_FALSE(gl.uploads.empty());
  for (const auto& u : gl.uploads) {
    EXPECT_TRUE(u.sub);
    EXPECT_EQ(u.x, 1);
    EXPECT_EQ(u.width, 2);
  }

  // Rectangles sticking out are clipped, never written past the block.
  dev->WritePixels2(s, px, 3, 3, 2, 2, 0, 4);
  EXPECT_EQ(s->m_data[(3 * 4 + 3) * 4], 128);
  dev->WritePixels2(s, px, -1, -1, 2, 2, 0, 4);
  EXPECT_EQ(s->m_data[3], 255) << "(0, 0) takes the source's second row, second column";

  // Only RGBA surfaces take pixels.
  gxtkSurface grey;
  grey.SetData(Block({1, 2, 3, 4}), 2, 2, 1);
  dev->WritePixels2(&grey, px, 0, 0, 1, 1, 0, 4);
  EXPECT_EQ(grey.m_data[0], 1);
  s->Release();
}

// ---------------------------------------------------------------------------
// Images.

// Fatal errors print on standard output; death tests read standard error.
void StdoutToStderr() { dup2(2, 1); }

gxtkSurface* BlankSurface(int w, int h) {
  gxtkSurface* s = new gxtkSurface();
  s->SetData(nullptr, w, h, 4);
  return s;
}

TEST_F(Surfaces, StripWithBordersLeavesOnePixelEachSide) {
  c_Image img;
  img.p_Init(BlankSurface(768, 8), 96, IMAGE_XPADDING);
  ASSERT_EQ(img.p_Frames(), 96);
  EXPECT_EQ(img.m_frames[0].m_x, 1);
  EXPECT_EQ(img.m_frames[1].m_x, 9);
  EXPECT_EQ(img.m_frames[95].m_x, 761);
  EXPECT_EQ(img.p_Width(), 6);
  EXPECT_EQ(img.p_Height(), 8);
  EXPECT_EQ(img.p_Flags(), IMAGE_XPADDING);

  c_Image both;
  both.p_Init(BlankSurface(20, 10), 2, IMAGE_XYPADDING | IMAGE_MIDHANDLE);
  EXPECT_EQ(both.m_frames[1].m_x, 11);
  EXPECT_EQ(both.m_frames[1].m_y, 1);
  EXPECT_EQ(both.p_Width(), 8);
  EXPECT_EQ(both.p_Height(), 8);
  EXPECT_EQ(both.p_HandleX(), 4.0f) << "the handle uses the size inside the borders";
  EXPECT_EQ(both.p_Flags(), IMAGE_XYPADDING);
}

TEST_F(Surfaces, GridTakesRowsOfCellsThatFit) {
  c_Image img;
  img.p_Init2(BlankSurface(100, 64), 0, 0, 32, 32, 6, 0, nullptr, 0, 0, 100, 64);
  const int expect[6][2] = {{0, 0}, {32, 0}, {64, 0}, {0, 32}, {32, 32}, {64, 32}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(img.m_frames[i].m_x, expect[i][0]) << i;
    EXPECT_EQ(img.m_frames[i].m_y, expect[i][1]) << i;
  }
  c_Image sub;
  gxtkSurface* shared = BlankSurface(100, 64);
  sub.p_Init2(shared, 16, 0, 16, 16, 3, 0, &img, 50, 20, 40, 40);
  EXPECT_EQ(sub.m_frames[0].m_x, 66);
  EXPECT_EQ(sub.m_frames[1].m_x, 50) << "cursor 32 + 16 passes 40: next row";
  EXPECT_EQ(sub.m_frames[1].m_y, 36);
  EXPECT_EQ(sub.m_source, &img);
}

TEST(SurfacesDeathTest, GridOutsideTheSurfaceIsAFatalError) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        c_Image img;
        img.p_Init2(BlankSurface(100, 64), 0, 0, 32, 32, 10, 0, nullptr, 0, 0, 100, 64);
      },
      ::testing::ExitedWithCode(255), "Velmor Runtime Error : Image frame outside surface");
  EXPECT_EXIT(
      {
        StdoutToStderr();
        c_Image img;
        img.p_Init2(BlankSurface(100, 64), 0, 0, 128, 16, 1, 0, nullptr, 0, 0, 100, 64);
      },
      ::testing::ExitedWithCode(255), "Image frame outside surface");
}

TEST(SurfacesDeathTest, InitialisingTwiceIsAFatalError) {
  EXPECT_EXIT(
      {
        StdoutToStderr();
        c_Image img;
        img.p_Init(BlankSurface(10, 10), 1, 0);
        img.p_Init(BlankSurface(10, 10), 1, 0);
      },
      ::testing::ExitedWithCode(255), "Velmor Runtime Error : Image already initialized");
}

TEST_F(Surfaces, HandleAndWholeSurfaceFlags) {
  struct Case {
    int w, h, frames, flags;
    int storedFlags;
    float hx, hy;
  } cases[] = {
      {40, 20, 1, 0, IMAGE_FULLFRAME, 0, 0},
      {40, 20, 1, IMAGE_MIDHANDLE, IMAGE_FULLFRAME, 20, 10},
      {40, 20, 2, IMAGE_MIDHANDLE, 0, 10, 10},
      {40, 20, 1, IMAGE_XPADDING, IMAGE_XPADDING, 0, 0},
  };
  for (const Case& c : cases) {
    c_Image img;
    img.p_Init(BlankSurface(c.w, c.h), c.frames, c.flags);
    EXPECT_EQ(img.p_Flags(), c.storedFlags) << c.frames << "/" << c.flags;
    EXPECT_EQ(img.p_HandleX(), c.hx);
    EXPECT_EQ(img.p_HandleY(), c.hy);
  }
  c_Image img;
  img.p_Init(BlankSurface(8, 8), 1, IMAGE_MIDHANDLE);
  img.p_SetHandle(1, 2);
  EXPECT_EQ(img.p_HandleX(), 1.0f);
  EXPECT_EQ(img.p_Flags(), IMAGE_FULLFRAME);
}

// ---------------------------------------------------------------------------
// Image files.

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Surfaces, ImageFilesDecodeWithTheirOwnChannelCount) {
  struct Case {
    int comp;
  } cases[] = {{1}, {2}, {3}, {4}};
  for (const Case& c : cases) {
    std::vector<uint8_t> px(static_cast<size_t>(5 * 3 * c.comp), 200);
    px[static_cast<size_t>(c.comp - 1)] = 100;  // first pixel: last channel 100
    const std::string name = "p" + std::to_string(c.comp) + ".png";
    ASSERT_TRUE(WritePng(dir.File(name), 5, 3, c.comp, px));
    int w = 0, h = 0, d = 0;
    unsigned char* data = host->LoadImageData(bbStr("velmor://data/" + name), &w, &h, &d);
    ASSERT_NE(data, nullptr) << name;
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(d, c.comp);
    EXPECT_EQ(data[c.comp - 1], 100);
    std::free(data);
  }
}

TEST_F(Surfaces, BadImageFilesGiveNothing) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), 16, 16, 4, SolidRgba(16, 16, 1, 2, 3, 4)));
  const std::string good = ReadBytes(dir.File("good.png"));
  // A valid header claiming 100,000 x 100,000 pixels.
  std::string huge = good;
  const unsigned char side[4] = {0x00, 0x01, 0x86, 0xA0};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty.png", ""},
      {"truncated.png", good.substr(0, good.size() / 2)},
      {"header_only.png", good.substr(0, 33)},
      {"huge.png", huge},
      {"text.png", "this is not a picture"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.name), c.bytes);
    int w = -1, h = -1, d = -1;
    EXPECT_EQ(host->LoadImageData(bbStr(std::string("velmor://data/") + c.name), &w, &h, &d), nullptr) << c.name;
    EXPECT_EQ(bb_graphics_LoadImage(bbStr(c.name), 1, 0), nullptr) << c.name;
  }
  int w, h, d;
  EXPECT_EQ(host->LoadImageData(u"velmor://data/missing.png", &w, &h, &d), nullptr);
  EXPECT_EQ(bb_graphics_LoadImage2(u"missing.png", 8, 8, 1, 0), nullptr);
  EXPECT_EQ(bb_graphics_LoadImage(u"velmor://data/", 1, 0), nullptr) << "a folder is not a picture";
}

// Files whose structure would make the decoder allocate far beyond the file,
// write past its Huffman tables or overflow a header number are refused before
// it sees them; sound files of each kind still decode.
TEST_F(Surfaces, ImageFilesThatWouldOverrunTheDecoderAreRefused) {
  ASSERT_TRUE(WritePng(dir.File("good.png"), 16, 16, 4, SolidRgba(16, 16, 1, 2, 3, 4)));
  ASSERT_TRUE(WriteJpg(dir.File("good.jpg"), 16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 90)));
  const std::string png = ReadBytes(dir.File("good.png"));
  const std::string jpg = ReadBytes(dir.File("good.jpg"));
  ASSERT_GT(png.size(), 45u);

  // The first chunk after IHDR announces 0x7FFFFFF0 bytes (the decoder would
  // reserve 2 GB for it before reading).
  std::string longChunk = png;
  const unsigned char huge[4] = {0x7F, 0xFF, 0xFF, 0xF0};
  longChunk.replace(33, 4, reinterpret_cast<const char*>(huge), 4);
  // The first Huffman table claims 16 x 255 codes; a table holds 256.
  std::string manyCodes = jpg;
  const size_t dht = manyCodes.find("\xFF\xC4");
  ASSERT_NE(dht, std::string::npos);
  manyCodes.replace(dht + 5, 16, std::string(16, '\xFF'));

  const struct {
    const char* name;
    std::string bytes;
    bool sound;
    bool decodes = true;  // when sound
  } cases[] = {
      {"good.png", png, true},
      {"good.jpg", jpg, true},
      {"long_chunk.png", longChunk, false},
      // Found by fuzzing: the same in the last chunk header, with the file
      // ending before that chunk's checksum would.
      {"last_chunk.png", png.substr(0, 33) + std::string("\x7F\xFF\xFF\xF0IDAT", 8), false},
      {"many_codes.jpg", manyCodes, false},
      // Found by fuzzing: the table's counts run into the end of the file,
      // past which the decoder reads zeros.
      {"cut_table.jpg", std::string("\xFF\xD8\xFF\xC4\xD8\x18\x00\x00\x89\xFF\xFF", 11), false},
      // The same after a fill byte before the start of the image.
      {"filled.jpg", std::string("\xFF\xFF\xD8\xFF\xC4\xFD\x00\x03\x00\x00\x00\x44\xFF\xD8", 14), false},
      // Found by fuzzing: a table after a segment that claims to run past
      // the end of the file (a decoder whose seek there fails reads on).
      {"hidden_table.jpg", std::string("\xFF\xD8\xFF\xEE\xFF\xD8\xFF\xC4\x00\x13\x00", 11) + std::string(16, '\xFF'), false},
      // Found by fuzzing: a start of image after 128 fill bytes, past the
      // decoder's first buffer, which it then reads back garbled.
      {"late_start.jpg", std::string(128, '\xFF') + std::string("\xD8\xFF\xC4\x01\xA2\x00", 6), false},
      // A table starting in the segment's last bytes is read all the same.
      {"short_segment.jpg", std::string("\xFF\xD8\xFF\xC4\x00\x03\x00", 7) + std::string(16, '\x20'), false},
      // Found by fuzzing: header numbers past the int range overflow the
      // decoder's reader; the largest that fits, after a comment, is left to it.
      {"wide.pgm", "P5 18446744073 1 255\n\x01", false},
      {"tall.ppm", "P6\n1\n# comment\n2147483648 255\n", false},
      {"deep.pgm", "P5 1 1 99999999999\n\x01", false},
      {"int_max.pgm", "P5\n# comment\n2147483647 1 255\n\x01", true, false},
      {"small.pgm", "P5 2 1 255\n\x01\x02", true},
      {"not_an_image.png", "this is not a picture", true, false},  // left to the decoder
  };
  for (const auto& c : cases) {
    WriteBytes(dir.File(c.name), c.bytes);
    FILE* f = std::fopen(dir.File(c.name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 0, SEEK_SET), 0);
    EXPECT_EQ(bb_graphics_ImageFileIsSound(f), c.sound) << c.name;
    EXPECT_EQ(std::ftell(f), 0) << c.name << ": the file is left where it was";
    std::fclose(f);
    int w = 0, h = 0, d = 0;
    unsigned char* data = host->LoadImageData(bbStr(std::string("velmor://data/") + c.name), &w, &h, &d);
    EXPECT_EQ(data != nullptr, c.sound && c.decodes) << c.name;
    std::free(data);
  }
}

// Found by fuzzing: a JPEG without quantization tables decodes through
// tables the decoder never set. They read as zeros, whatever the heap held
// before (a flat mid-grey picture), not as leftover bytes.
TEST_F(Surfaces, AJpegWithoutQuantizationTablesDecodesAsZeros) {
  ASSERT_TRUE(WriteJpg(dir.File("good.jpg"), 16, 16, 3, std::vector<uint8_t>(16 * 16 * 3, 200)));
  std::string jpg = ReadBytes(dir.File("good.jpg"));
  for (size_t at; (at = jpg.find("\xFF\xDB")) != std::string::npos;)
    jpg.erase(at, 2 + (uint8_t(jpg[at + 2]) << 8 | uint8_t(jpg[at + 3])));
  WriteBytes(dir.File("no_tables.jpg"), jpg);

  // Blocks around the decoder's size, filled and given back, so its next
  // allocations land on nonzero bytes.
  static void* volatile sink;
  std::vector<void*> blocks;
  for (size_t size = 1024; size <= 64 * 1024; size += 1024) {
    blocks.push_back(std::malloc(size));
    std::memset(sink = blocks.back(), 0xA5, size);
  }
  for (void* block : blocks) std::free(block);

  int w = 0, h = 0, d = 0;
  unsigned char* data = host->LoadImageData(bbStr("velmor://data/no_tables.jpg"), &w, &h, &d);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(w * h * d, 16 * 16 * 3);
  EXPECT_EQ(std::count(data, data + w * h * d, 128), w * h * d);
  std::free(data);
}

// Found by fuzzing: a damaged stream whose block values add up past the int
// range in the decoder (with 16-bit quantization tables), before a marker it
// does not know ends the file. Only values go wrong on the way, and the file
// is refused. (GCC narrows that multiply; clang's UBSan sees the overflow, so
// the file lives among the image fuzzer's seeds, decoded in every short pass.)
TEST_F(Surfaces, AJpegWhoseBlockValuesOverflowIsRefused) {
  const std::string jpg = ReadBytes(std::string(TAMVEX_SOURCE_DIR) + "/fuzz/seeds/fuzz_image/dc_overflow.jpg");
  ASSERT_FALSE(jpg.empty());
  WriteBytes(dir.File("dc_overflow.jpg"), jpg);
  int w = 0, h = 0, d = 0;
  EXPECT_EQ(host->LoadImageData(bbStr("velmor://data/dc_overflow.jpg"), &w, &h, &d), nullptr);
}

TEST_F(Surfaces, LoadImageMakesFramesOfAFileInTheDataFolder) {
  ASSERT_TRUE(WritePng(dir.File("strip.png"), 64, 16, 4, SolidRgba(64, 16, 255, 0, 0, 128)));
  c_Image* strip = bb_graphics_LoadImage(u"strip.png", 4, IMAGE_MIDHANDLE);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->p_Frames(), 4);
  EXPECT_EQ(strip->p_Width(), 16);
  EXPECT_EQ(strip->m_frames[3].m_x, 48);
  EXPECT_EQ(strip->p_HandleX(), 8.0f);
  EXPECT_NE(strip->m_surface->m_seq, -1) << "bound at load under the current context";
  ASSERT_EQ(gl.uploads.size(), 2u);
  EXPECT_EQ(gl.uploads[1].first[0], 128) << "premultiplied on load";
  EXPECT_EQ(strip->m_surface->m_data, nullptr) << "the texture keeps the pixels";

  c_Image* grid = bb_graphics_LoadImage2(u"strip.png", 16, 8, 8, 0);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->m_frames[4].m_x, 0);
  EXPECT_EQ(grid->m_frames[4].m_y, 8);
  EXPECT_EQ(grid->m_surface, strip->m_surface) << "one file, one decoding";
  EXPECT_EQ(gl.uploads.size(), 2u);

  // A new context decodes the file again for its texture.
  glfwGraphicsSeq = 2;
  strip->m_surface->Bind();
  ASSERT_EQ(gl.uploads.size(), 4u);
  EXPECT_EQ(gl.uploads[3].first[0], 128);
  EXPECT_EQ(strip->m_surface->m_data, nullptr);
  delete strip;
  delete grid;

  c_Image* again = bb_graphics_LoadImage(u"strip.png", 1, 0);
  ASSERT_NE(again, nullptr) << "a file whose surface has gone is loaded afresh";
  delete again;
}

// Files decoded ahead by the worker load as they would have on the spot; a
// load that comes before the worker is done waits for it.
TEST_F(Surfaces, PreloadedImagesLoadTheSamePixels) {
  const int kFiles = 6;
  for (int i = 0; i < kFiles; ++i)
    ASSERT_TRUE(WritePng(dir.File("p" + std::to_string(i) + ".png"), 32, 8, 4,
                         SolidRgba(32, 8, static_cast<uint8_t>(40 * i), 0, 0, 128)));
  for (int i = 0; i < kFiles; ++i) EXPECT_EQ(bb_graphics_PreloadImage(bbStr("p" + std::to_string(i) + ".png")), 0);
  EXPECT_EQ(bb_graphics_PreloadImage(u"missing.png"), 0);
  for (int i = 0; i < kFiles; ++i) {
    gl.Reset();
    c_Image* img = bb_graphics_LoadImage(bbStr("p" + std::to_string(i) + ".png"), 4, 0);
    ASSERT_NE(img, nullptr) << i;
    ASSERT_EQ(gl.uploads.size(), 2u);
    EXPECT_EQ(gl.uploads[1].first[0], 40 * i * 128 / 255) << i;
    EXPECT_EQ(bb_graphics_ImagePreloaded(bbStr("p" + std::to_string(i) + ".png")), 1);
    delete img;
  }
  EXPECT_EQ(bb_graphics_LoadImage(u"missing.png", 1, 0), nullptr);

  // Finishing drops what was never taken; a later load decodes on the spot.
  EXPECT_EQ(bb_graphics_PreloadImage(u"p0.png"), 0);
  gxtkFinishPreloads();
  c_Image* img = bb_graphics_LoadImage(u"p0.png", 4, 0);
  EXPECT_NE(img, nullptr);
  delete img;
}

}  // namespace

namespace {

// A stepped upload sends whole rows a slice at a time; drawing the surface,
// or the end of the steps, sends the rest. The rows reach GL once each, in
// order.
TEST_F(Surfaces, SteppedUploadsSendEveryRowOnce) {
  ASSERT_TRUE(WritePng(dir.File("tall.png"), 64, 32, 4, SolidRgba(64, 32, 255, 255, 255, 255)));
  const int rowBytes = 64 * 4;
  struct Case {
    const char* what;
    bool drawEarly;
  } cases[] = {{"continued to the end", false}, {"drawn after one step", true}};
  for (const Case& c : cases) {
    gxtkSetUploadStep(10 * rowBytes + 5);  // ten whole rows
    gl.Reset();
    c_Image* img = bb_graphics_LoadImage(u"tall.png", 1, 0);
    ASSERT_NE(img, nullptr);
    gxtkSurface* s = img->m_surface;
    EXPECT_NE(s->m_data, nullptr) << c.what << ": kept until all rows are sent";
    if (c.drawEarly) {
      dev->DrawSurface(s, 0, 0);
    } else {
      while (gxtkContinueUploads(10 * rowBytes) > 0) {
      }
    }
    std::vector<int> rows;
    for (const auto& u : gl.uploads)
      if (u.sub) {
        EXPECT_EQ(u.width, 64);
        for (int y = u.y; y < u.y + u.height; ++y) rows.push_back(y);
      }
    ASSERT_EQ(rows.size(), 32u) << c.what;
    for (int y = 0; y < 32; ++y) EXPECT_EQ(rows[static_cast<size_t>(y)], y) << c.what;
    EXPECT_EQ(gl.uploads[1].height, 10) << c.what;
    EXPECT_EQ(s->m_data, nullptr) << c.what;
    EXPECT_EQ(gxtkContinueUploads(rowBytes), 0);
    delete img;
  }
  gxtkSetUploadStep(0);
}

// A picture over GXTK_TEXTURE_TILE pixels a side is tiles: a stepped upload
// makes one tile's texture, or sends one slice, per step, every tile gets each
// of its rows once, and a tile row's pixels go back once all its tiles have
// them.
TEST_F(Surfaces, LargePicturesAreTilesMadeAStepAtATime) {
  constexpr int width = 2500, height = 1100;  // tiles: 1024 + 1024 + 452 wide, 1024 + 76 high
  std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4, 255);
  for (int y = 0; y < height; ++y) px[static_cast<size_t>(y) * width * 4] = static_cast<uint8_t>(y);
  ASSERT_TRUE(WritePng(dir.File("big.png"), width, height, 4, px));
  const int step = 1 << 20;
  gxtkSetUploadStep(step);
  gl.Reset();
  c_Image* img = bb_graphics_LoadImage(u"big.png", 1, 0);
  ASSERT_NE(img, nullptr);
  gxtkSurface* s = img->m_surface;
  ASSERT_TRUE(s->Tiled());
  ASSERT_EQ(s->m_tiles.size(), 6u);
  bool trimmedBeforeTheEnd = false;
  size_t seen = 0;
  for (int steps = 0; steps < 100; ++steps) {
    int made = 0, slices = 0;
    for (; seen < gl.uploads.size(); ++seen) (gl.uploads[seen].sub ? slices : made) += 1;
    EXPECT_LE(made + slices, 1) << "step " << steps;
    trimmedBeforeTheEnd |= s->m_dataTrimmed;
    if (gxtkContinueUploads(step) == 0) break;
  }
  EXPECT_TRUE(trimmedBeforeTheEnd) << "the first tile row's pixels went back early";
  std::map<unsigned int, int> rows;  // texture -> rows it got
  int textures = 0;
  for (const auto& u : gl.uploads) {
    if (!u.sub) {
      ++textures;
      EXPECT_LE(u.width, GXTK_TEXTURE_TILE);
      EXPECT_LE(u.height, GXTK_TEXTURE_TILE);
      continue;
    }
    EXPECT_EQ(u.y, rows[u.texture]) << "texture " << u.texture;
    rows[u.texture] += u.height;
  }
  EXPECT_EQ(textures, 6);
  for (const gxtkSurface::Tile& t : s->m_tiles) {
    EXPECT_EQ(rows[t.texture], t.height) << "tile at " << t.x << "," << t.y;
    EXPECT_FLOAT_EQ(t.uscale, 1.0f / static_cast<float>(t.width));
  }
  EXPECT_EQ(s->m_data, nullptr);
  delete img;
  gxtkSetUploadStep(0);
}

// Drawing a tiled picture: a source rectangle inside one tile is one quad on
// that tile's texture; one over several tiles is a quad per tile, together
// covering the same place; one reaching past the picture's edge stays on the
// edge tile, as one texture's clamped edge would.
TEST_F(Surfaces, TiledPicturesDrawFromTheTileThatHoldsTheSource) {
  ASSERT_TRUE(WritePng(dir.File("big.png"), 2048, 1100, 4, SolidRgba(2048, 1100, 9, 9, 9, 255)));
  c_Image* img = bb_graphics_LoadImage(u"big.png", 1, 0);
  ASSERT_NE(img, nullptr);
  gxtkSurface* s = img->m_surface;
  ASSERT_EQ(s->m_tiles.size(), 4u);
  const struct {
    const char* what;
    int srcX, srcY, w, h;
    std::vector<int> tiles;   // the tiles drawn from, in order
    std::vector<float> xs;    // each quad's left and right edge, window pixels
  } cases[] = {
      {"inside the last tile", 1100, 1030, 50, 40, {3}, {10, 60}},
      {"over all four", 1000, 1000, 100, 50, {0, 1, 2, 3}, {10, 34, 34, 110, 10, 34, 34, 110}},
      {"past the left edge", -10, 0, 20, 10, {0}, {10, 30}},
  };
  for (const auto& c : cases) {
    gl.Reset();
    BeginFrame();
    dev->DrawSurface2(s, 10, 20, c.srcX, c.srcY, c.w, c.h);
    EndFrame();
    ASSERT_EQ(gl.draws.size(), c.tiles.size()) << c.what;
    float area = 0;
    for (size_t i = 0; i < c.tiles.size(); ++i) {
      const gxtkSurface::Tile& t = s->m_tiles[static_cast<size_t>(c.tiles[i])];
      const auto& d = gl.draws[i];
      EXPECT_EQ(d.texture, t.texture) << c.what;
      ASSERT_EQ(d.vertices.size(), 6u) << c.what;
      const gxtkVertex& a = d.vertices[0];
      const gxtkVertex& b = d.vertices[2];
      EXPECT_FLOAT_EQ(a.x, c.xs[2 * i]) << c.what << ", quad " << i;
      EXPECT_FLOAT_EQ(b.x, c.xs[2 * i + 1]) << c.what << ", quad " << i;
      // Texel coordinates are the tile's own: the quad's left edge sits at
      // its source column within the tile.
      EXPECT_FLOAT_EQ(a.u * static_cast<float>(t.width) + static_cast<float>(t.x),
                      static_cast<float>(c.srcX) + (a.x - 10)) << c.what;
      area += (b.x - a.x) * (b.y - a.y);
    }
    EXPECT_FLOAT_EQ(area, static_cast<float>(c.w * c.h)) << c.what;
  }
  delete img;
}

// A file's rows go back to the system as their slices are sent, so the rows
// still to come must keep their pixels; an upload broken off by a new
// context decodes the file again instead of sending rows already given back.
TEST_F(Surfaces, SteppedUploadsKeepTheRowsStillToCome) {
  constexpr int width = 2048, height = 12, rowBytes = width * 4;  // a row spans two pages
  std::vector<uint8_t> rgba(static_cast<size_t>(rowBytes) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(10 + 20 * y), p[1] = 7, p[2] = 9, p[3] = 255;
    }
  ASSERT_TRUE(WritePng(dir.File("rows.png"), width, height, 4, rgba));
  // Every texture (the picture is two tiles wide) gets each row once, in order.
  auto expectRows = [height](const std::vector<gxtkRecordingGL::TexUpload>& uploads, size_t from, const char* what) {
    std::map<unsigned int, int> next;  // texture -> row it takes next
    for (size_t i = from; i < uploads.size(); ++i) {
      if (!uploads[i].sub) continue;
      int& y = next[uploads[i].texture];
      EXPECT_EQ(uploads[i].y, y) << what;
      EXPECT_EQ(uploads[i].first[0], 10 + 20 * y) << what << ", row " << y;
      EXPECT_EQ(uploads[i].first[3], 255) << what << ", row " << y;
      y += uploads[i].height;
    }
    EXPECT_EQ(next.size(), 2u) << what;
    for (const auto& n : next) EXPECT_EQ(n.second, height) << what;
  };
  gxtkSetUploadStep(2 * rowBytes);
  gl.Reset();
  c_Image* img = bb_graphics_LoadImage(u"rows.png", 1, 0);
  ASSERT_NE(img, nullptr);
  gxtkSurface* s = img->m_surface;
  while (gxtkContinueUploads(2 * rowBytes) > 0) {
  }
  expectRows(gl.uploads, 0, "sent in slices");
  EXPECT_EQ(s->m_data, nullptr);
  delete img;

  gl.Reset();
  img = bb_graphics_LoadImage(u"rows.png", 1, 0);
  ASSERT_NE(img, nullptr);
  gxtkContinueUploads(2 * rowBytes);  // rows 0..3 sent and given back
  const int savedSeq = glfwGraphicsSeq;
  ++glfwGraphicsSeq;  // a new context before the rest went
  const size_t before = gl.uploads.size();
  dev->DrawSurface(img->m_surface, 0, 0);
  expectRows(gl.uploads, before, "sent again under a new context");
  glfwGraphicsSeq = savedSeq;
  delete img;
  gxtkSetUploadStep(0);
}

}  // namespace
