// preload.cpp - image files decoded ahead on one worker thread.
//
// bb_graphics_PreloadImage queues a file; the worker decodes the queue in
// order (stb_image through the host's LoadImageData, then premultiplies), so
// the main thread's later load only takes the pixels and uploads them. A load
// of a file still being decoded waits for it. One worker at most: the
// decoded-but-not-yet-taken pictures stay few, and the decoding leaves the
// other core to the main thread.
//
// Threads: the queue, the results and the flags are guarded by one mutex; the
// worker touches no GL and no state of the game. gxtkFinishPreloads (also run
// at exit, whichever way the program ends through exit()) drops the queue,
// lets the file in hand finish and joins the worker.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "files/files.h"
#include "graphics/graphics.h"
#include "host/bbgame.h"
#include "host/bbstd.h"

namespace {

struct Decoded {
  bool done = false;
  unsigned char* data = nullptr;  // premultiplied; nullptr once taken, or when decoding failed
  int width = 0, height = 0, depth = 0;
};

// Never destroyed: exit-time handlers and late loads may still reach it.
struct Preloads {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<bbString> queue;            // paths not started yet, in order
  std::map<bbString, Decoded> results;   // every path queued and not yet taken
  std::thread worker;
  bool stopping = false;
};

Preloads& State() {
  static Preloads* p = new Preloads;
  return *p;
}

void Work() {
  bbLowerThreadPriority();
  Preloads& p = State();
  std::unique_lock<std::mutex> lock(p.mutex);
  for (;;) {
    p.changed.wait(lock, [&p] { return p.stopping || !p.queue.empty(); });
    if (p.stopping) return;
    const bbString path = p.queue.front();
    p.queue.pop_front();
    lock.unlock();
    Decoded d;
    d.data = gxtkDecodeImage(path, &d.width, &d.height, &d.depth);
    d.done = true;
    lock.lock();
    auto it = p.results.find(path);
    if (it != p.results.end()) {
      it->second = d;
    } else {
      std::free(d.data);  // dropped meanwhile
    }
    p.changed.notify_all();
  }
}

void FinishAtExit() { gxtkFinishPreloads(); }

}  // namespace

unsigned char* gxtkDecodeImage(const bbString& path, int* width, int* height, int* depth) {
  BBGame* host = BBGame::_game;
  if (!host) return nullptr;
  int w = 0, h = 0, d = 0;
  unsigned char* data = host->LoadImageData(path, &w, &h, &d);
  if (!data) return nullptr;
  if (w <= 0 || h <= 0 || d < 1 || d > 4) {
    std::free(data);
    return nullptr;
  }
  gxtkPremultiply(data, w, h, d);
  *width = w, *height = h, *depth = d;
  return data;
}

int bb_graphics_PreloadImage(const bbString& path) {
  const bbString file = bb_data_FixDataPath(path);
  if (gxtkFindLoadedSurface(file)) return 0;  // decoded already, and still in use
  Preloads& p = State();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (p.stopping) return -1;
  if (p.results.count(file)) return 0;
  if (!p.worker.joinable()) {
    static const bool finishAtExit = std::atexit(FinishAtExit) == 0;
    (void)finishAtExit;
    try {
      p.worker = std::thread(Work);
    } catch (const std::system_error&) {
      return -1;  // no thread: the load decodes it itself
    }
  }
  p.results[file];
  p.queue.push_back(file);
  p.changed.notify_all();
  return 0;
}

int bb_graphics_ImagePreloaded(const bbString& path) {
  const bbString file = bb_data_FixDataPath(path);
  if (gxtkFindLoadedSurface(file)) return 1;
  Preloads& p = State();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.results.find(file);
  return it == p.results.end() || it->second.done ? 1 : 0;
}

bool gxtkTakePreloadedImage(const bbString& file, unsigned char** data, int* width, int* height, int* depth) {
  Preloads& p = State();
  std::unique_lock<std::mutex> lock(p.mutex);
  auto it = p.results.find(file);
  if (it == p.results.end()) return false;
  p.changed.wait(lock, [&p, &file] {
    auto i = p.results.find(file);
    return p.stopping || i == p.results.end() || i->second.done;
  });
  it = p.results.find(file);
  if (it == p.results.end() || !it->second.done) return false;  // finished meanwhile: decode here
  *data = it->second.data;
  *width = it->second.width, *height = it->second.height, *depth = it->second.depth;
  p.results.erase(it);
  return true;
}

void gxtkFinishPreloads() {
  Preloads& p = State();
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.stopping = true;
    p.queue.clear();
    p.changed.notify_all();
    worker = std::move(p.worker);
  }
  if (worker.joinable()) worker.join();
  std::lock_guard<std::mutex> lock(p.mutex);
  for (auto& r : p.results) std::free(r.second.data);
  p.results.clear();
  p.stopping = false;  // later preloads start a new worker
}
