// kivo.h - the whole game toolkit: include this to reach every toolkit module.
//
// Each module has its own header; this one only gathers them. Add one line
// per module header below.
#pragma once

#include "toolkit/kivo_globals.h"
#include "toolkit/draw.h"
#include "toolkit/text.h"
#include "toolkit/screens.h"
#include "toolkit/sound.h"
#include "toolkit/particles.h"
#include "toolkit/controls.h"
#include "toolkit/ingame.h"
#include "toolkit/pause.h"
#include "toolkit/options.h"
#include "toolkit/credits.h"
#include "scores/nameentry.h"
