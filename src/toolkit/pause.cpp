// pause.cpp - the pause screen and its ring-and-ball toy (see pause.h).
#include "toolkit/pause.h"

#include <cmath>

#include "game/random.h"
#include "host/app.h"
#include "host/bbmath.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

enum : int {
  kBackdropImage = KIVO_IMG_CIRCLE,  // rings behind the toy
  kIconImage = KIVO_IMG_ICONS,      // button sheet
  kLatch = 1,           // bb_kivo_kdis entry of the menu keys
  kCursorSfx = KIVO_SFX_CURSOR,
  kChoiceSfx = KIVO_SFX_CHOICE,
  kButtonGap = 128,     // units between buttons
  kToyInset = 256,      // ring centre, units left of the right edge
  kBatHalf = 16,        // the bat spans angle-16 .. angle+16 degrees
  kServeMargin = 32,    // units off screen before the ball is served again
  kCooldown = 20,
  kSlideIn = 8,           // column units per update while sliding in
  kSlideOut = 4,          // ... and while sliding out
  kSlideInUntil = 30,     // idle updates during which the column slides in
  kSlideOutAfter = 580,   // idle updates after which it slides out
};

constexpr float kServeSpeed = 3.0f;       // base speed at each serve
constexpr float kSpeedGain = 0.1f;        // base speed gained per return
constexpr float kSpinPerPush = 0.25f;     // spin gained per unit of bat movement
constexpr float kSpinDecay = 0.02f;       // spin lost per update
constexpr float kSpinMax = 4.0f;
constexpr float kBatTurn = 4.0f;          // degrees per unit of movement
constexpr float kRayTwist = 0.05f;        // ray turn per unit of drift and spin
constexpr float kHitReach = 10.0f;        // a bat dot touches the ball within this, per axis

float SinD(float deg) { return bbSinF(deg * KIVO_DEG2RAD); }
float CosD(float deg) { return bbCosF(deg * KIVO_DEG2RAD); }

float* Toy() { return bb_kivo_paused; }

// The ring-and-ball toy: bat, serve, returns, ball and rays.
void UpdateToy(int ms) {
  float* t = Toy();
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  const float mx = w - kToyInset, my = 0.5f * h;
  const float radius = static_cast<float>(KIVO_TOY_RADIUS);

  // Bat: turned by the pad while a pointer is down, else by the movement control.
  const float v = bb_kivo_mdAll > 0 ? bb_kivo_mPadx : bb_kivo_PlayKey(KIVO_CTL_AX, KIVO_PAD_PLAYER);
  float spin = t[KIVO_TOY_SPIN] + kSpinPerPush * v;
  if (spin > 0.0f)
    spin = std::fmax(spin - kSpinDecay, 0.0f);
  else if (spin < 0.0f)
    spin = std::fmin(spin + kSpinDecay, 0.0f);
  t[KIVO_TOY_SPIN] = std::fmin(std::fmax(spin, -kSpinMax), kSpinMax);
  t[KIVO_TOY_ANGLE] = std::fmod(t[KIVO_TOY_ANGLE] + kBatTurn * v, 360.0f);

  bb_kivo_SetCol(100.0f, 255.0f, 100.0f);

  // Serve when the ball has left the screen (or has never been served).
  float& bx = t[KIVO_TOY_X];
  float& by = t[KIVO_TOY_Y];
  if (bx < -kServeMargin || by < -kServeMargin || bx > w + kServeMargin || by > h + kServeMargin ||
      (bx == 0.0f && by == 0.0f)) {
    t[KIVO_TOY_SPEED] = kServeSpeed;
    bx = mx;
    by = static_cast<float>(bb_kivo_jscrh / 2);
    const float d = bb_random_Rnd2(0.0f, 360.0f);
    const float s = bb_random_Rnd2(1.0f, 2.5f);
    t[KIVO_TOY_VX] = SinD(d) * s;
    t[KIVO_TOY_VY] = -CosD(d) * s;
    t[KIVO_TOY_BEST] = std::fmax(t[KIVO_TOY_BEST], t[KIVO_TOY_RETURNS]);
    t[KIVO_TOY_RETURNS] = 0.0f;
  }

  // The bat: 33 dots along the ring; a dot touching the ball returns it
  // straight back toward the centre, once per touch.
  const float angle = t[KIVO_TOY_ANGLE];
  for (int i = -kBatHalf; i <= kBatHalf; ++i) {
    const float px = mx + radius * SinD(static_cast<float>(i) + angle);
    const float py = my - radius * CosD(static_cast<float>(i) + angle);
    bb_kivo_Rect(px - 4.0f, py - 4.0f, 9.0f, 9.0f);
    if (std::fabs(px - bx) >= kHitReach || std::fabs(py - by) >= kHitReach) continue;
    const float u = bb_random_Rnd();
    if (t[KIVO_TOY_COOLDOWN] < 1.0f) {
      const float base = t[KIVO_TOY_SPEED];
      const float s = base - 1.5f + 1.5f * u;
      bb_kivo_PlaySFX(kCursorSfx);
      t[KIVO_TOY_VX] = SinD(angle + 180.0f) * s;
      t[KIVO_TOY_VY] = -CosD(angle + 180.0f) * s;
      t[KIVO_TOY_SPEED] = base + kSpeedGain;
      t[KIVO_TOY_RETURNS] += 1.0f;
      const int k = static_cast<int>(t[KIVO_TOY_RETURNS]);
      if (k <= KIVO_TOY_MAX_RAYS) {
        float* ray = t + KIVO_TOY_RAYS + 5 * k;
        ray[0] = std::atan2(bx - mx, my - by) / KIVO_DEG2RAD;
        ray[1] = bb_random_Rnd2(0.5f, 1.5f);
        ray[2] = 20.0f * static_cast<float>(k);
      }
    }
    t[KIVO_TOY_COOLDOWN] = static_cast<float>(kCooldown);
  }

  // The ball.
  bx += t[KIVO_TOY_VX];
  by += t[KIVO_TOY_VY];
  float& cd = t[KIVO_TOY_COOLDOWN];
  cd = (cd >= 1.0f && cd <= static_cast<float>(kCooldown)) ? cd - 1.0f : -1.0f;
  bb_kivo_Rect(bx - 6.0f, by - 6.0f, 13.0f, 13.0f);

  // Rays: one zigzag through every return point of the rally, turned by the spin.
  float lx = mx, ly = my;
  const int rays = static_cast<int>(t[KIVO_TOY_RETURNS]);
  for (int k = 1; k <= rays && k <= KIVO_TOY_MAX_RAYS; ++k) {
    float* ray = t + KIVO_TOY_RAYS + 5 * k;
    bb_kivo_InkRot(static_cast<float>(ms / 24) + ray[2], 1.0f, 1.0f);
    const float ex = mx + radius * SinD(ray[0]);
    const float ey = my - radius * CosD(ray[0]);
    bb_kivo_Line(lx, ly, ex, ey);
    lx = ex;
    ly = ey;
    ray[0] += ray[1] * t[KIVO_TOY_SPIN] * kRayTwist;
  }
}

}  // namespace

int bb_kivo_Pause_Menu() {
  const int ms = bb_app_Millisecs();
  const float fms = static_cast<float>(ms);
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  const float mx = w - kToyInset, my = 0.5f * h;
  int* menu = bb_kivo_KIVO_MenuPos;

  // Backdrop: three slowly turning rings.
  bb_kivo_ResetDraw();
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 0.2f);
  const struct {
    int frame;
    float size, turn;
  } rings[] = {{1, 1.0f, fms / 48.0f}, {2, 1.5f, -fms / 51.0f}, {1, 2.0f, fms / 62.0f}};
  for (const auto& r : rings) {
    bb_kivo_SetSize(r.size);
    bb_kivo_SetRot(r.turn);
    bb_kivo_DrawImg(kBackdropImage, mx, my, r.frame);
  }

  // Title.
  bb_kivo_ResetDraw();
  bb_kivo_Text(mx + 64.0f * SinD(static_cast<float>(ms / 40)), my - 32.0f * CosD(static_cast<float>(ms / 30)),
               u"Paused", 1.0f, 1.0f, 0.25f * fms, 16.0f);

  UpdateToy(ms);

  // Score of the rally and the best rally.
  const float* t = Toy();
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.5f);
  bbString score = bbIntToStr(static_cast<int>(t[KIVO_TOY_RETURNS])) + u":" + bbIntToStr(static_cast<int>(t[KIVO_TOY_BEST]));
  bb_kivo_Text(w - 8.0f, h - 8.0f, score, 2.0f, 2.0f);

  // Buttons.
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.75f);
  const float x = static_cast<float>(menu[KIVO_PAUSE_COLUMN]);
  const float bw = 0.75f * bb_kivo_KIVO_ImgW[kIconImage];
  const int mid = bb_kivo_jscrh / 2;
  const float quitY = static_cast<float>(mid - kButtonGap), resumeY = static_cast<float>(mid),
              optionsY = static_cast<float>(mid + kButtonGap);
  bb_kivo_DrawImg(kIconImage, x, quitY, 1);
  bool quit = bb_kivo_MouseIn_Centered(x, quitY, bw, bw) == 1;
  bb_kivo_DrawImg(kIconImage, x, resumeY, 3);
  bool resume = bb_kivo_MouseIn_Centered(x, resumeY, bw, bw) == 1;
  if (menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_OPTIONS) menu[KIVO_PAUSE_TURN] = (menu[KIVO_PAUSE_TURN] + 1) % 360;
  const float turn = static_cast<float>(menu[KIVO_PAUSE_TURN]);
  bb_kivo_SetRot(turn);
  bb_kivo_DrawImg(kIconImage, x, optionsY, 13);
  bb_kivo_SetRot(-2.0f * turn);
  bb_kivo_DrawImg(kIconImage, x, optionsY, 12);
  bool options = bb_kivo_MouseIn_Centered(x, optionsY, bw, bw) == 1;
  bb_kivo_SetRot(4.0f * turn);
  bb_kivo_DrawImg(kIconImage, x, optionsY, 14);
  bb_kivo_SetSize(1.025f);
  bb_kivo_Alpha(0.5f);
  bb_kivo_SetRot(0.0f);
  bb_kivo_DrawImg(kIconImage, x, static_cast<float>(mid + (menu[KIVO_PAUSE_SELECT] - 1) * kButtonGap), 6);

  // Keys: one move per press; every menu key must be released before the next.
  const bool up = bb_kivo_PlayKey(KIVO_CTL_UP, KIVO_PAD_ALL) != 0.0f;
  const bool down = bb_kivo_PlayKey(KIVO_CTL_DOWN, KIVO_PAD_ALL) != 0.0f;
  const bool confirm = bb_kivo_PlayKey(KIVO_CTL_ACTION, KIVO_PAD_ALL) != 0.0f ||
                       bb_kivo_PlayKey(KIVO_CTL_ACTION + 1, KIVO_PAD_ALL) != 0.0f;
  if (!up && !down && !confirm) bb_kivo_kdis[kLatch] = 0;
  if (up && menu[KIVO_PAUSE_SELECT] > KIVO_PAUSE_QUIT && bb_kivo_kdis[kLatch] == 0) {
    bb_kivo_kdis[kLatch] = 1;
    menu[KIVO_PAUSE_SELECT] -= 1;
    menu[KIVO_PAUSE_IDLE] = 0;
    bb_kivo_PlaySFX(kCursorSfx);
  }
  if (down && (menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_QUIT || menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_RESUME) && bb_kivo_kdis[kLatch] == 0) {
    bb_kivo_kdis[kLatch] = 1;
    menu[KIVO_PAUSE_SELECT] += 1;
    menu[KIVO_PAUSE_IDLE] = 0;
    bb_kivo_PlaySFX(kCursorSfx);
  }
  if (confirm && bb_kivo_kdis[kLatch] == 0) {
    quit = quit || menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_QUIT;
    resume = resume || menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_RESUME;
    options = options || menu[KIVO_PAUSE_SELECT] == KIVO_PAUSE_OPTIONS;
  }

  // Actions.
  if (quit) {
    bb_kivo_LockKeys();
    bb_kivo_KIVO_Paused = 0;
    bb_kivo_PlaySFX(kChoiceSfx);
    if (bb_kivo_KIVO_EndofGame == 0) {
      bb_kivo_KIVO_EndofGame = 1;
      bb_kivo_KIVO_EndReason = 2;
    }
  }
  if (resume) {
    bb_kivo_LockKeys();
    bb_kivo_KIVO_Paused = 0;
    bb_kivo_PlaySFX(kChoiceSfx);
    bb_kivo_ResumeTune();
  }
  if (options) {
    bb_kivo_LockKeys();
    bb_kivo_PlaySFX(kChoiceSfx);
    bb_kivo_KIVO_OptCred = KIVO_SUB_OPTIONS;
  }

  // Column: slides in on any pointer press or early in the pause, out when idle.
  int& cx = menu[KIVO_PAUSE_COLUMN];
  int& idle = menu[KIVO_PAUSE_IDLE];
  if (bb_kivo_mdAll > 0) {
    idle = 0;
    cx += kSlideIn;
  } else if (idle < kSlideInUntil) {
    cx += kSlideIn;
  } else if (idle > kSlideOutAfter) {
    cx -= kSlideOut;
  }
  if (cx < KIVO_PAUSE_COLUMN_MIN) cx = KIVO_PAUSE_COLUMN_MIN;
  if (cx > KIVO_PAUSE_COLUMN_MAX) cx = KIVO_PAUSE_COLUMN_MAX;
  if (idle < KIVO_PAUSE_IDLE_MAX) idle += 1;
  return 0;
}
