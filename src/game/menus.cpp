// menus.cpp - the title: sliding pictures, the panel, the logo, the main page,
// the difficulty list and the score boards.
//
// Everything here runs inside the update and only records into the draw list.
// The menus read the unified controls (toolkit/controls.h); the key latch
// bb_kivo_kdis[0] keeps one press from acting twice: an action locks every
// latch, and the latch clears only after an update in which the pointer and
// the menu's controls are all released. Main thread only.
#include <algorithm>

#include "game/mygame.h"
#include "scores/nameentry.h"
#include "scores/tables.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

enum : int {
  SFX_CURSOR = KIVO_SFX_CURSOR,
  SFX_CHOICE = KIVO_SFX_CHOICE,
  IMG_TITLE = KIVO_IMG_MENU,
  IMG_LOGO = KIVO_IMG_LOGO,
  IMG_ICONS = KIVO_IMG_ICONS,
  ICON_CORNER = 10,
  ICON_BACK = 11,
  // Change of the panel offset per update. p_MainMenu doubles the offset when it draws, so each
  // triangle moves 64 units per update.
  PANEL_STEP = 32,
  OPTIONS_ENTRY = 128,  // KIVO_OPT_TARGET when the options screen opens
  NAME_ENTRY = 0,       // KIVO_NAME_CURSOR when the name entry opens
};

// Main page items.
enum class Item { Start, Name, Options, Credits, Quit };

bool Held(int slot) { return bb_kivo_PlayKey(slot) != 0; }
bool LatchClear() { return bb_kivo_kdis[0] == 0; }

// Every action on these pages goes through the latch. Once it is locked here, the LatchClear tests
// that follow fail until a release check resets bb_kivo_kdis[0].
void Choose(int sfx) {
  bb_kivo_LockKeys();
  bb_kivo_PlaySFX(sfx);
}

// The main page (with or without the name item): items `gap` units apart from
// y0, buttons of the given height.
void MainPage(c_MyGame* game, const std::vector<Item>& items, float y0, float gap, int height) {
  int* menu = bb_kivo_KIVO_MenuPos;
  const int n = static_cast<int>(items.size()) - 1;  // last index
  // One entry per item. Five is the longest list the callers build (p_Menu_A_Plus with Quit), so a
  // sixth item needs a larger array.
  int hit[5] = {0, 0, 0, 0, 0};
  const float x = static_cast<float>(bb_kivo_jscrw) * 0.25f;
  for (int k = 0; k <= n; ++k) {
    bbString text;
    switch (items[k]) {
      case Item::Start: text = bbStr("Start Game"); break;
      case Item::Name: text = bbStr("Name - ") + bb_kivo_MyName(); break;
      case Item::Options: text = bbStr("Options"); break;
      case Item::Credits: text = bbStr("Credits"); break;
      case Item::Quit: text = bbStr("Quit"); break;
    }
    hit[k] = game->p_TBut(x, y0 + gap * static_cast<float>(k), text, menu[KIVO_MENU_CURSOR] == k ? 1 : 0, height);
  }

  // Pressing an item that is not highlighted only moves the cursor to it. Its hit is dropped so
  // that the loop at the end cannot also activate it; that takes a second press.
  for (int k = 0; k <= n; ++k) {
    if (hit[k] == 1 && menu[KIVO_MENU_CURSOR] != k && LatchClear()) {
      menu[KIVO_MENU_CURSOR] = k;
      Choose(SFX_CURSOR);
      hit[k] = 0;
    }
  }
  // The cursor stops at the first and last item here, while the list in p_Menu_Basic wraps round.
  if (Held(KIVO_CTL_UP) && menu[KIVO_MENU_CURSOR] > 0 && LatchClear()) {
    --menu[KIVO_MENU_CURSOR];
    Choose(SFX_CURSOR);
  }
  if (Held(KIVO_CTL_DOWN) && menu[KIVO_MENU_CURSOR] < n && LatchClear()) {
    ++menu[KIVO_MENU_CURSOR];
    Choose(SFX_CURSOR);
  }
  // The action control counts as a hit on the highlighted item, so buttons and pointer share the
  // loop below. The range test keeps the cursor from indexing outside hit.
  if (Held(KIVO_CTL_ACTION) && menu[KIVO_MENU_CURSOR] >= 0 && menu[KIVO_MENU_CURSOR] <= n) hit[menu[KIVO_MENU_CURSOR]] = 1;
  if (bb_kivo_mdAll == 0 && !Held(KIVO_CTL_UP) && !Held(KIVO_CTL_DOWN) && !Held(KIVO_CTL_ACTION) &&
      !Held(KIVO_CTL_ACTION + 1))
    bb_kivo_kdis[0] = 0;

  // Choose locks the latch, so at most one item acts per update. A sub-screen set here already
  // runs in this update, because p_OnUpdate tests bb_kivo_KIVO_OptCred after the title handler.
  for (int k = 0; k <= n; ++k) {
    if (hit[k] != 1 || !LatchClear()) continue;
    Choose(SFX_CHOICE);
    switch (items[k]) {
      case Item::Start:
        menu[KIVO_MENU_PAGE] = KIVO_PAGE_DIFFICULTY;
        break;
      case Item::Name:
        bb_kivo_KIVO_OptCred = KIVO_SUB_NAME;
        menu[KIVO_NAME_CURSOR] = NAME_ENTRY;
        break;
      case Item::Options:
        bb_kivo_KIVO_OptCred = KIVO_SUB_OPTIONS;
        menu[KIVO_OPT_TARGET] = OPTIONS_ENTRY;
        break;
      case Item::Credits:
        bb_kivo_KIVO_OptCred = KIVO_SUB_CREDITS;
        break;
      case Item::Quit:
        bb_app_EndApp();  // ends at once; nothing is saved
    }
  }
}

}  // namespace

// Draws one item and tests the pointer against it. The value from bb_kivo_Text serves as the right
// edge, so the area follows the text's length. It is centred on y and 8 units lower than the row:
// a height of 48 gives y - 20 to y + 20, leaving a gap between neighbours.
int c_MyGame::p_TBut(float x, float y, const bbString& text, int highlighted, int height) {
  const int e = bb_kivo_Text(x, y, highlighted == 1 ? bbStr("> ") + text : text, 0, 1, 0, 0);
  const int box = height - 8;
  return bb_kivo_MouseIn(x, y - static_cast<float>(box / 2), static_cast<float>(e) - x, static_cast<float>(box));
}

int c_MyGame::p_MainMenu() {
  int* menu = bb_kivo_KIVO_MenuPos;
  const int w = bb_kivo_jscrw, h = bb_kivo_jscrh;
  float* style = bb_kivo_KIVO_DrawStyle;
  style[KIVO_STYLE_BGALPHA] = 1;
  style[KIVO_STYLE_BGAIM] = 80;
  style[KIVO_STYLE_BGAIM + 1] = 140;
  style[KIVO_STYLE_BGAIM + 2] = 80;

  // Intro counter, 4 more per update until it stays at KIVO_INTRO_END. p_OnUpdate sets it back in
  // every other mode, so the pictures slide in again after a game.
  const int b = menu[KIVO_MENU_INTRO];
  if (b <= KIVO_INTRO_END - 1) menu[KIVO_MENU_INTRO] = std::min(b + 4, static_cast<int>(KIVO_INTRO_END));

  // Title pictures: frame 0 drops in, frame 2 slides in from the left, frame 1 rises.
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.85f);
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
  // Each picture moves 32 units per update and stops at the centre when b reaches its own limit.
  // At b = 100 frame 1 has arrived, frame 2 is still 160 units to the left and frame 0 is 320
  // above.
  bb_kivo_DrawImg(IMG_TITLE, cx, cy - 8.0f * static_cast<float>(std::max(0, 140 - b)), 0);
  bb_kivo_DrawImg(IMG_TITLE, cx - 8.0f * static_cast<float>(std::max(0, 120 - b)), cy, 2);
  bb_kivo_DrawImg(IMG_TITLE, cx, cy + 8.0f * static_cast<float>(std::max(0, 100 - b)), 1);

  bb_kivo_ResetDraw();
  if (menu[KIVO_MENU_PAGE] == KIVO_PAGE_DIFFICULTY) {
    // l is the 1-based item, or -1 while nothing is chosen, and is stored unchanged as the game
    // type. The new mode takes effect in the next update, when p_OnUpdate calls p_GotoGame; the
    // rest of the title is still recorded now.
    const int l = p_Menu_Basic({bbStr("Easy"), bbStr("Normal"), bbStr("Hard")});
    if (l >= 0) {
      bb_kivo_KIVO_GameMode = KIVO_MODE_STARTING;
      bb_kivo_KIVO_GameType = l;
      bb_kivo_GuessControlMethod();
    }
  }

  // The panel: two triangles that part to the sides as the offset grows.
  bb_kivo_ResetDraw();
  bb_kivo_SetCol(100, 100, 0, 0.75f);
  // At offset 0 the two triangles together cover the screen. At offset w both are outside it: with
  // w = 640, m is -1280, the left one ends at x = -508 and the right one starts at 1152.
  const float m = -2.0f * static_cast<float>(menu[KIVO_MENU_PANEL]);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  bb_kivo_Triangle(m - 124, -128, fw + m + 132, fh + 128, m - 124, fh + 128);
  bb_kivo_SetCol(100, 50, 0);
  bb_kivo_Triangle(-m - 128, -128, fw - m + 132, -128, fw - m + 132, fh + 128);

  bb_kivo_ResetDraw();
  // Tested after the difficulty list, so going back there shows the main page in the same update.
  // The latch locked by the back action keeps that press from choosing an item here.
  if (menu[KIVO_MENU_PAGE] == KIVO_PAGE_MAIN) {
    if (bb_kivo_KIVO_AllowName == 0)
      p_Menu_A();
    else
      p_Menu_A_Plus();
    menu[KIVO_MENU_PANEL] -= PANEL_STEP;
  }
  // p_Menu_Basic raises the offset and the main page lowers it, neither with a check; this clamp
  // holds it within 0..w for the next update.
  menu[KIVO_MENU_PANEL] = std::max(0, std::min(menu[KIVO_MENU_PANEL], w));

  // Logo.
  bb_kivo_ResetDraw();
  // The logo drops in with the pictures: in the first layout its y runs from -672 at b = 0 to 128
  // at b = 100, then stays.
  const int c = std::max(0, 100 - b);
  if (bb_kivo_KIVO_Orientation == 0) {
    bb_kivo_SetSize(0.4f);
    bb_kivo_DrawImg(IMG_LOGO, cx, 8.0f * static_cast<float>(16 - c), 0);
  } else {
    bb_kivo_SetSize(0.35f);
    bb_kivo_DrawImg(IMG_LOGO, cx, 8.0f * static_cast<float>(20 - c), 0);
  }
  bb_kivo_SetSize(1);
  bb_kivo_DrawImg(IMG_ICONS, fw - 64, 48, ICON_CORNER);

  bb_kivo_Draw_Scoreboard(3 * fw + m + 64, fh - 190, 0, 0);
  return 0;
}

int c_MyGame::p_Menu_A_Plus() {
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.75f);
  const int h = bb_kivo_jscrh;
  std::vector<Item> items = {Item::Start, Item::Name, Item::Options, Item::Credits};
  if (bb_kivo_HasQuit == 1) items.push_back(Item::Quit);
  // The start depends on the item count so that the last row stays 40 units above the bottom: five
  // rows from h - 200, or four from h - 160.
  const float y0 = static_cast<float>(bb_kivo_HasQuit == 1 ? h - 200 : h - 160);
  MainPage(this, items, y0, 40, 40);
  return 0;
}

int c_MyGame::p_Menu_A() {
  bb_kivo_ResetDraw();
  const int h = bb_kivo_jscrh;
  std::vector<Item> items = {Item::Start, Item::Options, Item::Credits};
  if (bb_kivo_HasQuit == 1) items.push_back(Item::Quit);
  // Same rule with 48-unit rows: four from h - 192, or three from h - 144, both ending at h - 48.
  const float y0 = static_cast<float>(bb_kivo_HasQuit == 1 ? h - 192 : h - 144);
  MainPage(this, items, y0, 48, 48);
  return 0;
}

// Runs one update of a vertical list and opens the panel a step further. The cursor is kept
// 0-based in KIVO_MENU_DIFFICULTY, while the result is 1-based.
int c_MyGame::p_Menu_Basic(const std::vector<bbString>& items) {
  int* menu = bb_kivo_KIVO_MenuPos;
  const int n = static_cast<int>(items.size());
  bb_kivo_KIVO_Levels = n;
  menu[KIVO_MENU_PANEL] += PANEL_STEP;
  bb_kivo_ResetDraw();
  menu[KIVO_MENU_ITEMS] = n;
  int result = -1;

  const float x = static_cast<float>(bb_kivo_jscrw) * 0.25f;
  const int h = bb_kivo_jscrh;
  for (int j = 1; j <= n; ++j) {
    const int here = menu[KIVO_MENU_DIFFICULTY] == j - 1 ? 1 : 0;
    const int hit = p_TBut(x, static_cast<float>(h - 48 * n + 48 * (j - 1)), items[j - 1], here, 48);
    // Only the highlighted item can be chosen; a press on another one just moves the cursor there.
    if (here == 1) {
      if ((Held(KIVO_CTL_ACTION) || hit == 1) && LatchClear()) {
        result = j;
        Choose(SFX_CHOICE);
      }
    } else if (hit == 1 && LatchClear()) {
      menu[KIVO_MENU_DIFFICULTY] = j - 1;
      Choose(SFX_CURSOR);
    }
  }

  if (Held(KIVO_CTL_UP) && LatchClear()) {
    --menu[KIVO_MENU_DIFFICULTY];
    Choose(SFX_CURSOR);
  }
  if (Held(KIVO_CTL_DOWN) && LatchClear()) {
    ++menu[KIVO_MENU_DIFFICULTY];
    Choose(SFX_CURSOR);
  }
  // Wraps the cursor before the next update uses it. With three items, up from 0 gives -1 and then
  // 2, and down from 2 gives 3 and then 0.
  if (menu[KIVO_MENU_DIFFICULTY] < 0) menu[KIVO_MENU_DIFFICULTY] = n - 1;
  if (menu[KIVO_MENU_DIFFICULTY] >= n) menu[KIVO_MENU_DIFFICULTY] = 0;

  // Back: the icon in the top-left corner or the second, third and back buttons.
  bb_kivo_ResetDraw();
  bb_kivo_Alpha(0.75f);
  bb_kivo_DrawImg(IMG_ICONS, 64, 64, ICON_BACK);
  // The image width serves for both sides of the pointer area, scaled by the current draw size.
  const float iw = bb_kivo_KIVO_ImgW[IMG_ICONS];
  const bool back = bb_kivo_MouseIn_Centered(64, 64, iw * bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEX],
                                             iw * bb_kivo_KIVO_DrawStyle[KIVO_STYLE_SIZEY]) == 1 ||
                    Held(KIVO_CTL_ACTION + 1) || Held(KIVO_CTL_ACTION + 2) || Held(KIVO_CTL_BACK);
  // An item chosen or a cursor moved earlier in this update has locked the latch, so it wins over
  // going back.
  if (back && LatchClear()) {
    bb_kivo_LockKeys();
    menu[KIVO_MENU_PAGE] = KIVO_PAGE_MAIN;
    bb_kivo_PlaySFX(SFX_CHOICE);
  }

  // Tests each control this list reads. Leaving one out would let it repeat its action while held.
  if (bb_kivo_mdAll == 0 && !Held(KIVO_CTL_UP) && !Held(KIVO_CTL_DOWN) && !Held(KIVO_CTL_ACTION) &&
      !Held(KIVO_CTL_ACTION + 1) && !Held(KIVO_CTL_ACTION + 2) && !Held(KIVO_CTL_BACK))
    bb_kivo_kdis[0] = 0;
  return result;
}
