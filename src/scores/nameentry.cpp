// nameentry.cpp - name and identity text, and the name-entry screen (see nameentry.h).
#include "scores/nameentry.h"

#include "host/app.h"
#include "input/input.h"
#include "scores/record.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/options.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

namespace {

// Codes are the character minus 32. The wheel is not symmetrical: from a space, up enters at
// kCodeA, while down enters at kCodeNine.
enum : int {
  kCodeA = 33,         // "A"
  kCodeNine = 25,      // "9"
  kCodeBang = 1,       // "!"
  kCodeArrow = 30,     // ">": the last code before up wraps to a space
  kCodeAt = 32,        // "@"
  kBoxStep = 32,       // units between two boxes
  // Box i sits at centre - 192 + 32 * i, so box 0 is 192 units left of the centre, box 6 on it and
  // box 12 192 units right. A new name length or step needs a new value here to stay centred.
  kBoxLeft = 192,      // first box, units left of the centre
  kBox = 30,           // box size, units
  kBoxCorner = 16,     // the box's corner lies this far up and left of (x, y)
  kArrowOffset = 60,   // arrows above and below the box under the cursor
  kArrowW = 64,
  kArrowH = 40,
  kFontFrames = 128,
  kFinishImage = KIVO_IMG_ICONS,
  kFinishFrame = 11,
  kCursorSfx = KIVO_SFX_CURSOR,
  kChoiceSfx = KIVO_SFX_CHOICE,
  kBlinkPeriod = 2000,  // ms: the finish prompt shows joypad, then keyboard
  kLastBox = KIVO_NAME_LEN - 1,
};
constexpr char16_t kIconEscape = 172;

bool Held(int slot) { return bb_kivo_PlayKey(slot, KIVO_PAD_ALL) != 0.0f; }
// The latch lets one key press act once: Acted sets it, and bb_kivo_EnterName clears it only when
// none of its listed slots is held.
bool LatchClear() { return bb_kivo_kdis[KIVO_NAME_LATCH] == 0; }
int& Cursor() { return bb_kivo_KIVO_MenuPos[KIVO_NAME_CURSOR]; }
int& Code(int box) { return bb_kivo_KIVO_Username[box]; }

// Marks an editing action done this update.
void Acted() {
  bb_kivo_PlaySFX(kCursorSfx);
  bb_kivo_kdis[KIVO_NAME_LATCH] = 1;
}

// Pads with 17 zeros and keeps the rightmost n characters, so 42 with n = 9 gives "000000042".
bbString Digits(int v, int n) { return bb_kivo_Right(bbStr("00000000000000000") + bbIntToStr(v), n); }

// One character box; returns 1 for a click on the up arrow, 2 on the down arrow.
int Box(int i, int w, int h) {
  const float x = static_cast<float>(w / 2 - kBoxLeft + kBoxStep * i);
  float y = static_cast<float>(h / 2);
  bb_kivo_SetSize(1.0f);
  // The colour is chosen before the press test below can move the cursor, so a newly pressed box
  // gets its arrows in this update but its highlight only in the next.
  if (i == Cursor()) {
    bb_kivo_SetCol(100.0f, 200.0f, 100.0f, 0.75f);
    y -= 8.0f;
  } else {
    bb_kivo_SetCol(180.0f, 100.0f, 0.0f, 0.5f);
  }
  const float left = x - kBoxCorner, top = y - kBoxCorner;
  bb_kivo_Rect(left, top, kBox, kBox);
  // Not gated by the latch: while the pointer stays pressed, the cursor follows it from box to
  // box.
  if (bb_kivo_MouseIn(left, top, kBox, kBox) == 1 && bb_kivo_mdAll > 0) Cursor() = i;

  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 1.0f);
  bb_kivo_SetSize(1.0f);
  if (bb_kivo_KIVO_Font >= 1 && bb_kivo_KIVO_Font <= 99) {
    const int code = Code(i);
    // A code outside 0..128 is drawn as frame 0; the stored name is left as it is.
    bb_kivo_DrawImg(bb_kivo_KIVO_Font, x + 8.0f, y - 8.0f, code >= 0 && code <= kFontFrames ? code : 0);
  }

  int click = 0;
  // The quarter turn makes ">" and "<" into vertical arrows. It has to be undone before returning,
  // or the next box would be drawn turned.
  bb_kivo_SetRot(90.0f);
  if (i == Cursor()) {
    bb_kivo_Text(x, y - kArrowOffset, bbStr(">"), 1.0f, 1.0f);
    bb_kivo_Text(x, y + kArrowOffset, bbStr("<"), 1.0f, 1.0f);
    // An arrow press needs a clear latch but does not set it, so holding the pointer on an arrow
    // reports a click every update and StepCharacter paces the repeats.
    const bool press = bb_kivo_mdAll > 0 && LatchClear();
    if (press && bb_kivo_MouseIn_Centered(x - 8.0f, y - kArrowOffset, kArrowW, kArrowH) == 1) click = 1;
    if (press && bb_kivo_MouseIn_Centered(x - 8.0f, y + kArrowOffset, kArrowW, kArrowH) == 1) click = 2;
  }
  bb_kivo_SetRot(0.0f);
  return click;
}

// Up and down step the character under the cursor, with key repeat.
void StepCharacter(bool up, bool down) {
  int& countdown = bb_kivo_kdis[KIVO_NAME_COUNTDOWN];
  int& interval = bb_kivo_kdis[KIVO_NAME_INTERVAL];
  // Held from update 0, the character steps at updates 0, 30, 45, 47, 49 and so on: each step
  // loads the countdown with the current interval, then shortens the interval from 30 to 15 to 2.
  if (countdown > 0) countdown -= 1;
  if (!up && !down) {
    // Releasing both directions zeroes the countdown, so the next press steps at once and starts
    // again with the long first wait.
    countdown = 0;
    interval = KIVO_NAME_REPEAT_FIRST;
    return;
  }
  if (countdown != 0) return;
  int& c = Code(Cursor());
  // Down wins when both directions are held.
  c = down ? bb_kivo_NameCodeDown(c) : bb_kivo_NameCodeUp(c);
  countdown = interval;
  interval = interval - KIVO_NAME_REPEAT_STEP > KIVO_NAME_REPEAT_MIN ? interval - KIVO_NAME_REPEAT_STEP
                                                                      : static_cast<int>(KIVO_NAME_REPEAT_MIN);
  bb_kivo_PlaySFX(kCursorSfx);
}

// Cursor moves, blanking and advancing; at most one acts per update.
void Edit() {
  // The cursor may briefly be -1 or 13 after a move. Acted has then set the latch, which keeps the
  // two blocks that index the name from running before the wrap at the end.
  int& cursor = Cursor();
  if (LatchClear()) {
    if (Held(KIVO_CTL_LEFT)) {
      cursor -= 1;
      Acted();
    } else if (Held(KIVO_CTL_RIGHT)) {
      cursor += 1;
      Acted();
    }
  }
  if (LatchClear() && !Held(KIVO_CTL_RIGHT) && Held(KIVO_CTL_ACTION + 1)) {
    Code(cursor) = 0;
    // Stops at box 0 instead of wrapping, so repeated blanking does not run on into the end of the
    // name.
    cursor = cursor > 0 ? cursor - 1 : 0;
    Acted();
  }
  // Enter is left to the finish test in bb_kivo_EnterName. Acting on it here would set the latch
  // and block that test.
  if (LatchClear() && Held(KIVO_CTL_ACTION) && bb_input_KeyDown(KEY_ENTER) == 0) {
    const int v = Code(cursor);
    if (cursor < kLastBox) cursor += 1;
    // With "A" in box 0 and a blank box 1, advancing puts "A" in box 1; a box that already has a
    // character keeps it. On box 12 the cursor stays and nothing changes.
    if (Code(cursor) == 0) Code(cursor) = v;
    Acted();
  }
  if (cursor < 0) cursor = kLastBox;
  if (cursor > kLastBox) cursor = 0;
}

// The finish button in the top-left corner; true while the pointer presses it.
bool FinishButton() {
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.75f);
  const bool click = bb_kivo_Button(kFinishImage, 48.0f, 38.0f, kFinishFrame) == 1 && bb_kivo_mdAll > 0;
  // Has the value 1 for the first 1000 ms of each 2000 ms period and 0 for the rest: 4500 gives 1,
  // 5500 gives 0. It is set before the prompt text is drawn.
  bb_kivo_KeyPadMouse = bb_app_Millisecs() % kBlinkPeriod < kBlinkPeriod / 2 ? 1 : 0;
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(48.0f, 84.0f, bbStr("Finish"), 1.0f, 1.0f);
  bb_kivo_Text(48.0f, 66.0f, bbString{kIconEscape, u'I'}, 1.0f, 1.0f);
  bb_kivo_ResetDraw();
  return click;
}

}  // namespace

// Up from a space runs 33, 34 ... 94 and then back to 33, without passing the space again. From a
// digit it runs on through 26..30 and then to the space.
int bb_kivo_NameCodeUp(int code) {
  if (code < 0 || code > KIVO_NAME_CODE_MAX) code = 0;
  if (code == 0 || code == KIVO_NAME_CODE_MAX) return kCodeA;
  if (code == kCodeArrow) return 0;
  return code + 1;
}

// Down runs 0, 25 ... 1, 94 ... 32 and back to 0, so it reaches digits first, then the signs below
// them, then "~" and the letters. It is not the inverse of up: up from 25 gives 26, not 0.
int bb_kivo_NameCodeDown(int code) {
  if (code < 0 || code > KIVO_NAME_CODE_MAX) code = 0;
  if (code == 0) return kCodeNine;
  if (code == kCodeBang) return KIVO_NAME_CODE_MAX;
  if (code == kCodeAt) return 0;
  return code - 1;
}

bbString bb_kivo_MyName() {
  bbString name;
  for (int i = 0; i < KIVO_NAME_LEN; ++i) name.push_back(static_cast<char16_t>(bb_kivo_KIVO_Username[i] + 32));
  if (name == u"Name         ") name = u"Enter Name";
  // Padding before the cut keeps the length at 13 even for the ten-character "Enter Name", which
  // the payload relies on for its name field.
  return bb_kivo_Left(name + bbString(KIVO_NAME_LEN, u' '), KIVO_NAME_LEN);
}

bbString bb_kivo_MyUserID() {
  return Digits(bb_kivo_KIVO_UserIDA, KIVO_USERID_A_DIGITS) + Digits(bb_kivo_KIVO_UserIDB, KIVO_USERID_B_DIGITS);
}

int bb_kivo_AllowName(int flag) {
  bb_kivo_KIVO_AllowName = flag;
  return 0;
}

int bb_kivo_EnterName() {
  const int w = bb_kivo_jscrw, h = bb_kivo_jscrh;
  // Must come before the boxes and the edit steps, which use the cursor as an index into the name.
  if (Cursor() < 0 || Cursor() > kLastBox) Cursor() = 0;

  bb_kivo_TileBackdrop(static_cast<float>(bb_app_Millisecs()) / 64.0f);

  const int keys[] = {KIVO_CTL_ACTION,     KIVO_CTL_ACTION + 1, KIVO_CTL_ACTION + 2, KIVO_CTL_ACTION + 3,
                      KIVO_CTL_BACK,       KIVO_CTL_UP,         KIVO_CTL_LEFT,       KIVO_CTL_RIGHT,
                      KIVO_CTL_DOWN};
  bool any = false;
  for (int k : keys) any = any || Held(k);
  // Requires all nine slots to be up, so rolling from one key to another without a gap does not
  // trigger a second action.
  if (!any) bb_kivo_kdis[KIVO_NAME_LATCH] = 0;

  bb_kivo_SetSize(1.25f);
  bb_kivo_Text(static_cast<float>(w / 2), static_cast<float>(h / 2 - 128), bbStr("Enter Your Name"), 1.0f, 1.0f);

  bool upClick = false, downClick = false;
  for (int i = 0; i < KIVO_NAME_LEN; ++i) {
    const int click = Box(i, w, h);
    upClick = upClick || click == 1;
    downClick = downClick || click == 2;
  }

  // Stepping comes before Edit, so it changes the box the cursor is on before any key moves it.
  StepCharacter(Held(KIVO_CTL_UP) || upClick, Held(KIVO_CTL_DOWN) || downClick);
  Edit();
  const bool finishClick = FinishButton();

  // Tested after Edit: if a move, blank or advance acted in this update, the latch is set and the
  // screen does not finish until the keys are released.
  if (LatchClear() && (Held(KIVO_CTL_ACTION + 3) || Held(KIVO_CTL_BACK) || bb_input_KeyDown(KEY_ENTER) != 0 ||
                       finishClick)) {
    bb_kivo_KIVO_ForceSend = 1;
    bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
    bb_kivo_PlaySFX(kChoiceSfx);
    bb_kivo_LockKeys();
    bb_kivo_Save();
  }
  return 0;
}
