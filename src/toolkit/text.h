// text.h - text from the bitmap font, and the toolkit's string functions.
//
// The font is one image of 128 frames of 64 x 64 (handles centred) in an
// image slot; code unit c (33..159) is drawn as frame c - 32, and the unit
// 172 introduces a control icon named by the unit after it. Glyph advances
// come from bb_kivo_KIVO_FontKern. The two-character sequence backslash + "n"
// breaks the line. Every glyph is an image record of the draw list
// (toolkit/draw.h) in the current style's colour, alpha, size and rotation.
// Main thread only; with no font loaded, text records nothing.
#pragma once

#include "host/bbstd.h"

// Loads the font image "<path of slot>/<name>.png" (128 frames of 64 x 64)
// into `slot` and makes it the current font.
int bb_kivo_LoadFont(int slot, const bbString& name);

// Records the glyphs of text at (x, y). alignX: 0 starts at x, 1 centres,
// 2 ends at x; alignY: 0 hangs below y, 1 centred on y, 2 above y. A wave of
// height waveHeight > 0 moves each glyph by waveHeight * sin(X/2 + wavePhase).
// Returns the pen's final x (truncated); 0 and nothing recorded without a font.
int bb_kivo_Text(float x, float y, const bbString& text, float alignX = 0.0f, float alignY = 0.0f,
                 float wavePhase = 0.0f, float waveHeight = 0.0f);

// The width pass of bb_kivo_Text at the current style (virtual units, as
// bb_kivo_Text measures it: every unit but the last).
int bb_kivo_TextWidth(const bbString& text);

// Icon frame for the unit after 172 under the current input method
// (bb_kivo_KeyPadMouse) and clock (joypad prompts blink every 500 ms).
int bb_kivo_IconFrame(int unit);

// s right-aligned in a field of n, padded on the left with pad.
bbString bb_kivo_rstr(const bbString& s, int n, const bbString& pad);
// First / last n code units of s (all of s when n >= its length; "" for n <= 0).
bbString bb_kivo_Left(const bbString& s, int n);
bbString bb_kivo_Right(const bbString& s, int n);
