// fault_worker.cc - a verifier worker for the scores server's tests only.
//
// `tamvex_fault_worker --verify-worker` answers jobs as the game's worker
// does (tv_VerifyWorker, game/verify.h), except a job whose bytes start
// with "TVFAULT " and a word, which does what the word says:
//   crash     dies of SIGSEGV
//   hang      sleeps until it is killed (the wall-time limit)
//   spin      spins until its CPU limit ends it
//   hog       takes memory until its address space runs out (and aborts)
//   nonsense  answers a line that is not a verdict
//   sandbox   answers a rejection whose reason describes where it runs:
//             "fds=0,1,2 files=N core=C cpu=S as=M" (open descriptors,
//             entries of its working folder, the soft core, CPU-second and
//             address-space limits, -1 for none)
// It is built with the tests only, and the service runs it only when told
// (--verifier-program): no build of the game or the server faults on purpose.
// Its source ends in .cc so the tests_server glob leaves it out.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/sha256.h"
#include "game/verify.h"

namespace {

const char kFault[] = "TVFAULT ";

long Limit(int resource, long unit) {
  rlimit r{};
  getrlimit(resource, &r);
  return r.rlim_cur == RLIM_INFINITY ? -1 : long(r.rlim_cur / rlim_t(unit));
}

std::string Sandbox() {
  std::string fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    std::vector<int> open;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd != own) open.push_back(fd);
    }
    closedir(d);
    std::sort(open.begin(), open.end());
    for (int fd : open) fds += (fds.empty() ? "" : ",") + std::to_string(fd);
  }
  int files = 0;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) files += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
  }
  return "fds=" + fds + " files=" + std::to_string(files) + " core=" + std::to_string(Limit(RLIMIT_CORE, 1)) +
         " cpu=" + std::to_string(Limit(RLIMIT_CPU, 1)) + " as=" + std::to_string(Limit(RLIMIT_AS, 1 << 20));
}

void Fault(const std::string& word, const std::string& bytes) {
  if (word == "crash") {
    signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would turn the crash into an exit
    raise(SIGSEGV);
  }
  if (word == "hang") {
    for (;;) pause();
  }
  if (word == "spin") {
    for (volatile unsigned long n = 0;; n = n + 1) {
    }
  }
  if (word == "hog") {
    std::vector<std::unique_ptr<char[]>> held;  // address space, untouched: quick to run out of
    for (;;) held.emplace_back(new char[64 << 20]);  // bad_alloc past the limit: terminate
  }
  if (word == "nonsense") {
    std::printf("this is not a verdict\n");
  } else {
    VerifyVerdict v;
    v.reason = word == "sandbox" ? Sandbox() : "no such fault: " + word;
    v.id = bb_sha256_HexOf(bytes.data(), bytes.size());
    std::printf("%s\n", bb_replay_VerdictJson(v).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--verify-worker") != 0) {
    std::fprintf(stderr, "usage: tamvex_fault_worker --verify-worker\n");
    return 2;
  }
  for (;;) {
    char line[VERIFY_JOB_LINE_MAX + 2];
    if (!std::fgets(line, sizeof line, stdin)) return 0;
    const size_t length = std::strtoul(line, nullptr, 10);
    std::string bytes(length, '\0');
    if (length > 0 && std::fread(&bytes[0], 1, length, stdin) != length) return 2;
    if (bytes.compare(0, sizeof kFault - 1, kFault) == 0) {
      const std::string rest = bytes.substr(sizeof kFault - 1);
      Fault(rest.substr(0, rest.find_first_of(" \n")), bytes);
      continue;
    }
    // Any other job: the game's own worker, for this one job.
    const std::string job = std::string(line) + bytes;
    FILE* in = fmemopen(const_cast<char*>(job.data()), job.size(), "r");
    if (!in || tv_VerifyWorker(in, stdout) != 0) return 2;
    std::fclose(in);
  }
}
