// credits.cpp - the credits roll (see credits.h).
#include "toolkit/credits.h"

#include <algorithm>
#include <cmath>

#include "host/app.h"
#include "host/bbmath.h"
#include "scores/record.h"
#include "toolkit/controls.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/options.h"
#include "toolkit/slots.h"
#include "toolkit/sound.h"
#include "toolkit/text.h"

// Runs the credits roll one update at a time: the page clock and record index advance, the
// backdrop is laid down, the close control is read, and then the fixed frame, rings, current page,
// heading list and counters are recorded for drawing. The clock is an angle whose sine sizes the
// rings and the page, so the index changes while both are shrunk to nothing. Clock and index are
// globals and carry on from one opening to the next. The parts share one drawing style, so a reset
// comes before each of those drawn over the backdrop.
const char* const KIVO_CRED_AUTHOR = "The Tam Vex Team";
const char* const KIVO_CRED_LANGUAGE_SITE = "isocpp.org";

namespace {

enum : int {
  kIconImage = KIVO_IMG_ICONS,  // frame 9 the tools icon, frame 10 the author icon
  kRingImage = KIVO_IMG_CIRCLE,  // frames 0..3 rings
  kFrameInset = 96,
  kChoiceSfx = KIVO_SFX_CHOICE,
};

float SinD(float deg) { return bbSinF(deg * KIVO_DEG2RAD); }

// Entry i of the records, "" outside the array.
const bbString& Cred(int i) {
  // Static because a reference to it is returned and has to outlive the call.
  static const bbString kEmpty;
  return i >= 0 && i < KIVO_CRED_LEN ? bb_kivo_KIVO_Cred[i] : kEmpty;
}

// Growth of the page's parts: 0 while hidden, 1 at full size. Parts with a
// larger k show earlier in a page and hide later.
float Grow(float a, float k) { return std::min(std::max(SinD(a) * 10.0f + k, 0.0f), 1.0f); }

// KIVO_PAD_ALL sums the keyboard and all four joysticks, so any of them can speed up or close the
// roll.
bool Held(int slot) { return bb_kivo_PlayKey(slot, KIVO_PAD_ALL) != 0.0f; }

// Advances the page clock and, at the end of a page, the page index.
void TurnPages() {
  const bool fast = Held(KIVO_CTL_UP) || Held(KIVO_CTL_LEFT) || Held(KIVO_CTL_RIGHT) || Held(KIVO_CTL_DOWN);
  int a = bb_kivo_KIVO_CredTickA + (fast ? KIVO_CRED_STEP_FAST : KIVO_CRED_STEP);
  // The clock goes back a full turn and keeps its overshoot: 270 + 1 becomes -89, 268 + 5 becomes
  // -87. The sine is the same on both sides of the jump, so nothing sized by it changes abruptly.
  if (a > KIVO_CRED_PAGE_END) {
    a -= KIVO_CRED_TURN;
    bb_kivo_KIVO_CredTickB += KIVO_CRED_FIELDS;
  }
  bb_kivo_KIVO_CredTickA = a;
  // Wraps before the last record gets a page: 13 records make 65 entries, so an index of 60 goes
  // back to 0. With no records the test holds too and the index stays 0.
  if (bb_kivo_KIVO_CredTickB >= bb_kivo_KIVO_Creds - KIVO_CRED_FIELDS) bb_kivo_KIVO_CredTickB = 0;
}

void CloseControl() {
  const bool close = Held(KIVO_CTL_ACTION) || Held(KIVO_CTL_ACTION + 1) || Held(KIVO_CTL_ACTION + 2) ||
                     Held(KIVO_CTL_BACK) || bb_kivo_mdAll != 0;
  if (!close) {
    // Re-arms only once every close control is up, so a press held since before the latch was set
    // cannot close the roll.
    bb_kivo_kdis[KIVO_CRED_LATCH] = 0;
  } else if (bb_kivo_kdis[KIVO_CRED_LATCH] == 0) {
    // Sets every latch, this one included, so the press that closes the roll is already spent for
    // other code that checks a latch.
    bb_kivo_LockKeys();
    bb_kivo_KIVO_OptCred = KIVO_SUB_NONE;
    bb_kivo_PlaySFX(kChoiceSfx);
  }
}

// The fixed frame: the author in the top left, the tools in the bottom right.
void Frame(float w, float h) {
  bb_kivo_ResetDraw();
  const float l = kFrameInset;
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(l, 24.0f, bbStr("A Game by"), 1.0f, 1.0f);
  bb_kivo_Text(l, 52.0f, bbStr(KIVO_CRED_AUTHOR), 1.0f, 1.0f);
  bb_kivo_Text(l, 80.0f, bbStr("for"), 1.0f, 1.0f);
  bb_kivo_SetSize(1.0f);
  bb_kivo_DrawImg(kIconImage, l, 128.0f, 10);
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(w - l, h - 128.0f, bbStr("Created using"), 1.0f, 1.0f);
  bb_kivo_SetSize(1.0f);
  bb_kivo_DrawImg(kIconImage, w - l, h - 80.0f, 9);
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(w - l, h - 32.0f, bbStr(KIVO_CRED_LANGUAGE_SITE), 1.0f, 1.0f);
}

void Rings(float a, float cx, float cy) {
  struct Ring {
    int frame;
    float r, g, b, size, k;
  };
  // Drawn in this order, so the largest ring lies underneath. k drops by 0.5 per ring, which makes
  // the larger ones open earlier and close later.
  const Ring rings[] = {
      {3, 255, 255, 255, 1.9f, 9.0f},
      {1, 255, 255, 0, 1.7f, 8.5f},
      {0, 255, 128, 0, 1.5f, 8.0f},
      {2, 0, 128, 255, 1.3f, 7.5f},
  };
  for (int n = 0; n < 4; ++n) {
    const Ring& ring = rings[n];
    const float ms = static_cast<float>(bb_app_Millisecs());
    const float size = ring.size * Grow(a, ring.k);
    bb_kivo_SetCol(ring.r, ring.g, ring.b, n == 0 ? 0.1f : 0.4f);
    // Rotation stays in the style from ring to ring, so each later case sets its own; the first
    // relies on the reset made before the call.
    switch (n) {
      case 0:
        bb_kivo_SetSize(size, size);
        break;
      case 1:
        bb_kivo_SetSize(size, size);
        bb_kivo_SetRot(ms / 22.0f);
        break;
      case 2:  // turns about its vertical axis
        // The width runs through 0 into negative values, so the ring narrows, flips and widens
        // again; one turn takes 360 * 27.5 = 9900 ms.
        bb_kivo_SetSize(size * SinD(ms / 27.5f), size);
        bb_kivo_SetRot(ms / 11.5f);
        break;
      default:
        bb_kivo_SetSize(size, size);
        bb_kivo_SetRot(-ms / 15.0f);
        break;
    }
    bb_kivo_DrawImg(kRingImage, cx, cy, ring.frame);
  }
}

void Page(float a, float cx, float cy) {
  bb_kivo_ResetDraw();
  // With k = 6 the page appears at about -37 degrees, is full size from -30 to 210 and is gone by
  // about 217.
  const float u = Grow(a, 6.0f);
  bb_kivo_SetSize(u * 0.75f, u * 0.75f);
  bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 1.0f);
  const int b = bb_kivo_KIVO_CredTickB;
  // u scales the spacing as well as the text, so the lines fold into the centre; at full size they
  // sit at -64, -32, 0, 32 and 64 from cy.
  for (int line = 0; line < KIVO_CRED_FIELDS; ++line)
    bb_kivo_Text(cx, cy + 32.0f * u * static_cast<float>(line - 2), Cred(b + line), 1.0f, 1.0f);
}

// The current heading and the next sixteen, fading, wrapping over all records.
void HeadingList(float h) {
  bb_kivo_ResetDraw();
  if (bb_kivo_KIVO_Creds <= 0) return;  // no records: nothing to list
  bb_kivo_SetSize(0.25f);
  const int b = bb_kivo_KIVO_CredTickB;
  for (int n = 0; n < KIVO_CRED_LIST_LINES; ++n) {
    // Falls from 0.8 on the current heading, by 0.05 a line, to 0 on the last.
    bb_kivo_Alpha(static_cast<float>(KIVO_CRED_LIST_LINES - 1 - n) * 0.05f);
    // Stepping by whole records lands on headings. With 65 entries and b = 55, n = 2 gives 65 % 65
    // = 0, the first record.
    int i = (b + KIVO_CRED_FIELDS * n) % bb_kivo_KIVO_Creds;
    if (i < 0) i += bb_kivo_KIVO_Creds;
    bb_kivo_Text(8.0f, h - 192.0f + 12.0f * static_cast<float>(n), Cred(i), 0.0f, 1.0f);
  }
}

void Counters(float w) {
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(0.5f);
  bb_kivo_Text(w - 4.0f, 4.0f, bbStr("Plays : ") + bbIntToStr(bb_kivo_KIVO_Set[KIVO_SET_PLAYS]), 2.0f, 0.0f);
  bb_kivo_Text(w - 4.0f, 26.0f, bbIntToStr(bb_kivo_RealW) + bbStr(":") + bbIntToStr(bb_kivo_RealH), 2.0f, 0.0f);
}

}  // namespace

int bb_kivo_AddCredit(const bbString& heading, const bbString& line1, const bbString& line2,
                      const bbString& line3, const bbString& line4) {
  const int at = bb_kivo_KIVO_Creds;
  // There is room for 204 * 5 = 1020 entries: a record starting at 1015 still fits, one at 1020
  // does not. The result is 0 either way, so only bb_kivo_KIVO_Creds shows whether it was stored.
  if (at < 0 || at + KIVO_CRED_FIELDS > KIVO_CRED_RECORDS_MAX * KIVO_CRED_FIELDS) return 0;
  const bbString* fields[KIVO_CRED_FIELDS] = {&heading, &line1, &line2, &line3, &line4};
  for (int i = 0; i < KIVO_CRED_FIELDS; ++i) bb_kivo_KIVO_Cred[at + i] = *fields[i];
  bb_kivo_KIVO_Creds = at + KIVO_CRED_FIELDS;
  return 0;
}

int bb_kivo_DefaultCredits() {
  static const char* const kRecords[KIVO_CRED_DEFAULTS][KIVO_CRED_FIELDS] = {
      {"A game by", "", KIVO_CRED_AUTHOR, "", "tamvex.example.org"},
      {"Developed", "using", "C++17", KIVO_CRED_LANGUAGE_SITE, "\\o/yeay\\o/"},
      {"Many thanks to", "", "Bjarne Stroustrup", "for the wonderful", "C++ language"},
      {"Graphics", "", "Mostly by", KIVO_CRED_AUTHOR, ""},
      {"Font", "", "Bandwidth", "by", KIVO_CRED_AUTHOR},
      {"Audio", "Sound Effects", "created with", "assetgen", "tamvex.example.org/tools"},
      {"Sound Effects", "tweaked with", "assetgen", "", ""},
      {"Music", "Created with", "assetgen", "", "on iOS"},
      {"Backers", "", "Mira Kessel", "Joss Tander", "Pell Rainer"},
      {"FundRun", "", "Join the Campaign", "", "fundrun.example.org/tamvex"},
      {"Special Hello", "to", "Sam Ortega", "samo_plays", "Thanks for Playing!"},
      {"Hello to", "everyone at", "the Velmor forums", "", "Thanks for sticking around!"},
      {"Thanks to", "linewise", "and edgecase", "for help with", "Line Collision"},
  };
  // Appends after whatever is stored already, so a second call would list the defaults twice.
  for (const auto& r : kRecords) bb_kivo_AddCredit(bbStr(r[0]), bbStr(r[1]), bbStr(r[2]), bbStr(r[3]), bbStr(r[4]));
  return 0;
}

int bb_kivo_Credits() {
  const int w = bb_kivo_jscrw, h = bb_kivo_jscrh;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);

  TurnPages();
  const float a = static_cast<float>(bb_kivo_KIVO_CredTickA);
  bb_kivo_TileBackdrop(static_cast<float>(bb_app_Millisecs()) * 0.015625f);
  CloseControl();  // closing still draws the rest of this update

  Frame(fw, fh);
  bb_kivo_ResetDraw();
  Rings(a, cx, cy);
  Page(a, cx, cy);
  HeadingList(fh);
  Counters(fw);
  return 0;
}
