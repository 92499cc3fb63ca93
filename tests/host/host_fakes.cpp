/*
 * Runs code in a forked child and reports to the parent its standard output, read through a pipe,
 * and how it ended.
 */
#include "host_fakes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

ChildOutcome RunInChild(const std::function<void()>& body) {
  ChildOutcome outcome;
  int fds[2];
  if (::pipe(fds) != 0) return outcome;
  // Empties the buffer before the fork, or the child would inherit pending text and write it into
  // the pipe.
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    body();
    std::fflush(stdout);
    ::_exit(99);
  }
  ::close(fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) outcome.out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.status = outcome.exited ? WEXITSTATUS(status) : 0;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return outcome;
}
