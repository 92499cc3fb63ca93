/*
 * Turns asset names into file-system paths, loads whole files and decodes their text, and writes
 * files by replacing them. A name is completed by bb_data_FixDataPath, then mapped by
 * bb_files_MapPath, and only then fit for bb_files_Open, which does no mapping itself. Loads
 * gather their bytes in bb_files_ReadAll, while state saves and file copies both end in the UTF-8
 * form of bb_files_ReplaceFile. The module keeps no changing state of its own: the internal folder
 * lives in a string the caller holds.
 */
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

const char16_t* const BB_STATE_FILE = u"./.velmorstate";
const char16_t* const BB_REJECTED_SUFFIX = u".rejected";

namespace {

const bbString kVelmor = u"velmor:";
const bbString kDataPrefix = u"velmor://data/";
const bbString kInternalPrefix = u"velmor://internal/";
const bbString kExternalPrefix = u"velmor://external/";

bool StartsWith(const bbString& s, const bbString& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// write() that retries only on EINTR; returns the bytes written.
size_t WriteOnce(int fd, const char* data, size_t size) {
  ssize_t n;
  do {
    n = ::write(fd, data, size);
  } while (n < 0 && errno == EINTR);
  // An error counts as zero bytes and a partial write is returned as it is, so the caller has to
  // compare the result with size.
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// In the browser, files live in memory until the page copies them to its
// persistent storage (IndexedDB); a written file asks for that copy.
void KeepInBrowser() {
#ifdef __EMSCRIPTEN__
  // Queued on the browser's main thread without waiting, so a save returns before the page has
  // made its copy.
  MAIN_THREAD_ASYNC_EM_ASM({ if (Module.tamvexPersist) Module.tamvexPersist(); });
#endif
}

}  // namespace

bbString bb_data_FixDataPath(const bbString& path) {
  const size_t colon = path.find(u":/");
  // The first "/" must be the one right after the colon: "C:/a" has them at 2 and 1 and stays,
  // while "a/b:/c" has its first "/" at 1 and its colon at 3, so it gets the data prefix.
  if (colon != bbString::npos && path.find(u'/') == colon + 1) return path;
  if (StartsWith(path, u"./") || StartsWith(path, u"/")) return path;
  return kDataPrefix + path;
}

bbString bb_files_FolderOf(const bbString& programFile) {
  bbString p = programFile;
  for (char16_t& c : p) {
    if (c == u'\\') c = u'/';
  }
  const size_t slash = p.rfind(u'/');
  // A program directly under the root, "/game", gives the empty string, from which
  // bb_files_DataFolder makes "/data".
  return slash == bbString::npos ? bbString() : p.substr(0, slash);
}

bbString bb_files_ProgramFolder() {
#ifdef __EMSCRIPTEN__
  return u"/game";  // where the page's data package puts the data folder
#else
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (n <= 0) return bbString();
  // readlink writes no terminating zero, so the length has to come from n.
  return bb_files_FolderOf(bbStr(std::string(buf, static_cast<size_t>(n))));
#endif
}

bool bb_files_IsDataPath(const bbString& path) { return StartsWith(path, kDataPrefix); }

bbString bb_files_DataFolder(const bbString& programFolder) { return programFolder + u"/data"; }

bool bb_files_IsFolder(const bbString& fsPath) {
  struct stat st;
  return !fsPath.empty() && ::stat(bbToUtf8(fsPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string bb_files_Describe(const bbString& fsPath) {
  std::string path = bbToUtf8(fsPath);
  if (path.compare(0, 2, "./") != 0) return path;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  // cwd[1] is zero only when the working folder is "/", where a second slash would give "//name"
  // instead of "/name".
  return std::string(cwd) + (cwd[1] ? "/" : "") + path.substr(2);
}

bbString bb_files_MapPath(const bbString& path, const bbString& programFolder,
                          bbString* internalFolder) {
  if (!StartsWith(path, kVelmor)) return path;
  if (StartsWith(path, kDataPrefix)) {
    return bb_files_DataFolder(programFolder) + u"/" + path.substr(kDataPrefix.size());
  }
  if (StartsWith(path, kInternalPrefix)) {
    // Once set, the folder stays, even if a later call passes another programFolder.
    if (internalFolder->empty()) *internalFolder = programFolder + u"/internal";
    return *internalFolder + u"/" + path.substr(kInternalPrefix.size());
  }
  if (StartsWith(path, kExternalPrefix)) {
    return programFolder + u"/external/" + path.substr(kExternalPrefix.size());
  }
  // bb_files_Open and bb_files_IsFolder both refuse an empty path, so an unknown prefix never
  // reaches the file system.
  return bbString();
}

FILE* bb_files_Open(const bbString& fsPath, const bbString& mode) {
  if (fsPath.empty()) return nullptr;
  return std::fopen(bbToUtf8(fsPath).c_str(), bbToUtf8(mode).c_str());
}

std::vector<unsigned char> bb_files_ReadAll(FILE* file) {
  std::vector<unsigned char> bytes;
  for (;;) {
    const size_t at = bytes.size();
    bytes.resize(at + BB_FILES_READ_PIECE);
    const size_t n = std::fread(bytes.data() + at, 1, BB_FILES_READ_PIECE, file);
    bytes.resize(at + n);
    // A 5,000-byte file takes reads of 4,096 and 904; one of exactly 4,096 needs a second read
    // that returns 0. A read error also ends the loop, and only ferror tells it from the end of
    // the file.
    if (n < static_cast<size_t>(BB_FILES_READ_PIECE)) break;
  }
  return bytes;
}

unsigned char* bb_files_ReadBlock(FILE* file, int* size) {
  const std::vector<unsigned char> bytes = bb_files_ReadAll(file);
  // The size is reported as an int, so a larger file is refused; *size is written only on success.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (!block) return nullptr;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return block;
}

bbString bb_files_DecodeText(const unsigned char* bytes, size_t size) {
  bbString text;
  if (size >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE))) {
    const bool bigEndian = bytes[0] == 0xFE;
    text.reserve(size / 2);
    // Starts after the mark and takes whole pairs, so an odd last byte is dropped. FF FE 41 00
    // gives the single unit 0x0041.
    for (size_t i = 2; i + 1 < size; i += 2) {
      const unsigned hi = bigEndian ? bytes[i] : bytes[i + 1];
      const unsigned lo = bigEndian ? bytes[i + 1] : bytes[i];
      text.push_back(static_cast<char16_t>((hi << 8) | lo));
    }
    return text;
  }
  size_t start = 0;
  if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) start = 3;
  // bbStr decodes one- to three-byte forms and falls back to one unit per byte.
  return bbStr(std::string(reinterpret_cast<const char*>(bytes) + start, size - start));
}

bbString bb_files_LoadText(const bbString& fsPath) {
  FILE* f = bb_files_Open(fsPath, u"rb");
  if (!f) return bbString();
  const std::vector<unsigned char> bytes = bb_files_ReadAll(f);
  std::fclose(f);
  return bb_files_DecodeText(bytes.data(), bytes.size());
}

std::string bb_files_EncodeState(const bbString& state) { return bbToUtf8(state); }

int bb_files_SaveStateFile(const bbString& fsPath, const bbString& state) {
  return bb_files_ReplaceFile(fsPath, bb_files_EncodeState(state));
}

int bb_files_CopyFile(const bbString& from, const bbString& to) {
  FILE* f = bb_files_Open(from, u"rb");
  if (!f) return BB_SAVE_CANNOT_OPEN;
  const std::vector<unsigned char> bytes = bb_files_ReadAll(f);
  // Asked before fclose, after which the stream may not be used; without it, a partly read source
  // would replace the target.
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return BB_SAVE_CANNOT_OPEN;
  return bb_files_ReplaceFile(to, std::string(bytes.begin(), bytes.end()));
}

int bb_files_ReplaceFile(const bbString& fsPath, const std::string& bytes) {
  return bb_files_ReplaceFile(bbToUtf8(fsPath), bytes);
}

int bb_files_ReplaceFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return BB_SAVE_CANNOT_OPEN;
  // Same folder as the file, so the rename cannot cross file systems.
  const std::string temp = path + ".tmp" + std::to_string(static_cast<long>(::getpid()));

  // The process number keeps two programs' temporaries apart, but calls within one process share
  // the name, so saves to one path must not overlap. O_TRUNC clears a leftover of the same name.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return BB_SAVE_CANNOT_OPEN;
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);  // keep the file's permissions

  bool complete = WriteOnce(fd, bytes.data(), bytes.size()) == bytes.size();
  complete = complete && ::fsync(fd) == 0;
  // close stands first so that it runs even after a failed write or fsync; its own error also
  // fails the save. All this must precede the rename, or a crash could leave the new name on
  // unwritten data.
  complete = (::close(fd) == 0) && complete;
  if (!complete) {
    ::unlink(temp.c_str());
    return BB_SAVE_SHORT_WRITE;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return BB_SAVE_CANNOT_OPEN;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  const size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/", and "/home/a.txt" gives "/home".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  KeepInBrowser();
  return BB_SAVE_OK;
}
