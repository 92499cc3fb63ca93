// thread_cpu - a module preloaded into a scene program (LD_PRELOAD) that
// splits its CPU time by thread. When the program ends it appends one line
// to the file named by $SCENE_THREAD_CPU:
//
//   main <s> other <s> | <thread name> <s> ...      (user + sys seconds)
//
// "main" is the program's first thread, "other" the sum of every other
// thread it ran (for a GL program, the driver's workers). Threads that end
// before the program are counted as they end (their start routine is
// wrapped), the rest at exit from /proc/self/task. A thread that leaves
// through pthread_exit or is cancelled is not counted. scene/run.sh loads
// it with THREADS=1.
#include <dirent.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct ThreadCpu {
  pid_t tid;
  std::string name;
  double seconds;
};

std::mutex g_lock;
std::vector<ThreadCpu>* g_ended;  // threads counted as they ended; never freed (read at exit)

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

struct Start {
  void* (*routine)(void*);
  void* arg;
};

void* CountedStart(void* p) {
  Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  void* result = start.routine(start.arg);
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  char name[32] = "?";
  pthread_getname_np(pthread_self(), name, sizeof name);
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_ended) g_ended = new std::vector<ThreadCpu>;
  g_ended->push_back({gettid(), name, Seconds(use.ru_utime) + Seconds(use.ru_stime)});
  return result;
}

// The threads still running: name and CPU from /proc/self/task/<tid>/stat.
std::vector<ThreadCpu> LiveThreads() {
  std::vector<ThreadCpu> live;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return live;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    char path[300], stat[1024];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", e->d_name);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    const size_t n = std::fread(stat, 1, sizeof stat - 1, f);
    std::fclose(f);
    stat[n] = 0;
    // "tid (name) state ..." with utime and stime the 14th and 15th fields.
    char* open = std::strchr(stat, '(');
    char* close = std::strrchr(stat, ')');
    unsigned long utime = 0, stime = 0;
    if (!open || !close ||
        std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
      continue;
    live.push_back({static_cast<pid_t>(std::atoi(e->d_name)), std::string(open + 1, close),
                    static_cast<double>(utime + stime) / tick});
  }
  closedir(tasks);
  return live;
}

__attribute__((destructor)) void Report() {
  const char* out = std::getenv("SCENE_THREAD_CPU");
  if (!out || !*out) return;
  std::vector<ThreadCpu> all = LiveThreads();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_ended)
      for (const ThreadCpu& t : *g_ended) {
        bool seen = false;
        for (const ThreadCpu& l : all) seen = seen || l.tid == t.tid;
        if (!seen) all.push_back(t);
      }
  }
  double main = 0, other = 0;
  for (const ThreadCpu& t : all) (t.tid == getpid() ? main : other) += t.seconds;
  FILE* f = std::fopen(out, "a");
  if (!f) return;
  std::fprintf(f, "main %.2f other %.2f |", main, other);
  for (const ThreadCpu& t : all) std::fprintf(f, " %s %.2f", t.name.c_str(), t.seconds);
  std::fprintf(f, "\n");
  std::fclose(f);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*), void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  Start* start = new Start{routine, arg};
  const int failed = real(thread, attr, CountedStart, start);
  if (failed) delete start;
  return failed;
}
