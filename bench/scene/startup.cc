// startup - the real game under its real host, timed at every buffer swap:
//
//   startup <exec-time-ns> [play-frames]
//
// <exec-time-ns> is CLOCK_REALTIME in nanoseconds just before the exec (the
// script passes `date +%s%N`). Prints, one "key value" a line:
//   exec_to_first_frame_ms   exec to the first swap
//   first_frame_to_title_ms  first swap to the first swap showing the title
//   title_floor_ms           the 61 loading updates at 60 per second
//   loading_frames           frames swapped while loading
//   worst_loading_frame_ms   longest gap between two swaps while loading
//   worst_loading_cpu_ms     most main-thread CPU between two swaps while loading,
//   worst_loading_stage      and the loader stage after that frame
//   worst_play_frame_ms      longest gap between swaps in the first play-frames of a game
//   hwm_mb                   peak resident memory (VmHWM) after those frames
//   hwm_loading_mb           VmHWM when the title came up
//   rss_loading_top_mb,      the largest VmRSS seen at a loading frame,
//   rss_loading_top_stage    and the loader stage after that frame
//   rss_first_mb, rss_title_mb, rss_play_mb  resident memory (VmRSS) at the first frame,
//                            at the title, after the play frames
//   images_mb, sounds_mb     decoded size of the loaded images, of the loaded sounds and music
//   play_libs_mb, play_heap_mb, play_anon_mb, play_other_mb  resident memory after the play
//                            frames by mapping (/proc/self/smaps): shared objects, the main
//                            heap, anonymous maps (thread arenas, big blocks, the driver's
//                            textures), the rest
// With STARTUP_TRACE set, each loading frame (stage, gap, CPU, VmRSS, VmHWM)
// also goes to stderr.
// Then exits. The swaps are caught by defining glfwSwapBuffers here: the
// host's call binds to this one, which passes on to GLFW's.
#include <GLFW/glfw3.h>
#include <AL/al.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "audio/audio.h"
#include "graphics/graphics.h"
#include "host/glfwgame.h"
#include "toolkit/kivo_globals.h"

namespace {

enum : int {
  kModeStarting = 11,
  kLoadingUpdates = 61,
  kDefaultPlayFrames = 300,
};

long long g_execNs = 0;
int g_playFrames = kDefaultPlayFrames;

long long Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

double Ms(long long ns) { return static_cast<double>(ns) / 1e6; }

// A "Vm...:" line of /proc/self/status, in kB.
long StatusKb(const char* key) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char line[256];
  long kb = 0;
  const size_t n = std::strlen(key);
  while (f && std::fgets(line, sizeof line, f))
    if (std::strncmp(line, key, n) == 0) kb = std::atol(line + n);
  if (f) std::fclose(f);
  return kb;
}

double ImagesMb() {
  std::set<gxtkSurface*> seen;
  double bytes = 0;
  for (int i = 0; i < KIVO_IMG_SLOTS; ++i) {
    c_Image* img = bb_kivo_KIVO_Img[i];
    if (!img || !img->m_surface || !seen.insert(img->m_surface).second) continue;
    bytes += static_cast<double>(img->m_surface->m_width) * img->m_surface->m_height * img->m_surface->m_depth;
  }
  return bytes / 1048576.0;
}

double SoundsMb() {
  std::set<unsigned int> seen;
  double bytes = 0;
  auto add = [&](gxtkSample* s) {
    if (!s || !s->buffer || !seen.insert(s->buffer).second) return;
    ALint size = 0;
    alGetBufferi(s->buffer, AL_SIZE, &size);
    bytes += size;
  };
  for (int i = 0; i < KIVO_SFX_SLOTS; ++i)
    if (bb_kivo_KIVO_SFX[i]) add(bb_kivo_KIVO_SFX[i]->m_sample);
  if (bb_audio_device) add(bb_audio_device->channels[AUDIO_MUSIC_CHANNEL].sample);
  return bytes / 1048576.0;
}

// Resident kB after the play frames, by the kind of mapping.
void PrintMappings() {
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return;
  char line[512];
  long libs = 0, heap = 0, anon = 0, other = 0;
  long* kind = &other;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long from = 0, to = 0;
    int name = 0;
    if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &from, &to, &name) == 2 && name > 0) {
      const char* path = line + name;
      if (*path == '\n' || *path == '\0') kind = &anon;
      else if (std::strncmp(path, "[heap]", 6) == 0) kind = &heap;
      else if (std::strstr(path, ".so")) kind = &libs;
      else kind = &other;
    } else if (std::strncmp(line, "Rss:", 4) == 0) {
      *kind += std::atol(line + 4);
    }
  }
  std::fclose(f);
  std::printf("play_libs_mb %.1f\nplay_heap_mb %.1f\nplay_anon_mb %.1f\nplay_other_mb %.1f\n", libs / 1024.0,
              heap / 1024.0, anon / 1024.0, other / 1024.0);
}

struct Timing {
  long long firstSwap = 0, lastSwap = 0, lastCpu = 0, titleSwap = 0;
  int loadingFrames = 0, playFrames = 0;
  long long worstLoading = 0, worstLoadingCpu = 0, worstPlay = 0;
  int worstStage = 0, rssTopStage = 0;
  long rssTopKb = 0;
  long hwmLoadingKb = 0, rssTitleKb = 0, rssFirstKb = 0;
  bool started = false;
} g_t;

void Report() {
  std::printf("exec_to_first_frame_ms %.1f\n", Ms(g_t.firstSwap - g_execNs));
  std::printf("first_frame_to_title_ms %.1f\n", Ms(g_t.titleSwap - g_t.firstSwap));
  std::printf("title_floor_ms %.1f\n", kLoadingUpdates * 1000.0 / 60.0);
  std::printf("loading_frames %d\n", g_t.loadingFrames);
  std::printf("worst_loading_frame_ms %.1f\n", Ms(g_t.worstLoading));
  std::printf("worst_loading_cpu_ms %.1f\n", Ms(g_t.worstLoadingCpu));
  std::printf("worst_loading_stage %d\n", g_t.worstStage);
  std::printf("worst_play_frame_ms %.1f\n", Ms(g_t.worstPlay));
  std::printf("hwm_mb %.1f\n", StatusKb("VmHWM:") / 1024.0);
  std::printf("hwm_loading_mb %.1f\n", g_t.hwmLoadingKb / 1024.0);
  std::printf("rss_loading_top_mb %.1f\n", g_t.rssTopKb / 1024.0);
  std::printf("rss_loading_top_stage %d\n", g_t.rssTopStage);
  std::printf("rss_first_mb %.1f\n", g_t.rssFirstKb / 1024.0);
  std::printf("rss_title_mb %.1f\n", g_t.rssTitleKb / 1024.0);
  std::printf("rss_play_mb %.1f\n", StatusKb("VmRSS:") / 1024.0);
  std::printf("images_mb %.1f\n", ImagesMb());
  std::printf("sounds_mb %.1f\n", SoundsMb());
  PrintMappings();
  std::fflush(stdout);
}

}  // namespace

extern "C" void glfwSwapBuffers(GLFWwindow* window) {
  using Swap = void (*)(GLFWwindow*);
  static Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glfwSwapBuffers"));
  real(window);
  const long long now = Now(CLOCK_REALTIME), cpu = Now(CLOCK_THREAD_CPUTIME_ID);
  if (!g_t.firstSwap) {
    g_t.firstSwap = now;
    g_t.rssFirstKb = StatusKb("VmRSS:");
  } else if (!g_t.titleSwap) {
    ++g_t.loadingFrames;
    if (now - g_t.lastSwap > g_t.worstLoading) g_t.worstLoading = now - g_t.lastSwap;
    if (cpu - g_t.lastCpu > g_t.worstLoadingCpu) g_t.worstLoadingCpu = cpu - g_t.lastCpu, g_t.worstStage = bb_kivo_KIVO_Loader;
    const long rss = StatusKb("VmRSS:");
    static const bool trace = std::getenv("STARTUP_TRACE") != nullptr;
    if (trace)
      std::fprintf(stderr, "loading stage %d wall_ms %.1f cpu_ms %.1f rss_mb %.1f hwm_mb %.1f\n", bb_kivo_KIVO_Loader,
                   Ms(now - g_t.lastSwap), Ms(cpu - g_t.lastCpu), rss / 1024.0, StatusKb("VmHWM:") / 1024.0);
    if (rss > g_t.rssTopKb) g_t.rssTopKb = rss, g_t.rssTopStage = bb_kivo_KIVO_Loader;
    if (bb_kivo_KIVO_Loader == 0) {
      g_t.titleSwap = now;
      g_t.hwmLoadingKb = StatusKb("VmHWM:");
      g_t.rssTitleKb = StatusKb("VmRSS:");
    }
  } else if (!g_t.started) {
    // The title is up: start a game of the first difficulty, as the menu would.
    bb_kivo_KIVO_GameType = 1;
    bb_kivo_KIVO_GameMode = kModeStarting;
    g_t.started = true;
  } else {
    if (now - g_t.lastSwap > g_t.worstPlay) g_t.worstPlay = now - g_t.lastSwap;
    if (++g_t.playFrames >= g_playFrames) {
      Report();
      std::exit(0);
    }
  }
  g_t.lastSwap = now;
  g_t.lastCpu = cpu;
}

int main(int argc, char** argv) {
  g_execNs = argc > 1 ? std::atoll(argv[1]) : Now(CLOCK_REALTIME);
  if (argc > 2) g_playFrames = std::atoi(argv[2]);
  BBVelmorGame::Main(1, const_cast<const char**>(argv));
  return 0;
}
