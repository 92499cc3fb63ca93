// manpage.h - reading a hand-written manual page (dist/*.in) in a test, to
// check it against the flag table it describes:
//   const std::string options = tv::ManualSection("dist/tamvex.6.in", "OPTIONS");
//   EXPECT_NE(options.find("--help"), std::string::npos);
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace tv {

// The section of the page (from its ".SH NAME" line to the next), with
// troff's backslashes dropped so that "\-\-help" reads "--help"; "" when the
// file or the section is missing. path is relative to the source tree.
inline std::string ManualSection(const std::string& path, const std::string& name) {
  std::ifstream in(std::string(TAMVEX_SOURCE_DIR) + "/" + path);
  std::string page;
  for (std::istreambuf_iterator<char> c(in), end; c != end; ++c)
    if (*c != '\\') page += *c;
  const size_t at = page.find(".SH " + name + "\n");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("\n.SH", at + 1) - at);
}

}  // namespace tv
