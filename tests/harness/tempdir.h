// tempdir.h - tv::TempDir: a fresh folder for a test's files, removed with
// everything in it when the object goes.
//
// The one temporary-folder helper of the test binaries (they all link the
// harness library):
//   tv::TempDir dir("tvaudio-");              // $TMPDIR (or /tmp)/tvaudio-XXXXXX
//   std::string path = dir.Write("a.wav", bytes);
//   EXPECT_TRUE(dir.Has("a.wav"));
// path() is "" when no folder could be made (a test asserts on Made()).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "tamvex-");
  ~TempDir();  // removes the folder and everything in it
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool Made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }  // path of a file in it
  bool Has(const std::string& name) const;  // the file (or folder) exists
  // Writes the bytes into the file `name` (replacing it); returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

}  // namespace tv
