// Operations outliving what started them: a buffer or a request destroyed
// while a worker still blocks in its receive, and the program quitting while
// a server drips its reply. The worker must never write into freed memory;
// the sanitizer builds (scripts/sanitize.sh) are what see it if it does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "net/databuffer.h"
#include "net/http.h"

namespace {

struct ReceiveLog : c_IOnConnectComplete, c_IOnSendComplete, c_IOnReceiveComplete {
  int connects = 0, sends = 0, receives = 0;
  int lastCount = -99;
  void p_OnConnectComplete(bool, c_Socket*) override { ++connects; }
  void p_OnSendComplete(c_DataBuffer*, int, int, c_Socket*) override { ++sends; }
  // The buffer may be gone by now: only the count is looked at.
  void p_OnReceiveComplete(c_DataBuffer*, int, int count, c_Socket*) override {
    ++receives;
    lastCount = count;
  }
};

struct CountingOwner : c_IOnHttpRequestComplete {
  int calls = 0;
  int p_OnHttpRequestComplete(c_HttpRequest*) override { return ++calls; }
};

// A reply whose headers come at once and whose body then drips a byte every
// few milliseconds for longer than any test here waits.
std::vector<tvnet::Piece> DrippingReply() {
  std::vector<tvnet::Piece> script{{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nOnlineScores{", 0}};
  for (int i = 0; i < 400; ++i) script.push_back({"x", 5});
  return script;
}

bbString UrlOn(int port) { return u"http://127.0.0.1:" + bbIntToStr(port) + u"/Scores.php?Game=0517"; }

// Sends a GET whose reply drips, and pumps until its body is arriving.
void StartDrippingRequest(c_HttpRequest* request, c_IOnHttpRequestComplete* owner, int port) {
  request->m_new2(u"GET", UrlOn(port), owner);
  request->p_Send();
  tvnet::PumpUntil([] { return false; }, 120);
}

}  // namespace

TEST(InFlight, BufferDestroyedDuringAReceiveKeepsItsBytesForTheWorker) {
  tvnet::ScriptedServer server({{"late bytes", 100}}, 500);
  ReceiveLog log;
  auto* s = (new c_Socket())->m_new(u"stream");
  ASSERT_TRUE(s->p_ConnectAsync(u"127.0.0.1", server.Port(), &log));
  ASSERT_TRUE(tvnet::PumpUntil([&] { return log.connects == 1 && s->p_IsConnected(); }));
  c_DataBuffer head;
  const int n = head.m_new(64)->p_PokeString(0, u"GET / HTTP/1.0\r\n\r\n", u"ascii");
  ASSERT_TRUE(s->p_SendAsync(&head, 0, n, &log));

  auto* buffer = (new c_DataBuffer())->m_new(16384);
  ASSERT_TRUE(s->p_ReceiveAsync(buffer, 0, 16384, &log));
  delete buffer;  // the worker is still waiting for the bytes sent 100 ms from now
  ASSERT_TRUE(tvnet::PumpUntil([&] { return log.receives == 1; }));
  EXPECT_EQ(10, log.lastCount);
  s->p_Close();
  tvnet::PumpUntil([&] { return s->p_Outstanding() == 0; });
}

TEST(InFlight, RequestDestroyedMidReplyCallsNobody) {
  tvnet::ScriptedServer server(DrippingReply());
  CountingOwner owner;
  auto request = std::make_unique<c_HttpRequest>();
  StartDrippingRequest(request.get(), &owner, server.Port());
  ASSERT_TRUE(request->p_IsBusy());
  request.reset();
  // The abandoned receive finishes (the socket was shut down) and completes
  // with nobody to call; the server's next bytes land nowhere.
  tvnet::PumpUntil([] { return false; }, 100);
  EXPECT_EQ(0, owner.calls);
}

namespace {

// Runs after the statics below are destroyed (registered before them), so
// the dripping server's next bytes arrive while the process is still alive.
void LingerAfterStatics() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// What quitting does in the game: its requests live in a function-local
// static, and "Quit" ends the process through exit(), which destroys them
// while a worker blocks in the receive.
[[noreturn]] void QuitWithReplyDripping(int port) {
  std::atexit(LingerAfterStatics);
  static CountingOwner owner;
  static std::vector<std::unique_ptr<c_HttpRequest>> requests;
  requests.push_back(std::make_unique<c_HttpRequest>());
  StartDrippingRequest(requests.back().get(), &owner, port);
  if (owner.calls != 0 || !requests.back()->p_IsBusy()) std::_Exit(3);  // the reply was not dripping
  bbError("");
}

}  // namespace

TEST(InFlightDeathTest, QuittingWhileTheReplyDripsIsClean) {
  // "threadsafe" runs each child as a fresh process: the workers started in
  // the child must not come from a fork of this threaded process.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int run = 0; run < 5; ++run) {
    tvnet::ScriptedServer server(DrippingReply());
    EXPECT_EXIT(QuitWithReplyDripping(server.Port()), ::testing::ExitedWithCode(0), "") << "run " << run;
  }
  GTEST_FLAG_SET(death_test_style, style);
}
