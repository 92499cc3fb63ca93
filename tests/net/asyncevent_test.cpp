// Worker queue and event registry: execution on a worker, completion only on
// the main thread while pumped, order, re-queueing, limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "loopback.h"
#include "net/asyncevent.h"

namespace {

struct Log {
  std::vector<int> executed;             // written by the worker only
  std::vector<int> completed;            // main thread
  std::atomic<int> executedCount{0};
  std::thread::id workerThread;
  bool completedOffMain = false;
};

class RecordOp : public c_AsyncOp {
 public:
  RecordOp(Log* log, int id) : m_log(log), m_id(id) {}
  void p_Execute__UNSAFE__(c_Socket*) override {
    m_log->executed.push_back(m_id);
    m_log->workerThread = std::this_thread::get_id();
    m_log->executedCount.fetch_add(1, std::memory_order_release);
  }
  void p_Complete(c_Socket*) override {
    if (std::this_thread::get_id() != s_main) m_log->completedOffMain = true;
    m_log->completed.push_back(m_id);
    if (m_then) m_then();
  }
  std::function<void()> m_then;
  static std::thread::id s_main;

 private:
  Log* m_log;
  int m_id;
};
std::thread::id RecordOp::s_main = std::this_thread::get_id();

// Pumps a queue until `n` completions are logged (bounded).
bool PumpQueue(c_AsyncQueue& q, Log& log, size_t n) {
  for (int i = 0; i < 2500 && log.completed.size() < n; ++i) {
    q.p_UpdateAsyncEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return log.completed.size() == n;
}

// Waits until the queue's worker has ended (bounded), so the queue may go.
void WaitIdle(c_AsyncQueue& q) {
  for (int i = 0; i < 2500 && q.IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace

TEST(AsyncQueue, ExecutesOnOneWorkerAndCompletesInOrderWhenPumped) {
  Log log;
  c_AsyncQueue q;
  q.m_new(nullptr);
  EXPECT_EQ(q.RunState(), BBThread::STATE_NEW);
  for (int i = 1; i <= 3; ++i) q.p_Enqueue(new RecordOp(&log, i));
  for (int i = 0; i < 2500 && log.executedCount.load(std::memory_order_acquire) < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(log.completed.empty()) << "nothing completes until the queue is pumped";
  ASSERT_TRUE(PumpQueue(q, log, 3));
  EXPECT_EQ(log.executed, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(log.completed, (std::vector<int>{1, 2, 3}));
  EXPECT_NE(log.workerThread, std::this_thread::get_id());
  EXPECT_FALSE(log.completedOffMain);
  WaitIdle(q);
  EXPECT_EQ(q.RunState(), BBThread::STATE_DONE);
  EXPECT_EQ(q.p_Outstanding(), 0);
}

TEST(AsyncQueue, CompletionMayQueueTheNextOperation) {
  Log log;
  c_AsyncQueue q;
  q.m_new(nullptr);
  auto* first = new RecordOp(&log, 1);
  first->m_then = [&] { q.p_Enqueue(new RecordOp(&log, 2)); };
  q.p_Enqueue(first);
  ASSERT_TRUE(PumpQueue(q, log, 2));
  EXPECT_EQ(log.completed, (std::vector<int>{1, 2}));
  WaitIdle(q);
}

TEST(AsyncQueue, ManyLapsOfTheRing) {
  Log log;
  c_AsyncQueue q;
  q.m_new(nullptr);
  std::vector<int> want;
  for (int lap = 0; lap < 4; ++lap) {
    for (int i = 0; i < 200; ++i) {
      q.p_Enqueue(new RecordOp(&log, lap * 200 + i));
      want.push_back(lap * 200 + i);
    }
    ASSERT_TRUE(PumpQueue(q, log, want.size()));
  }
  EXPECT_EQ(log.completed, want);
  WaitIdle(q);
}

TEST(AsyncQueueDeathTest, The256thOutstandingOperationIsFatal) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Log log;
        auto* q = (new c_AsyncQueue())->m_new(nullptr);
        for (int i = 0; i < 255; ++i) q->p_Enqueue(new RecordOp(&log, i));
        fputs("accepted 255\n", stderr);
        q->p_Enqueue(new RecordOp(&log, 255));
      },
      ::testing::ExitedWithCode(255), "accepted 255(.|\n)*AsyncQueue queue overflow!");
}

namespace {

// A source that counts its pumps and pumps the registry again from inside.
class Reentrant : public c_IAsyncEventSource {
 public:
  int pumps = 0;
  bool innerWasCurrent = false;
  int p_UpdateAsyncEvents() override {
    ++pumps;
    innerWasCurrent = bb_asyncevent_Current() == this;
    bb_asyncevent_UpdateAsyncEvents();  // returns at once
    return 0;
  }
};

}  // namespace

TEST(AsyncEvents, PumpingFromInsideAPassReturnsAtOnce) {
  static Reentrant* source = [] {  // stays registered for the run
    auto* s = new Reentrant();
    bb_asyncevent_AddAsyncEventSource(s);
    return s;
  }();
  source->pumps = 0;
  bb_asyncevent_UpdateAsyncEvents();
  EXPECT_EQ(source->pumps, 1);
  EXPECT_TRUE(source->innerWasCurrent);
  EXPECT_EQ(bb_asyncevent_Current(), nullptr);
}

TEST(AsyncEventsDeathTest, RegisteringTwiceIsFatal) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        auto* source = new Reentrant();
        bb_asyncevent_AddAsyncEventSource(source);
        bb_asyncevent_AddAsyncEventSource(source);
      },
      ::testing::ExitedWithCode(255), "Async event source is already active");
}
