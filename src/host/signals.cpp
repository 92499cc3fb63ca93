// Fatal processor signals: a message, the call stack and exit status -1.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "host/glfwgame.h"

namespace {

// Runs on the faulting thread: only async-signal-safe calls from here on.
void OnFatalSignal(int sig) {
  const char* what = "Unknown signal";
  if (sig == SIGSEGV) what = "Memory access violation";
  if (sig == SIGILL) what = "Illegal instruction";
  if (sig == SIGFPE) what = "Floating point exception";
  static const char kPrefix[] = BB_LINE_PREFIX "Velmor Runtime Error : ";
  ssize_t ignored = ::write(STDOUT_FILENO, kPrefix, sizeof kPrefix - 1);
  ignored = ::write(STDOUT_FILENO, what, std::strlen(what));
  ignored = ::write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  bbPrintCallStack();
  ::_exit(-1);
}

}  // namespace

void BBVelmorGame::InstallSignalHandlers() {
  bbPrepareCallStack();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
}
