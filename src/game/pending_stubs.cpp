// pending_stubs.cpp - stand-ins for functions whose modules are not linked in
// yet. Each is weak: the real definition replaces it as soon as its module is
// part of the program. Remove an entry here once its module has landed.
#include "game/mygame.h"

#define TV_PENDING __attribute__((weak))

