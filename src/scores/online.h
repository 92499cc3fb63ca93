// online.h - the toolkit's side of the online scoreboard: the scrambler's key
// table, the payload and URL of a submission, the scores server's address and
// reading a reply into the online tables.
//
// The game object sends and receives (c_MyGame::p_SendScores, p_GetURL,
// p_OnHttpRequestComplete, p_ManageOnline in game/online.cpp); the wire format
// lives in scores/online_codec.h, shared with the scores server.
//
// The keyword: bb_kivo_KIVO_Keyword, installed by the game at start-up from
// bb_kivo_DefaultKeyword() (a build may override it, see online_codec.h) or
// later through bb_kivo_SetKeyword. The server address: bb_kivo_ScoresHost(),
// "host" or "host:port", default "127.0.0.1:8080" (a build may define
// TAMVEX_SCORES_HOST; bb_kivo_SetScoresHost changes it, an empty host turns
// submissions off). Submissions go to that host only.
//
// Reading a reply never writes outside rows 1 .. bb_kivo_KIVO_Levels of the
// online tables (and never past their end); names are cut to 13 characters
// with control characters turned into spaces; missing tokens read as empty.
//
// Threads: main thread only. bb_kivo_ResetOnline() restores this module's
// own state (the server address) for tests.
#pragma once

#include <string>

#include "host/bbstd.h"

// Stores the keyword and rebuilds the key table.
int bb_kivo_SetKeyword(const bbString& keyword);
// Stores |number| as bb_kivo_KIVO_GameNum and rebuilds the key table.
int bb_kivo_SetGameNumber(int number);
// Rebuilds bb_kivo_KIVO_Scramble from the keyword and game number; keeps the
// old table when the keyword is empty or the number is not above 0.
int bb_kivo_Rescramble();
// The text scrambled with the current key table (same length).
bbString bb_kivo_Scramble(const bbString& text);
// The built-in keyword.
bbString bb_kivo_DefaultKeyword();

// The scores server as "host" or "host:port".
bbString bb_kivo_ScoresHost();
// Sets the scores server; false (nothing changes) unless host is empty or a
// name of letters, digits, "." and "-" (at most 253) with an optional
// ":port" of 1..65535.
bool bb_kivo_SetScoresHost(const bbString& host);
void bb_kivo_ResetOnline();

// The run-time setting of the scores server, "host[:port]" (the same rules
// as bb_kivo_SetScoresHost, but empty is not allowed). A bad value turns
// the online board off (no submissions), sets *error to one line and
// returns false.
bool tv_SetScoresServer(const std::string& hostPort, std::string* error);
// Applies the value of --scores-server (flagValue; nullptr when the flag was
// not given), else TAMVEX_SCORES_SERVER, else keeps the default. Prints the
// one line of a bad value on standard error. False on a bad value.
bool tv_ConfigureScoresServer(const char* flagValue);

// The unscrambled payload of a submission in `mode` (identity, name, game
// number, version, mode, for mode 0 each difficulty's best score and its
// score-event count, "KIVO{").
bbString bb_kivo_ScoresPayload(int mode);
// "http://" + host + "/Scores.php?Game=" + F(G) + "&Score=".
bbString bb_kivo_ScoresURL();
// The payload with its URL-unsafe characters replaced by "*!X!*" tokens.
bbString bb_kivo_EscapePayload(const bbString& payload);

// Reads a reply: bb_kivo_KIVO_CanSend = 1, bb_kivo_KIVO_OnlineBoard = 1 and,
// when the first token is exactly "OnlineScores", the online five of each
// difficulty; otherwise the board is hidden (0) and the tables kept.
int bb_kivo_ReadOnlineScores(const bbString& reply);
