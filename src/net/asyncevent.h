// asyncevent.h - main-thread delivery of work done on worker threads.
//
// Two mechanisms keep blocking calls off the main thread:
//   - the registry of event sources, pumped once per update by
//     bb_asyncevent_UpdateAsyncEvents (the game calls it at the end of every
//     update), so every completion runs on the main thread between updates;
//   - c_AsyncQueue: a ring of 256 operations executed in order by at most one
//     worker thread, which starts on demand and ends when it has caught up;
//     the queue's owner pumps it and each executed operation is completed
//     (p_Complete) on the main thread, in queue order.
//
// Threads: everything here is main thread only except c_AsyncQueue's worker
// body and the operations' p_Execute__UNSAFE__. The ring takes no lock: the
// put and done indices are written only by the main thread, the worker index
// only by the worker, each with release stores and acquire loads, and a slot
// is written before the put index that publishes it.
//
// Limits and errors (fatal runtime errors, process ends with -1):
//   "Async event source is already active"  registering a source twice;
//   "AsyncQueue queue overflow!"            a 256th outstanding operation;
//   "CreateThread failed!"                  (printed) a thread cannot start.
//
// Ownership: the registry never removes a source, so a registered source must
// live for the rest of the run (sockets do: net/socket.h). A queue owns the
// operations it holds and deletes each right after completing it. A worker
// thread is detached; it touches only its queue, which outlives it.
#pragma once

#include <array>
#include <atomic>
#include <vector>

class c_Socket;

class c_IAsyncEventSource {
 public:
  virtual ~c_IAsyncEventSource() = default;
  virtual int p_UpdateAsyncEvents() = 0;  // main thread
};

// Registers a source for the rest of the run; fatal if it is already registered.
int bb_asyncevent_AddAsyncEventSource(c_IAsyncEventSource* source);
// One pass over the registry in registration order (sources added during the
// pass are updated in it). Returns at once when called from inside a pass.
int bb_asyncevent_UpdateAsyncEvents();
// The source being updated, or null outside a pass.
c_IAsyncEventSource* bb_asyncevent_Current();
// Number of registered sources.
int bb_asyncevent_SourceCount();

class BBThread {
 public:
  enum : int { STATE_NEW = 0, STATE_RUNNING = 1, STATE_DONE = 2 };

  virtual ~BBThread() = default;
  // Starts Run__UNSAFE__ on a new detached thread unless it is running.
  virtual void Start();
  virtual bool IsRunning();
  virtual void* Result();
  virtual void SetResult(void* result);
  virtual void Run__UNSAFE__() {}
  int RunState() const { return m_state.load(std::memory_order_acquire); }

 protected:
  std::atomic<int> m_state{STATE_NEW};  // 0 never started, 1 running, 2 finished
  std::atomic<void*> m_result{nullptr};  // set by the body, read once it ended
};

class c_Thread : public BBThread {};

class c_AsyncOp {
 public:
  virtual ~c_AsyncOp() = default;
  virtual void p_Complete(c_Socket* source) = 0;           // main thread: report the result
  virtual void p_Execute__UNSAFE__(c_Socket* source) = 0;  // worker thread: the blocking work
  // Main thread: the one waiting for the result has gone; the completion
  // must call nobody. The execute part is not affected.
  virtual void p_Abandon() {}
};

class c_AsyncQueue : public c_Thread, public c_IAsyncEventSource {
 public:
  enum : int { RING = 256 };

  c_AsyncQueue* m_new(c_Socket* owner);
  ~c_AsyncQueue() override;
  // Main thread. Takes ownership of op, queues it and makes sure a worker
  // runs. Fatal "AsyncQueue queue overflow!" when 255 are outstanding.
  void p_Enqueue(c_AsyncOp* op);
  // Worker thread: executes waiting operations until it catches up.
  void Run__UNSAFE__() override;
  // Main thread: restarts a worker that ended too early and completes the
  // executed operations in order (a completion may queue more).
  int p_UpdateAsyncEvents() override;
  // Queued operations not yet completed.
  int p_Outstanding() const;
  // Main thread: p_Abandon on every operation not yet completed.
  void p_AbandonAll();

 private:
  c_Socket* m_owner = nullptr;                 // passed to every execute and complete
  std::array<c_AsyncOp*, RING> m_ops{};        // the ring; owned while outstanding
  std::atomic<int> m_put{0};                   // next free slot (main thread writes)
  std::atomic<int> m_done{0};                  // next to complete (main thread writes)
  std::atomic<int> m_worker{0};                // next to execute (worker writes)
};
