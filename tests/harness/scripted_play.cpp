// scripted_play.cpp - the scripted player (see scripted_play.h).
#include "harness/scripted_play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "input/input.h"

namespace tv {

void StartGame(Harness& h, int t) {
  h.SkipLoading();
  h.Run(1);
  h.Tap(KEY_SPACE);
  h.Run(2);
  if (t == 1) h.Tap(KEY_UP), h.Run(2);
  if (t == 3) h.Tap(KEY_DOWN), h.Run(2);
  h.Tap(KEY_Z);
  h.Run(1);
}

namespace {

// A player that climbs the level the way a person would, by looking at the
// grid: it jumps to the nearest surface a few rows up, steers onto it in the
// air, shoots the creatures in front of it and walks into one of them on
// purpose (a game with no hit taken tests less).
class Climber {
 public:
  explicit Climber(Harness& h) : h_(h) {}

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

  Harness& h_;
  const float* p_ = bb_kivo_plr;
  int steer_ = 0, walk_ = 0, jumpHeld_ = 0;
  float aimX_ = 0, aimFromY_ = 0;
  int aimFor_ = 0;  // updates the aim has been kept, 0: none
  bool airborneAim_ = false;
};

}  // namespace

// Plays a game of difficulty t: a while along the bottom of the level, where
// the hazard does not move (walking both ways, jumps, shots); then climbing,
// shooting creatures and taking one hit, until kClimbFor has passed with at
// least kWantShot creatures shot; then standing still until the hazard
// catches the player. Runs until the end screen hands back to the title.
// Fills the tally and returns the replay the recorder wrote.
void PlayScripted(Harness& h, int t, Tally* tally, int variant) {
  constexpr int kClimbFor = 60 * 50, kGiveUp = 60 * 150, kWantShot = 2;
  const int kBottom = 60 * 20 + variant * VARIANT_STEP;
  StartGame(h, t);
  tally->Start();
  Climber climber(h);
  for (int u = 0; u < 60 * 600 && bb_kivo_KIVO_GameMode != 0; ++u) {
    if (u < kBottom) {
      const int at = u + variant * VARIANT_STEP;  // a variant jumps and shoots at other moments
      if (u % 200 == 0) climber.Steer(climber.Steering() == KEY_RIGHT ? KEY_LEFT : KEY_RIGHT);
      if (at % 30 == 0) h.Tap(KEY_Z);
      if (at % 45 == 0) h.Tap(KEY_X);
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
}

}  // namespace tv
