// sound.cpp - the toolkit's sound effects and music over the bb_audio_ functions.
#include "toolkit/sound.h"

#include "audio/audio.h"
#include "game/random.h"
#include "scores/record.h"
#include "toolkit/kivo_globals.h"

namespace {

float Clamp(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// A volume setting clamped to 0..10 and stored back.
int VolumeSetting(int slot) {
  int& v = bb_kivo_KIVO_Set[slot];
  if (v < 0) v = 0;
  if (v > SOUND_VOLUME_MAX) v = SOUND_VOLUME_MAX;
  return v;
}

// "<game number>/sfx/<name>.ogg"
bbString TunePath(const bbString& name) {
  return bbIntToStr(bb_kivo_KIVO_GameNum) + u"/sfx/" + name + u".ogg";
}

}  // namespace

// File -1 stands for the slot's own number. A file number outside 0..99 still empties the slot,
// because the old sound is deleted before that check.
int bb_kivo_LoadSFX(int slot, int file) {
  if (slot < 0 || slot >= KIVO_SFX_SLOTS) return 0;
  if (file == -1) file = slot;
  delete bb_kivo_KIVO_SFX[slot];
  // Cleared at once so that the early return below cannot leave a pointer to the deleted sound.
  bb_kivo_KIVO_SFX[slot] = nullptr;
  if (file < 0 || file >= SOUND_SLOTS_MAX) return 0;
  bbString path;
  // Pads the number to three digits: file 7 gives "<game>/sfx/007.wav", 42 gives
  // "<game>/sfx/042.wav" and 70 gives "common/070.wav".
  if (file < SOUND_COMMON_FIRST) {
    path = bbIntToStr(bb_kivo_KIVO_GameNum) + (file <= 9 ? u"/sfx/00" : u"/sfx/0") + bbIntToStr(file);
  } else {
    path = u"common/0" + bbIntToStr(file);
  }
  bb_kivo_KIVO_SFX[slot] = bb_audio_LoadSound(path + u".wav");
  return 0;
}

int bb_kivo_PlaySFX(int slot, float rate, float volume, float pan) {
  if (rate == SOUND_RANDOM_RATE) {
    float r = bb_random_Rnd2(SOUND_RANDOM_LOW, SOUND_RANDOM_HIGH);  // drawn for every slot
    rate = slot > SOUND_FIXED_RATE_ABOVE ? 1.0f : Clamp(r, SOUND_RATE_MIN, SOUND_RATE_MAX);
  } else {
    rate = Clamp(rate, SOUND_RATE_MIN, SOUND_RATE_MAX);
  }
  volume = Clamp(volume, 0.0f, SOUND_VOLUME_TOP);
  pan = Clamp(pan, -1.0f, 1.0f);
  // Read before the slot check, so the setting is clamped and stored back even when the slot turns
  // out to be empty.
  int setting = VolumeSetting(KIVO_SET_SFX);
  if (slot < 0 || slot >= KIVO_SFX_SLOTS || !bb_kivo_KIVO_SFX[slot]) return 0;
  // Channels are taken in turn and stopped before reuse, so when all are busy a new effect cuts
  // off the one started longest ago. Calls for empty slots use up no channel.
  bb_kivo_KIVO_LChan = (bb_kivo_KIVO_LChan + 1) % AUDIO_EFFECT_CHANNELS;
  int channel = bb_kivo_KIVO_LChan;
  bb_audio_StopChannel(channel);
  bb_audio_PlaySound(bb_kivo_KIVO_SFX[slot], channel, 0);
  bb_audio_SetChannelRate(channel, rate);
  // With volume 1 (clamped to 0.99) a setting of 10 gives 0.99 and a setting of 5 gives 0.495.
  bb_audio_SetChannelVolume(channel, volume * static_cast<float>(setting) * SOUND_SFX_SCALE);
  bb_audio_SetChannelPan(channel, pan);
  return 0;
}

int bb_kivo_PlayTune(const bbString& name, int loop) {
  // "-1" replays the last tune; before any tune it names nothing.
  bbString tune = name == u"-1" ? bb_kivo_KIVO_LastTune : name;
  // Returns before any state changes, so a tune already playing carries on.
  if (tune.empty()) return 0;
  bb_kivo_KIVO_LastTune = tune;
  // Nonzero covers a paused tune (2) as well as a playing one.
  if (bb_kivo_KIVO_MusicPlaying != 0) {
    bb_audio_StopMusic();
    bb_kivo_KIVO_MusicPlaying = 0;
  }
  bb_audio_PlayMusic(TunePath(tune), loop);
  bb_kivo_KIVO_MusicPlaying = 1;
  return bb_kivo_SetMusicVolume();
}

int bb_kivo_StopTune() {
  bb_audio_StopMusic();
  bb_kivo_KIVO_MusicPlaying = 0;
  return 0;
}

// Only a playing tune moves to state 2, and bb_kivo_ResumeTune acts only on state 2, so repeated
// or unmatched calls do nothing.
int bb_kivo_PauseTune() {
  if (bb_kivo_KIVO_MusicPlaying == 1) {
    bb_kivo_KIVO_MusicPlaying = 2;
    bb_audio_PauseMusic();
  }
  return 0;
}

int bb_kivo_ResumeTune() {
  if (bb_kivo_KIVO_MusicPlaying == 2) {
    bb_kivo_KIVO_MusicPlaying = 1;
    bb_audio_ResumeMusic();
  }
  return 0;
}

int bb_kivo_SetMusicVolume() {
  bb_audio_SetMusicVolume(static_cast<float>(VolumeSetting(KIVO_SET_MUSIC)) * SOUND_VOLUME_SCALE);
  return 0;
}

// Builds the path just as bb_kivo_PlayTune does, but "-1" is not turned into the last tune here.
int bb_kivo_PreloadTune(const bbString& name) {
  if (name.empty()) return -1;
  return bb_audio_PreloadMusic(TunePath(name));
}

int bb_kivo_PrepareTune(const bbString& name) {
  return name.empty() ? MUSIC_NOT_READY : bb_audio_UploadPreloadedMusic(TunePath(name));
}

int bb_kivo_TuneReady(const bbString& name) {
  return name.empty() ? MUSIC_NOT_READY : bb_audio_MusicPreloaded(TunePath(name));
}
