// asyncevent.cpp - the event-source registry, threads and the worker queue.
#include "net/asyncevent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "host/bbstd.h"

namespace {

// Never destroyed: detached workers may still run while the process exits.
std::vector<c_IAsyncEventSource*>& Sources() {
  static auto* sources = new std::vector<c_IAsyncEventSource*>();
  return *sources;
}
c_IAsyncEventSource* g_current = nullptr;

// Ring indices wrap here, so Next(255) is 0.
int Next(int i) { return (i + 1) % c_AsyncQueue::RING; }

}  // namespace

int bb_asyncevent_AddAsyncEventSource(c_IAsyncEventSource* source) {
  auto& sources = Sources();
  if (std::find(sources.begin(), sources.end(), source) != sources.end()) {
    bbError("Async event source is already active");
  }
  sources.push_back(source);
  return 0;
}

int bb_asyncevent_UpdateAsyncEvents() {
  // A non-null g_current means a pass is under way, so a completion that pumps the registry again
  // returns here instead of updating sources recursively.
  if (g_current) return 0;
  auto& sources = Sources();
  // The loop indexes and rereads size() because a source may register another during its update,
  // and the push_back could invalidate iterators.
  for (size_t i = 0; i < sources.size(); ++i) {
    g_current = sources[i];
    g_current->p_UpdateAsyncEvents();
  }
  g_current = nullptr;
  return 0;
}

c_IAsyncEventSource* bb_asyncevent_Current() { return g_current; }
int bb_asyncevent_SourceCount() { return int(Sources().size()); }

void BBThread::Start() {
  if (m_state.load(std::memory_order_acquire) == STATE_RUNNING) return;
  m_result.store(nullptr, std::memory_order_relaxed);
  // RUNNING must be stored before the thread exists. Stored afterwards, it could overwrite the
  // DONE of a body that finished quickly, and the thread would look busy forever.
  m_state.store(STATE_RUNNING, std::memory_order_release);
  try {
    std::thread([this] {
      Run__UNSAFE__();
      m_state.store(STATE_DONE, std::memory_order_release);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs(BB_LINE_PREFIX "CreateThread failed!\n", stdout);
    std::fflush(stdout);
    std::exit(-1);
  }
}

bool BBThread::IsRunning() { return m_state.load(std::memory_order_acquire) == STATE_RUNNING; }
void* BBThread::Result() { return m_result.load(std::memory_order_acquire); }
void BBThread::SetResult(void* result) { m_result.store(result, std::memory_order_release); }

c_AsyncQueue* c_AsyncQueue::m_new(c_Socket* owner) {
  m_owner = owner;
  return this;
}

c_AsyncQueue::~c_AsyncQueue() {
  for (c_AsyncOp*& op : m_ops) delete op, op = nullptr;
}

void c_AsyncQueue::p_Enqueue(c_AsyncOp* op) {
  const int put = m_put.load(std::memory_order_relaxed);
  // One slot stays empty so that equal put and done indices can only mean an empty ring. With done
  // at 0 and put at 255, Next(255) is 0 and the operation is refused. The test uses done, not the
  // worker index, because an executed operation occupies its slot until it is completed.
  if (Next(put) == m_done.load(std::memory_order_relaxed)) {
    delete op;
    bbError("AsyncQueue queue overflow!");
  }
  delete m_ops[put];  // a slot left from an earlier lap (normally already empty)
  m_ops[put] = op;
  m_put.store(Next(put), std::memory_order_release);
  Start();
}

void c_AsyncQueue::Run__UNSAFE__() {
  int w = m_worker.load(std::memory_order_relaxed);
  while (w != m_put.load(std::memory_order_acquire)) {
    m_ops[w]->p_Execute__UNSAFE__(m_owner);
    w = Next(w);
    // Advancing only after the execute call, with release order, lets the main thread see the
    // operation's results once it sees the new index.
    m_worker.store(w, std::memory_order_release);
  }
}

int c_AsyncQueue::p_UpdateAsyncEvents() {
  // An operation can be queued after the worker's last look at m_put but before it stores DONE;
  // Start then does nothing, and this check launches the worker later.
  if (m_worker.load(std::memory_order_acquire) != m_put.load(std::memory_order_relaxed) &&
      RunState() != STATE_RUNNING) {
    Start();
  }
  int done = m_done.load(std::memory_order_relaxed);
  while (done != m_worker.load(std::memory_order_acquire)) {
    c_AsyncOp* op = m_ops[done];
    // The slot is emptied and m_done advanced before the completion runs, so a completion that
    // queues work or calls p_AbandonAll no longer meets this operation.
    m_ops[done] = nullptr;
    done = Next(done);
    m_done.store(done, std::memory_order_release);
    op->p_Complete(m_owner);
    delete op;
    // Reread because the completion may itself have pumped this queue and moved m_done.
    done = m_done.load(std::memory_order_relaxed);
  }
  return 0;
}

int c_AsyncQueue::p_Outstanding() const {
  const int put = m_put.load(std::memory_order_relaxed);
  const int done = m_done.load(std::memory_order_relaxed);
  // Adding RING keeps the difference positive after put has wrapped: put 3 and done 250 give 9.
  return (put - done + RING) % RING;
}

void c_AsyncQueue::p_AbandonAll() {
  const int put = m_put.load(std::memory_order_relaxed);
  for (int i = m_done.load(std::memory_order_relaxed); i != put; i = Next(i)) m_ops[i]->p_Abandon();
}
