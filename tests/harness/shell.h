// shell.h - running a command from a real-window test (xdotool, xwininfo).
// Main thread of the test only.
#pragma once

#include <string>

namespace tv {

// Runs `command` through /bin/sh and returns its standard output without the
// trailing newlines and spaces ("" when it cannot be started). The command is
// the test's own text: never pass it anything read from the program under test.
std::string Shell(const std::string& command);

}  // namespace tv
