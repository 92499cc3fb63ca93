// gameinfo.h - the few names that tie the game to its data and its scoreboard.
//
// Header-only, no dependencies: the asset generator (tools/assetgen) includes
// it too, so the folder it writes and the folder the game reads are the same.
#pragma once

// The game number: it names the game's own asset folder ("517/...") and its
// entry on the online scoreboard.
constexpr int GAME_NUMBER = 517;
constexpr const char* GAME_FOLDER = "517";
// The rules version: changes whenever anything that play depends on changes
// (the level generator, movement, scoring, the toolkit's update, the clock's
// use), so that a recorded game is only verified by a build that plays it
// the same way. Stored in every replay.
constexpr int GAME_RULES_VERSION = 1;

// The level's music, a tune in the game's folder ("517/sfx/Broccoli.ogg").
constexpr const char* GAME_LEVEL_TUNE = "Broccoli";

// The scores server the game submits to unless told otherwise: "host" or
// "host:port". A build may choose another with -DTAMVEX_SCORES_HOST=...
#ifndef TAMVEX_SCORES_HOST
#define TAMVEX_SCORES_HOST "127.0.0.1:8080"
#endif
constexpr const char* GAME_SCORES_HOST = TAMVEX_SCORES_HOST;
