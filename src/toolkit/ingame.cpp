// ingame.cpp - the in-game overlay and the end sequence (see ingame.h).
#include "toolkit/ingame.h"

#include "audio/audio.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/pause.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

enum : int {
  kIconImage = KIVO_IMG_ICONS,     // pause icon: frame 0 of the toolkit's icon sheet
  kSlideSteps = 40,    // updates for the banners and words to slide in
  kSlideUnits = 32,    // word travel per update while sliding
  kBannerLead = 320,   // banners come to rest this many units before the words
};

// Toy slots the overlay clears on every update of play, so each opening
// starts with a new serve and a best rally of 0.
const int kToyResetSlots[] = {KIVO_TOY_ANGLE, KIVO_TOY_X, KIVO_TOY_Y, KIVO_TOY_RETURNS, KIVO_TOY_BEST};

}  // namespace

bbString bb_kivo_EndWord(int reason, int which) {
  static const char16_t* const kWords[][2] = {
      {u"Game", u"Over"},     {u"Level", u"Complete"}, {u"Quit", u"Game"},
      {u"You Got", u"Cuddled"}, {u"Out Of", u"Time"},  {u"!Well", u"Done!"}};
  const int row = (reason >= 1 && reason <= 5) ? reason : 0;
  return kWords[row][which == 0 ? 0 : 1];
}

void bb_kivo_EndSlide(int n, int* bannerShift, int* wordOffset) {
  const int g = n <= KIVO_END_MENU_AT ? n - 1 : KIVO_END_LENGTH - n;
  const int h = -(kSlideSteps - g) * kSlideUnits;
  if (h <= 0) {
    const int a = 2 * h + kBannerLead;
    *bannerShift = a < 0 ? a : 0;
    *wordOffset = h;
  } else {
    *bannerShift = 0;
    *wordOffset = 0;
  }
}

int bb_kivo_EndGame(int reason) {
  if (bb_kivo_KIVO_EndofGame == 0) {
    bb_kivo_KIVO_EndofGame = 1;
    bb_kivo_KIVO_EndReason = reason;
  }
  return 0;
}

int bb_kivo_InGame() {
  // Pause control, from any source; a held control toggles once.
  if (bb_kivo_PlayKey(KIVO_PAUSE_SLOT, KIVO_PAD_ALL) == 0.0f) {
    bb_kivo_kdis[KIVO_PAUSE_SLOT] = 0;
  } else if (bb_kivo_kdis[KIVO_PAUSE_SLOT] == 0) {
    bb_kivo_KIVO_Paused = bb_kivo_KIVO_Paused == 1 ? 0 : 1;
    bb_kivo_kdis[KIVO_PAUSE_SLOT] = 1;
    if (bb_kivo_KIVO_Paused == 1)
      bb_kivo_PauseTune();
    else
      bb_kivo_ResumeTune();
    bb_kivo_LockKeys();
  }

  if (bb_kivo_KIVO_EndofGame > 0) {
    bb_kivo_KIVO_Paused = 0;
  } else if (bb_kivo_KIVO_Paused == 1) {
    bb_kivo_Pause_Menu();
    if (bb_kivo_KIVO_Paused == 1) return 0;
  }

  // Ready the pause screen for its next opening.
  bb_kivo_KIVO_MenuPos[KIVO_PAUSE_COLUMN] = KIVO_PAUSE_COLUMN_MIN;  // hidden
  bb_kivo_KIVO_MenuPos[KIVO_PAUSE_IDLE] = 0;
  for (int slot : kToyResetSlots) bb_kivo_paused[slot] = 0.0f;

  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.4f);
  bb_kivo_Alpha(bb_kivo_KeyPadMouse == 2 ? 0.5f : 0.1f);
  if (bb_kivo_KIVO_ScreenshotMode != 1) bb_kivo_DrawImg(kIconImage, 24.0f, 24.0f, 0);

  // A tap in the top-left corner pauses, even when the icon is hidden.
  if (bb_kivo_MouseIn_Radius(0.0f, 0.0f, static_cast<float>(KIVO_PAUSE_CORNER)) == 1 && bb_kivo_mdis[0] == 0) {
    bb_kivo_KIVO_Paused = 1;
    bb_kivo_LockKeys();
    bb_kivo_PauseTune();
  }
  return 0;
}

int bb_kivo_GameOver() {
  bb_kivo_ResetDraw();
  const int n = bb_kivo_KIVO_EndofGame + 1;
  bb_kivo_KIVO_EndofGame = n;
  int a = 0, offset = 0;
  bb_kivo_EndSlide(n, &a, &offset);

  // Two dark triangles: the lower-left half enters from the left, the
  // upper-right half from the right.
  const float w = static_cast<float>(bb_kivo_jscrw), h = static_cast<float>(bb_kivo_jscrh);
  const float fa = static_cast<float>(a);
  bb_kivo_SetRot(45.0f);
  bb_kivo_SetCol(50.0f, 50.0f, 0.0f, 0.75f);
  bb_kivo_Triangle(fa - 124.0f, -128.0f, fa + w + 132.0f, h + 128.0f, fa - 124.0f, h + 128.0f);
  bb_kivo_SetCol(50.0f, 25.0f, 0.0f, 0.75f);
  bb_kivo_Triangle(-128.0f - fa, -128.0f, w + 132.0f - fa, -128.0f, w + 132.0f - fa, h + 128.0f);

  // The two words: the first rises from below, the second descends from above.
  bb_kivo_ResetDraw();
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 1.0f);
  bb_kivo_SetSize(2.0f);
  const int mid = bb_kivo_jscrh / 2;
  bb_kivo_Text(0.35f * w, static_cast<float>(mid - offset - 36), bb_kivo_EndWord(bb_kivo_KIVO_EndReason, 0), 1.0f, 1.0f);
  bb_kivo_Text(0.65f * w, static_cast<float>(mid + offset + 36), bb_kivo_EndWord(bb_kivo_KIVO_EndReason, 1), 1.0f, 1.0f);

  if (n == KIVO_END_MUSIC_AT) {
    bb_audio_StopMusic();
    bb_kivo_KIVO_MusicPlaying = 0;
  }
  if (n == KIVO_END_JINGLE_AT) bb_kivo_PlaySFX(KIVO_END_JINGLE_SFX, 1.0f, 1.0f, 0.0f);
  if (n == KIVO_END_MENU_AT) bb_kivo_KIVO_GameMode = KIVO_MODE_LEAVING;
  if (n > KIVO_END_LENGTH) {
    bb_kivo_KIVO_EndofGame = 0;
    bb_kivo_KIVO_EndReason = 0;
  }
  return 0;
}
