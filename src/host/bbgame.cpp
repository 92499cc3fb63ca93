/*
 * Keeps the host's started and suspended state and turns host events into delegate calls.
 * StartGame has to come first, because the other event functions return early until it has run.
 * Calls that pass the flag checks go through Guarded, which hands an escaping bbThrowable to Die.
 * Saving, loading and opening files all map their names through the virtual PathToFilePath, so
 * overriding that one function redirects them together. Window, joystick, image and audio
 * operations are placeholders for a derived host to override.
 */
#include "host/bbgame.h"

#include <cstdlib>
#include <ctime>

#include "files/files.h"

BBGame* BBGame::_game = nullptr;

// The newest host takes over the pointer, even if an earlier one still exists.
BBGame::BBGame() { _game = this; }

BBGame::~BBGame() {
  // Clears the pointer only if it still refers to this object, so destroying an older host leaves
  // a newer one registered.
  if (_game == this) _game = nullptr;
}

// Null is accepted: events then still update the flags and the update count but call nobody.
void BBGame::SetDelegate(BBGameDelegate* delegate) { _delegate = delegate; }
BBGameDelegate* BBGame::Delegate() { return _delegate; }
void BBGame::SetKeyboardEnabled(bool enabled) { _keyboardEnabled = enabled; }
bool BBGame::KeyboardEnabled() { return _keyboardEnabled; }
void BBGame::SetUpdateRate(int hertz) { _updateRate = hertz; }
int BBGame::UpdateRate() { return _updateRate; }
bool BBGame::Started() { return _started; }
bool BBGame::Suspended() { return _suspended; }
int BBGame::Millisecs() { return 0; }

void BBGame::GetDate(int* date, int length) {
  if (!date || length <= 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // std::tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 become 2024 and
  // 1. The seventh entry is always 0.
  const int fields[7] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min,         local.tm_sec,      0};
  // Length 3 writes only year, month and day; with length 10, entries 7 to 9 keep their old
  // values.
  for (int i = 0; i < length && i < 7; ++i) date[i] = fields[i];
}

int BBGame::SaveState(const bbString& state) {
  return bb_files_SaveStateFile(PathToFilePath(BB_STATE_FILE), state);
}

bbString BBGame::LoadState() { return LoadString(BB_STATE_FILE); }

int BBGame::KeepRejectedState() {
  const bbString path = PathToFilePath(BB_STATE_FILE);
  // The suffix is added after the path is mapped, so the copy sits beside the state file.
  return bb_files_CopyFile(path, path + BB_REJECTED_SUFFIX);
}

bbString BBGame::LoadString(const bbString& path) { return bb_files_LoadText(PathToFilePath(path)); }

int BBGame::CountJoysticks(bool update) {
  (void)update;
  return 0;
}

bool BBGame::PollJoystick(int port, float* stickX, float* stickY, float* trigger, bool* buttons) {
  (void)port, (void)stickX, (void)stickY, (void)trigger, (void)buttons;
  // The output arrays are left unwritten, so callers must check the result before reading them.
  return false;
}

void BBGame::OpenUrl(const bbString& url) { (void)url; }
void BBGame::SetMouseVisible(bool visible) { (void)visible; }
int BBGame::GetDeviceWidth() { return 0; }
int BBGame::GetDeviceHeight() { return 0; }
void BBGame::SetDeviceWindow(int width, int height, int flags) { (void)width, (void)height, (void)flags; }
std::vector<BBDisplayMode> BBGame::GetDisplayModes() { return {}; }

bool BBGame::GetDesktopMode(BBDisplayMode* mode) {
  (void)mode;
  // Leaves mode untouched; bb_app_EnumDisplayModes then falls back to the stored window size.
  return false;
}

void BBGame::SetSwapInterval(int interval) { (void)interval; }
bbString BBGame::PathToFilePath(const bbString& path) { return path; }

FILE* BBGame::OpenFile(const bbString& path, const bbString& mode) {
  return bb_files_Open(PathToFilePath(path), mode);
}

unsigned char* BBGame::LoadData(const bbString& path, int* size) {
  FILE* f = OpenFile(path, u"rb");
  // size is not written on this path, so callers must test the pointer first.
  if (!f) return nullptr;
  unsigned char* block = bb_files_ReadBlock(f, size);
  std::fclose(f);
  return block;
}

unsigned char* BBGame::LoadImageData(const bbString& path, int* width, int* height, int* depth) {
  (void)path, (void)width, (void)height, (void)depth;
  return nullptr;
}

unsigned char* BBGame::LoadAudioData(const bbString& path, int* length, int* channels, int* format,
                                     int* hertz) {
  (void)path, (void)length, (void)channels, (void)format, (void)hertz;
  return nullptr;
}

void BBGame::Die(const bbThrowable& ex) {
  (void)ex;
  bbError("Uncaught Velmor Exception");
}

namespace {

// Runs one delegate call; a bbThrowable escaping it ends the process.
template <class Call>
void Guarded(BBGame* game, Call call) {
  // Only bbThrowable is caught here; other exception types carry on to whoever raised the event.
  try {
    call();
  } catch (const bbThrowable& ex) {
    game->Die(ex);
  }
}

}  // namespace

void BBGame::StartGame() {
  if (_started) return;
  // Set before the delegate runs, so a nested StartGame returns at once and other events raised
  // during startup pass their checks.
  _started = true;
  if (_delegate) Guarded(this, [&] { _delegate->StartGame(); });
}

void BBGame::SuspendGame() {
  if (!_started || _suspended) return;
  // Set before the call, so an UpdateGame made from inside the suspend handler does nothing.
  _suspended = true;
  if (_delegate) Guarded(this, [&] { _delegate->SuspendGame(); });
}

void BBGame::ResumeGame() {
  if (!_started || !_suspended) return;
  _suspended = false;
  if (_delegate) Guarded(this, [&] { _delegate->ResumeGame(); });
}

void BBGame::UpdateGame() {
  if (!_started || _suspended) return;
  // Counted before the delegate call, and also when there is no delegate.
  ++_updatesRun;
  if (_delegate) Guarded(this, [&] { _delegate->UpdateGame(); });
}

void BBGame::RenderGame() {
  // Suspension is not checked, so a suspended game still draws when the host asks.
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->RenderGame(); });
}

void BBGame::KeyEvent(int event, int data) {
  // Keys also get through while suspended, so the close key can still end the application.
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->KeyEvent(event, data); });
}

void BBGame::MouseEvent(int event, int data, float x, float y) {
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->MouseEvent(event, data, x, y); });
}

void BBGame::TouchEvent(int event, int data, float x, float y) {
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->TouchEvent(event, data, x, y); });
}

void BBGame::MotionEvent(int event, int data, float x, float y, float z) {
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->MotionEvent(event, data, x, y, z); });
}

void BBGame::DiscardGraphics() {
  if (!_started) return;
  if (_delegate) Guarded(this, [&] { _delegate->DiscardGraphics(); });
}
