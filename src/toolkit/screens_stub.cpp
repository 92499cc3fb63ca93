// screens_stub.cpp - stand-ins for the toolkit screens that are not in place
// yet: the options screen, the credits roll and the name entry show nothing
// and close at once. Every definition here is weak, so the screen's own
// module replaces it as soon as it is linked in.
#include "toolkit/screens.h"

#include "host/app.h"
#include "toolkit/kivo_globals.h"

#define TV_PENDING __attribute__((weak))

TV_PENDING int bb_kivo_Options() {
  bb_kivo_KIVO_OptCred = 0;
  return 0;
}

TV_PENDING int bb_kivo_Credits() {
  bb_kivo_KIVO_OptCred = 0;
  return 0;
}

TV_PENDING int bb_kivo_EnterName() {
  bb_kivo_KIVO_OptCred = 0;
  return 0;
}

TV_PENDING int bb_kivo_FullscreenFlip() {
  bb_kivo_KIVO_Fullscreen = bb_kivo_KIVO_Fullscreen == 0 ? 1 : 0;
  if (bb_kivo_KIVO_Fullscreen == 1) {
    c_DisplayMode* desktop = bb_app_DesktopMode();
    if (desktop) bb_app_SetDeviceWindow(desktop->p_Width(), desktop->p_Height(), 1);
  } else {
    bb_app_SetDeviceWindow(640, 480, 6);
  }
  bb_app_ValidateDeviceWindow(false);
  return 0;
}

TV_PENDING int bb_kivo_AddCredit(const bbString& heading, const bbString& line1, const bbString& line2,
                                 const bbString& line3, const bbString& line4) {
  const bbString* lines[5] = {&heading, &line1, &line2, &line3, &line4};
  for (int i = 0; i < 5; ++i) {
    const int at = bb_kivo_KIVO_Creds + i;
    if (at >= 0 && at < KIVO_CRED_LEN) bb_kivo_KIVO_Cred[at] = *lines[i];
  }
  bb_kivo_KIVO_Creds += 5;
  return 0;
}

TV_PENDING int bb_kivo_DefaultCredits() { return 0; }
