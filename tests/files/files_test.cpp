// Data paths, whole-file reads, text decoding and the state file.
#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "harness/tempdir.h"
#include "host/app.h"
#include "host/bbgame.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Returns the raw bytes, without newline translation or decoding. A file that cannot be opened
// gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the old content entirely. The stream closes when the function returns, so the bytes are
// there for the next read.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Asks for existence alone, so a folder of that name counts too.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Runs each case in a fresh folder that is also the working directory, as
// the state file lives in the working directory.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.Made());
    dir = temp.path();
    // The old working directory is recorded before the change, as TearDown needs it to go back.
    ASSERT_NE(::getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
  }
  // Leaves the folder before temp is destroyed, so the process does not stand in a directory that
  // is going away.
  void TearDown() override { ASSERT_EQ(::chdir(oldCwd), 0); }
  // Files in the folder other than the state file (left-over temporaries).
  std::vector<std::string> Others() {
    std::vector<std::string> names;
    // The -A option lists names that begin with a dot, without "." and "..". A plain ls would hide
    // a left-over temporary whose name starts like that of the state file.
    FILE* ls = ::popen(("ls -A '" + dir + "'").c_str(), "r");
    char line[512];
    while (ls && std::fgets(line, sizeof line, ls)) {
      std::string name(line);
      // fgets keeps the newline at the end of the line, which would make the comparison with the
      // state file's name fail.
      if (!name.empty() && name.back() == '\n') name.pop_back();
      if (name != ".velmorstate") names.push_back(name);
    }
    if (ls) ::pclose(ls);
    return names;
  }
  tv::TempDir temp{"tv_files_"};
  std::string dir;
  char oldCwd[PATH_MAX];
  BBGame host;  // the base host maps no paths: "./.velmorstate" is used as it stands
};

// ---- paths ---------------------------------------------------------------------

TEST(FilesPaths, FixDataPathPrefixesOnlyRelativeNames) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"gfx/font.png", u"velmor://data/gfx/font.png"},
      {u"/tmp/a.png", u"/tmp/a.png"},
      {u"./a.png", u"./a.png"},
      {u"D:/a.png", u"D:/a.png"},
      {u"velmor://data/a.png", u"velmor://data/a.png"},
      {u"http://host/x", u"http://host/x"},
      {u"a:b/c:/d", u"velmor://data/a:b/c:/d"},  // first slash is not the one after the colon
      {u"a.png", u"velmor://data/a.png"},
      {u"", u"velmor://data/"},
  };
  // A name is left alone when it starts with a slash or "./", or when its first slash directly
  // follows a colon. In "D:/a.png" that slash comes right after the colon; in "a:b/c:/d" it comes
  // after the b, so the name counts as relative and gets the prefix.
  for (const auto& c : cases) EXPECT_EQ(bb_data_FixDataPath(c.in), bbString(c.out)) << bbToUtf8(c.in);
}

TEST(FilesPaths, MapsPrefixesBelowTheProgramFolder) {
  // The last part is cut off and backslashes become forward slashes, so the mapped paths below use
  // one kind of separator.
  const bbString folder = bb_files_FolderOf(u"D:\\Games\\TV\\game.exe");
  EXPECT_EQ(folder, u"D:/Games/TV");
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"velmor://data/sfx/jump.wav", u"D:/Games/TV/data/sfx/jump.wav"},
      {u"velmor://internal/x.txt", u"D:/Games/TV/internal/x.txt"},
      {u"velmor://external/y.txt", u"D:/Games/TV/external/y.txt"},
      {u"velmor://other/x", u""},
      {u"velmor:", u""},
      {u"plain/name.txt", u"plain/name.txt"},
      {u"./.velmorstate", u"./.velmorstate"},
  };
  // Shared by all the cases: MapPath fills it in while it is still empty and uses it again
  // afterwards. A velmor path with an unknown place maps to an empty string, while a path without
  // that scheme passes through unchanged.
  bbString internal;
  for (const auto& c : cases) {
    EXPECT_EQ(bb_files_MapPath(c.in, folder, &internal), bbString(c.out)) << bbToUtf8(c.in);
  }
  EXPECT_EQ(internal, u"D:/Games/TV/internal");
  // Once set, the internal folder is kept.
  EXPECT_EQ(bb_files_MapPath(u"velmor://internal/z", u"/elsewhere", &internal), u"D:/Games/TV/internal/z");
}

TEST(FilesPaths, ProgramFolderIsTheFolderOfTheRunningProgram) {
  // This test binary lives in <build>/tests.
  char real[PATH_MAX];
  // realpath resolves symbolic links in the build path, so that both sides of the comparison name
  // the folder in the same form.
  ASSERT_NE(::realpath(TAMVEX_BINARY_DIR "/tests", real), nullptr);
  EXPECT_EQ(bb_files_ProgramFolder(), bbStr(real));
  // A name without any slash has no folder part, and the result is empty rather than ".".
  EXPECT_EQ(bb_files_FolderOf(u"game"), u"");
}

TEST(FilesPaths, OpenFailsForEmptyAndMissingPaths) {
  EXPECT_EQ(bb_files_Open(u"", u"rb"), nullptr);
  EXPECT_EQ(bb_files_Open(u"/nonexistent/dir/file", u"rb"), nullptr);
  BBGame host;
  EXPECT_EQ(host.OpenFile(u"/nonexistent/x", u"rb"), nullptr);
  int size = -1;
  // Null means failure here, which differs from an empty file: that one loads as a block with size
  // 0. LoadString makes no such difference and gives empty text for a missing file.
  EXPECT_EQ(host.LoadData(u"/nonexistent/x", &size), nullptr);
  EXPECT_EQ(host.LoadString(u"/nonexistent/x"), u"");
}

// ---- text decoding --------------------------------------------------------------

TEST(FilesText, DecodesByteOrderMarksUtf8AndFallsBackToBytes) {
  // A mark chooses UTF-16 in its byte order, or is skipped for UTF-8. Sequences of up to three
  // bytes are joined: E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. Where a sequence is broken,
  // cut off or four bytes long, the bytes come through as one unit apiece, so 41 E9 42 reads as
  // three characters.
  const struct {
    const char* name;
    Bytes bytes;
    bbString text;
  } cases[] = {
      {"empty", {}, u""},
      {"utf16 le", {0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}, u"AB"},
      {"utf16 be", {0xFE, 0xFF, 0x00, 0x41, 0x20, 0xAC}, u"A\u20AC"},
      {"utf16 odd byte dropped", {0xFF, 0xFE, 0x41, 0x00, 0x42}, u"A"},
      {"utf16 mark only", {0xFE, 0xFF}, u""},
      {"utf8 mark skipped", {0xEF, 0xBB, 0xBF, 0x41}, u"A"},
      {"utf8 mark alone", {0xEF, 0xBB, 0xBF}, u""},
      {"two bytes of a mark", {0xEF, 0xBB}, u"\u00EF\u00BB"},  // cut-off sequence: bytes
      {"utf8 forms", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}, u"A\u00E9\u20AC"},
      {"overlong accepted", {0xC0, 0x80}, bbString(1, u'\0')},
      {"surrogate accepted", {0xED, 0xA0, 0x80}, bbString(1, char16_t(0xD800))},
      {"invalid lead", {0x41, 0xE9, 0x42}, u"A\u00E9B"},
      {"four-byte lead", {0xF0, 0x9F, 0x98, 0x80}, u"\u00F0\u009F\u0098\u0080"},
      {"stray continuation", {0x80, 0x41}, u"\u0080A"},
      {"bad continuation", {0xC3, 0x41}, u"\u00C3A"},
      {"cut off at end", {0x41, 0xE2, 0x82}, u"A\u00E2\u0082"},
      {"mark then invalid", {0xEF, 0xBB, 0xBF, 0xFF}, u"\u00FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bb_files_DecodeText(c.bytes.data(), c.bytes.size()), c.text) << c.name;
  }
}

// ---- whole-file reads -----------------------------------------------------------

TEST_F(InTempDir, LoadDataReadsWholeFilesAcrossPieceBoundaries) {
  // The sizes lie on, just below and just above 4096, where a reader working in pieces would lose
  // or repeat bytes. Size 0 must still give a block that is not null.
  for (int size : {0, 1, 4095, 4096, 4097, 8192, 10000}) {
    std::string bytes(static_cast<size_t>(size), '\0');
    // i * 7 alone repeats every 256 bytes, so a swapped or repeated piece would go unseen. Adding
    // i / 256 shifts each run: byte 0 is 0, but byte 4096 is 16.
    for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 256);
    WriteFile("blob.bin", bytes);
    int got = -1;
    unsigned char* block = host.LoadData(u"./blob.bin", &got);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(got, size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), static_cast<size_t>(got)), bytes) << size;
    // The block comes from the C allocator and belongs to the caller, who must release it with
    // free, not delete.
    std::free(block);
  }
}

TEST_F(InTempDir, LoadStringDecodesTheFile) {
  WriteFile("t.txt", "\xEF\xBB\xBFh\xC3\xA9");
  EXPECT_EQ(host.LoadString(u"t.txt"), u"h\u00E9");
}

// ---- the state file ---------------------------------------------------------------

TEST_F(InTempDir, SaveWritesEachUnitOnItsOwnAndLoadReadsItBack) {
  // Units are encoded one by one in one to three bytes, so the halves of a surrogate pair become
  // three bytes apiece: D83D gives ED A0 BD. A standard four-byte form would not survive the
  // reload, as the decoder does not join those. The nul case passes its length, since a C string
  // would end at the first byte.
  const struct {
    const char* name;
    bbString state;
    std::string bytes;
  } cases[] = {
      {"three units of 1, 2 and 3 bytes", u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {"empty", u"", ""},
      {"surrogate pair unit by unit", bbString{char16_t(0xD83D), char16_t(0xDE00)}, "\xED\xA0\xBD\xED\xB8\x80"},
      {"nul and 0x7FF", bbString{char16_t(0), char16_t(0x7FF)}, std::string("\0\xDF\xBF", 3)},
      {"record", u"KIVO_v2.0|1|2|3", "KIVO_v2.0|1|2|3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host.SaveState(c.state), 0) << c.name;
    EXPECT_EQ(ReadFile(".velmorstate"), c.bytes) << c.name;
    EXPECT_EQ(host.LoadState(), c.state) << c.name;
  }
  EXPECT_TRUE(Others().empty());
}

TEST_F(InTempDir, LeadingByteOrderMarkUnitIsLostOnReload) {
  EXPECT_EQ(host.SaveState(u"\uFEFFA"), 0);
  // The unit FEFF encodes to the same three bytes as a UTF-8 mark, so the reader skips it. The
  // literal is split because "\xBFA" would be taken as one longer hex escape.
  EXPECT_EQ(ReadFile(".velmorstate"), "\xEF\xBB\xBF" "A");
  EXPECT_EQ(host.LoadState(), u"A");
}

TEST_F(InTempDir, ForeignStateFilesDecodeByTheTextRules) {
  // The length is given because the text holds zero bytes, at which a plain literal would be cut
  // off.
  WriteFile(".velmorstate", std::string("\xFF\xFE\x41\x00\x42\x00", 6));
  EXPECT_EQ(host.LoadState(), u"AB");
  WriteFile(".velmorstate", "\x41\xE9\x42");
  EXPECT_EQ(host.LoadState(), u"A\u00E9B");
  WriteFile(".velmorstate", std::string(4096, 'x'));
  EXPECT_EQ(host.LoadState(), bbString(4096, u'x'));
}

TEST_F(InTempDir, MissingStateLoadsEmptyAndCreatesNothing) {
  EXPECT_EQ(host.LoadState(), u"");
  EXPECT_EQ(bb_app_LoadState(), u"");
  // Checked after both ways of loading and before the first save, since loading must not create
  // the file.
  EXPECT_FALSE(Exists(".velmorstate"));
  bb_app_SaveState(u"x");
  EXPECT_EQ(bb_app_LoadState(), u"x");
}

TEST_F(InTempDir, SaveKeepsTheFilePermissions) {
  ASSERT_EQ(host.SaveState(u"one"), 0);
  // Saving puts a new file in place of the old one, so the mode has to be carried over. 0600 is
  // narrower than what a new file usually gets, so a lost mode would show.
  ASSERT_EQ(::chmod(".velmorstate", 0600), 0);
  ASSERT_EQ(host.SaveState(u"two"), 0);
  struct stat st;
  ASSERT_EQ(::stat(".velmorstate", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InTempDir, SaveThatCannotCreateItsFileFailsAndLeavesNothing) {
  EXPECT_EQ(bb_files_SaveStateFile(u"./missing-folder/.velmorstate", u"x"), BB_SAVE_CANNOT_OPEN);
  EXPECT_EQ(bb_files_SaveStateFile(u"", u"x"), BB_SAVE_CANNOT_OPEN);
  // A folder standing where the state file should be cannot be replaced by a file.
  ASSERT_EQ(::mkdir(".velmorstate", 0755), 0);
  EXPECT_EQ(host.SaveState(u"x"), BB_SAVE_CANNOT_OPEN);
  EXPECT_TRUE(Others().empty());
}

// Runs a save with the process's file size limit at `limit` bytes.
int SaveUnderSizeLimit(BBGame& host, const bbString& state, rlim_t limit) {
  struct rlimit old;
  ::getrlimit(RLIMIT_FSIZE, &old);
  // A copy of the old limits with just the soft one changed. The hard limit stays, so the process
  // may raise the soft one again after the save.
  struct rlimit small = old;
  small.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The limit holds for every file the process writes, so nothing but the save may run until it is
  // restored.
  const int result = host.SaveState(state);
  ::setrlimit(RLIMIT_FSIZE, &old);
  return result;
}

TEST_F(InTempDir, ShortWriteFailsAndKeepsThePreviousRecord) {
  const bbString before = u"KIVO_v2.0|previous record";
  ASSERT_EQ(host.SaveState(before), 0);
  // By default this signal would end the whole test program. The new state is 200 bytes against a
  // limit of 64, so the write stops partway, and the save must report that and leave the earlier
  // 25-byte record alone.
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);  // the write comes back short instead
  const int result = SaveUnderSizeLimit(host, bbString(200, u'n'), 64);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, BB_SAVE_SHORT_WRITE);
  EXPECT_EQ(host.LoadState(), before);
  EXPECT_TRUE(Others().empty());  // the half-written temporary is gone
}

TEST_F(InTempDir, SaveKilledHalfwayKeepsThePreviousRecord) {
  const bbString before = u"KIVO_v2.0|previous record";
  ASSERT_EQ(host.SaveState(before), 0);
  // The child is killed by the file-size signal at its write: the file is
  // open, nothing of the new record is on disk yet.
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        SaveUnderSizeLimit(host, bbString(5000, u'n'), 0);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
  // The signal setting and the limit were changed in the forked child, so this process can read
  // and save as usual. Had the save returned there, the child would have exited with 0 and failed
  // the expectation.
  EXPECT_EQ(host.LoadState(), before);
  EXPECT_EQ(host.SaveState(u"after"), 0);  // a left-over temporary does not stand in the way
  EXPECT_EQ(host.LoadState(), u"after");
}

}  // namespace
