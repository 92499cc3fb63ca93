// The host object's guarded calls, fatal errors and signals, window
// placement and display modes, and the application layer.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "files/files.h"
#include "harness/tempdir.h"
#include "host/app.h"
#include "host_fakes.h"

namespace {

// A type derived from bbThrowable, so the host has to catch it through the base and not by its
// exact type.
struct Boom : bbThrowable {};

// The child ended as a fatal runtime error: status -1, the message line first.
void ExpectRuntimeError(const ChildOutcome& r, const std::string& message) {
  EXPECT_TRUE(r.exited) << message;
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(r.status, 255) << message;
  // Position 0 makes rfind a prefix test; whatever follows the message line, such as the stack, is
  // left open.
  EXPECT_EQ(r.out.rfind("tamvex: Velmor Runtime Error : " + message + "\n", 0), 0u) << r.out;
}

// A plain host whose platform answers are set by the test.
class FakeHost : public BBGame {
 public:
  int width = 0, height = 0;
  std::vector<BBDisplayMode> modes;
  // While false, GetDesktopMode fails and leaves the caller's mode unwritten, whatever desktop
  // holds.
  bool haveDesktop = false;
  BBDisplayMode desktop;
  int GetDeviceWidth() override { return width; }
  int GetDeviceHeight() override { return height; }
  std::vector<BBDisplayMode> GetDisplayModes() override { return modes; }
  bool GetDesktopMode(BBDisplayMode* mode) override {
    if (haveDesktop) *mode = desktop;
    return haveDesktop;
  }
};

BBDisplayMode Mode(int w, int h, int depth = 0, int hertz = 0) {
  BBDisplayMode m;
  m.width = w, m.height = h, m.depth = depth, m.hertz = hertz;
  return m;
}

// ---- guarded calls --------------------------------------------------------------

// A base host with a recording delegate installed.
class HostCalls : public ::testing::Test {
 protected:
  HostCalls() {
    // The delegate reads the host's flags during each call, which is how the tests learn whether a
    // flag changed before or after the call.
    d.host = &host;
    host.SetDelegate(&d);
  }
  BBGame host;
  RecordingDelegate d;
};

TEST_F(HostCalls, NothingReachesTheDelegateBeforeStart) {
  host.UpdateGame();
  host.RenderGame();
  host.SuspendGame();
  host.KeyEvent(1, 65);
  host.MouseEvent(4, 0, 1, 2);
  EXPECT_EQ(d.updates + d.renders + d.suspends, 0);
  EXPECT_TRUE(d.calls.empty());
  // A suspend before the start must not leave the flag set either, or the game would begin
  // suspended and get no updates.
  EXPECT_FALSE(host.Suspended());
}

TEST_F(HostCalls, StartOnceAndSuspendResumeOnlyOnChange) {
  host.StartGame();
  host.StartGame();
  EXPECT_EQ(d.starts, 1);
  EXPECT_TRUE(d.startedSeenInStart);
  host.ResumeGame();  // not suspended: nothing
  host.SuspendGame();
  host.SuspendGame();
  host.UpdateGame();  // no updates while suspended
  host.RenderGame();  // but renders go on
  host.KeyEvent(2, 65);
  host.ResumeGame();
  host.ResumeGame();
  // Updates and renders are only counted by the delegate, so they do not appear in this list.
  EXPECT_EQ(d.calls, (std::vector<std::string>{"start", "suspend", "key 2 65", "resume"}));
  EXPECT_EQ(d.updates, 0);
  EXPECT_EQ(d.renders, 1);
  EXPECT_TRUE(d.suspendedSeenInSuspend);
  // The host changes its flag before it calls the delegate: already set inside SuspendGame,
  // already cleared inside ResumeGame.
  EXPECT_FALSE(d.suspendedSeenInResume);
}

// An exception that left UpdateGame would reach no handler in the child and end it by a signal, so
// the exit status checked here shows that the host caught it.
TEST(HostFatal, ThrowableEscapingTheDelegateDies) {
  const ChildOutcome r = RunInChild([] {
    BBGame host;
    RecordingDelegate d;
    d.onUpdate = [] { throw Boom(); };
    host.SetDelegate(&d);
    host.StartGame();
    host.UpdateGame();
  });
  ExpectRuntimeError(r, "Uncaught Velmor Exception");
}

TEST(HostBase, AnswersWithNothing) {
  BBGame host;
  float sx[2], sy[2], tr[2];
  bool buttons[32];
  BBDisplayMode m;
  EXPECT_EQ(host.CountJoysticks(true), 0);
  EXPECT_FALSE(host.PollJoystick(0, sx, sy, tr, buttons));
  EXPECT_EQ(host.GetDeviceWidth(), 0);
  EXPECT_TRUE(host.GetDisplayModes().empty());
  EXPECT_FALSE(host.GetDesktopMode(&m));
  EXPECT_EQ(host.PathToFilePath(u"velmor://data/x.png"), u"velmor://data/x.png");
  // Constructing a host is enough to make it the one the static pointer names.
  EXPECT_EQ(BBGame::_game, &host);
}

// ---- fatal errors and signals ----------------------------------------------------

TEST(HostFatal, RuntimeErrorPrintsMessageAndStackAndExitsMinusOne) {
  const ChildOutcome r = RunInChild([] { bbError("Something broke"); });
  ExpectRuntimeError(r, "Something broke");
  EXPECT_GT(r.out.size(), std::string("tamvex: Velmor Runtime Error : Something broke\n").size());  // the stack follows
}

// An empty message is an ordinary way out: no message, no stack, status 0. Had bbError returned,
// RunInChild would report 99 instead.
TEST(HostFatal, EmptyRuntimeErrorEndsQuietlyWithStatusZero) {
  const ChildOutcome r = RunInChild([] {
    bbPrint("before");
    bbError("");
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "before\n");
}

TEST(HostFatal, SignalsPrintTheirMessageAndExitMinusOne) {
  const struct {
    int sig;
    const char* message;
  } cases[] = {
      {SIGSEGV, "Memory access violation"},
      {SIGILL, "Illegal instruction"},
      {SIGFPE, "Floating point exception"},
  };
  for (const auto& c : cases) {
    const int sig = c.sig;
    const ChildOutcome r = RunInChild([sig] {
      // Installed inside the child, so the test process keeps its own signal handling.
      BBVelmorGame::InstallSignalHandlers();
      std::raise(sig);
    });
    ExpectRuntimeError(r, c.message);
  }
}

// Unlike a raised signal, a real fault comes back when its handler returns, because the same
// instruction runs again. The handler therefore has to end the process itself.
TEST(HostFatal, RealMemoryFaultIsCaught) {
  const ChildOutcome r = RunInChild([] {
    BBVelmorGame::InstallSignalHandlers();
    // A page that may not be touched (a null store would be caught earlier,
    // as undefined behaviour, in a sanitizer build).
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  });
  ExpectRuntimeError(r, "Memory access violation");
}

// ---- the heap ------------------------------------------------------------------------

// Page faults per frame of a frame-like loop that allocates a block the size
// of a software GL driver's per-frame buffers, writes it and frees it. Runs in
// a child, where setUp changes the heap settings.
double FaultsPerFrame(void (*setUp)()) {
  constexpr int kFrames = 400;
  const ChildOutcome r = RunInChild([setUp] {
    setUp();
    constexpr size_t kBlock = 256 << 10;  // below the own-pages threshold
    free(malloc(kBlock));
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < kFrames; ++i) {
      char* block = static_cast<char*>(malloc(kBlock));
      // One write in each 4096-byte page is enough to fault it in: 262144 / 4096 = 64 writes per
      // block.
      for (size_t b = 0; b < kBlock; b += 4096) block[b] = static_cast<char>(i);
      free(block);
    }
    getrusage(RUSAGE_SELF, &after);
    // Standard output is the way back from the child, so the count travels as text and the parent
    // turns it into a number.
    std::printf("%ld", after.ru_minflt - before.ru_minflt);
    std::fflush(stdout);
  });
  // If all 64 pages fault in again in each of 400 frames, the count is 25600 and the result 64.
  return std::atof(r.out.c_str()) / kFrames;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Settings made for the C library's heap mean nothing to that allocator, so the heap test skips
// itself.
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator replaces the C library's
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(HostHeap, FrameSizedBlocksAreNotFaultedInAgainEveryFrame) {
  if (kOwnAllocator) GTEST_SKIP() << "the C library's allocator is not in use";
  // A fixed own-pages threshold alone leaves the trim threshold at 128 kB:
  // each freed block at the heap's top goes back to the system and its 64
  // pages fault in again on the next frame.
  EXPECT_GT(FaultsPerFrame([] { mallopt(M_MMAP_THRESHOLD, 1 << 20); }), 32);
  // The limit leaves room for faulting the block in once: 64 faults over 400 frames are 0.16 per
  // frame.
  EXPECT_LT(FaultsPerFrame(BBVelmorGame::SetUpHeap), 1);
}

// ---- window placement and display modes --------------------------------------------

TEST(HostWindow, CentresWindowsHalvingTowardZero) {
  // Each coordinate is (desktop - window) / 2 in integer division: 1921 - 640 = 1281 gives 640. A
  // right shift would not do, as it turns the -1 of 479 - 480 into -1 instead of 0.
  const struct {
    int dw, dh, w, h, x, y;
  } cases[] = {
      {1920, 1080, 640, 480, 640, 300},
      {1921, 1081, 640, 480, 640, 300},
      {600, 479, 640, 480, -20, 0},  // -40/2 and -1/2, both toward zero
      {599, 400, 640, 481, -20, -40},
      {0, 0, 640, 480, -320, -240},  // no desktop mode known
  };
  for (const auto& c : cases) {
    // No row expects 1, so an output that was never written shows up.
    int x = 1, y = 1;
    BBGlfwGame::CentredPosition(c.dw, c.dh, c.w, c.h, &x, &y);
    EXPECT_EQ(x, c.x) << c.dw << "x" << c.dh;
    EXPECT_EQ(y, c.y) << c.dw << "x" << c.dh;
  }
}

TEST(HostWindow, KeepsOnlyModesAtSixtyOrUnknownRefresh) {
  const GLFWvidmode modes[] = {
      {640, 480, 8, 8, 8, 60}, {800, 600, 8, 8, 8, 75}, {1024, 768, 8, 8, 8, 0}, {640, 480, 5, 6, 5, 60}};
  const std::vector<BBDisplayMode> kept = BBGlfwGame::KeepDisplayModes(modes, 4);
  // The 75 Hz mode goes, the one with refresh 0 stays. The two 640x480 modes are both kept, since
  // merging equal sizes is left to bb_app_EnumDisplayModes.
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].width, 640);
  EXPECT_EQ(kept[1].width, 1024);
  EXPECT_EQ(kept[2].height, 480);
  EXPECT_EQ(kept[0].hertz, 0);  // further fields stay 0

  const GLFWvidmode only75[] = {{800, 600, 8, 8, 8, 75}, {1024, 768, 8, 8, 8, 75}};
  EXPECT_TRUE(BBGlfwGame::KeepDisplayModes(only75, 2).empty());
}

// ---- application layer -------------------------------------------------------------

class AppLayer : public ::testing::Test {
 protected:
  // The application layer keeps its app, delegate and host in globals and accepts one app per
  // process. Without a reset the next test's m_new would be a fatal error; the reset afterwards
  // comes while the fixture's host still exists.
  void SetUp() override { bb_app_ResetGlobals(); }
  void TearDown() override { bb_app_ResetGlobals(); }
  FakeHost host;
};

class CountingApp : public c_App {
 public:
  int updates = 0, renders = 0, suspends = 0, resumes = 0;
  // The width as the app sees it inside its own callback, which shows whether the size was
  // refreshed before the app's turn; -1 until a callback has run.
  int widthSeen = -1;
  int p_OnUpdate() override {
    ++updates;
    widthSeen = bb_app_DeviceWidth();
    return 0;
  }
  int p_OnRender() override {
    ++renders;
    widthSeen = bb_app_DeviceWidth();
    return 0;
  }
  // The comma operator counts first and then returns 0.
  int p_OnSuspend() override { return ++suspends, 0; }
  int p_OnResume() override { return ++resumes, 0; }
};

TEST_F(AppLayer, CreatingTheAppInstallsTheDelegateInTheHost) {
  CountingApp app;
  // Set-up is a separate call after construction; it finds the fixture's host without being handed
  // it.
  app.m_new();
  EXPECT_EQ(bb_app__app, &app);
  ASSERT_NE(bb_app__delegate, nullptr);
  EXPECT_EQ(host.Delegate(), bb_app__delegate);
  EXPECT_EQ(bb_app__game, &host);
}

// The fatal error ends the process, so it happens in a child, which inherits the fixture's host
// through the fork.
TEST_F(AppLayer, SecondAppIsAFatalError) {
  const ChildOutcome r = RunInChild([] {
    c_App first, second;
    first.m_new();
    second.m_new();
  });
  ExpectRuntimeError(r, "App has already been created");
}

TEST_F(AppLayer, CloseAndBackKeysEndTheProgramWithStatusZero) {
  for (int key : {432, 416}) {
    const ChildOutcome r = RunInChild([key] {
      c_App app;
      app.m_new();
      // Event 2 is the release and event 1 the press. Only the press ends the program, and it does
      // so inside KeyEvent, so "not reached" is never printed and the status is 0, not 99.
      bb_app__delegate->KeyEvent(2, key);  // a key-up ends nothing
      bbPrint("still running");
      bb_app__delegate->KeyEvent(1, key);
      bbPrint("not reached");
    });
    EXPECT_TRUE(r.exited) << key;
    EXPECT_EQ(r.status, 0) << key;
    EXPECT_EQ(r.out, "still running\n") << key;
  }
}

TEST_F(AppLayer, ResizeShowsAtTheNextUpdateOrRender) {
  CountingApp app;
  app.m_new();
  host.width = 640, host.height = 480;
  bb_app_ValidateDeviceWindow(false);
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
  host.width = 1024, host.height = 700;  // the size callback changed the host's size
  // The getter answers from a stored size, so the value stays the same between callbacks even
  // though the host has already changed. UpdateGame and RenderGame each refresh it before they
  // call the app.
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
  bb_app__delegate->UpdateGame();
  EXPECT_EQ(app.widthSeen, 1024);
  EXPECT_EQ(bb_app_DeviceHeight(), 700);
  host.width = 800;
  bb_app__delegate->RenderGame();
  EXPECT_EQ(app.widthSeen, 800);
  EXPECT_EQ(app.updates, 1);
  EXPECT_EQ(app.renders, 1);
}

TEST_F(AppLayer, SuspendAndResumeReachTheApp) {
  CountingApp app;
  app.m_new();
  bb_app__delegate->SuspendGame();
  bb_app__delegate->ResumeGame();
  EXPECT_EQ(app.suspends, 1);
  EXPECT_EQ(app.resumes, 1);
}

TEST_F(AppLayer, DisplayModesKeepTheFirstOfEachSizeInHostOrder) {
  // Sizes are compared without depth: the 16-bit 800x600 and 640x480 repeat earlier entries and
  // are dropped, so five modes become three, in the order of their first appearance.
  host.modes = {Mode(800, 600, 24), Mode(640, 480, 24), Mode(800, 600, 16), Mode(1024, 768),
                Mode(640, 480, 16)};
  host.haveDesktop = true;
  host.desktop = Mode(1920, 1080);
  bb_app_EnumDisplayModes();
  const std::vector<c_DisplayMode*> modes = bb_app_DisplayModes();
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0]->p_Width(), 800);
  EXPECT_EQ(modes[1]->p_Width(), 640);
  EXPECT_EQ(modes[2]->p_Height(), 768);
  ASSERT_NE(bb_app_DesktopMode(), nullptr);
  EXPECT_EQ(bb_app_DesktopMode()->p_Width(), 1920);
  EXPECT_EQ(bb_app_DesktopMode()->p_Height(), 1080);
}

TEST_F(AppLayer, DesktopModeFallsBackToTheDeviceSize) {
  host.width = 640, host.height = 480;
  // Has to come before the enumeration, because the fallback takes the device size stored by this
  // call.
  bb_app_ValidateDeviceWindow(false);
  bb_app_EnumDisplayModes();  // no modes (e.g. only 75 Hz ones), no desktop mode
  EXPECT_TRUE(bb_app_DisplayModes().empty());
  ASSERT_NE(bb_app_DesktopMode(), nullptr);
  EXPECT_EQ(bb_app_DesktopMode()->p_Width(), 640);
  EXPECT_EQ(bb_app_DesktopMode()->p_Height(), 480);
}

TEST_F(AppLayer, DateFillsAsManyEntriesAsTheArrayHas) {
  // The fourth entry is a guard: told that the length is 3, the function must leave it at -1.
  int three[4] = {-1, -1, -1, -1};
  bb_app_GetDate(three, 3);
  EXPECT_GE(three[0], 2024);
  EXPECT_GE(three[1], 1);
  EXPECT_LE(three[1], 12);
  EXPECT_GE(three[2], 1);
  EXPECT_LE(three[2], 31);
  EXPECT_EQ(three[3], -1);
  const std::vector<int> all = bb_app_GetDate2();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[0], three[0]);
  // The upper limit is 60 and not 59 because the C library's seconds field allows for a leap
  // second.
  EXPECT_LE(all[5], 60);
  EXPECT_EQ(all[6], 0);
  bb_app_GetDate(nullptr, 0);  // an empty array is left alone
}

TEST_F(AppLayer, UpdateRateGoesToTheHost) {
  bb_app_SetUpdateRate(60);
  EXPECT_EQ(bb_app__updateRate, 60);
  EXPECT_EQ(host.UpdateRate(), 60);
}

}  // namespace

namespace {

// ---- opening web addresses -------------------------------------------------------

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as "", which the polling loop further down takes as "the
  // opener has not written yet".
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

TEST(HostOpenUrl, OnlyWebAddressesReachTheOpenerAsOneArgument) {
  const tv::TempDir temp("tv_openurl_");
  ASSERT_TRUE(temp.Made());
  const std::string dir = temp.path();
  const std::string record = dir + "/record";
  // A stand-in opener that writes down how many arguments it got and the first one.
  {
    FILE* f = std::fopen((dir + "/xdg-open").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // Doubled percent signs come out as single ones, so the script prints the argument count, a
    // bar and the first argument. It appends, so a second launch would add a line and not hide the
    // first.
    std::fprintf(f, "#!/bin/sh\nprintf '%%s|%%s\\n' \"$#\" \"$1\" >> '%s'\n", record.c_str());
    // Closed before anything runs it, since Linux refuses to execute a file that is still open for
    // writing.
    std::fclose(f);
    ASSERT_EQ(::chmod((dir + "/xdg-open").c_str(), 0755), 0);
  }
  // Copied into a string because the setenv below may replace the storage getenv points to; an
  // unset PATH becomes "", as a string cannot be built from null.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir + ":" + oldPath).c_str(), 1);

  LoopHost host;
  // Covers other schemes, a space inside the address, a single slash after the scheme, no scheme
  // at all and an empty string.
  for (const char16_t* refused : {u"file:///etc/passwd", u"javascript:alert(1)", u"ftp://host/x",
                                  u"http://host/a b", u"http:/host", u"xdg-open", u""}) {
    host.OpenUrl(refused);
  }
  // Passes as a web address but is full of shell syntax. If a shell ever read it, the touch
  // command would create the file "pwned"; ${IFS} takes the place of a space, which would get the
  // address refused.
  const std::string hostile = "https://host/?q=$(touch${IFS}" + dir + "/pwned);`id`&x='1'";
  host.OpenUrl(bbStr(hostile));
  // The opener runs as a process of its own, so its record may come late: up to 300 waits of 10
  // ms, about 3 seconds.
  for (int i = 0; i < 300 && ReadAll(record).empty(); ++i) ::usleep(10000);
  ::setenv("PATH", oldPath.c_str(), 1);

  // Comparing the whole file also proves that there was a single launch, with the address as its
  // one argument.
  EXPECT_EQ(ReadAll(record), "1|" + hostile + "\n");  // nothing refused got through, the rest verbatim
  EXPECT_FALSE(temp.Has("pwned"));
}

}  // namespace

namespace {

TEST(HostPaths, GlfwHostMapsDataPathsBesideTheProgram) {
  LoopHost host;
  const bbString folder = bb_files_ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(host.PathToFilePath(u"velmor://data/gfx/a.png"), folder + u"/data/gfx/a.png");
  EXPECT_EQ(host.PathToFilePath(u"velmor://internal/x"), folder + u"/internal/x");
  EXPECT_EQ(host.PathToFilePath(u"velmor://nowhere/x"), u"");
  EXPECT_EQ(host.PathToFilePath(u"./.velmorstate"), u"./.velmorstate");
  EXPECT_EQ(host.OpenFile(u"velmor://nowhere/x", u"rb"), nullptr);
}

}  // namespace
