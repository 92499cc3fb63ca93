// verifier.h - the verifiers: threads that claim queued replays from the
// store, have the game's own code play each one in a worker process, and
// settle the verdict on the board.
//
// The worker is the game binary in its worker mode (`tamvex --verify-worker`,
// game/verify.h): it reads jobs "LENGTH GAME,GAME...\n" + bytes on its
// standard input and answers each with one line of JSON, so the service
// never plays the game itself and pays the process start-up once for many
// jobs. Each verifier thread drives one worker at a time, started with:
//   - no descriptor but its standard input and output (a pipe each) and
//     standard error on /dev/null;
//   - an empty working folder of its own, named after the service's pid
//     (removed with the worker; a service that starts removes those of
//     services killed before they could);
//   - no core file (RLIMIT_CORE 0), an address-space limit (RLIMIT_AS,
//     memoryMb; 0: none, for sanitizer builds), and a CPU-time limit per job
//     (RLIMIT_CPU: before each job its soft limit is set to the CPU time the
//     worker has used so far plus cpuSeconds; the hard limit caps
//     JOBS_PER_WORKER jobs, after which the worker is started afresh);
//   - a wall-time limit per job (wallMs): past it the worker is killed;
//   - a lower priority (nice VERIFY_NICE), so the service's replies go
//     first when the cores are busy verifying;
//   - the signal SIGKILL when the service's process dies.
// A worker that crashes, goes over a limit or answers nonsense is replaced;
// its job is rejected with the cause as its reason (codes "crash",
// "cpu-limit", "time-limit", "worker"). A verdict is settled only by the
// holder of the job's latest claim (store.h); while a job runs its lease is
// renewed every leaseMs / LEASE_RENEWALS, so only a verifier that died
// loses it. On Stop a job under way is given back (its lease ends at once).
//
// One line on standard output per verdict settled:
//   <time> verdict <id> verified game G difficulty D score S identity I name "N" <ms>ms
//   <time> verdict <id> rejected <code>: <reason> (attempt A) <ms>ms
//
// Threads: Verifiers' methods from one thread (the service's); its own
// threads call the store and the `settled` callback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store.h"

namespace tv_server {

enum : int {
  DEFAULT_VERIFY_CPU_SECONDS = 30,     // CPU time of one job (an hour of play takes a few seconds)
  DEFAULT_VERIFY_TIME_LIMIT_MS = 60000,  // wall time of one job
  DEFAULT_VERIFY_MEMORY_MB = 512,      // a worker's address space (one peaks near 180 MB)
  DEFAULT_LEASE_MS = 15000,            // a claim's lease, renewed while its job runs
  LEASE_RENEWALS = 3,                  // renewals per lease while a job runs
  VERIFY_POLL_MS = 500,                // an idle verifier looks at the queue this often
  JOBS_PER_WORKER = 100,               // jobs before a worker is started afresh
  MAX_VERIFIERS = 256,
  VERDICT_LINE_MAX = 16384,            // bytes of a worker's answer
  VERIFY_NICE = 10,                    // a worker's scheduling priority (nice value)
};

struct VerifierConfig {
  int workers = 1;                     // verifier threads (each drives one worker process)
  std::string program;                 // the game binary, run as PROGRAM --verify-worker
  std::vector<int> games;              // game numbers served (a replay of another is rejected)
  int cpuSeconds = DEFAULT_VERIFY_CPU_SECONDS;
  int wallMs = DEFAULT_VERIFY_TIME_LIMIT_MS;
  int memoryMb = DEFAULT_VERIFY_MEMORY_MB;  // 0: no address-space limit
  int leaseMs = DEFAULT_LEASE_MS;
};

// The folder of the running program ("" when unknown).
std::string ExecutableDir();
// The game binary the service runs by default: `tamvex` beside the running
// server, else the installed game (../lib/tamvex/tamvex from the server's
// folder, where the packages put it), else /usr/lib/tamvex/tamvex (the
// packaged game; /usr/games/tamvex is its launcher, which needs a home
// folder and so cannot be a worker).
std::string DefaultVerifierProgram();

// Reads a worker's verdict line (game/verify.h: bb_replay_VerdictJson): a
// flat JSON object of strings and integers. False when the line is not one,
// names no status, or its status is neither "verified" nor "rejected".
bool ParseVerdict(const std::string& line, Verdict* out);

// The verdict to settle for job `jobId`: the worker's answer (`line`)
// when it answered with a verdict on that job, else a rejection: code
// "worker" for an answer that is not one (or is another job's), or the
// worker's failure (`code`, `fault`) when it did not answer.
Verdict VerdictOf(const std::string& jobId, bool answered, const std::string& line, const std::string& code,
                  const std::string& fault);

// The worker's job line for `size` bytes and the games served.
std::string JobLine(size_t size, const std::vector<int>& games);

// The log line of a settled verdict (without the time), as above.
std::string VerdictLogLine(const Verdict& v, int attempts, long long ms);

class Verifiers {
 public:
  // `settled` is called, on a verifier thread, after each verdict commits.
  Verifiers(const VerifierConfig& config, Store* store, std::function<void(const Verdict&)> settled);
  ~Verifiers();  // Stop()
  Verifiers(const Verifiers&) = delete;
  Verifiers& operator=(const Verifiers&) = delete;

  void Start();
  // A replay was queued: an idle verifier looks at once rather than at its next poll.
  void Wake();
  // Gives back the jobs under way, ends the workers and joins the threads.
  void Stop();

 private:
  void Run(int index);

  const VerifierConfig m_config;
  Store* const m_store;
  const std::function<void(const Verdict&)> m_settled;
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;  // guards m_wakes
  std::condition_variable m_wake;
  long long m_wakes = 0;
};

}  // namespace tv_server
