/*
 * Reads a command's piped output until it ends; the exit status is dropped, so a failing command
 * yields whatever it printed.
 */
#include "harness/shell.h"

#include <cstdio>

namespace tv {

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace tv
