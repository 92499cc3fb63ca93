// The options screen through the play harness: opening from the title,
// keys, pointer presses and drags, latches, the full-screen switch and the
// settings saved when it closes.
#include <gtest/gtest.h>

#include "host/app.h"
#include "scores/record.h"
#include "toolkit/screens_fixture.h"

namespace {

using screens::Click;
using screens::Press;

enum : int { kBack = 0, kFullscreen = 1, kSfx = 2, kMusic = 3, kInvertL = 4, kInvertR = 5, kShot = 6, kRate = 7 };

// The options screen opened the way the title opens it (scroll target 128),
// left to settle so that entry 0 sits at y = 128.
void OpenOptions(tv::Harness& h) {
  bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET] = 128;
  screens::OpenScreen(h, 1);
  h.Run(60);
}

int Selection() { return bb_kivo_KIVO_MenuPos[KIVO_OPT_SELECT]; }
int EntryY(int index) { return bb_kivo_KIVO_MenuPos[KIVO_OPT_SHOWN] + KIVO_OPT_SPACING * index; }

// Moves the selection with the keys and lets the list scroll it into view:
// an entry off the screen takes no keys.
void SelectEntry(tv::Harness& h, int index) {
  while (Selection() < index) Press(h, KEY_DOWN);
  while (Selection() > index) Press(h, KEY_UP);
  h.Run(40);
}

TEST(Options, OpensFromTitleAndEscapeClosesKeepingTheSelection) {
  tv::Harness h;
  h.SkipLoading();
  for (int i = 0; i < 2; ++i) Press(h, KEY_DOWN);  // "Options" is the third item
  Press(h, KEY_Z);
  ASSERT_EQ(bb_kivo_KIVO_OptCred, 1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET], 128);

  screens::SfxEar ear;
  h.Run(30);
  SelectEntry(h, kMusic);
  Press(h, KEY_RIGHT);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_MUSIC], 8);
  EXPECT_NE(screens::SavedSetting(h, KIVO_SET_MUSIC), 8) << "nothing is saved while the screen is open";

  ear.heard.clear();
  Press(h, KEY_ESCAPE);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(Selection(), kMusic);
  EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_MUSIC), 8);
  EXPECT_EQ(ear.heard, std::vector<int>{99});

  // Opened again, the screen starts where it was left.
  bb_kivo_KIVO_OptCred = 1;
  bb_kivo_LockKeys();
  h.Run(2);
  EXPECT_EQ(Selection(), kMusic);
}

TEST(Options, FromThePauseMenuTheGameStaysPausedAndResumesThere) {
  tv::Harness h;
  h.SkipLoading();
  bb_kivo_KIVO_GameType = 1;
  bb_kivo_KIVO_GameMode = 11;  // a game starts
  h.Run(2);
  ASSERT_EQ(bb_kivo_KIVO_GameMode, 10);
  h.Run(30);
  Press(h, KEY_ESCAPE);  // pause
  ASSERT_EQ(bb_kivo_KIVO_Paused, 1);
  h.Run(5);
  Press(h, KEY_DOWN);  // Resume -> Options
  Press(h, KEY_Z);
  ASSERT_EQ(bb_kivo_KIVO_OptCred, 1);
  h.Run(30);
  SelectEntry(h, kSfx);
  Press(h, KEY_LEFT);
  Press(h, KEY_ESCAPE);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_SFX), 6);
  h.Run(10);
  EXPECT_EQ(bb_kivo_KIVO_GameMode, 10);
  EXPECT_EQ(bb_kivo_KIVO_Paused, 1) << "closing the options returns to the pause screen";
}

TEST(Options, DownStopsAtTheLastEntryInBothModes) {
  const struct {
    int ouya;
    int last;
  } cases[] = {{0, 7}, {1, 8}};
  for (const auto& c : cases) {
    tv::Harness h;
    h.SkipLoading();
    bb_kivo_isOuya = c.ouya;
    OpenOptions(h);
    EXPECT_EQ(bb_kivo_OptionsLast(), c.last);
    for (int i = 0; i < 12; ++i) Press(h, KEY_DOWN);
    EXPECT_EQ(Selection(), c.last) << "console mode " << c.ouya;
    // The list follows the selection: the last entry is on screen.
    h.Run(60);
    EXPECT_GE(EntryY(c.last), 0);
    EXPECT_LE(EntryY(c.last), bb_kivo_jscrh);
    for (int i = 0; i < 12; ++i) Press(h, KEY_UP);
    EXPECT_EQ(Selection(), 0);
  }
}

TEST(Options, HeldDirectionMovesOnceUntilReleased) {
  tv::Harness h;
  OpenOptions(h);
  screens::SfxEar ear;
  h.Hold(KEY_DOWN);
  h.Run(10);
  EXPECT_EQ(Selection(), 1);
  h.Release(KEY_DOWN);
  h.Run(1);
  h.Hold(KEY_RIGHT);  // on "Fullscreen [F11]", a button: right stays 0
  h.Run(5);
  h.Release(KEY_RIGHT);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_OPT_SCRATCH], 0);
  EXPECT_EQ(ear.Count(98), 2);
}

TEST(Options, SliderStepsClampsAndConfirmJumpsBetweenEnds) {
  tv::Harness h;
  OpenOptions(h);
  SelectEntry(h, kSfx);
  ASSERT_EQ(bb_kivo_KIVO_Set[KIVO_SET_SFX], 7);
  for (int i = 0; i < 5; ++i) Press(h, KEY_RIGHT);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_SFX], 10);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_SFX], 0);
  Press(h, KEY_LEFT);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_SFX], 0);
  Press(h, KEY_X);  // the second action button confirms too
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_SFX], 10);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 1);
}

TEST(Options, SwitchesFlipTheirSlotsAndTheModesFollow) {
  const struct {
    int index, slot, before;
  } cases[] = {{kInvertL, KIVO_SET_INVERT_L, 1}, {kInvertR, KIVO_SET_INVERT_R, 1}, {kShot, KIVO_SET_SCREENSHOT, 0},
               {kRate, KIVO_SET_DEBUG, 0}};
  for (const auto& c : cases) {
    tv::Harness h;
    OpenOptions(h);
    SelectEntry(h, c.index);
    ASSERT_EQ(bb_kivo_KIVO_Set[c.slot], c.before);
    Press(h, KEY_SPACE);
    EXPECT_EQ(bb_kivo_KIVO_Set[c.slot], 1 - c.before) << "entry " << c.index;
    Press(h, KEY_RIGHT);
    EXPECT_EQ(bb_kivo_KIVO_Set[c.slot], 1) << "entry " << c.index;
    Press(h, KEY_LEFT);
    EXPECT_EQ(bb_kivo_KIVO_Set[c.slot], 0) << "entry " << c.index;
    Press(h, KEY_RIGHT);
    EXPECT_EQ(bb_kivo_KIVO_ScreenshotMode, bb_kivo_KIVO_Set[KIVO_SET_SCREENSHOT]);
    EXPECT_EQ(bb_kivo_KIVO_DebugMode, bb_kivo_KIVO_Set[KIVO_SET_DEBUG]);
  }
}

TEST(Options, InvertingTheLeftStickReachesTheControls) {
  tv::Harness h;
  OpenOptions(h);
  SelectEntry(h, kInvertL);
  ASSERT_EQ(bb_kivo_KIVO_Set[KIVO_SET_INVERT_L], 1);
  // Joystick 0 pushed down; the host reports no joysticks, so the state stays.
  bb_input_device->m__joyStates[0].m_joyy[0] = 0.8f;
  h.Run(1);
  EXPECT_EQ(bb_kivo_PlayKey(KIVO_CTL_UP, 0), 1.0f) << "inverted: down on the stick reads as up";
  bb_input_device->m__joyStates[0].m_joyy[0] = 0.0f;
  h.Run(1);  // the selection moved up one entry with it
  SelectEntry(h, kInvertL);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_INVERT_L], 0);
  bb_input_device->m__joyStates[0].m_joyy[0] = 0.8f;
  h.Run(1);
  EXPECT_EQ(bb_kivo_PlayKey(KIVO_CTL_DOWN, 0), 1.0f);
  EXPECT_EQ(bb_kivo_PlayKey(KIVO_CTL_UP, 0), 0.0f);
  bb_input_device->m__joyStates[0].m_joyy[0] = 0.0f;
}

TEST(Options, BackClosesResetsTheSelectionAndSaves) {
  tv::Harness h;
  OpenOptions(h);
  SelectEntry(h, kMusic);
  Press(h, KEY_LEFT);
  SelectEntry(h, kBack);
  screens::SfxEar ear;
  h.Hold(KEY_Z);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(Selection(), 0);
  EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_MUSIC), 6);
  // Every latch was set; the title's key latch stays set for the menu.
  EXPECT_EQ(bb_kivo_kdis[0], 1);
  for (int i = 0; i < KIVO_LATCH_LEN; ++i) ASSERT_EQ(bb_kivo_mdis[i], 1) << i;
  EXPECT_EQ(ear.Count(99), 2) << "the entry's confirm and the close each play the choice sound";
  h.Release(KEY_Z);
}

TEST(Options, SlotTwelveAndBackspaceCloseLikeEscape) {
  for (int key : {KEY_C, KEY_BACKSPACE}) {
    tv::Harness h;
    OpenOptions(h);
    SelectEntry(h, kSfx);
    h.Hold(key);
    h.Run(1);
    EXPECT_EQ(bb_kivo_KIVO_OptCred, 0) << key;
    EXPECT_EQ(Selection(), kSfx);
    EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_SFX), 7);
    EXPECT_EQ(bb_kivo_kdis[KIVO_OPTLATCH_DRAGGED], 0);
  }
}

TEST(Options, BackHeldFromTheMenuDoesNotCloseAtOnce) {
  tv::Harness h;
  h.SkipLoading();
  h.Hold(KEY_ESCAPE);
  bb_kivo_KIVO_OptCred = 1;
  bb_kivo_LockKeys();
  h.Run(5);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 1);
  h.Release(KEY_ESCAPE);
  h.Run(1);
  Press(h, KEY_ESCAPE);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
}

TEST(Options, PointerPicksAnEntryThenActsOnItsControl) {
  tv::Harness h;
  OpenOptions(h);
  screens::SfxEar ear;
  const float mid = static_cast<float>(bb_kivo_jscrw / 2);

  // First press on the "Invert Y - Left Stick" switch only picks the entry.
  Click(h, mid + 72, static_cast<float>(EntryY(kInvertL)));
  EXPECT_EQ(Selection(), kInvertL);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_INVERT_L], 1);
  // The second press flips it.
  Click(h, mid + 72, static_cast<float>(EntryY(kInvertL)));
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_INVERT_L], 0);
  EXPECT_EQ(ear.Count(98), 2);

  // A slider takes the mark under the pointer, already on the press that picks it.
  const auto mark = [&](int i) { return mid + static_cast<float>(22 * i - 88) - 6; };
  Click(h, mark(4), static_cast<float>(EntryY(kMusic)));
  ASSERT_EQ(Selection(), kMusic);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_MUSIC], 4);
  Click(h, mark(3), static_cast<float>(EntryY(kMusic)));
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_MUSIC], 3);
  Click(h, mid - 150, static_cast<float>(EntryY(kMusic)));  // the bar left of the marks
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_MUSIC], 3);

  // The Fullscreen button is only selected by the pointer, never pressed.
  Click(h, mid, static_cast<float>(EntryY(kFullscreen)));
  Click(h, mid, static_cast<float>(EntryY(kFullscreen)));
  EXPECT_EQ(Selection(), kFullscreen);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 0);

  // "Back": picked by the first press, pressed by the second.
  Click(h, mid, static_cast<float>(EntryY(kBack)));
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 1);
  Click(h, 100, static_cast<float>(EntryY(kBack)));  // the row is wider than the bar
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 0);
  EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_MUSIC), 3);
  EXPECT_EQ(screens::SavedSetting(h, KIVO_SET_INVERT_L), 0);
}

TEST(Options, DragScrollsAndStopsTheSelectionPullingTheList) {
  tv::Harness h;
  OpenOptions(h);
  ASSERT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET], 128);
  // Down outside every bar, then 10 units down the screen in one update.
  h.PointerDown(20, 300);
  h.Run(1);
  EXPECT_EQ(bb_kivo_kdis[KIVO_OPTLATCH_POINTER], KIVO_OPTPTR_DRAGGING);
  h.PointerMove(20, 310);
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_VELOCITY], 20);
  EXPECT_EQ(bb_kivo_kdis[KIVO_OPTLATCH_DRAGGED], 1);
  h.PointerUp();
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET], 148);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_VELOCITY], 7);
  // A key move lets the selection pull the list again.
  Press(h, KEY_DOWN);
  EXPECT_EQ(bb_kivo_kdis[KIVO_OPTLATCH_DRAGGED], 0);
}

TEST(Options, ListScrolledOffTheTopDriftsBack) {
  tv::Harness h;
  OpenOptions(h);
  bb_kivo_kdis[KIVO_OPTLATCH_DRAGGED] = 1;
  bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET] = -1200;
  bb_kivo_KIVO_MenuPos[KIVO_OPT_SHOWN] = -1200;
  h.Run(1);
  EXPECT_EQ(bb_kivo_KIVO_MenuPos[KIVO_OPT_TARGET], -1192);
  h.Run(200);
  EXPECT_GE(EntryY(7) + KIVO_OPT_SPACING, bb_kivo_jscrh / 2 - 8);
}

TEST(Options, OverscanMarkersShowWhileItIsSelectedInConsoleMode) {
  tv::Harness h;
  h.SkipLoading();
  bb_kivo_isOuya = 1;
  OpenOptions(h);
  auto corners = [&] {
    int n = 0;
    for (const tv::DrawRecord& r : h.Committed())
      if (r.kind == KIVO_KIND_RECT && r.r == 255 && r.g == 255 && r.b == 255 && r.alpha == 1 &&
          ((r.p[2] == 64 && r.p[3] == 24) || (r.p[2] == 24 && r.p[3] == 64)))
        ++n;
    return n;
  };
  EXPECT_EQ(corners(), 0);
  Press(h, KEY_DOWN);
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(corners(), 8);
  Press(h, KEY_RIGHT);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_OVERSCAN], 1);
}

TEST(Options, FullscreenButtonSwitchesTheWindowBackAndForth) {
  tv::Harness h;
  OpenOptions(h);
  SelectEntry(h, kFullscreen);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 1);
  EXPECT_EQ(bb_app_DeviceWidth(), 1920);
  EXPECT_EQ(bb_app_DeviceHeight(), 1080);
  EXPECT_EQ(bb_kivo_KIVO_OptCred, 1);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 0);
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
  EXPECT_EQ(bb_app_DeviceHeight(), 480);
  // F11 does the same from anywhere.
  Press(h, KEY_F11);
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 1);
  bb_kivo_FullscreenFlip();
  EXPECT_EQ(bb_app_DeviceWidth(), 640);
}

TEST(Options, FullscreenStaysOffWithoutADesktopSize) {
  tv::Harness h;
  c_DisplayMode* desktop = bb_app__desktopMode;
  bb_app__desktopMode = nullptr;
  bb_kivo_FullscreenFlip();
  EXPECT_EQ(bb_kivo_KIVO_Fullscreen, 0);
  EXPECT_EQ(bb_app_DeviceWidth(), 800);
  bb_app__desktopMode = desktop;
}

TEST(Options, EntryBelowTheScreenTakesKeysOnlyOnceScrolledIn) {
  tv::Harness h;
  OpenOptions(h);
  for (int i = 0; i < kRate; ++i) Press(h, KEY_DOWN);
  ASSERT_GT(EntryY(kRate), bb_kivo_jscrh + 96);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_DEBUG], 0);
  h.Run(40);
  EXPECT_LT(EntryY(kRate), bb_kivo_jscrh - 63);
  Press(h, KEY_Z);
  EXPECT_EQ(bb_kivo_KIVO_Set[KIVO_SET_DEBUG], 1);
  EXPECT_EQ(bb_kivo_KIVO_DebugMode, 1);
}

TEST(Options, EntriesOffScreenDrawNothing) {
  tv::Harness h;
  OpenOptions(h);
  // Entry 0 at y = 128: the bars of entries 0..4 are in view (y <= 600 + 96).
  int bars = 0;
  for (const tv::DrawRecord& r : h.Committed())
    if (r.kind == KIVO_KIND_RECT && r.p[2] == 420 && r.p[3] == 68) ++bars;
  EXPECT_EQ(bars, 5);
}

}  // namespace
