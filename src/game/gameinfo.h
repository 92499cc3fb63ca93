// gameinfo.h - the few names that tie the game to its data and its scoreboard.
//
// Header-only, no dependencies: the asset generator (tools/assetgen) includes
// it too, so the folder it writes and the folder the game reads are the same.
#pragma once

// The game number: it names the game's own asset folder ("517/...") and its
// entry on the online scoreboard.
constexpr int GAME_NUMBER = 517;
constexpr const char* GAME_FOLDER = "517";
// The level's music, a tune in the game's folder ("517/sfx/Broccoli.ogg").
constexpr const char* GAME_LEVEL_TUNE = "Broccoli";
