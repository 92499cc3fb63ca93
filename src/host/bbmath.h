// bbmath.h - sine and cosine of our own, the same bits on every build.
//
// The C library's sin and cos differ between systems in the last bits, and
// the browser build's library is not the desktop's. Anything that play, the
// level or a replay's world hash depends on, and whatever the screen shows
// from them, takes its trigonometry from here: only + - * / and rounding,
// which IEEE 754 fixes exactly (the build forbids contraction into fused
// multiply-adds and fast math, see CMakeLists.txt).
//
// Accuracy: within two units in the last place of a double for |x| < 2^19
// radians; beyond that the reduction loses bits (no caller comes near). The
// float forms round the double result once, so they are the correctly
// rounded float except in the rarest near-ties; glibc's sinf is not (it
// differs from that in about one angle of a hundred).
#pragma once

double bbSin(double x);
double bbCos(double x);
float bbSinF(float x);
float bbCosF(float x);
