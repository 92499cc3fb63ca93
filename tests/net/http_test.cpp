// HTTP requests against scripted servers on 127.0.0.1: replies whole and in
// pieces, bad status lines, early closes, slow and huge replies, the request
// text, and delivery of the completion on the main thread during the pump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "loopback.h"
#include "net/databuffer.h"
#include "net/http.h"

namespace {

struct Owner : c_IOnHttpRequestComplete {
  int calls = 0;
  int status = 0;
  bbString response;
  bool inPump = false;
  bool onMain = false;
  int p_OnHttpRequestComplete(c_HttpRequest* r) override {
    ++calls;
    status = r->p_Status();
    response = r->p_ResponseText();
    inPump = bb_asyncevent_Current() != nullptr;
    onMain = std::this_thread::get_id() == s_main;
    return 0;
  }
  static std::thread::id s_main;
};
std::thread::id Owner::s_main = std::this_thread::get_id();

class Http : public ::testing::Test {
 protected:
  void TearDown() override {
    bb_net_ResetTimeouts();
    bb_net_ResetHttpLimits();
  }
  // Sends a GET to the path on 127.0.0.1:port and pumps until it is over and idle.
  void Get(int port, const bbString& path = u"/Scores.php?Game=0517", int timeoutMs = 8000) {
    req.m_new2(u"GET", u"http://127.0.0.1:" + bbIntToStr(port) + path, &owner);
    req.p_Send();
    EXPECT_EQ(owner.calls, 0) << "nothing completes outside a pump";
    ASSERT_TRUE(tvnet::PumpUntil([&] { return !req.p_IsBusy(); }, timeoutMs));
    // A late callback would show up as a second call.
    tvnet::PumpUntil([] { return false; }, 20);
  }
  Owner owner;
  c_HttpRequest req;
};

std::vector<tvnet::Piece> OneByOne(const std::string& text) {
  std::vector<tvnet::Piece> pieces;
  for (char c : text) pieces.push_back({std::string(1, c), 1});
  return pieces;
}

}  // namespace

TEST_F(Http, RepliesAreReadWholeOrInPieces) {
  const std::string ok = "HTTP/1.0 200 OK\r\nServer: t\r\nX-A: b\r\n\r\nabc";
  struct Case {
    const char* name;
    std::vector<tvnet::Piece> script;
    int status;
    bbString response;
  } cases[] = {
      {"one piece", {{ok}}, 200, u"abc"},
      {"byte by byte", OneByOne(ok), 200, u"abc"},
      {"lower-case status line", {{"http/1.1 404 Not Found\r\n\r\nnope"}}, 404, u"nope"},
      {"bare line feeds", {{"HTTP/1.0 200 OK\nA: b\n\nbody\n"}}, 200, u"body\n"},
      {"utf-8 body", {{"HTTP/1.0 200 OK\r\n\r\n\xC3\xA9"}}, 200, u"\u00E9"},
      {"no reason phrase", {{"HTTP/1.0 200\r\n\r\nabc"}}, -1, u""},
      {"not HTTP", {{"SMTP 220 hello\r\n\r\nabc"}}, -1, u""},
      {"blank line first", {{"\r\nHTTP/1.0 200 OK\r\n\r\nabc"}}, -1, u""},
      {"closed inside the headers", {{"HTTP/1.0 200 OK\r\nX-A: b\r\n"}}, -1, u""},
      {"closed at once", {}, -1, u""},
      {"garbage", {{std::string("\x00\xff\x01 junk \x7f\n\n", 12)}}, -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner = Owner();
    tvnet::ScriptedServer server(c.script);
    Get(server.Port());
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.status, c.status);
    EXPECT_EQ(owner.response, c.response);
    EXPECT_TRUE(owner.inPump);
    EXPECT_TRUE(owner.onMain);
  }
}

TEST_F(Http, SendsExactlyTheRequestLineHostAndBlankLine) {
  tvnet::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n"}});
  Get(server.Port());
  EXPECT_EQ(server.Request(), "GET /Scores.php?Game=0517 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(Http, UrlTextCannotSplitTheRequest) {
  tvnet::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n"}});
  Get(server.Port(), u"/a b\r\nX-Evil: 1\u00E9");
  EXPECT_EQ(server.Request(), "GET /a%20b%0D%0AX-Evil:%201%C3%A9 HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(Http, BodyFollowsTheHeaders) {
  tvnet::ScriptedServer server({{"HTTP/1.0 201 Created\r\n\r\n"}});
  req.m_new2(u"POST", u"http://127.0.0.1:" + bbIntToStr(server.Port()) + u"/p", &owner);
  req.p_Send2(u"x=\u00E9", u"text/plain", u"utf8");
  ASSERT_TRUE(tvnet::PumpUntil([&] { return !req.p_IsBusy(); }, 8000));
  EXPECT_EQ(owner.status, 201);
  // The scripted server reads the head; the body may arrive with it.
  EXPECT_EQ(server.Request().rfind("POST /p HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\n", 0), 0u);
}

TEST_F(Http, FailedConnectionsCompleteOnceWithNothing) {
  struct Case {
    const char* name;
    bbString url;
  } cases[] = {
      {"refused", u"http://127.0.0.1:" + bbIntToStr(tvnet::ClosedPort()) + u"/"},
      {"name with a space", u"http://bad host/"},
      {"port 0", u"http://127.0.0.1:0/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner = Owner();
    req.m_new2(u"GET", c.url, &owner);
    req.p_Send();
    ASSERT_TRUE(tvnet::PumpUntil([&] { return !req.p_IsBusy(); }, 8000));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.status, -1);
    EXPECT_EQ(owner.response, u"");
  }
}

TEST_F(Http, SilentServerTimesOut) {
  bb_net_IoTimeoutMs = 300;
  tvnet::ScriptedServer server({{"HTTP/1.0 200 OK\r\n"}}, 5000);
  const auto start = std::chrono::steady_clock::now();
  Get(server.Port());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(owner.response, u"");
}

TEST_F(Http, TricklingServerHitsTheTimeLimit) {
  bb_net_HttpTimeLimitMs = 400;
  std::vector<tvnet::Piece> script{{"HTTP/1.0 200 OK\r\n\r\n"}};
  for (int i = 0; i < 100; ++i) script.push_back({"x", 50});
  tvnet::ScriptedServer server(script);
  const auto start = std::chrono::steady_clock::now();
  Get(server.Port());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(owner.calls, 1);
  EXPECT_EQ(owner.status, 200);
  EXPECT_EQ(owner.response, u"") << "a reply cut short is not a reply";
}

TEST_F(Http, HugeRepliesAndHeadersAreRefused) {
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"body", "HTTP/1.0 200 OK\r\n\r\n" + std::string(2 << 20, 'a')},
      {"header line", "HTTP/1.0 200 OK\r\nX-Long: " + std::string(40000, 'b') + "\r\n\r\nabc"},
      {"many headers", "HTTP/1.0 200 OK\r\n" + [] {
         std::string h;
         for (int i = 0; i < 50000; ++i) h += "X: y\r\n";
         return h;
       }() + "\r\nabc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owner = Owner();
    tvnet::ScriptedServer server({{c.reply}});
    Get(server.Port());
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(owner.response, u"");
  }
}

TEST(Socket, StreamSocketIsOpenAndRegistered) {
  const int before = bb_asyncevent_SourceCount();
  auto* s = (new c_Socket())->m_new(u"stream");
  EXPECT_TRUE(s->p_IsOpen());
  EXPECT_FALSE(s->p_IsConnected());
  EXPECT_EQ(bb_asyncevent_SourceCount(), before + 1);
  s->p_Close();
  EXPECT_FALSE(s->p_IsOpen());
}

namespace {

struct SocketLog : c_IOnConnectComplete, c_IOnReceiveComplete {
  int connects = 0, receives = 0;
  bool connected = false;
  int lastCount = 99;
  void p_OnConnectComplete(bool ok, c_Socket*) override {
    ++connects;
    connected = ok;
  }
  void p_OnReceiveComplete(c_DataBuffer*, int, int count, c_Socket*) override {
    ++receives;
    lastCount = count;
  }
};

}  // namespace

TEST(Socket, CallsInTheWrongStateAreIgnored) {
  SocketLog log;  // every operation below completes before the test ends
  auto* s = (new c_Socket())->m_new(u"stream");
  ASSERT_TRUE(s->p_ConnectAsync(u"127.0.0.1", tvnet::ClosedPort(), &log));
  ASSERT_TRUE(tvnet::PumpUntil([&] { return log.connects == 1; }));
  EXPECT_FALSE(log.connected);
  c_DataBuffer buf;
  buf.m_new(16);
  EXPECT_FALSE(s->p_ReceiveAsync(&buf, 0, 16, &log));
  tvnet::PumpUntil([] { return false; }, 20);
  EXPECT_EQ(log.receives, 0);
}

TEST(Socket, CloseWakesAPendingReceive) {
  SocketLog log;
  c_DataBuffer buf;
  buf.m_new(16384);
  tvnet::ScriptedServer server({}, 3000);
  auto* s = (new c_Socket())->m_new(u"stream");
  ASSERT_TRUE(s->p_ConnectAsync(u"127.0.0.1", server.Port(), &log));
  ASSERT_TRUE(tvnet::PumpUntil([&] { return log.connects == 1; }));
  ASSERT_TRUE(log.connected);
  ASSERT_TRUE(s->p_ReceiveAsync(&buf, 0, 16384, &log));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto start = std::chrono::steady_clock::now();
  s->p_Close();
  EXPECT_FALSE(s->p_IsOpen());
  ASSERT_TRUE(tvnet::PumpUntil([&] { return log.receives == 1 && s->Native()->Handle() == -1; }, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LE(log.lastCount, 0);
}

TEST(SocketDeathTest, UnknownProtocolIsFatal) {
  EXPECT_EXIT(
      {
        dup2(2, 1);
        (new c_Socket())->m_new(u"udp");
      },
      ::testing::ExitedWithCode(255), "Illegal socket protocol");
}
