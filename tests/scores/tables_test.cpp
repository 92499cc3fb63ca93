/*
 * Checks how finished games enter the score tables, how the boards are drawn from them and what
 * ShowScores puts on screen during play. The cases write straight into the global arrays, call the
 * code under test and then read back either the arrays or the recorded draw list through the probe
 * helpers. Drawing calls add to one shared list, so a case that draws starts a new list first, and
 * it sets the host clock where a wobble matters. The fixture resets the globals around each case,
 * so none depends on another.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw_probe.h"
#include "scores/record.h"
#include "scores/tables.h"
#include "scores_fixture.h"
#include "toolkit/draw.h"

namespace {

// A row is 20 ints: best scores at 0-4, recent scores at 5-9 with the newest first, and the events
// of the best scores at 10-14. Row(2) starts at index 40. The pointer goes into the live table and
// r is not checked.
int* Row(int r) { return bb_kivo_KIVO_Score + 20 * r; }

// Writes only the values given, so a short or empty list leaves the other slots of its group as
// they were. A list longer than five would run on into the next group.
void SetRow(int r, std::initializer_list<int> best, std::initializer_list<int> history = {},
            std::initializer_list<int> events = {}) {
  int i = 0;
  for (int v : best) Row(r)[i++] = v;
  i = 5;
  for (int v : history) Row(r)[i++] = v;
  i = 10;
  for (int v : events) Row(r)[i++] = v;
}

std::vector<int> Entries(int r, int first, int count) { return std::vector<int>(Row(r) + first, Row(r) + first + count); }

// Starts a fresh update's draw list.
void NewList() {
  bb_kivo_Sprtup = 0;
  bb_kivo_ResetDraw();
}

}  // namespace

using Tables = ScoresTest;

// Each game enters the history, placed or not, while best scores and events shift down together
// from the returned rank. In the second case 500 ties with the entry at index 2, goes in below it
// at index 3, and 100 drops off the end with its event 2. The new event 7.9 is stored as 7.
TEST_F(Tables, RecordingRanksWithTheTieRuleAndKeepsHistory) {
  struct Case {
    const char* name;
    std::vector<int> best, events;
    // A float, because ranking comes before the fraction is dropped: 500.7 beats a stored 500, yet
    // is itself stored as 500.
    float score;
    int rank;
    std::vector<int> bestAfter, eventsAfter;
  } const cases[] = {
      {"empty row", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 500, 0, {500, 0, 0, 0, 0}, {7, 0, 0, 0, 0}},
      {"equal ranks below", {900, 700, 500, 300, 100}, {9, 8, 6, 4, 2}, 500, 3,
       {900, 700, 500, 500, 300}, {9, 8, 6, 7, 4}},
      {"does not place", {900, 700, 500, 300, 100}, {9, 8, 6, 4, 2}, 100, -1,
       {900, 700, 500, 300, 100}, {9, 8, 6, 4, 2}},
      {"fraction beats equal", {500, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, 500.7f, 0, {500, 500, 0, 0, 0}, {7, 3, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    for (int i = 0; i < 5; ++i) {
      Row(2)[i] = c.best[i];
      Row(2)[10 + i] = c.events[i];
    }
    SetRow(2, {}, {11, 22, 33, 44, 55});
    EXPECT_EQ(bb_kivo_RecordGame(nullptr, 2, c.score, 7.9f), c.rank);
    EXPECT_EQ(Entries(2, 0, 5), c.bestAfter);
    EXPECT_EQ(Entries(2, 10, 5), c.eventsAfter);
    EXPECT_EQ(Entries(2, 5, 5), (std::vector<int>{static_cast<int>(c.score), 11, 22, 33, 44}));
    EXPECT_EQ(bb_kivo_KIVO_LastPlay, 2);
    EXPECT_EQ(bb_kivo_KIVO_LastRank, c.rank);
    EXPECT_EQ(bb_kivo_KIVO_Set[5], 1);
    EXPECT_EQ(Entries(1, 0, 20), std::vector<int>(20, 0));  // other rows untouched
  }
}

TEST_F(Tables, RecordingSavesTheRecord) {
  bb_kivo_RecordGame(nullptr, 1, 1234.0f, 5.0f);
  bb_kivo_RecordGame(nullptr, 1, 99.0f, 1.0f);
  // Clears the tables in memory, so what is read below can only come from the file that RecordGame
  // wrote in the temporary folder. The game number is set again so that the load runs under the
  // same one as the save.
  bb_kivo_ResetGlobals();
  bb_kivo_KIVO_GameNum = 517;
  bb_kivo_Load();
  EXPECT_EQ(Entries(1, 0, 2), (std::vector<int>{1234, 99}));
  EXPECT_EQ(Entries(1, 5, 2), (std::vector<int>{99, 1234}));
  EXPECT_EQ(bb_kivo_KIVO_Set[5], 2);
}

TEST_F(Tables, SubmissionOnFirstOfEveryFiveGamesOrANewBest) {
  for (int plays = 1; plays <= 12; ++plays) {
    // These plays leave remainder 1 when divided by 5. Rank -1 (not placed) and rank 2 (placed,
    // but not first) follow that beat alone, while rank 0 is a new best and submits on any play.
    bool every = plays == 1 || plays == 6 || plays == 11;
    EXPECT_EQ(bb_kivo_ShouldSubmit(plays, -1), every) << plays;
    EXPECT_EQ(bb_kivo_ShouldSubmit(plays, 2), every) << plays;
    EXPECT_TRUE(bb_kivo_ShouldSubmit(plays, 0)) << plays;
  }
}

// A row outside the table gives -1, the same answer as a score that does not place, but the play
// is still counted: two refused calls leave Set[5] at 2.
TEST_F(Tables, RowsOutsideTheTableAreNotWritten) {
  EXPECT_EQ(bb_kivo_RecordGame(nullptr, 500, 10.0f, 1.0f), -1);
  EXPECT_EQ(bb_kivo_RecordGame(nullptr, -1, 10.0f, 1.0f), -1);
  EXPECT_EQ(bb_kivo_KIVO_Set[5], 2);
}

TEST_F(Tables, ScoreTextIsRightJustifiedInEight) {
  EXPECT_EQ(bb_kivo_ScoreText(500), u"     500");
  EXPECT_EQ(bb_kivo_ScoreText(0), u"       0");
  // Nine digits do not fit, so the leading 1 is lost and the last eight stay.
  EXPECT_EQ(bb_kivo_ScoreText(123456789), u"23456789");
}

TEST_F(Tables, GraphBarsStandAboveTheBaselineByShareOfTheBest) {
  // The cursor in MenuPos[2] counts from 0 and the rows from 1, so cursor 0 shows row 1.
  // MenuPos[12] is the length of the list.
  bb_kivo_KIVO_MenuPos[2] = 0;
  bb_kivo_KIVO_MenuPos[12] = 3;
  SetRow(1, {1000, 0, 0, 0, 0}, {1000, 500, 0, 250, 750});
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 0);
  std::vector<tv::DrawRecord> stars = probe::Images(probe::Recorded(), 74);
  ASSERT_EQ(stars.size(), 5u);
  // Each rise is 40 * score / best, so 250 of 1000 gives 10. Red does not follow the height: the
  // score 0 has 255 and 750 has 25.5.
  const float rise[] = {40, 20, 0, 10, 30};
  const float red[] = {255, 255, 255, 25.5f, 25.5f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(stars[i].p[0], 600 - 100 + 22 * i);
    EXPECT_FLOAT_EQ(stars[i].p[1], 600 - 78 - rise[i]);
    EXPECT_FLOAT_EQ(stars[i].rot, 15.0f * i);
    EXPECT_FLOAT_EQ(stars[i].r, red[i]);
  }
  // An empty best counts as 1 so nothing divides by zero.
  SetRow(1, {0}, {3});
  // The score 3 over a best of 1 rises 3 * 40 = 120, so the height is not held to 40.
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 0);
  EXPECT_FLOAT_EQ(probe::Images(probe::Recorded(), 74)[0].p[1], 600 - 78 - 120);
}

TEST_F(Tables, LocalBoardShowsTheRowUnderTheCursorAndWobblesTheLastEntry) {
  probe::UseTestFont();
  SetRow(1, {111, 0, 0, 0, 0});
  SetRow(3, {900, 700, 650, 300, 100});
  bb_kivo_KIVO_MenuPos[2] = 2;
  bb_kivo_KIVO_MenuPos[12] = 3;
  // LastPlay names the row on show (cursor 2, so row 3) and LastRank its third line, which puts
  // the wobble on 650: 314 + 40 + 56 - 0.5 = 409.5.
  bb_kivo_KIVO_LastPlay = 3;
  bb_kivo_KIVO_LastRank = 2;
  host.ms = 270;  // wobble (3 sin 90, -cos 60) = (3, -0.5)
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 1, 0);
  std::vector<probe::Text> texts = probe::Texts();
  EXPECT_EQ(probe::Images(probe::Recorded(), 82).size(), 1u);
  ASSERT_NE(probe::Find(texts, "Top5"), nullptr);
  const int lines[] = {900, 700, 650, 300, 100};
  const float y0 = 410 - 96;
  for (int i = 0; i < 5; ++i) {
    const probe::Text* t = probe::Find(texts, std::to_string(lines[i]));
    ASSERT_NE(t, nullptr) << i;
    EXPECT_NEAR(t->y, y0 + 40 + 28 * i - (i == 2 ? 0.5f : 0.0f), 1e-3) << i;
  }
  EXPECT_EQ(probe::Find(texts, "Online"), nullptr);  // noOnline

  // Cursor outside the list: the first difficulty.
  bb_kivo_KIVO_MenuPos[2] = 3;
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 1, 0);
  EXPECT_NE(probe::Find(probe::Texts(), "111"), nullptr);
}

TEST_F(Tables, OnlineBoardIsMirroredAndOnlyShownOnceReceived) {
  probe::UseTestFont();
  bb_kivo_KIVO_MenuPos[2] = 0;
  bb_kivo_KIVO_MenuPos[12] = 3;
  SetRow(1, {800});
  // The online arrays also use 20 slots a row, so index 20 is the first place of row 1.
  bb_kivo_KIVO_OnScore[20] = 950;
  bb_kivo_KIVO_OnScore[21] = 800;
  bb_kivo_KIVO_OnName[20] = u"ALF";
  bb_kivo_KIVO_OnName[21] = u"JOE";
  host.ms = 270;
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 1);
  // Both boards draw their panel as image 82, so an empty result also shows that the last argument
  // leaves out the local board.
  EXPECT_TRUE(probe::Images(probe::Recorded(), 82).empty());  // nothing before a reply

  bb_kivo_KIVO_OnlineBoard = 1;
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 1);
  std::vector<tv::DrawRecord> recs = probe::Recorded();
  std::vector<tv::DrawRecord> panel = probe::Images(recs, 82);
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_FLOAT_EQ(panel[0].p[0], 200);
  EXPECT_FLOAT_EQ(panel[0].sizeX, -1);
  std::vector<probe::Text> texts = probe::Texts(recs);
  const float y0 = 410 - 96;
  const probe::Text* alf = probe::Find(texts, "ALF");
  const probe::Text* joe = probe::Find(texts, "JOE");
  const probe::Text* s800 = probe::Find(texts, "800");
  ASSERT_TRUE(alf && joe && s800 && probe::Find(texts, "Online"));
  EXPECT_NEAR(alf->y, y0 + 30, 1e-3);             // not the local best: still
  EXPECT_NEAR(joe->y, y0 + 30 + 38 - 0.5f, 1e-3);  // equals the local best: wobbles
  EXPECT_NEAR(s800->y, y0 + 30 + 38 + 16 - 0.5f, 1e-3);
  EXPECT_GT(alf->x0, 200);  // left-aligned from x' + 6
}

// A verified online score gets a green tick right of its score, and adds
// only the tick: every record of the board is the same as without marks.
TEST_F(Tables, VerifiedOnlineScoresAreMarkedWithoutMovingTheBoard) {
  probe::UseTestFont();
  bb_kivo_KIVO_MenuPos[2] = 0;
  bb_kivo_KIVO_MenuPos[12] = 3;
  bb_kivo_KIVO_OnlineBoard = 1;
  const int scores[] = {12345678, 950, 800, 7, 0};
  for (int k = 0; k < 5; ++k) {
    bb_kivo_KIVO_OnScore[20 + k] = scores[k];
    bb_kivo_KIVO_OnName[20 + k] = u"P" + bbIntToStr(k);
  }
  host.ms = 270;
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 1);
  const std::vector<tv::DrawRecord> plain = probe::Recorded();

  // Marks places 0 and 2, the scores 12345678 and 800. The clock stays the same, so a wobble
  // cannot make the two lists differ.
  bb_kivo_KIVO_OnVerified[20] = bb_kivo_KIVO_OnVerified[22] = 1;
  NewList();
  bb_kivo_Draw_Scoreboard(600, 410, 0, 1);
  const std::vector<tv::DrawRecord> marked = probe::Recorded();
  std::vector<tv::DrawRecord> ticks, rest;
  // Ticks are the only lines drawn, so splitting by kind leaves the other records in order, to be
  // matched one by one with the plain list.
  for (const tv::DrawRecord& d : marked) (d.kind == KIVO_KIND_LINE ? ticks : rest).push_back(d);
  ASSERT_EQ(ticks.size(), 8u) << "two strokes, each twice, a mark";
  ASSERT_EQ(rest.size(), plain.size());
  for (size_t i = 0; i < rest.size(); ++i)
    EXPECT_EQ(std::memcmp(&rest[i], &plain[i], sizeof rest[i]), 0) << "record " << i << " changed";

  // Each tick sits right of its score's last glyph, on the score's line,
  // inside the panel (256 wide, centred on x = 200), green.
  const std::vector<probe::Text> texts = probe::Texts(plain);
  const char* const markedScores[] = {"12345678", "800"};
  for (int m = 0; m < 2; ++m) {
    const probe::Text* score = probe::Find(texts, markedScores[m]);
    ASSERT_NE(score, nullptr) << markedScores[m];
    for (int stroke = 0; stroke < 4; ++stroke) {
      const tv::DrawRecord& d = ticks[static_cast<size_t>(4 * m + stroke)];
      EXPECT_GT(std::min(d.p[0], d.p[2]), score->x1 + 2.0f) << markedScores[m] << ": right of the last glyph";
      EXPECT_LT(std::max(d.p[0], d.p[2]), 200.0f + 128.0f) << markedScores[m] << ": inside the panel";
      EXPECT_NEAR((d.p[1] + d.p[3]) / 2, score->y, 8.0f) << markedScores[m];
      EXPECT_EQ(d.r, 100.0f);
      EXPECT_EQ(d.g, 255.0f);
    }
  }
}

TEST_F(Tables, DisplayedScoreEasesTowardTheRealOne) {
  probe::UseTestFont();
  // plr[50] is the real score and plr[53] the displayed one, which each call moves closer. The
  // expected values fit a step of a sixth of the gap: 100/6 = 16.7 shows as 16, then 16.7 + 83.3/6
  // = 30.6 shows as 30. Such steps alone would still leave a gap of 0.07 after 40 calls, so the
  // exact 100 at the end needs the last bit to be closed in one go.
  bb_kivo_plr[50] = 100;
  bb_kivo_plr[53] = 0;
  std::vector<std::string> shown;
  for (int i = 0; i < 40; ++i) {
    NewList();
    bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
    std::vector<probe::Text> texts = probe::Texts();
    for (const probe::Text& t : texts)
      if (t.At(16)) shown.push_back(t.text);
  }
  ASSERT_EQ(shown.size(), 40u);
  EXPECT_EQ(shown[0], "16");
  EXPECT_EQ(shown[1], "30");
  EXPECT_EQ(shown.back(), "100");
  EXPECT_EQ(bb_kivo_plr[53], 100.0f);
}

TEST_F(Tables, TargetsDuringPlay) {
  probe::UseTestFont();
  // The game type picks the row. The target is the lowest best score not below the player's: 650
  // aims at 700, and 900 still aims at an equal 900, in yellow. Blue means that the top score is
  // passed or that the table is empty.
  bb_kivo_KIVO_GameType = 2;
  const float blue[] = {100, 180, 255}, yellow[] = {255, 255, 100};
  struct Case {
    std::vector<int> local;
    int score;
    std::string target, place;
    const float* colour;
  } const cases[] = {
      {{900, 700, 0, 0, 0}, 650, "700", "2nd", yellow},
      {{900, 700, 0, 0, 0}, 950, "900", "1st", blue},
      {{900, 700, 0, 0, 0}, 900, "900", "1st", yellow},
      {{0, 0, 0, 0, 0}, 0, "0", "1st", blue},
      {{900, 700, 500, 300, 100}, 50, "100", "5th", yellow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    for (int i = 0; i < 5; ++i) Row(2)[i] = c.local[i];
    bb_kivo_plr[50] = bb_kivo_plr[53] = static_cast<float>(c.score);
    NewList();
    bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
    std::vector<probe::Text> texts = probe::Texts();
    const probe::Text* target = nullptr;
    const probe::Text* place = nullptr;
    for (const probe::Text& t : texts) {
      if (std::fabs(t.Mid() - 528) > 40) continue;
      if (t.At(24)) target = &t;
      if (t.At(8)) place = &t;
    }
    ASSERT_TRUE(target && place);
    EXPECT_EQ(target->text, c.target);
    EXPECT_EQ(place->text, c.place);
    EXPECT_EQ(target->b, c.colour[2]);
    EXPECT_EQ(target->r, c.colour[0]);
  }
}

TEST_F(Tables, OnlineTargetNamesTheHolder) {
  probe::UseTestFont();
  bb_kivo_KIVO_GameType = 1;
  bb_kivo_KIVO_OnScore[20] = 1000;
  bb_kivo_KIVO_OnScore[21] = 800;
  bb_kivo_KIVO_OnName[20] = u"ALF";
  bb_kivo_KIVO_OnName[21] = u"JOE";
  struct Case {
    int score;
    std::string target, name;
    // Blue is 100 in the yellow text and 255 in the blue one. Only 1200 passes the leader, who
    // then stays on as the target.
    float blue;
  } const cases[] = {{650, "800", "JOE", 100}, {900, "1000", "ALF", 100}, {1200, "1000", "ALF", 255}};
  for (const Case& c : cases) {
    bb_kivo_plr[50] = bb_kivo_plr[53] = static_cast<float>(c.score);
    NewList();
    bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
    const probe::Text* target = nullptr;
    const probe::Text* name = nullptr;
    std::vector<probe::Text> texts = probe::Texts();
    for (const probe::Text& t : texts) {
      if (std::fabs(t.Mid() - 272) > 40) continue;
      if (t.At(24)) target = &t;
      if (t.At(8)) name = &t;
    }
    ASSERT_TRUE(target && name) << c.score;
    EXPECT_EQ(target->text, c.target);
    EXPECT_EQ(name->text, c.name);
    EXPECT_EQ(target->b, c.blue);
  }
}

TEST_F(Tables, LivesIconsAndScreenshotMode) {
  bb_kivo_KIVO_ImgD[90] = 16;
  // The fraction is cut, so 2.9 lives draw two icons, spaced by the 16 set in ImgD[90].
  bb_kivo_plr[51] = 2.9f;
  NewList();
  bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
  std::vector<tv::DrawRecord> icons = probe::Images(probe::Recorded(), 90, 8);
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_FLOAT_EQ(icons[0].p[0], 384);
  EXPECT_FLOAT_EQ(icons[1].p[0], 400);
  EXPECT_FLOAT_EQ(icons[0].p[1], 36);

  bb_kivo_KIVO_ScreenshotMode = 1;
  NewList();
  bb_kivo_ShowScores(1, 1, 0, 0, 0, 0);
  EXPECT_EQ(bb_kivo_Sprtup, 0);
}
