// The real program in a real window: build/tamvex is started under the X
// display, driven with xdotool key presses as a player would, and its window
// is read back with tamvex_xshot. Covers the road from the loading screen over
// the title and the difficulty list into a game, playing, the pause screen,
// quitting a game back to the title (the game filed in ./.velmorstate), the
// two quiet ends: F4 and the window's close button, and the replay such a
// game leaves in ./replays/: verified headless, played back in the window.
//
// Each program runs in a fresh temporary folder, so its state file lands
// there. Every wait is bounded. Needs an X display (DISPLAY) and xdotool;
// skipped without them or without the generated data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/shell.h"
#include "harness/tempdir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBinaryDir = TAMVEX_BINARY_DIR;

void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Polls `done` every `poll` seconds for at most `seconds`; true once it holds.
bool WaitUntil(double seconds, const std::function<bool()>& done, double poll = 0.05) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    Sleep(poll);
  }
  return done();
}

// Runs `command` through /bin/sh without waiting for it; its process id, for waitpid.
pid_t Background(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

using tv::Shell;

// An RGB picture read back from a PNG.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom

  bool Empty() const { return rgb.empty(); }
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Picture LoadPng(const std::string& path) {
  Picture picture;
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
  if (data) {
    picture.rgb.assign(data, data + static_cast<size_t>(picture.width) * picture.height * 3);
    stbi_image_free(data);
  }
  return picture;
}

// The share (0..1) of pixels whose colour differs by more than 32 in some
// channel; 1 when the sizes differ.
double ChangedShare(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height || a.Empty()) return 1;
  size_t changed = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 32) {
        ++changed;
        break;
      }
    }
  }
  return static_cast<double>(changed) / (a.rgb.size() / 3);
}

// Distinct colours among a sample of the pixels: 1 for a blank picture.
int DistinctColours(const Picture& p) {
  std::set<unsigned int> seen;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3 * 37) {
    seen.insert(p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]);
  }
  return static_cast<int>(seen.size());
}

double Brightness(const Picture& p) {
  double sum = 0;
  for (unsigned char v : p.rgb) sum += v;
  return p.rgb.empty() ? 0 : sum / p.rgb.size();
}

// The loading screen's sand colour (180, 160, 120) in the top-left corner.
bool IsLoadingScreen(const Picture& p) {
  if (p.Empty()) return false;
  const unsigned char* c = p.At(2, 2);
  return std::abs(c[0] - 180) < 8 && std::abs(c[1] - 160) < 8 && std::abs(c[2] - 120) < 8;
}

// A running build/tamvex in its own temporary working folder.
class Game {
 public:
  ~Game() {  // the program ends before its folder goes
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Starts build/tamvex with the given arguments.
  bool Start(const std::vector<std::string>& args = {}) {
    if (!temp_.Made()) return false;
    const std::string out = temp_.File("output.txt");
    const std::string program = kBinaryDir + "/tamvex";
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || chdir(temp_.path().c_str()) != 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      setenv("ALSOFT_DRIVERS", "null", 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return pid_ > 0;
  }

  // The program's own visible window titled "Tam Vex" (waits up to 15 s).
  bool FindWindow() {
    window_ = Shell("timeout 15 xdotool search --sync --onlyvisible --pid " + std::to_string(pid_) +
                    " --name '^Tam Vex$' 2>/dev/null | head -n 1");
    return !window_.empty();
  }

  // Gives the window the keyboard focus: the host pauses its updates while
  // the window is not focused, and xdotool types into the focused window.
  void Focus() { Shell("timeout 5 xdotool windowfocus --sync " + window_ + " 2>/dev/null"); }

  // Holds a key long enough for several updates to see it, then lets go and
  // leaves a pause so the menus' latches see the release.
  void Press(const std::string& key, double seconds = 0.15) {
    Focus();
    Shell("timeout 10 xdotool keydown " + key + " sleep " + std::to_string(seconds) + " keyup " + key);
    Sleep(0.2);
  }

  // Several keys held together (e.g. Right and Z).
  void Hold(const std::vector<std::string>& keys, double seconds) {
    Focus();
    std::string down, up;
    for (const auto& k : keys) {
      down += " keydown " + k;
      up += " keyup " + k;
    }
    Shell("timeout 20 xdotool" + down + " sleep " + std::to_string(seconds) + up);
  }

  Picture Shot(const std::string& name) {
    const std::string path = temp_.File(name + ".png");
    const std::string keep = kBinaryDir + "/e2e_" + name + ".png";  // kept for a look after a run
    Shell("timeout 10 '" + kBinaryDir + "/tamvex_xshot' " + window_ + " '" + path + "' >/dev/null");
    Shell("cp '" + path + "' '" + keep + "' 2>/dev/null");
    return LoadPng(path);
  }

  // Waits up to `seconds` for the program to end, looking every `poll`
  // seconds; its exit status, or -1000.
  int WaitExit(double seconds, double poll = 0.05) {
    int status = 0;
    bool ended = WaitUntil(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, poll);
    if (!ended) return -1000;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
  }

  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  bool HasFile(const std::string& name) const { return temp_.Has(name); }

  std::string Output() const {
    std::ifstream in(temp_.File("output.txt"));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  const std::string& Window() const { return window_; }
  const std::string& Dir() const { return temp_.path(); }

 private:
  tv::TempDir temp_{"tamvex_e2e_"};  // the program's working folder
  pid_t pid_ = 0;
  std::string window_;
};

// Starts the game and waits for the settled title. Fails the test (fatal)
// when the window or the title does not come.
void StartToTitle(Game& game, Picture* title) {
  ASSERT_TRUE(game.Start());
  ASSERT_TRUE(game.FindWindow()) << "no visible window titled \"Tam Vex\"\n" << game.Output();
  game.Focus();
  // Loading takes 61 updates; then the title replaces the sand-coloured screen.
  bool sawLoading = false;
  Picture shot;
  const bool titled = WaitUntil(20, [&] {
    game.Focus();
    shot = game.Shot("waiting");
    if (IsLoadingScreen(shot)) sawLoading = true;
    return sawLoading && !IsLoadingScreen(shot) && DistinctColours(shot) > 50;
  });
  ASSERT_TRUE(sawLoading) << "the loading screen never showed\n" << game.Output();
  ASSERT_TRUE(titled) << "the title never replaced the loading screen\n" << game.Output();
  // The title pictures and the panel come to rest within 51 updates.
  Sleep(1.5);
  *title = game.Shot("title");
  ASSERT_GT(DistinctColours(*title), 50) << "the title looks blank";
}

// Presses `key` until the window's picture differs from `before` by more
// than `share` (at most three presses, each given two seconds to show).
Picture PressUntilChanged(Game& game, const std::string& key, const Picture& before, double share,
                          const std::string& name) {
  Picture after;
  for (int attempt = 0; attempt < 3; ++attempt) {
    game.Press(key);
    if (WaitUntil(2, [&] { return ChangedShare(before, after = game.Shot(name)) > share; })) break;
  }
  return after;
}

// From the settled title: Return opens the difficulty list, `moves` are
// pressed on it ("Normal" is highlighted first) and Return starts that game.
// Returns the difficulty list's picture; fails the test (fatal) when no game starts.
void StartGameFromTitle(Game& game, const Picture& title, std::initializer_list<const char*> moves,
                        Picture* difficulty) {
  PressUntilChanged(game, "Return", title, 0.25, "difficulty");
  Sleep(0.8);
  for (const char* key : moves) game.Press(key);
  *difficulty = game.Shot("difficulty");
  const Picture start = PressUntilChanged(game, "Return", *difficulty, 0.4, "start");
  ASSERT_GT(ChangedShare(*difficulty, start), 0.4) << "choosing a difficulty did not start a game";
}

bool HaveTools() {
  const char* display = std::getenv("DISPLAY");
  return display && *display && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

bool HaveData() { return access((kBinaryDir + "/data/517/menu.png").c_str(), R_OK) == 0; }

#define SKIP_WITHOUT_X()                                                          \
  do {                                                                            \
    if (!HaveTools()) GTEST_SKIP() << "needs an X display and xdotool";           \
    if (!HaveData()) GTEST_SKIP() << "no generated data folder beside the game";  \
  } while (0)

TEST(GameWindow, TitleToDifficultyToPlayThenF4EndsQuietly) {
  SKIP_WITHOUT_X();
  Game game;
  Picture title;
  ASSERT_NO_FATAL_FAILURE(StartToTitle(game, &title));

  // "Start Game" opens the difficulty list: the panel slides out and the
  // boards come in.
  Picture difficulty = PressUntilChanged(game, "Return", title, 0.25, "difficulty");
  ASSERT_GT(ChangedShare(title, difficulty), 0.25) << "Return on \"Start Game\" changed nothing";
  Sleep(0.8);  // the panel takes 25 updates to part
  difficulty = game.Shot("difficulty");

  // Return on "Normal" starts a game.
  Picture start = PressUntilChanged(game, "Return", difficulty, 0.4, "start");
  ASSERT_GT(ChangedShare(difficulty, start), 0.4) << "choosing a difficulty did not start a game";

  // Play: run right, jump, shoot, run on.
  game.Hold({"Right"}, 1.0);
  game.Hold({"Right", "z"}, 0.4);
  game.Press("x");
  game.Hold({"Right"}, 1.0);
  game.Hold({"Left", "z"}, 0.5);
  game.Press("x");
  Sleep(0.3);
  const Picture play = game.Shot("play");
  ASSERT_FALSE(play.Empty());
  std::printf("e2e: changed share title/difficulty %.2f, difficulty/start %.2f, title/play %.2f, "
              "difficulty/play %.2f, start/play %.2f; colours in play %d\n",
              ChangedShare(title, difficulty), ChangedShare(difficulty, start), ChangedShare(title, play),
              ChangedShare(difficulty, play), ChangedShare(start, play), DistinctColours(play));
  EXPECT_GT(DistinctColours(play), 20) << "the game's picture looks blank";
  EXPECT_GT(ChangedShare(title, play), 0.4) << "the game looks like the title";
  EXPECT_GT(ChangedShare(difficulty, play), 0.4) << "the game looks like the difficulty list";
  EXPECT_GT(ChangedShare(start, play), 0.05) << "nothing moved in three seconds of play";
  EXPECT_TRUE(game.Running()) << game.Output();

  // F4 ends the program at once with status 0; nothing is saved.
  game.Press("F4");
  EXPECT_EQ(game.WaitExit(10), 0) << game.Output();
  EXPECT_FALSE(game.HasFile(".velmorstate")) << "F4 saved the record";
  EXPECT_EQ(game.Output().find("Runtime Error"), std::string::npos) << game.Output();
}

// F4 ends the program at once, also while it is still loading, with the
// level's tune and the pictures decoding on their workers: pressed 0.3 s
// after the start (or, when the window shows later than that, as soon as it
// shows), the process is gone within 300 ms of the press. The key is held
// 0.2 s as a player's press is; the clock starts once xdotool has handed the
// press to the X server, and the hold goes on meanwhile. A machine busy with
// other work can hold any program back for a moment, so one start of three
// must end in time; each start's figure is printed. (How much an exit could
// wait depends on how far the workers are: audio/capture_test.cpp checks
// that the exit stops the tune's decoding, whatever the machine's speed.)
TEST(GameWindow, F4SoonAfterTheStartEndsTheProgramWithin300Ms) {
  SKIP_WITHOUT_X();
  constexpr double kDelay = 0.3, kHold = 0.2, kLimit = 0.3;
  std::string figures;
  bool inTime = false;
  for (int attempt = 0; attempt < 3 && !inTime; ++attempt) {
    Game game;
    const auto started = Clock::now();
    ASSERT_TRUE(game.Start());
    ASSERT_TRUE(game.FindWindow()) << "no visible window titled \"Tam Vex\"\n" << game.Output();
    game.Focus();
    std::this_thread::sleep_until(started + std::chrono::duration<double>(kDelay));
    const double pressAt = std::chrono::duration<double>(Clock::now() - started).count();
    Shell("timeout 5 xdotool keydown F4");
    const auto pressed = Clock::now();
    const pid_t release = Background("sleep " + std::to_string(kHold) + "; exec xdotool keyup F4");
    const int status = game.WaitExit(5, 0.002);
    const double took = std::chrono::duration<double>(Clock::now() - pressed).count();
    waitpid(release, nullptr, 0);
    EXPECT_EQ(status, 0) << game.Output();
    EXPECT_EQ(game.Output().find("Runtime Error"), std::string::npos) << game.Output();
    char line[96];
    std::snprintf(line, sizeof line, "pressed %.2f s after the start, ended %.0f ms later; ", pressAt, took * 1000);
    figures += line;
    inTime = status == 0 && took <= kLimit;
  }
  std::printf("e2e: F4: %s\n", figures.c_str());
  EXPECT_TRUE(inTime) << "F4 did not end the program within " << kLimit * 1000 << " ms: " << figures;
}

TEST(GameWindow, PauseQuitFilesTheGameAndTheCloseButtonEndsQuietly) {
  SKIP_WITHOUT_X();
  Game game;
  Picture title;
  ASSERT_NO_FATAL_FAILURE(StartToTitle(game, &title));
  // Up on "Normal" highlights "Easy"; Return starts an easy game.
  Picture difficulty;
  ASSERT_NO_FATAL_FAILURE(StartGameFromTitle(game, title, {"Up"}, &difficulty));
  game.Hold({"Right"}, 1.0);
  const Picture play = game.Shot("play");

  // Escape pauses: the level disappears behind the dark pause screen.
  const Picture paused = PressUntilChanged(game, "Escape", play, 0.3, "paused");
  ASSERT_GT(ChangedShare(play, paused), 0.3) << "Escape did not pause";
  EXPECT_LT(Brightness(paused), Brightness(play)) << "the pause screen is not darker than the game";
  EXPECT_GT(DistinctColours(paused), 5) << "the pause screen is blank";

  // Up moves from "Resume" to "Quit"; Return quits the game. The end banners
  // run, the game is filed (the record is saved) and the title comes back.
  EXPECT_FALSE(game.HasFile(".velmorstate"));
  game.Press("Up");
  game.Press("Return");
  EXPECT_TRUE(WaitUntil(10, [&] { return game.HasFile(".velmorstate"); }))
      << "quitting the game did not file it\n" << game.Output();
  Sleep(3);  // the banners slide out by update 160, the title settles
  const Picture back = game.Shot("back");
  std::printf("e2e: changed share play/paused %.2f, paused/back %.2f, difficulty/back %.2f; "
              "brightness play %.0f, paused %.0f\n",
              ChangedShare(play, paused), ChangedShare(paused, back), ChangedShare(difficulty, back),
              Brightness(play), Brightness(paused));
  EXPECT_GT(DistinctColours(back), 50) << "the title after the game looks blank";
  EXPECT_GT(ChangedShare(paused, back), 0.3) << "the pause screen is still up";
  EXPECT_LT(ChangedShare(difficulty, back), 0.2) << "the title did not come back on the difficulty list";

  // The window's close button ends the program with status 0.
  Shell("timeout 10 '" + kBinaryDir + "/tests/host_xclose' " + game.Window());
  EXPECT_EQ(game.WaitExit(10), 0) << game.Output();
  EXPECT_EQ(game.Output().find("Runtime Error"), std::string::npos) << game.Output();
}

// The exit status and the output of a command run to its end.
int RunCommand(const std::string& command, std::string* output) {
  const std::string file = "/tmp/tamvex_e2e_run_" + std::to_string(getpid()) + ".txt";
  const int status = std::system((command + " >'" + file + "' 2>&1").c_str());
  std::ifstream in(file);
  output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GameWindow, APlayedGameLeavesAReplayThatVerifiesAndPlaysBack) {
  SKIP_WITHOUT_X();
  Game game;
  Picture title;
  ASSERT_NO_FATAL_FAILURE(StartToTitle(game, &title));
  Picture difficulty;
  ASSERT_NO_FATAL_FAILURE(StartGameFromTitle(game, title, {}, &difficulty));
  game.Hold({"Right"}, 0.8);
  game.Hold({"Right", "z"}, 0.4);
  game.Press("x");
  game.Hold({"Left", "z"}, 0.5);
  PressUntilChanged(game, "Escape", game.Shot("play"), 0.3, "paused");
  game.Press("Up");
  game.Press("Return");
  const std::string folder = game.Dir() + "/replays";
  std::string replay;
  EXPECT_TRUE(WaitUntil(10, [&] {
    game.Focus();
    replay = Shell("ls '" + folder + "'/*.tvr 2>/dev/null | head -n 1");
    return !replay.empty();
  })) << "the game left no replay\n" << game.Output();
  Shell("timeout 10 '" + kBinaryDir + "/tests/host_xclose' " + game.Window());
  EXPECT_EQ(game.WaitExit(10), 0) << game.Output();
  ASSERT_FALSE(replay.empty());

  // Verified headless: exit 0, every hash and the score as recorded.
  std::string out;
  const std::string tamvex = "timeout 60 '" + kBinaryDir + "/tamvex'";
  EXPECT_EQ(RunCommand(tamvex + " --verify-replay '" + replay + "'", &out), 0) << out;
  EXPECT_NE(out.find("verified"), std::string::npos) << out;
  std::printf("e2e: %s", out.c_str());

  // Played back in a window of its own (in a fresh folder): the game, not
  // the title, and at its end the program quits by itself, every hash matched.
  {
    Game playback;
    ASSERT_TRUE(playback.Start({"--replay", replay}));
    ASSERT_TRUE(playback.FindWindow()) << playback.Output();
    Picture shot;
    EXPECT_TRUE(WaitUntil(20, [&] {
      playback.Focus();
      shot = playback.Shot("replay");
      return !IsLoadingScreen(shot) && DistinctColours(shot) > 20;
    })) << playback.Output();
    EXPECT_GT(ChangedShare(title, shot), 0.4) << "the replay shows the title, not the game";
    int status = -1000;
    WaitUntil(40, [&] {
      playback.Focus();
      return (status = playback.WaitExit(0.5)) != -1000;
    });
    EXPECT_EQ(status, 0) << playback.Output();
    EXPECT_NE(playback.Output().find("final hash matches"), std::string::npos) << playback.Output();
    EXPECT_EQ(playback.Output().find("differ"), std::string::npos) << playback.Output();
    EXPECT_FALSE(playback.HasFile(".velmorstate")) << "the replay filed a game";
    EXPECT_FALSE(playback.HasFile("replays")) << "the replay was recorded again";
  }
  // Escape ends a playback at once.
  {
    Game playback;
    ASSERT_TRUE(playback.Start({"--replay", replay}));
    ASSERT_TRUE(playback.FindWindow()) << playback.Output();
    Sleep(3);
    playback.Press("Escape");
    EXPECT_EQ(playback.WaitExit(10), 0) << playback.Output();
  }

  // One changed byte: exit 2 and one line that says what is wrong.
  const std::string damaged = game.Dir() + "/damaged.tvr";
  Shell("cp '" + replay + "' '" + damaged + "'");
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(60);
    const char c = static_cast<char>(f.get());
    f.seekp(60);
    f.put(static_cast<char>(c ^ 0x10));
  }
  EXPECT_EQ(RunCommand(tamvex + " --verify-replay '" + damaged + "'", &out), 2) << out;
  EXPECT_NE(out.find("damaged"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

}  // namespace
