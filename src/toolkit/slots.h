// slots.h - the image and sound slots that several screens share.
//
// The loader fills these slots (game/loader.cpp); the menus, the pause and
// end screens, the options, credits and name entry, the score boards and the
// play update draw or play them. Slot numbers index bb_kivo_KIVO_Img and
// bb_kivo_KIVO_SFX (toolkit/kivo_globals.h).
#pragma once

enum : int {
  // Images.
  KIVO_IMG_MENU = 68,    // "menu": title pictures 0..2, frame 0 the backdrop tile, frame 3 the hazard
  KIVO_IMG_LOGO = 69,    // "logo": the game's title logo
  KIVO_IMG_ICONS = 90,   // "icons": the toolkit's icon sheet (pause, quit, resume, cursor ring, ...)
  KIVO_IMG_CIRCLE = 91,  // "circle": rings
  // Sounds.
  KIVO_SFX_JINGLE = 96,  // the end-of-game jingle
  KIVO_SFX_CURSOR = 98,  // a menu cursor moved
  KIVO_SFX_CHOICE = 99,  // a menu item chosen
};
