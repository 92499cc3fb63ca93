// preload.cpp - image files decoded ahead on one worker thread.
//
// gxtkQueueDecode queues a file; the worker decodes the queue in order
// (gxtkDecodeImage: the loader's decoding and premultiplying), so the main
// thread's later load only takes the pixels and uploads them. A load of a
// file still being decoded waits for it. One worker at most: the
// decoded-but-not-yet-taken pictures stay few, and the decoding leaves the
// other core to the main thread. The worker knows files, never surfaces:
// whether a file is loaded already is the surfaces' question (surface.cpp),
// asked before anything is queued.
//
// Threads: the queue, the results and the flags are guarded by one mutex; the
// worker touches no GL and no state of the game. gxtkFinishPreloads (also run
// at exit, whichever way the program ends through exit()) drops the queue,
// has the file in hand stop at its next row and joins the worker, so leaving
// the program never waits for a whole picture.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "graphics/graphics_local.h"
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
  // Set (under the mutex) by gxtkFinishPreloads; the decoding in hand reads
  // it without the mutex at each row and gives up.
  std::atomic<bool> stopping{false};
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
    d.data = gxtkDecodeImage(path, &d.width, &d.height, &d.depth, &p.stopping);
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

int gxtkQueueDecode(const bbString& file) {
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

bool gxtkDecodeDone(const bbString& file) {
  Preloads& p = State();
  std::lock_guard<std::mutex> lock(p.mutex);
  auto it = p.results.find(file);
  return it == p.results.end() || it->second.done;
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
