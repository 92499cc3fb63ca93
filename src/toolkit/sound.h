// sound.h - the toolkit's sound effects and music.
//
// What it does: plays effects from the numbered slots bb_kivo_KIVO_SFX,
// cycling over the audio device's 32 effect channels with a random pitch by
// default, and one music track at a time ("tunes", named files of the game's
// sfx folder) that the pause screen can pause and resume. Volumes come from
// the settings slots bb_kivo_KIVO_Set[0] (music) and [1] (effects), 0..10,
// clamped and stored back whenever read.
//
// Globals (kivo_globals.h): bb_kivo_KIVO_SFX, bb_kivo_KIVO_LChan,
// bb_kivo_KIVO_MusicPlaying (0 none, 1 playing, 2 paused), bb_kivo_KIVO_LastTune.
//
// Threads: main thread only. With no audio device every call still keeps the
// toolkit's state and plays nothing.
#pragma once

#include "host/bbstd.h"

enum : int {
  SOUND_SLOTS_MAX = 100,        // file numbers from 100 on load nothing
  SOUND_VOLUME_MAX = 10,        // volume settings run 0..10
  SOUND_COMMON_FIRST = 70,      // file numbers 70..99 live in common/
  SOUND_FIXED_RATE_ABOVE = 90,  // slots above 90 play at rate 1 when the rate is random
};
constexpr float SOUND_RANDOM_RATE = -1.0f;   // PlaySFX: pick a random pitch
constexpr float SOUND_VOLUME_SCALE = 0.0999f;  // music volume per settings step
constexpr float SOUND_SFX_SCALE = 0.1f;        // effect volume per settings step
constexpr float SOUND_RATE_MIN = 0.4f, SOUND_RATE_MAX = 3.0f;          // effect rate limits
constexpr float SOUND_RANDOM_LOW = 0.7f, SOUND_RANDOM_HIGH = 1.3f;     // random rate range
constexpr float SOUND_VOLUME_TOP = 0.99f;                              // effect volume limit

// Loads effect slot from file number file (-1: file = slot); a missing file leaves it null.
int bb_kivo_LoadSFX(int slot, int file = -1);
// Plays an effect: rate -1 random (0.7..1.3, or 1 for slots above 90), else clamped to 0.4..3;
// volume clamped to 0..0.99, pan to -1..1 (left to right).
int bb_kivo_PlaySFX(int slot, float rate = SOUND_RANDOM_RATE, float volume = 1.0f, float pan = 0.0f);
// Starts the tune <game>/sfx/<name>.ogg (loop 1: repeat); "-1" replays the last tune.
int bb_kivo_PlayTune(const bbString& name, int loop);
int bb_kivo_StopTune();
int bb_kivo_PauseTune();
int bb_kivo_ResumeTune();
// Clamps the music setting and applies it to the music channel (every update).
int bb_kivo_SetMusicVolume();

// Decodes a tune ahead (on a worker thread) so that a later bb_kivo_PlayTune of
// the same name starts without a pause. Nothing audible changes. Returns 0,
// or -1 when the file cannot be opened or there is no audio device.
int bb_kivo_PreloadTune(const bbString& name);
// Once the preloaded tune has finished decoding, puts it into its sound buffer
// (once; tens of milliseconds per minute of music, so call it from the loading
// screen or a quiet update). Never waits for the decoding. Returns
// bb_kivo_TuneReady(name).
int bb_kivo_PrepareTune(const bbString& name);
// The preloaded tune's progress: 0 not yet (or not preloaded, or it cannot be
// decoded), 1 decoded, 2 decoded and in its buffer: bb_kivo_PlayTune starts it
// at once (MUSIC_ states of audio/audio.h).
int bb_kivo_TuneReady(const bbString& name);
