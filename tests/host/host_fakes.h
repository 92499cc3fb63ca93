// host_fakes.h - a fake clock, a fake window side and a recording delegate
// for driving the host's frame loop without a window, plus a helper that runs
// code in a child process and captures its standard output and exit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/glfwgame.h"

// Time stands still except when the loop sleeps or a test moves it.
class FakeClock : public BBClock {
 public:
  double now = 100.0;  // seconds; never 0, which the loop reads as "not scheduled"
  double slept = 0;    // total seconds slept
  double Now() override { return now; }
  void Sleep(double seconds) override {
    now += seconds;
    slept += seconds;
  }
};

class FakeWindow : public BBWindowPort {
 public:
  bool closeFlag = false;
  bool focused = true;
  int swaps = 0, polls = 0, waits = 0;
  std::function<void()> onEvents;  // runs inside PollEvents/WaitEvents, like GLFW callbacks
  bool ShouldClose() override { return closeFlag; }
  void SwapBuffers() override { ++swaps; }
  void PollEvents() override {
    ++polls;
    if (onEvents) onEvents();
  }
  void WaitEvents() override {
    ++waits;
    if (onEvents) onEvents();
  }
  bool Focused() override { return focused; }
};

// Records every call the host makes, with the host's flags as the delegate saw them.
class RecordingDelegate : public BBGameDelegate {
 public:
  BBGame* host = nullptr;
  int starts = 0, suspends = 0, resumes = 0, updates = 0, renders = 0;
  std::vector<std::string> calls;             // "start", "suspend", "key 1 432", ...
  std::function<void()> onUpdate, onRender;
  bool suspendedSeenInSuspend = false, suspendedSeenInResume = true, startedSeenInStart = false;

  void StartGame() override {
    ++starts;
    startedSeenInStart = host && host->Started();
    calls.push_back("start");
  }
  void SuspendGame() override {
    ++suspends;
    suspendedSeenInSuspend = host && host->Suspended();
    calls.push_back("suspend");
  }
  void ResumeGame() override {
    ++resumes;
    suspendedSeenInResume = host && host->Suspended();
    calls.push_back("resume");
  }
  void UpdateGame() override {
    ++updates;
    if (onUpdate) onUpdate();
  }
  void RenderGame() override {
    ++renders;
    if (onRender) onRender();
  }
  void KeyEvent(int event, int data) override {
    calls.push_back("key " + std::to_string(event) + " " + std::to_string(data));
  }
  void MouseEvent(int event, int data, float, float) override {
    calls.push_back("mouse " + std::to_string(event) + " " + std::to_string(data));
  }
};

// A GLFW host with a fake clock and window; exposes the loop's state.
class LoopHost : public BBGlfwGame {
 public:
  FakeClock clock;
  FakeWindow window;
  RecordingDelegate delegate;

  LoopHost() {
    SetClock(&clock);
    SetWindowPort(&window);
    delegate.host = this;
    SetDelegate(&delegate);
  }
  ~LoopHost() override {
    SetClock(nullptr);
    SetWindowPort(nullptr);
  }
  // What a window creation does to the focus rule.
  void WindowRecreated() { _focusSeen = false; }
  bool FocusSeen() const { return _focusSeen; }
  double NextUpdate() const { return _nextUpdate; }
  double UpdatePeriod() const { return _updatePeriod; }

  // Runs passes and returns the updates each one ran.
  std::vector<int> Passes(int count) {
    std::vector<int> perPass;
    for (int i = 0; i < count; ++i) {
      const int before = delegate.updates;
      RunPass();
      perPass.push_back(delegate.updates - before);
    }
    return perPass;
  }
};

struct ChildOutcome {
  bool exited = false;  // ended through exit (not a signal)
  int status = 0;       // exit status (0..255) when exited
  int signal = 0;       // terminating signal otherwise
  std::string out;      // everything it wrote to standard output
};

// Runs body in a forked child with standard output captured. If body
// returns, the child exits with status 99.
ChildOutcome RunInChild(const std::function<void()>& body);
