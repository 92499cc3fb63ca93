// tables.h - the local score tables: recording a finished game, the boards
// on the title and the score targets during play.
//
// bb_kivo_KIVO_Score holds rows of 20 entries; row r (1 Easy, 2 Normal,
// 3 Hard) has the five best scores (0..4, highest first, 0 = empty), the
// last five games (5..9, newest first), and the score-event counts of the
// five best (10..14). bb_kivo_KIVO_OnScore / OnName hold the online five
// best in the same layout. bb_kivo_KIVO_LastPlay / LastRank remember where
// the last recorded game landed (rank -1 when it did not place).
//
// The drawing functions only append records to the toolkit's draw list.
// Main thread only.
#pragma once

#include "host/bbstd.h"

class c_MyGame;

// Row layout of bb_kivo_KIVO_Score and bb_kivo_KIVO_OnScore.
enum : int {
  KIVO_ROW_LEN = 20,      // entries per row
  KIVO_ROW_BEST = 0,      // 0..4 the five best scores
  KIVO_ROW_HISTORY = 5,   // 5..9 the last five games, newest first
  KIVO_ROW_EVENTS = 10,   // 10..14 score-event counts of the five best
  KIVO_ROW_PLACES = 5,
};

// Records a finished game of difficulty `row` with the player's score and
// score-event count: rank (strictly greater than an entry to go above it),
// history, games played (settings slot 5), the online submission through
// game->p_SendScores(0) on the 1st, 6th, 11th... game or a new best (skipped
// when game is null), then bb_kivo_Save. Returns the rank, 0..4, or -1.
// Rows outside 0..499 are not written; the count and the save still happen.
int bb_kivo_RecordGame(c_MyGame* game, int row, float score, float events);

// Whether a recorded game is submitted online: the 1st, 6th, 11th... game
// (plays counted after this one) or a new best (rank 0).
bool bb_kivo_ShouldSubmit(int plays, int rank);

// Local board at (x, y) unless noLocal != 0; the online board mirrored at
// (W - x, y) unless noOnline != 0 or no online table has been received.
int bb_kivo_Draw_Scoreboard(float x, float y, int noOnline, int noLocal);

// Score display during play: lives, the easing displayed score and, for one
// player, the next online and local scores to beat. `ignored` is not read.
int bb_kivo_ShowScores(int icons, int ignored, int p2, int p3, int p4, int p5);

// A board's score text: the number right-justified in 8 characters.
bbString bb_kivo_ScoreText(int score);
