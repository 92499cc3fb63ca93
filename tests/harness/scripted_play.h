// scripted_play.h - a scripted player for the headless harness: from the
// title into a game, then a minute or more of play the way a person plays
// (jumps, shots, pickups, creatures shot, a hit taken) until the hazard ends
// the game and its end screen hands back to the title. The golden replays
// (tests/game/replays) are recorded with it; the scores server's tests use
// it to make genuine games of their own, `variant` giving each another play.
//
// Main thread only (the harness's rules).
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/world.h"
#include "harness/harness.h"
#include "toolkit/kivo_globals.h"

namespace tv {

// What a game went through, read from the world after each update: the
// same tally serves the scripted run that records a golden replay and the
// verification that plays it back, so a re-recording that loses a kind of
// event fails the test.
struct Tally {
  int updates = 0, jumps = 0, shots = 0, pickups = 0, creaturesShot = 0, playerHits = 0;
  int score = 0;
  bool ended = false;

  void Start() { last_ = Seen(); }
  void AfterUpdate() {
    const Seen now = Seen();
    ++updates;
    if (now.lives < last_.lives) ++playerHits;
    else if (now.speedY <= kJumpSpeed && now.speedY < last_.speedY) ++jumps;  // the death leap comes with a hit
    if (now.cooldown > last_.cooldown) ++shots;
    // Every score event is a pickup or a creature; a creature adds to the shot's chain.
    const int shotDown = std::max(0, now.chain - last_.chain);
    creaturesShot += shotDown;
    pickups += now.count - last_.count - shotDown;
    score = now.score;
    if (bb_kivo_KIVO_EndofGame > 0) ended = true;
    last_ = now;
  }
  std::string Text() const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%d updates (%.1f s), score %d, %d jumps, %d shots, %d creatures shot, %d hits taken, %d pickups%s",
                  updates, updates / 60.0, score, jumps, shots, creaturesShot, playerHits, pickups,
                  ended ? ", ended" : "");
    return line;
  }

 private:
  static constexpr float kJumpSpeed = -20.0f;  // pixel/update: what a jump sets
  struct Seen {
    int lives = 0, count = 0, chain = 0, score = 0;
    float speedY = 0, cooldown = 0;
    Seen()
        : lives(static_cast<int>(bb_kivo_plr[PLR_LIVES])),
          count(static_cast<int>(bb_kivo_plr[PLR_SCORECOUNT])),
          chain(static_cast<int>(bb_kivo_plr[PLR_CHAIN])),
          score(static_cast<int>(bb_kivo_plr[PLR_SCORE])),
          speedY(bb_kivo_plr[PLR_SPEEDY]),
          cooldown(bb_kivo_plr[PLR_COOLDOWN]) {}
  };
  Seen last_;
};

// From the title into a game of difficulty t (the difficulty cursor starts on Normal).
void StartGame(Harness& h, int t);

// Plays a game of difficulty t on h from the title (see PlayScripted in
// scripted_play.cpp): a while along the bottom of the level, then climbing
// until the hazard ends it; returns once the end screen has handed back to
// the title. Fills the tally. Variant 0 is the golden games' play; each other
// variant jumps and shoots at other moments along the bottom and stays there
// a little longer (VARIANT_STEP updates a step), so the rest of its game
// differs.
void PlayScripted(Harness& h, int t, Tally* tally, int variant = 0);

enum : int { VARIANT_STEP = 7 };

}  // namespace tv
