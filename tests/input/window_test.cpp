// Real window: xdotool key presses and a mouse click travel from the X server
// through GLFW, the host, the delegate and the input device to the control
// slots and the pointer table of a running program (input_probe).
//
// Needs an X display (DISPLAY) and xdotool; skipped without them.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/shell.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The probe as a child process whose output goes to a file we read back.
class Probe {
 public:
  ~Probe() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!outPath_.empty()) unlink(outPath_.c_str());
  }

  bool Start(const std::string& program) {
    char path[] = "/tmp/input_probe_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return false;
    outPath_ = path;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fd);
    return pid_ > 0;
  }

  // Waits up to `seconds` for a line that satisfies `match`; returns it, or "".
  std::string WaitLine(const std::function<bool(const std::string&)>& match, double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      std::ifstream in(outPath_);
      std::string line;
      for (size_t i = 0; std::getline(in, line); ++i) {
        if (i >= seen_ && match(line)) {
          seen_ = i + 1;
          return line;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }

  // Waits up to `seconds` for the process to end; its exit status, or -1000.
  int WaitExit(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
  }

  pid_t Pid() const { return pid_; }

  std::string Output() {
    std::ifstream in(outPath_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = 0;
  std::string outPath_;
  size_t seen_ = 0;  // lines already matched
};

using tv::Shell;

// Reads "name=<value>" from a probe line; NAN when absent.
float Field(const std::string& line, const std::string& name) {
  size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return NAN;
  return std::strtof(line.c_str() + at + name.size() + 2, nullptr);
}

std::function<bool(const std::string&)> Has(std::vector<std::pair<std::string, float>> fields) {
  return [fields](const std::string& line) {
    if (line.rfind("ctl ", 0) != 0) return false;
    for (const auto& f : fields) {
      if (Field(line, f.first) != f.second) return false;
    }
    return true;
  };
}

TEST(InputWindow, KeysAndClickReachTheControls) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no X display";
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool not installed";

  Probe probe;
  ASSERT_TRUE(probe.Start(std::string(TAMVEX_BINARY_DIR) + "/tests/input_probe"));
  ASSERT_NE(probe.WaitLine([](const std::string& l) { return l == "ready"; }, 20), "") << probe.Output();
  // The probe's own window (other programs may show a "Tam Vex" window too).
  std::string window = Shell("timeout 10 xdotool search --sync --onlyvisible --pid " +
                             std::to_string(probe.Pid()) + " --name '^Tam Vex$' | head -n 1");
  ASSERT_FALSE(window.empty()) << "no window titled Tam Vex";
  Shell("xdotool windowfocus --sync " + window);

  // Right held for 150 ms: the keyboard's right flag and a full ramp; after
  // the release the movement returns to rest.
  Shell("xdotool keydown Right sleep 0.15 keyup Right");
  EXPECT_NE(probe.WaitLine(Has({{"right", 1}, {"ax", 1}}), 5), "") << probe.Output();
  EXPECT_NE(probe.WaitLine(Has({{"right", 0}, {"ax", 0}}), 5), "") << probe.Output();

  // Z is the first action button.
  Shell("xdotool keydown z sleep 0.15 keyup z");
  EXPECT_NE(probe.WaitLine(Has({{"act", 1}}), 5), "") << probe.Output();
  EXPECT_NE(probe.WaitLine(Has({{"act", 0}}), 5), "") << probe.Output();

  // A left click at window pixel (100, 80): the main pointer and touch 0 are
  // down there, in virtual units.
  Shell("xdotool mousemove --window " + window + " 100 80 mousedown 1 sleep 0.15 mouseup 1");
  std::string down = probe.WaitLine(Has({{"ptr", 1}, {"t0", 1}}), 5);
  ASSERT_NE(down, "") << probe.Output();
  float scale = Field(down, "scale");
  ASSERT_GT(scale, 0) << down;
  EXPECT_NEAR(Field(down, "x"), 100 / scale, 0.6f) << down;
  EXPECT_NEAR(Field(down, "y"), 80 / scale, 0.6f) << down;
  EXPECT_NE(probe.WaitLine(Has({{"ptr", 0}, {"t0", 0}}), 5), "") << probe.Output();

  // F4 ends the program quietly.
  Shell("xdotool key F4");
  EXPECT_EQ(probe.WaitExit(10), 0) << probe.Output();
}

}  // namespace
