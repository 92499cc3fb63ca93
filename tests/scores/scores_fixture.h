// scores_fixture.h - a test host with a fixed clock and date, and a fixture
// that runs each case in its own empty working directory so the state file
// "./.velmorstate" of a real player is never touched.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness/tempdir.h"
#include "host/app.h"
#include "host/bbgame.h"
#include "toolkit/kivo_globals.h"

// Host whose clock and calendar the test sets; files go through BBGame.
class ScoresTestHost : public BBGame {
 public:
  int ms = 5000;
  int date[7] = {2026, 12, 5, 9, 7, 3, 0};
  int Millisecs() override { return ms; }
  void GetDate(int* d, int n) override {
    for (int i = 0; i < n && i < 7; ++i) d[i] = date[i];
  }
};

class ScoresTest : public ::testing::Test {
 protected:
  ScoresTestHost host;
  BBGame* savedHost = nullptr;
  std::filesystem::path oldDir;
  tv::TempDir temp{"tvscores"};
  std::filesystem::path tmpDir;

  void SetUp() override {
    savedHost = bb_app__game;
    bb_app__game = &host;
    BBGame::_game = &host;
    oldDir = std::filesystem::current_path();
    ASSERT_TRUE(temp.Made());
    tmpDir = temp.path();
    std::filesystem::current_path(tmpDir);
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
  }
  void TearDown() override {
    std::filesystem::current_path(oldDir);
    bb_app__game = savedHost;
    BBGame::_game = savedHost;
    bb_kivo_ResetGlobals();
  }
};
