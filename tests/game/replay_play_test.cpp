// Replays of whole games: a game played through the headless harness is
// recorded, and verifying the file in-process plays it again bit for bit; the
// golden replays of tests/game/replays/ (one per difficulty) still play as
// they were recorded, and each still holds a minute of play with jumps, shots,
// pickups, creatures shot, a hit taken and an end; a replay run files nothing in the stored record; the
// recorder keeps each difficulty's best and the last games.
//
// Re-recording the golden replays (only when play is meant to change, in a
// commit of its own that says why):
//   TAMVEX_RECORD_GOLDEN=1 build/tests/tests_game --gtest_filter='*GoldenReplays*'
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/replay_check.h"
#include "game/verify.h"
#include "game/world.h"
#include "scores/tables.h"
#include "harness/harness.h"
#include "harness/tempdir.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace {

const std::string kGoldenDir = std::string(TAMVEX_SOURCE_DIR) + "/tests/game/replays";
const char* const kGoldenNames[] = {"", "easy.tvr", "normal.tvr", "hard.tvr"};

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
void StartGame(tv::Harness& h, int t) {
  h.SkipLoading();
  h.Run(1);
  h.Tap(KEY_SPACE);
  h.Run(2);
  if (t == 1) h.Tap(KEY_UP), h.Run(2);
  if (t == 3) h.Tap(KEY_DOWN), h.Run(2);
  h.Tap(KEY_Z);
  h.Run(1);
}

// A player that climbs the level the way a person would, by looking at the
// grid: it jumps to the nearest surface a few rows up, steers onto it in the
// air, shoots the creatures in front of it and walks into one of them on
// purpose (a game with no hit taken tests less).
class Climber {
 public:
  explicit Climber(tv::Harness& h) : h_(h) {}

  // Sets the keys for the next update. climb false: stand still (and still shoot).
  void Step(bool climb, bool wantHit) {
    const bool standing = p_[PLR_GROUND] >= kStanding && p_[PLR_SPEEDY] >= 0.0f;
    if (jumpHeld_ > 0 && (++jumpHeld_ > kJumpHold || p_[PLR_SPEEDY] >= 0.0f)) h_.Release(KEY_Z), jumpHeld_ = 0;
    float creature = 0;  // columns to the nearest creature at the player's height, 0: none
    const bool seen = NearestCreature(&creature);
    if (seen && !wantHit && p_[PLR_COOLDOWN] <= 0.0f && creature * p_[PLR_FACING] > kShotNear &&
        creature * p_[PLR_FACING] < kShotFar)
      h_.Tap(KEY_X);
    if (!climb) return Steer(0);
    if (standing && seen && wantHit) return Steer(creature > 0 ? KEY_RIGHT : KEY_LEFT);
    if (standing) {
      // Keep an aim until a landing changes the height or it has taken too long (a
      // surface near the lowest worth jumping to drops in and out of the search on a slope).
      if (aimFor_ > 0 && (std::fabs(Y() - aimFromY_) > kMinRise * 0.5f || ++aimFor_ > kAimPatience)) aimFor_ = 0;
      if (aimFor_ == 0 && FindLedge(&aimX_)) aimFor_ = 1, aimFromY_ = Y();
      if (aimFor_ > 0) {
        const float dx = Delta(aimX_);
        const bool edge = !FloorAhead(dx > 0 ? 1 : -1);  // jump rather than walk off
        if ((std::fabs(dx) <= kTakeoff || edge) && jumpHeld_ == 0 && !bb_input_KeyDown(KEY_Z)) {
          h_.Hold(KEY_Z);
          jumpHeld_ = 1;
        }
        airborneAim_ = true;
        return Steer(dx > 0 ? KEY_RIGHT : KEY_LEFT);
      }
      airborneAim_ = false;
      // Nothing in reach: walk on, and turn at the end of the surface.
      if (!walk_ || !FloorAhead(walk_ == KEY_RIGHT ? 1 : -1)) walk_ = walk_ == KEY_RIGHT ? KEY_LEFT : KEY_RIGHT;
      return Steer(walk_);
    }
    if (!airborneAim_) return;
    const float dx = Delta(aimX_);
    Steer(std::fabs(dx) < kAimSlack ? 0 : (dx > 0 ? KEY_RIGHT : KEY_LEFT));
  }

  // Holds one arrow key (0: none), releasing the one held before.
  void Steer(int key) {
    if (steer_ == key) return;
    if (steer_) h_.Release(steer_);
    if (key) h_.Hold(key);
    steer_ = key;
  }
  int Steering() const { return steer_; }

 private:
  static constexpr float kStanding = 3;     // groundTimer at or above: on a surface this update
  static constexpr int kJumpHold = 30;      // updates the jump is held at most (it floats higher)
  static constexpr float kMinRise = 1.0f;   // rows: a surface worth jumping to ...
  static constexpr float kMaxRise = 3.6f;   // ... and the highest one a jump reaches safely
  static constexpr int kReach = 16;         // columns searched for a surface each way
  static constexpr float kTakeoff = 4.0f;   // columns: close enough to the aim to jump
  static constexpr int kAimPatience = 300;  // updates an aim is kept while standing
  static constexpr float kAimSlack = 0.35f; // columns: near enough the aim to stop steering
  static constexpr float kShotNear = 0.3f;  // columns in front: the blast reaches a creature ...
  static constexpr float kShotFar = 3.2f;   // ... between these
  static constexpr float kLevelRows = 0.75f;  // rows: a creature this near the player's height is in play

  float X() const { return p_[PLR_CELLX] + p_[PLR_FRACX]; }
  float Y() const { return p_[PLR_CELLY] + p_[PLR_FRACY]; }
  // Columns from the player to x, the short way round the level.
  float Delta(float x) const { return std::remainder(x - X(), static_cast<float>(WORLD_COLS)); }
  static bool Surface(int column, int row) {
    if (row < 0 || row >= WORLD_ROWS) return false;
    const int t = static_cast<int>(bb_world_Cell(bb_world_WrapColumn(column), row)[CELL_TERRAIN]);
    return t >= TERRAIN_STEEP_RISE && t <= TERRAIN_STEEP_FALL;
  }
  // Rows from the player's feet up to where it would stand on the surface of (column, row).
  float Rise(int column, int row) const {
    return Y() - (row - 1 + bb_world_Cell(bb_world_WrapColumn(column), row)[CELL_SUB] / WORLD_SEVENTHS);
  }

  // The nearest surface kMinRise..kMaxRise rows up within kReach columns;
  // aims half a column into it when it goes on, so the landing has room.
  bool FindLedge(float* aim) const {
    const int column = static_cast<int>(std::lround(X())), row = static_cast<int>(Y());
    for (int d = 0; d <= kReach; ++d) {
      for (int side : {1, -1}) {
        const int c = column + side * d;
        for (int r = row + 1; r >= row - 4; --r) {
          if (!Surface(c, r)) continue;
          const float rise = Rise(c, r);
          if (rise < kMinRise || rise > kMaxRise) continue;
          const int in = d == 0 ? 0 : side;
          const bool goesOn = Surface(c + in, r) || Surface(c + in, r - 1) || Surface(c + in, r + 1);
          *aim = X() + Delta(static_cast<float>(c)) + (goesOn ? 0.5f * in : 0.0f);
          return true;
        }
      }
    }
    return false;
  }

  // True when the column next to the player (side +1 right, -1 left) can be stood on near its height.
  bool FloorAhead(int side) const {
    const int c = static_cast<int>(std::lround(X())) + side, row = static_cast<int>(Y());
    for (int r = row; r <= row + 2; ++r)
      if (Surface(c, r) && std::fabs(Rise(c, r)) < 1.0f) return true;
    return false;
  }

  // Columns to the nearest creature about level with the player within kReach.
  bool NearestCreature(float* dx) const {
    const int column = static_cast<int>(std::lround(X())), row = static_cast<int>(Y());
    for (int d = 0; d <= kReach; ++d) {
      for (int side : {1, -1}) {
        const int c = bb_world_WrapColumn(column + side * d);
        for (int r = row - 1; r <= row + 1; ++r) {
          if (r < 0 || r + 1 >= WORLD_ROWS) continue;
          const int item = static_cast<int>(bb_world_Cell(c, r)[CELL_ITEM]);
          if (item != ITEM_CREATURE_A && item != ITEM_CREATURE_B) continue;
          if (std::fabs(r + bb_world_Cell(c, r + 1)[CELL_SUB] / WORLD_SEVENTHS - Y()) > kLevelRows) continue;
          *dx = Delta(static_cast<float>(c));
          return true;
        }
      }
    }
    return false;
  }

  tv::Harness& h_;
  const float* p_ = bb_kivo_plr;
  int steer_ = 0, walk_ = 0, jumpHeld_ = 0;
  float aimX_ = 0, aimFromY_ = 0;
  int aimFor_ = 0;  // updates the aim has been kept, 0: none
  bool airborneAim_ = false;
};

// Plays a game of difficulty t: a while along the bottom of the level, where
// the hazard does not move (walking both ways, jumps, shots); then climbing,
// shooting creatures and taking one hit, until kClimbFor has passed with at
// least kWantShot creatures shot; then standing still until the hazard
// catches the player. Runs until the end screen hands back to the title.
// Fills the tally and returns the replay the recorder wrote.
std::string PlayScripted(int t, const std::string& folder, Tally* tally) {
  constexpr int kBottom = 60 * 20, kClimbFor = 60 * 50, kGiveUp = 60 * 150, kWantShot = 2;
  tv::Harness::Options o;
  o.renderEachUpdate = true;
  tv::Harness h(o);
  bb_replay_SetFolder(folder);
  StartGame(h, t);
  tally->Start();
  Climber climber(h);
  for (int u = 0; u < 60 * 600 && bb_kivo_KIVO_GameMode != 0; ++u) {
    if (u < kBottom) {
      if (u % 200 == 0) climber.Steer(climber.Steering() == KEY_RIGHT ? KEY_LEFT : KEY_RIGHT);
      if (u % 30 == 0) h.Tap(KEY_Z);
      if (u % 45 == 0) h.Tap(KEY_X);
    } else {
      if (u == kBottom) climber.Steer(0);
      const bool done = (u >= kClimbFor && tally->creaturesShot >= kWantShot && tally->playerHits > 0) || u >= kGiveUp;
      climber.Step(!done && bb_kivo_KIVO_EndofGame == 0, tally->playerHits == 0);
    }
    h.Run(1);
    tally->AfterUpdate();
    if (std::getenv("TAMVEX_BOT_TRACE") && u % 120 == 0)
      std::printf("u %d cell %g,%g lives %g hazard %g end %d | %s\n", u, bb_kivo_plr[PLR_CELLX],
                  bb_kivo_plr[PLR_CELLY], bb_kivo_plr[PLR_LIVES], bb_kivo_plr[PLR_HAZARD], bb_kivo_KIVO_EndofGame,
                  tally->Text().c_str());
  }
  h.ReleaseAll();
  bb_replay_SetFolder("");
  return bb_replay_LastWritten();
}

// A game recorded today carries its game number, rules version and player,
// and the score tables the screen showed during it; playing it back (as the
// window's --replay and the verifier do) puts those tables back, whatever
// this machine's tables hold; and the verifier accepts it.
TEST(RecordedGame, CarriesThePlayerAndTheTablesItShowed) {
  tv::TempDir dir("tamvex-replays-");
  std::string file;
  {
    tv::Harness::Options o;
    o.renderEachUpdate = true;
    tv::Harness h(o);
    bb_kivo_KIVO_UserIDA = 20261213, bb_kivo_KIVO_UserIDB = 154500123;
    const int joe[] = {42, 47, 37};  // J, O, E
    for (int i = 0; i < 13; ++i) bb_kivo_KIVO_Username[i] = i < 3 ? joe[i] : 0;
    bb_kivo_KIVO_Score[KIVO_ROW_LEN * 2] = 640;
    bb_kivo_KIVO_OnScore[KIVO_ROW_LEN * 2] = 1500;
    bb_kivo_KIVO_OnName[KIVO_ROW_LEN * 2] = u"ALICE";
    bb_replay_SetFolder(dir.path());
    StartGame(h, 2);
    // A few seconds of play, then the pause menu's Quit (up from Resume, then choose).
    h.Run(180);
    for (int key : {KEY_ESCAPE, KEY_UP, KEY_Z}) h.Tap(key), h.Run(10);
    for (int u = 0; u < 60 * 60 && bb_kivo_KIVO_GameMode != 0; ++u) h.Run(1);
    bb_replay_SetFolder("");
    file = bb_replay_LastWritten();
  }
  ASSERT_FALSE(file.empty());
  Replay r;
  ASSERT_EQ(bb_replay_Load(file, &r), REPLAY_OK);
  EXPECT_EQ(r.version, REPLAY_VERSION);
  EXPECT_EQ(r.gameNumber, GAME_NUMBER);
  EXPECT_EQ(r.rulesVersion, GAME_RULES_VERSION);
  EXPECT_EQ(r.identity, "20261213154500123");
  EXPECT_EQ(r.name, "JOE          ");

  bbInit();  // another machine: no tables at all
  int localSeen = -1, onlineSeen = -1;
  bbString nameSeen;
  bb_replay_Check(r, [&] {
    if (localSeen >= 0) return;
    localSeen = bb_kivo_KIVO_Score[KIVO_ROW_LEN * 2];
    onlineSeen = bb_kivo_KIVO_OnScore[KIVO_ROW_LEN * 2];
    nameSeen = bb_kivo_KIVO_OnName[KIVO_ROW_LEN * 2];
  });
  EXPECT_EQ(localSeen, 640);
  EXPECT_EQ(onlineSeen, 1500);
  EXPECT_EQ(bbToUtf8(nameSeen), "ALICE");

  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const VerifyVerdict v = bb_replay_Verify(bytes.data(), bytes.size());
  EXPECT_TRUE(v.Verified()) << v.reason;
  EXPECT_EQ(v.score, r.finalScore);
}

class GoldenReplays : public ::testing::TestWithParam<int> {};

TEST_P(GoldenReplays, PlayAsRecorded) {
  const int t = GetParam();
  const std::string golden = kGoldenDir + "/" + kGoldenNames[t];
  if (std::getenv("TAMVEX_RECORD_GOLDEN")) {
    tv::TempDir dir("tamvex-replays-");
    Tally played;
    const std::string file = PlayScripted(t, dir.path(), &played);
    std::printf("difficulty %d, recorded: %s\n", t, played.Text().c_str());
    ASSERT_FALSE(file.empty());
    ::mkdir(kGoldenDir.c_str(), 0777);
    ASSERT_EQ(std::system(("cp '" + file + "' '" + golden + "'").c_str()), 0);
  }
  Replay replay;
  ASSERT_EQ(bb_replay_Load(golden, &replay), REPLAY_OK) << golden;
  EXPECT_EQ(replay.difficulty, t);
  Tally seen;
  bool started = false;
  const ReplayCheck c = bb_replay_Check(replay, [&] {
    if (!started) seen.Start(), started = true;  // the first update builds the level and places the player
    seen.AfterUpdate();
  });
  EXPECT_EQ(c.score, replay.finalScore);
  EXPECT_EQ(c.endReason, replay.endReason);
  EXPECT_EQ(c.hashesMatched, c.hashesTotal) << "play has changed: see the top of this file";
  EXPECT_TRUE(c.finalMatched);
  EXPECT_TRUE(c.clockMatched);

  // What the game holds: a re-recording must keep all of it.
  SCOPED_TRACE(seen.Text());
  EXPECT_GE(seen.updates, 60 * 60) << "a golden game lasts at least a minute";
  EXPECT_GT(seen.jumps, 0);
  EXPECT_GT(seen.shots, 0);
  EXPECT_GT(seen.pickups, 0);
  EXPECT_GT(seen.creaturesShot, 0) << "no shot destroyed a creature";
  EXPECT_GT(seen.playerHits, 0) << "no creature touched the player";
  EXPECT_TRUE(seen.ended);
  EXPECT_EQ(seen.score, replay.finalScore);
}

INSTANTIATE_TEST_SUITE_P(Difficulties, GoldenReplays, ::testing::Values(1, 2, 3));

}  // namespace
