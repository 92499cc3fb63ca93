// verifier.cpp - the worker processes and the verifier threads (see verifier.h).
//
// [SECTION] verdict lines: the worker's JSON, the job line, the log line
// [SECTION] worker: one `PROGRAM --verify-worker` process and its limits
// [SECTION] verifiers: the threads
#include "verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>

#include "digits.h"
#include "head.h"
#include "scores/online_codec.h"

extern char** environ;

namespace tv_server {

namespace {

using Clock = std::chrono::steady_clock;

enum : int {
  REAP_WAIT_MS = 1000,   // a worker that closed its output this long without ending is killed
  READ_CHUNK = 4096,
  MAX_JSON_DIGITS = 18,  // a number in a verdict line fits a long long
  MAX_FD_SWEEP = 65536,  // descriptors closed one by one where close_range is missing
  STOP_POLL_MS = 100,    // a job under way notices Stop() within this
};

// Sanitizer settings reach a sanitizer build of the worker; nothing else of
// the service's environment does.
const char* const kPassedEnvironment[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"};

// [SECTION] verdict lines

struct JsonValue {
  bool text = false;
  std::string string;
  long long number = 0;
};

// A flat JSON object of strings and integers, as bb_replay_VerdictJson
// writes it; false on anything else (nesting, floats, duplicate keys).
class FlatJson {
 public:
  explicit FlatJson(const std::string& s) : m_s(s) {}
  bool Parse(std::map<std::string, JsonValue>* out) {
    Space();
    if (!Eat('{')) return false;
    Space();
    if (Eat('}')) return Space(), m_at == m_s.size();
    for (;;) {
      std::string key;
      JsonValue v;
      Space();
      if (!String(&key)) return false;
      Space();
      if (!Eat(':')) return false;
      Space();
      if (Peek() == '"') {
        v.text = true;
        if (!String(&v.string)) return false;
      } else if (!Number(&v.number)) {
        return false;
      }
      if (!out->emplace(key, v).second) return false;
      Space();
      if (Eat('}')) break;
      if (!Eat(',')) return false;
    }
    Space();
    return m_at == m_s.size();
  }

 private:
  char Peek() const { return m_at < m_s.size() ? m_s[m_at] : '\0'; }
  bool Eat(char c) { return Peek() == c && m_at < m_s.size() ? (++m_at, true) : false; }
  void Space() {
    while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\t' || m_s[m_at] == '\r' || m_s[m_at] == '\n')) ++m_at;
  }
  static int Hex(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  }
  bool String(std::string* out) {
    if (!Eat('"')) return false;
    while (m_at < m_s.size()) {
      const char c = m_s[m_at++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      const char e = Peek();
      ++m_at;
      switch (e) {
        case '"': case '\\': case '/': out->push_back(e); break;
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'u': {
          // Only \u00XX: the verifier writes bytes, never wider characters.
          if (m_at + 4 > m_s.size()) return false;
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = Hex(m_s[m_at + size_t(i)]);
            if (h < 0) return false;
            v = v * 16 + h;
          }
          if (v > 0xff) return false;
          m_at += 4;
          out->push_back(char(v));
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Number(long long* out) {
    const bool negative = Eat('-');
    const size_t from = m_at;
    while (m_at < m_s.size() && m_s[m_at] >= '0' && m_s[m_at] <= '9') ++m_at;
    long long v = 0;
    if (!ReadDigits(std::string_view(m_s).substr(from, m_at - from), LLONG_MAX, &v, MAX_JSON_DIGITS)) return false;
    *out = negative ? -v : v;
    return true;
  }

  const std::string& m_s;
  size_t m_at = 0;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

bool ParseVerdict(const std::string& line, Verdict* out) {
  std::map<std::string, JsonValue> f;
  if (line.size() > VERDICT_LINE_MAX || !FlatJson(line).Parse(&f)) return false;
  const auto text = [&f](const char* key, std::string* v) {
    const auto it = f.find(key);
    if (it == f.end() || !it->second.text) return false;
    *v = it->second.string;
    return true;
  };
  const auto number = [&f](const char* key, long long lo, long long hi, auto* v) {
    const auto it = f.find(key);
    if (it == f.end() || it->second.text || it->second.number < lo || it->second.number > hi) return false;
    *v = static_cast<std::remove_pointer_t<decltype(v)>>(it->second.number);
    return true;
  };
  std::string status;
  Verdict v;
  const long long kInt = 2147483647LL;
  if (!text("status", &status) || (status != "verified" && status != "rejected") || !text("code", &v.code) ||
      !text("reason", &v.reason) || !text("id", &v.id) || !text("stream", &v.stream) || !text("play", &v.play) ||
      !text("identity", &v.identity) || !text("name", &v.name) || !number("game", -kInt - 1, kInt, &v.game) ||
      !number("difficulty", -kInt - 1, kInt, &v.difficulty) || !number("score", -kInt - 1, kInt, &v.score) ||
      !number("end", -kInt - 1, kInt, &v.end) || !number("updates", 0, 0xffffffffLL, &v.updates)) {
    return false;
  }
  v.verified = status == "verified";
  // A verified game names everything its entry on the board needs.
  if (v.verified && (v.code != "verified" || !ValidHash(v.id) || !ValidHash(v.stream) || !ValidHash(v.play) ||
                     !ValidId(v.identity) || v.game < 1 || v.game > MAX_GAME || v.difficulty < 1 ||
                     v.difficulty > MAX_LEVELS || v.score < 0)) {
    return false;
  }
  *out = v;
  return true;
}

Verdict VerdictOf(const std::string& jobId, bool answered, const std::string& line, const std::string& code,
                  const std::string& fault) {
  Verdict v;
  const bool parsed = answered && ParseVerdict(line, &v);
  if (parsed && v.id == jobId) return v;
  Verdict rejected;
  rejected.id = jobId;
  rejected.code = answered ? "worker" : code;
  rejected.reason = !answered ? fault
                    : parsed  ? "the verifier answered for another replay"
                              : "the verifier answered something that is not a verdict: " + line.substr(0, 80);
  return rejected;
}

std::string JobLine(size_t size, const std::vector<int>& games) {
  std::string line = std::to_string(size);
  for (size_t i = 0; i < games.size(); ++i) line += (i ? "," : " ") + std::to_string(games[i]);
  return line + "\n";
}

std::string VerdictLogLine(const Verdict& v, int attempts, long long ms) {
  enum : size_t { MAX_REASON = 300 };
  const std::string took = " " + std::to_string(ms) + "ms";
  if (v.verified) {
    return "verdict " + v.id + " verified game " + std::to_string(v.game) + " difficulty " +
           std::to_string(v.difficulty) + " score " + std::to_string(v.score) + " identity " + v.identity +
           " name \"" + LogSafe(Trimmed(v.name), tv_online::NAME_LEN) + "\"" + took;
  }
  return "verdict " + LogSafe(v.id, 64) + " rejected " + LogSafe(v.code, 32) + ": " + LogSafe(v.reason, MAX_REASON) +
         " (attempt " + std::to_string(attempts) + ")" + took;
}

std::string ExecutableDir() {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  const std::string path(exe, size_t(n));
  return path.substr(0, path.rfind('/'));
}

const char kInstalledGame[] = "/usr/lib/tamvex/tamvex";

std::string DefaultVerifierProgram() {
  const std::string dir = ExecutableDir();
  for (const std::string& candidate : {dir + "/tamvex", dir + "/../lib/tamvex/tamvex"}) {
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return kInstalledGame;  // the launcher in /usr/games needs a home folder: not a worker
}

namespace {

// [SECTION] worker

// A worker's working folder: <temp>/tamvex-verify-<the service's pid>-XXXXXX.
const std::string kFolderPrefix = "tamvex-verify-";

// Removes the working folders of services that have ended without removing
// them (a kill -9): those whose pid no longer runs.
void SweepDeadFolders() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.compare(0, kFolderPrefix.size(), kFolderPrefix) != 0) continue;
    const pid_t pid = pid_t(std::atol(name.c_str() + kFolderPrefix.size()));
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
  }
}

int MsUntil(Clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return ms < 0 ? 0 : int(ms);
}

// The CPU time a process has used, in whole seconds rounded up; -1 when unknown.
long CpuSecondsUsed(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat.substr(paren + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state (field 3) .. cmajflt (field 13)
  long long utime = 0, stime = 0;
  if (!(fields >> utime >> stime)) return -1;
  const long ticks = sysconf(_SC_CLK_TCK);
  return ticks > 0 ? long((utime + stime + ticks - 1) / ticks) : -1;
}

class Worker {
 public:
  enum class Result {
    VERDICT,      // *line holds the worker's answer
    FAULT,        // the worker failed on the job (*code, *fault); it is gone
    CANNOT_START, // no worker could be started (*fault): the job is not to blame
    GIVEN_UP,     // tick() said stop; the worker is gone
  };

  explicit Worker(const VerifierConfig& config) : m_c(config) {}
  ~Worker() { End(); }
  Worker(const Worker&) = delete;  // owns a process, two pipes and a folder
  Worker& operator=(const Worker&) = delete;

  // Plays one job. tick() is called at least every tickMs while the job
  // runs; when it returns false the job is given up.
  Result Play(const std::string& bytes, int tickMs, const std::function<bool()>& tick, std::string* line,
              std::string* code, std::string* fault) {
    if (m_pid > 0 && (m_jobs >= JOBS_PER_WORKER || !LimitCpu())) End();
    if (m_pid <= 0 && !Start(fault)) return Result::CANNOT_START;
    ++m_jobs;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_c.wallMs);
    const std::string job = JobLine(bytes.size(), m_c.games) + bytes;
    size_t sent = 0;
    m_buffer.clear();
    for (;;) {
      const size_t newline = m_buffer.find('\n');
      if (newline != std::string::npos) {
        *line = m_buffer.substr(0, newline);
        m_buffer.erase(0, newline + 1);
        return Result::VERDICT;
      }
      if (m_buffer.size() > VERDICT_LINE_MAX) return Fail("worker", "the verifier's answer is too long", code, fault);
      if (MsUntil(deadline) == 0) {
        End();
        return Fail("time-limit", "the verifier went over its time limit of " + std::to_string(m_c.wallMs) + " ms",
                    code, fault);
      }
      if (!tick()) {
        End();
        return Result::GIVEN_UP;
      }
      pollfd p[2] = {{m_out, POLLIN, 0}, {m_in, short(sent < job.size() ? POLLOUT : 0), 0}};
      const int nfds = sent < job.size() ? 2 : 1;
      if (::poll(p, nfds, std::min({MsUntil(deadline), tickMs, int(STOP_POLL_MS)})) < 0 && errno != EINTR) {
        return Fail("worker", std::string("poll: ") + std::strerror(errno), code, fault);
      }
      if (nfds == 2 && (p[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
        const ssize_t n = ::write(m_in, job.data() + sent, job.size() - sent);
        if (n > 0) sent += size_t(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Died(code, fault);  // it went away mid-job
      }
      if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[READ_CHUNK];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n > 0) m_buffer.append(chunk, size_t(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Died(code, fault);
      }
    }
  }

  // Kills the worker and removes its folder.
  void End() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      int status = 0;
      while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    Forget();
  }

 private:
  Result Fail(const std::string& c, const std::string& f, std::string* code, std::string* fault) {
    End();
    *code = c;
    *fault = f;
    return Result::FAULT;
  }

  // The worker closed its output or its input: how it ended.
  Result Died(std::string* code, std::string* fault) {
    int status = 0;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(REAP_WAIT_MS);
    pid_t got = 0;
    while ((got = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < until) usleep(1000);
    if (got != m_pid) {
      End();
      return Fail("worker", "the verifier closed its output and did not end", code, fault);
    }
    m_pid = -1;
    Forget();
    *code = "crash";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
      *code = "cpu-limit";
      *fault = "the verifier went over its CPU limit of " + std::to_string(m_c.cpuSeconds) + " s";
    } else if (WIFSIGNALED(status)) {
      *fault = "the verifier crashed (signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status)) + ")";
    } else {
      *fault = "the verifier ended (status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    return Result::FAULT;
  }

  // Before a job: the soft CPU limit allows cpuSeconds more.
  bool LimitCpu() {
    const long used = CpuSecondsUsed(m_pid);
    if (used < 0 || used + m_c.cpuSeconds > m_cpuHard) return false;
    const rlimit cpu{rlim_t(used + m_c.cpuSeconds), rlim_t(m_cpuHard)};
    return prlimit(m_pid, RLIMIT_CPU, &cpu, nullptr) == 0;
  }

  // Starts a worker; false with *fault when it cannot run.
  bool Start(std::string* fault) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (kFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) return *fault = std::string("no working folder: ") + std::strerror(errno), false;
    m_dir = tmpl;
    int in[2] = {-1, -1}, out[2] = {-1, -1}, exec[2] = {-1, -1};
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0 || pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(exec, O_CLOEXEC)) {
      *fault = std::string("no pipes: ") + std::strerror(errno);
      for (int fd : {devnull, in[0], in[1], out[0], out[1], exec[0], exec[1]}) {
        if (fd >= 0) close(fd);
      }
      return Forget(), false;
    }
    // Everything the child needs, made before fork (it may only make
    // async-signal-safe calls until it runs the program).
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    for (const char* name : kPassedEnvironment) {
      if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = m_c.program, mode = "--verify-worker";
    char* argv[] = {program.data(), mode.data(), nullptr};
    m_cpuHard = long(m_c.cpuSeconds) * (JOBS_PER_WORKER + 1);
    const rlimit core{0, 0}, cpu{rlim_t(m_c.cpuSeconds), rlim_t(m_cpuHard)};
    const rlimit space{rlim_t(m_c.memoryMb) << 20, rlim_t(m_c.memoryMb) << 20};
    const bool limitSpace = m_c.memoryMb > 0;
    const pid_t parent = getpid();
    sigset_t none;
    sigemptyset(&none);
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      sigprocmask(SIG_SETMASK, &none, nullptr);  // the service blocks its stop signals in every thread
      signal(SIGPIPE, SIG_DFL);
      // 0, 1, 2 as the worker's, 3 the exec report (closes on exec: tells
      // the parent the program runs), nothing else.
      const int keep = 3;
      if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(devnull, 2) < 0 ||
          (exec[1] != keep && dup2(exec[1], keep) < 0) || fcntl(keep, F_SETFD, FD_CLOEXEC) < 0) {
        _exit(126);
      }
      if (syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) != 0) {
        for (int fd = keep + 1; fd < MAX_FD_SWEEP; ++fd) close(fd);
      }
      int error = 0;
      if (setrlimit(RLIMIT_CORE, &core) || setrlimit(RLIMIT_CPU, &cpu) || (limitSpace && setrlimit(RLIMIT_AS, &space)) ||
          setpriority(PRIO_PROCESS, 0, VERIFY_NICE) || chdir(tmpl.c_str())) {
        error = errno;
      } else {
        execve(argv[0], argv, envp.data());
        error = errno;
      }
      if (::write(keep, &error, sizeof error) < 0) {
      }
      _exit(127);
    }
    for (int fd : {devnull, in[0], out[1], exec[1]}) close(fd);
    m_in = in[1];
    m_out = out[0];
    m_pid = pid;
    int error = 0;
    ssize_t n = 0;
    if (pid > 0) {
      while ((n = ::read(exec[0], &error, sizeof error)) < 0 && errno == EINTR) {
      }
    }
    close(exec[0]);
    if (pid < 0 || n > 0) {
      *fault = "cannot run " + m_c.program + " --verify-worker: " + std::strerror(pid < 0 ? errno : error);
      End();
      return false;
    }
    fcntl(m_in, F_SETFL, fcntl(m_in, F_GETFL) | O_NONBLOCK);
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
    m_jobs = 0;
    return true;
  }

  // Closes what is left of a worker that has ended.
  void Forget() {
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    m_in = m_out = -1;
    m_pid = -1;
    if (!m_dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(m_dir, ec);
      m_dir.clear();
    }
  }

  const VerifierConfig& m_c;
  pid_t m_pid = -1;
  int m_in = -1, m_out = -1;  // its standard input and output
  std::string m_dir;          // its working folder
  std::string m_buffer;       // output read beyond the last line
  int m_jobs = 0;             // jobs since it started
  long m_cpuHard = 0;         // its hard CPU limit, seconds
};

}  // namespace

// [SECTION] verifiers

Verifiers::Verifiers(const VerifierConfig& config, Store* store, std::function<void(const Verdict&)> settled)
    : m_config(config), m_store(store), m_settled(std::move(settled)) {}

Verifiers::~Verifiers() { Stop(); }

void Verifiers::Start() {
  if (m_config.workers > 0) SweepDeadFolders();
  for (int i = 0; i < m_config.workers; ++i) m_threads.emplace_back([this, i] { Run(i); });
}

void Verifiers::Wake() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_wakes;
  }
  m_wake.notify_one();
}

void Verifiers::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) t.join();
  m_threads.clear();
}

void Verifiers::Run(int) {
  Worker worker(m_config);
  const int tickMs = std::max(1, m_config.leaseMs / LEASE_RENEWALS);
  long long seen = 0;  // wakes looked at
  const auto idle = [&] {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(VERIFY_POLL_MS), [&] { return m_stop || m_wakes != seen; });
    seen = m_wakes;
  };
  while (!m_stop) {
    Job job;
    if (m_store->Claim(m_config.leaseMs, &job) != Found::FOUND) {
      idle();
      continue;
    }
    const Clock::time_point start = Clock::now();
    Clock::time_point renewed = start;
    bool held = true;
    const auto tick = [&] {
      if (m_stop) return false;
      if (Clock::now() - renewed >= std::chrono::milliseconds(tickMs)) {
        renewed = Clock::now();
        held = m_store->Renew(job, m_config.leaseMs);
      }
      return held;  // claimed again elsewhere: whatever this run finds is not ours to file
    };
    std::string line, code, fault;
    const Worker::Result result = worker.Play(job.bytes, tickMs, tick, &line, &code, &fault);
    if (result == Worker::Result::CANNOT_START || result == Worker::Result::GIVEN_UP) {
      if (held) m_store->Renew(job, 0);  // back in the queue at once
      if (result == Worker::Result::CANNOT_START) {
        std::printf("%s verifier: %s\n", LogStamp().c_str(), LogSafe(fault, 300).c_str());
        idle();
      }
      continue;
    }
    const bool answered = result == Worker::Result::VERDICT;
    Verdict v = VerdictOf(job.id, answered, line, code, fault);
    if (answered && v.code == "worker") worker.End();  // it talks nonsense: a new one for the next job
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const Settled settled = m_store->Settle(job, &v);
    if (settled == Settled::DONE) {
      std::printf("%s %s\n", LogStamp().c_str(), VerdictLogLine(v, job.attempts, ms).c_str());
      if (m_settled) m_settled(v);
    } else {
      std::printf("%s verdict %s not filed: %s\n", LogStamp().c_str(), job.id.c_str(),
                  settled == Settled::STALE ? "the replay was claimed again meanwhile"
                                            : "the store failed (the replay is claimed again when its lease ends)");
    }
  }
}

}  // namespace tv_server
