// fuzz_datapath.cpp - data-path fixing and mapping to the file system.
//
// Input: text (first byte picks one code unit per byte or two), split at its
// first NUL into a path and the program's folder. A "velmor:" path maps below
// the folder or to nothing; any other path comes back as it was.
#include <cstdint>

#include "files/files.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bbString text = FuzzTextTagged(data, size);
  const size_t nul = text.find(u'\0');
  const bbString path = text.substr(0, nul);
  const bbString folder = nul == bbString::npos ? bbString(u"/opt/tamvex") : text.substr(nul + 1);

  const bbString fixed = bb_data_FixDataPath(path);
  if (fixed != path && fixed != u"velmor://data/" + path) __builtin_trap();

  bbString internal;
  const bbString mapped = bb_files_MapPath(fixed, folder, &internal);
  const bool velmor = fixed.compare(0, 7, u"velmor:") == 0;
  if (!velmor && mapped != fixed) __builtin_trap();
  if (velmor && !mapped.empty() && mapped.compare(0, folder.size() + 1, folder + u"/") != 0) __builtin_trap();

  const bbString parent = bb_files_FolderOf(path);
  if (parent.size() > path.size() || parent.find(u'\\') != bbString::npos) __builtin_trap();
  return 0;
}
