// Any bytes in the state file decode without fault, and decoded text saved
// again reads back unchanged (except a leading byte-order-mark unit, which
// the next load drops by design).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bbString text = bb_files_DecodeText(data, size);
  if (!text.empty() && text[0] == 0xFEFF) return 0;
  const std::string bytes = bb_files_EncodeState(text);
  const bbString again = bb_files_DecodeText(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  if (again != text) std::abort();
  return 0;
}
