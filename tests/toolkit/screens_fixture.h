// screens_fixture.h - shared pieces of the full-screen tests (options,
// credits, name entry): a harness with the title loaded, key presses that
// release, the menu sounds heard, the saved settings and the text recorded.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "harness/harness.h"
#include "input/input.h"
#include "toolkit/kivo.h"

namespace screens {

// Stands in for the audio device and tells which effect slot each play came
// from: slots 98 (cursor) and 99 (choice) hold sounds of their own.
class SfxEar : public gxtkAudio {
 public:
  SfxEar() : gxtkAudio(NoOpenAL{}) {
    for (int slot : {98, 99}) {
      sounds_[slot - 98] = std::make_unique<c_Sound>();
      sounds_[slot - 98]->m_new(new gxtkSample);
      loaded_[slot - 98] = bb_kivo_KIVO_SFX[slot];
      bb_kivo_KIVO_SFX[slot] = sounds_[slot - 98].get();
    }
    previous_ = bb_audio_device;
    bb_audio_SetAudioDevice(this);
  }
  ~SfxEar() override {
    bb_audio_SetAudioDevice(previous_);
    for (int slot : {98, 99}) bb_kivo_KIVO_SFX[slot] = loaded_[slot - 98];  // the game's own sounds back
  }
  int PlaySample(gxtkSample* sample, int, int) override {
    for (int i = 0; i < 2; ++i)
      if (sounds_[i]->m_sample == sample) heard.push_back(98 + i);
    return 0;
  }
  int StopChannel(int) override { return 0; }
  int SetVolume(int, float) override { return 0; }
  int SetPan(int, float) override { return 0; }
  int SetRate(int, float) override { return 0; }
  int SetMusicVolume(float) override { return 0; }
  int Count(int slot) const {
    int n = 0;
    for (int s : heard) n += s == slot;
    return n;
  }

  std::vector<int> heard;  // effect slots in the order played

 private:
  std::unique_ptr<c_Sound> sounds_[2];
  c_Sound* loaded_[2] = {nullptr, nullptr};  // what the slots held before
  gxtkAudio* previous_ = nullptr;
};

// One update with the key down, then one with everything released.
inline void Press(tv::Harness& h, int key) {
  h.Tap(key);
  h.Run(1);
  h.Run(1);
}

// A pointer press at a virtual position: down one update, up the next.
inline void Click(tv::Harness& h, float x, float y) {
  h.PointerDown(x, y);
  h.Run(1);
  h.PointerUp();
  h.Run(1);
}

// A harness past the loading screen with sub-screen `screen` open as the
// menus open it: every latch locked. One idle update frees the latches.
inline void OpenScreen(tv::Harness& h, int screen) {
  h.SkipLoading();
  bb_kivo_KIVO_OptCred = screen;
  bb_kivo_LockKeys();
  h.Run(1);
}

// The fields of a saved record ("KIVO_v2.0|f0|f1|...").
inline std::vector<int> SavedFields(const std::string& state) {
  std::vector<int> out;
  std::stringstream in(state);
  std::string token;
  std::getline(in, token, '|');  // header
  while (std::getline(in, token, '|')) out.push_back(std::atoi(token.c_str()));
  return out;
}

// Settings slot `slot` of the saved record; -1 when nothing was saved.
inline int SavedSetting(const tv::Harness& h, int slot) {
  const std::vector<int> f = SavedFields(h.State());
  return slot < static_cast<int>(f.size()) ? f[slot] : -1;
}

// The characters of the committed glyph records of the font at size `size`
// whose centre lies on y (within rounding), in recording order (spaces are not
// recorded).
inline std::string GlyphsAt(const tv::Harness& h, float y, float size) {
  std::string out;
  for (const tv::DrawRecord& r : h.Committed())
    if (r.kind == KIVO_KIND_IMAGE && r.slot == bb_kivo_KIVO_Font && r.sizeX == size && std::fabs(r.p[1] - y) < 0.01f)
      out.push_back(static_cast<char>(static_cast<int>(r.p[2]) + 32));
  return out;
}

}  // namespace screens
