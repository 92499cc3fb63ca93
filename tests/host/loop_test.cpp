// The frame loop driven pass by pass with a fake clock and a fake window.
#include <gtest/gtest.h>

#include <numeric>

#include "host_fakes.h"

namespace {

int Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    host.StartGame();
    host.SetUpdateRate(60);
  }
  LoopHost host;
};

TEST_F(Loop, SteadyRateRunsOneUpdatePerSixtiethBySleeping) {
  const double start = host.clock.now;
  const std::vector<int> perPass = host.Passes(120);
  EXPECT_EQ(Sum(perPass), 120);
  for (int n : perPass) EXPECT_EQ(n, 1);
  // 119 periods went by in sleeps, give or take the whole-millisecond truncation.
  EXPECT_NEAR(host.clock.now - start, 119.0 / 60, 0.002);
  EXPECT_NEAR(host.clock.slept, 119.0 / 60, 0.002);
  EXPECT_EQ(host.delegate.renders, 120);
  EXPECT_EQ(host.window.swaps, 120);
}

TEST_F(Loop, OneSecondStallGivesFourUpdatesThenAFreshSchedule) {
  host.Passes(10);
  host.delegate.onRender = [&] {
    host.clock.now += 1.0;
    host.delegate.onRender = nullptr;
  };
  const std::vector<int> perPass = host.Passes(3);
  EXPECT_EQ(perPass, (std::vector<int>{4, 1, 1}));
  // The backlog is forgotten: the next second holds 60 updates, not 60 + the stall's.
  const double start = host.clock.now;
  int updates = 0;
  while (host.clock.now - start < 1.0 - 1e-9) updates += Sum(host.Passes(1));
  EXPECT_NEAR(updates, 60, 1);
}

TEST_F(Loop, ShortStallIsCaughtUpWithinOnePass) {
  host.Passes(5);
  host.delegate.onRender = [&] {
    host.clock.now += 3.5 / 60;
    host.delegate.onRender = nullptr;
  };
  // 2.5 periods late: three updates bring the schedule back ahead of the clock.
  EXPECT_EQ(host.Passes(2), (std::vector<int>{3, 1}));
}

TEST_F(Loop, SetUpdateRateInsideAnUpdateEndsTheCatchUpRun) {
  host.Passes(3);
  host.delegate.onRender = [&] {
    host.clock.now += 1.0;
    host.delegate.onRender = nullptr;
  };
  int inPass = 0;
  host.delegate.onUpdate = [&] {
    if (++inPass == 2) host.SetUpdateRate(30);
  };
  EXPECT_EQ(host.Passes(1), (std::vector<int>{2}));
  host.delegate.onUpdate = nullptr;
  EXPECT_EQ(host.NextUpdate(), 0);
  EXPECT_DOUBLE_EQ(host.UpdatePeriod(), 1.0 / 30);
  // The schedule restarts from now at the new rate: one update per pass, 1/30 s apart.
  const double before = host.clock.now;
  EXPECT_EQ(host.Passes(3), (std::vector<int>{1, 1, 1}));
  EXPECT_NEAR(host.clock.now - before, 2.0 / 30, 0.003);
}

TEST_F(Loop, RateZeroRunsOneUpdatePerPassWithoutSleeping) {
  host.SetUpdateRate(0);
  EXPECT_EQ(host.Passes(5), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(host.clock.slept, 0);
  EXPECT_EQ(host.UpdateRate(), 0);
}

TEST_F(Loop, CloseFlagEndsTheLoopBeforeRendering) {
  host.window.closeFlag = true;
  EXPECT_FALSE(host.RunPass());
  EXPECT_EQ(host.delegate.renders, 0);
  EXPECT_EQ(host.delegate.updates, 0);
}

TEST_F(Loop, LosingFocusBeforeItWasEverSeenDoesNotSuspend) {
  host.WindowRecreated();
  host.window.focused = false;
  EXPECT_EQ(host.Passes(3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(host.delegate.suspends, 0);
  EXPECT_FALSE(host.FocusSeen());

  host.window.focused = true;
  host.Passes(1);
  EXPECT_TRUE(host.FocusSeen());
  host.window.focused = false;
  EXPECT_EQ(host.Passes(1), (std::vector<int>{0}));
  EXPECT_EQ(host.delegate.suspends, 1);
  EXPECT_TRUE(host.Suspended());
  EXPECT_TRUE(host.delegate.suspendedSeenInSuspend);
}

TEST_F(Loop, SuspendedLoopRendersWaitsForEventsAndRunsNoUpdates) {
  host.Passes(2);
  host.window.focused = false;
  host.Passes(1);
  ASSERT_TRUE(host.Suspended());
  const int renders = host.delegate.renders, polls = host.window.polls, waits = host.window.waits;
  EXPECT_EQ(host.Passes(5), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(host.delegate.renders, renders + 5);
  EXPECT_EQ(host.window.waits, waits + 5);
  EXPECT_EQ(host.window.polls, polls);
  EXPECT_EQ(host.delegate.suspends, 1);
}

TEST_F(Loop, RegainingFocusResumesAndRestartsTheSchedule) {
  host.Passes(2);
  host.window.focused = false;
  host.Passes(1);
  host.clock.now += 30.0;  // half a minute away
  host.window.focused = true;
  // The resume pass runs one update from a fresh schedule; nothing of the 30 s is caught up.
  EXPECT_EQ(host.Passes(3), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(host.delegate.resumes, 1);
  EXPECT_FALSE(host.Suspended());
  EXPECT_FALSE(host.delegate.suspendedSeenInResume);
  EXPECT_EQ(host.delegate.calls, (std::vector<std::string>{"start", "suspend", "resume"}));
}

TEST_F(Loop, FocusAttributeIsReadAfterTheEventsOfThePass) {
  // A focus change delivered during event processing counts in the same pass.
  host.Passes(1);
  host.window.onEvents = [&] { host.window.focused = false; };
  EXPECT_EQ(host.Passes(1), (std::vector<int>{0}));
  EXPECT_TRUE(host.Suspended());
}

TEST(LoopTiming, SetUpdateRateRestartsTheSchedule) {
  LoopHost host;
  host.SetUpdateRate(50);
  EXPECT_EQ(host.UpdateRate(), 50);
  EXPECT_DOUBLE_EQ(host.UpdatePeriod(), 0.02);
  EXPECT_EQ(host.NextUpdate(), 0);
  host.StartGame();
  host.Passes(2);
  EXPECT_NE(host.NextUpdate(), 0);
  host.SetUpdateRate(0);
  EXPECT_EQ(host.NextUpdate(), 0);
  EXPECT_DOUBLE_EQ(host.UpdatePeriod(), 0.02);  // rate 0 keeps the last period
}

TEST(LoopTiming, MillisecsAndSleepUseTheClockInWholeMilliseconds) {
  LoopHost host;
  host.clock.now = 12.3459;
  EXPECT_EQ(host.Millisecs(), 12345);
  EXPECT_DOUBLE_EQ(host.GetTime(), 12.3459);
  host.Sleep(0.0159);
  EXPECT_NEAR(host.clock.slept, 0.015, 1e-12);
  host.Sleep(0.0009);  // under a millisecond: no sleep at all
  EXPECT_NEAR(host.clock.slept, 0.015, 1e-12);
}

TEST(LoopTiming, UpdatesWaitForStartGame) {
  LoopHost host;
  host.SetUpdateRate(60);
  host.Passes(3);
  EXPECT_EQ(host.delegate.updates, 0);
  EXPECT_EQ(host.delegate.renders, 0);
  EXPECT_EQ(host.window.swaps, 3);
}

}  // namespace
