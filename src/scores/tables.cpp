// tables.cpp - recording finished games into the local score tables, and the
// two displays that read them (the title's boards, the targets during play).
#include "scores/tables.h"

#include <algorithm>
#include <cmath>

#include "game/mygame.h"
#include "host/app.h"
#include "host/bbmath.h"
#include "scores/record.h"
#include "toolkit/draw.h"
#include "toolkit/kivo_globals.h"
#include "toolkit/modes.h"
#include "toolkit/slots.h"
#include "toolkit/text.h"

namespace {

enum : int {
  kBoardImage = 82,      // the board's panel
  kStarImage = 74,       // the graph's markers
  kIconImage = KIVO_IMG_ICONS,       // the life icon is frame 8 of it
  kLifeFrame = 8,
  kSubmitEvery = 5,      // games between unconditional submissions
};
constexpr float kMarkGap = 16.0f;  // from a score's measured width to its verified mark's centre (past the last glyph)
const float kMarkColour[3] = {100.0f, 255.0f, 100.0f};

// Float to int, truncating toward zero; NaN gives 0 and values beyond the
// int range give its ends.
int Trunc(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(v);
}

// First entry of row r, or nullptr when the row lies outside the table.
int* Row(int* table, int r) {
  if (r < 0 || r > KIVO_SCORE_LEN / KIVO_ROW_LEN - 1) return nullptr;
  return table + KIVO_ROW_LEN * r;
}

// The row the boards show: the difficulty under the list's cursor.
int BoardRow() {
  int f = bb_kivo_KIVO_MenuPos[KIVO_MENU_DIFFICULTY];
  if (f >= 0 && f < bb_kivo_KIVO_MenuPos[KIVO_MENU_ITEMS]) return f + 1;
  return 1;
}

// Text at (x, y), centred; displaced by the highlight wobble when asked.
void BoardText(float x, float y, const bbString& text, bool wobble, float alignX = 1.0f) {
  if (wobble) {
    int ms = bb_app_Millisecs();
    x += 3.0f * bbSinF(static_cast<float>(ms / 3) * KIVO_DEG2RAD);
    y -= bbCosF(static_cast<float>(ms) / 4.5f * KIVO_DEG2RAD);
  }
  bb_kivo_Text(x, y, text, alignX, 1.0f);
}

void DrawLocalBoard(float x, float y, int r) {
  bb_kivo_ResetDraw();
  bb_kivo_DrawImg(kBoardImage, x, y, 0);
  bb_kivo_SetSize(0.5f);
  const int y0 = Trunc(y - 96.0f);
  bb_kivo_Text(x - 64.0f, static_cast<float>(y0), u"Top 5", 1.0f, 1.0f);
  const int* row = Row(bb_kivo_KIVO_Score, r);
  if (!row) return;
  for (int i = 0; i < KIVO_ROW_PLACES; ++i) {
    bool mine = r == bb_kivo_KIVO_LastPlay && i == bb_kivo_KIVO_LastRank;
    BoardText(x - 56.0f, static_cast<float>(y0 + 40 + 28 * i), bb_kivo_ScoreText(row[KIVO_ROW_BEST + i]), mine);
  }

  // Recent games, newest first, as markers above a baseline: the best score stands 40 high.
  static const float kGraphColour[KIVO_ROW_PLACES][3] = {
      {255.0f, 25.5f, 25.5f}, {255.0f, 127.5f, 25.5f}, {255.0f, 255.0f, 25.5f},
      {25.5f, 255.0f, 25.5f}, {25.5f, 255.0f, 255.0f}};
  const float top = row[KIVO_ROW_BEST] != 0 ? static_cast<float>(row[KIVO_ROW_BEST]) : 1.0f;
  bb_kivo_SetSize(0.4f);
  for (int i = 0; i < KIVO_ROW_PLACES; ++i) {
    float rise = 40.0f * static_cast<float>(row[KIVO_ROW_HISTORY + i]) / top;
    bb_kivo_SetRot(15.0f * static_cast<float>(i));
    bb_kivo_SetCol(kGraphColour[i][0], kGraphColour[i][1], kGraphColour[i][2]);
    bb_kivo_DrawImg(kStarImage, x - 100.0f + 22.0f * static_cast<float>(i),
                    static_cast<float>(bb_kivo_jscrh) - 78.0f - rise, 0);
  }
}

// A verified score's mark: a green tick centred on (x, y), two pixels thick,
// drawn after everything else of its row, so nothing the board places moves.
void VerifiedMark(float x, float y) {
  float style[KIVO_DRAWSTYLE_LEN];
  std::copy(bb_kivo_KIVO_DrawStyle, bb_kivo_KIVO_DrawStyle + KIVO_DRAWSTYLE_LEN, style);
  bb_kivo_SetCol(kMarkColour[0], kMarkColour[1], kMarkColour[2], 1.0f);
  for (float dy : {0.0f, 1.0f}) {
    bb_kivo_Line(x - 5.0f, y + dy, x - 1.0f, y + 5.0f + dy);
    bb_kivo_Line(x - 1.0f, y + 5.0f + dy, x + 5.0f, y - 5.0f + dy);
  }
  std::copy(style, style + KIVO_DRAWSTYLE_LEN, bb_kivo_KIVO_DrawStyle);
}

void DrawOnlineBoard(float x, float y, int r) {
  const float xm = static_cast<float>(bb_kivo_jscrw) - x;
  bb_kivo_ResetDraw();
  bb_kivo_SetSize(-1.0f, 1.0f);
  bb_kivo_DrawImg(kBoardImage, xm, y, 0);
  bb_kivo_SetSize(0.45f);
  const int y0 = Trunc(y - 96.0f);
  bb_kivo_Text(xm + 64.0f, static_cast<float>(y0), u"Online", 1.0f, 1.0f);
  const int* row = Row(bb_kivo_KIVO_OnScore, r);
  const int* local = Row(bb_kivo_KIVO_Score, r);
  if (!row || !local) return;
  for (int i = 0; i < KIVO_ROW_PLACES; ++i) {
    const float yi = static_cast<float>(y0 + 30 + 38 * i);
    const bool mine = row[i] == local[KIVO_ROW_BEST];
    BoardText(xm + 6.0f, yi, bb_kivo_KIVO_OnName[KIVO_ROW_LEN * r + i], mine, 0.0f);
    BoardText(xm + 56.0f, yi + 16.0f, bb_kivo_ScoreText(row[i]), mine);
    if (bb_kivo_KIVO_OnVerified[KIVO_ROW_LEN * r + i] == 1)
      VerifiedMark(xm + 56.0f + 0.5f * static_cast<float>(bb_kivo_TextWidth(bb_kivo_ScoreText(row[i]))) + kMarkGap,
                   yi + 16.0f);
  }
}

// The place to aim for in a row of best scores: walking from the fifth place
// up to place `last`, the lowest place whose score is not 0 and at least c;
// -1 when c beats them all.
int TargetPlace(const int* best, int last, int c) {
  for (int k = KIVO_ROW_PLACES - 1; k >= last; --k)
    if (best[k] != 0 && best[k] >= c) return k;
  return -1;
}

const float kAimColour[3] = {255.0f, 255.0f, 100.0f};   // a score still to beat
const float kTopColour[3] = {100.0f, 180.0f, 255.0f};   // the top is beaten
const float kLabelColour[3] = {255.0f, 180.0f, 100.0f};

void Target(float x, const bbString& score, const bbString& label, const float* colour) {
  bb_kivo_SetCol(colour[0], colour[1], colour[2]);
  bb_kivo_Text(x, 24.0f, score, 1.0f, 1.0f);
  bb_kivo_SetCol(kLabelColour[0], kLabelColour[1], kLabelColour[2], 0.75f);
  bb_kivo_Text(x, 8.0f, label, 1.0f, 1.0f);
}

void DrawTargets(float x, int c) {
  static const char16_t* const kPlaceName[KIVO_ROW_PLACES] = {u"1st", u"2nd", u"3rd", u"4th", u"5th"};
  const int r = bb_kivo_KIVO_GameType;
  const int* online = Row(bb_kivo_KIVO_OnScore, r);
  const int* local = Row(bb_kivo_KIVO_Score, r);
  if (!online || !local) return;
  bb_kivo_SetSize(0.35f);

  // Left: the next online score to beat and its holder.
  if (online[0] > 0) {
    int k = TargetPlace(online, 0, c);
    const float* colour = k < 0 ? kTopColour : kAimColour;
    if (k < 0) k = 0;
    Target(x - 128.0f, bbIntToStr(online[k]), bb_kivo_KIVO_OnName[KIVO_ROW_LEN * r + k], colour);
  }

  // Right: the next local score to beat and its place.
  int k = TargetPlace(local, 1, c);
  const float* colour = kAimColour;
  if (k < 0) {
    k = 0;
    if (c > local[0] || local[0] == 0) colour = kTopColour;
  }
  Target(x + 128.0f, bbIntToStr(local[k]), kPlaceName[k], colour);
}

}  // namespace

bbString bb_kivo_ScoreText(int score) { return bb_kivo_Right(u"            " + bbIntToStr(score), 8); }

bool bb_kivo_ShouldSubmit(int plays, int rank) { return plays % kSubmitEvery == 1 || rank == 0; }

int bb_kivo_RecordGame(c_MyGame* game, int row, float score, float events) {
  bb_kivo_KIVO_LastPlay = row;
  int rank = -1;
  if (int* r = Row(bb_kivo_KIVO_Score, row)) {
    for (int k = 0; k < KIVO_ROW_PLACES; ++k)
      if (score > static_cast<float>(r[KIVO_ROW_BEST + k])) {
        rank = k;
        break;
      }
    if (rank >= 0) {
      for (int k = KIVO_ROW_PLACES - 1; k > rank; --k) {
        r[KIVO_ROW_BEST + k] = r[KIVO_ROW_BEST + k - 1];
        r[KIVO_ROW_EVENTS + k] = r[KIVO_ROW_EVENTS + k - 1];
      }
      r[KIVO_ROW_BEST + rank] = Trunc(score);
      r[KIVO_ROW_EVENTS + rank] = Trunc(events);
    }
    for (int k = KIVO_ROW_PLACES - 1; k > 0; --k) r[KIVO_ROW_HISTORY + k] = r[KIVO_ROW_HISTORY + k - 1];
    r[KIVO_ROW_HISTORY] = Trunc(score);
  }
  bb_kivo_KIVO_LastRank = rank;

  int& plays = bb_kivo_KIVO_Set[KIVO_SET_PLAYS];
  plays = static_cast<int>(static_cast<unsigned>(plays) + 1u);
  if (game && bb_kivo_ShouldSubmit(plays, rank)) game->p_SendScores(0);
  bb_kivo_Save();
  return rank;
}

int bb_kivo_Draw_Scoreboard(float x, float y, int noOnline, int noLocal) {
  const int r = BoardRow();
  if (noLocal == 0) DrawLocalBoard(x, y, r);
  if (noOnline == 0 && bb_kivo_KIVO_OnlineBoard == 1) DrawOnlineBoard(x, y, r);
  return 0;
}

int bb_kivo_ShowScores(int icons, int ignored, int p2, int p3, int p4, int p5) {
  (void)ignored;
  if (bb_kivo_KIVO_ScreenshotMode == 1) return 0;
  const int n = 1 + (p2 > 0) + (p3 > 0) + (p4 > 0) + (p5 > 0);
  const float w = static_cast<float>(bb_kivo_jscrw);
  for (int j = 0; j < n; ++j) {
    const float x = w / static_cast<float>(2 * n) + static_cast<float>(j) * w / static_cast<float>(n);
    float* plr = bb_kivo_plr + 100 * j;

    bb_kivo_ResetDraw();
    bb_kivo_SetSize(0.15f);
    bb_kivo_SetCol(255.0f, 255.0f, 255.0f, 0.75f);
    if (icons == 1) {
      const int lives = Trunc(plr[51]);
      for (int l = 1; l <= 3; ++l)
        if (lives >= l) bb_kivo_DrawImg(kIconImage, x - 32.0f + 16.0f * static_cast<float>(l), 36.0f, kLifeFrame);
    }

    bb_kivo_SetSize(n > 2 ? 0.5f : 0.75f);
    bb_kivo_SetCol(100.0f, 255.0f, 100.0f, 0.75f);
    float& shown = plr[53];
    const float real = plr[50];
    shown -= (shown - real) / 6.0f;
    if (std::fabs(shown - real) < 1.0f) shown = real;
    bb_kivo_Text(x, 16.0f, bbIntToStr(Trunc(shown)), 1.0f, 1.0f);

    if (n == 1) DrawTargets(x, Trunc(shown));
  }
  return 0;
}
