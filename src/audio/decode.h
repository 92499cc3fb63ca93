// decode.h - decoding whole audio files to interleaved PCM.
//
// What it does: LoadWAV reads uncompressed PCM RIFF/WAVE files, LoadOGG
// decodes Ogg Vorbis completely (stb_vorbis) to 16-bit samples, and
// DecodeAudioFile picks one of them by the path's extension (".wav" or
// ".ogg", any case). BBGlfwGame::LoadAudioData opens the file and calls it.
//
// Result: a malloc'd block of length x channels x format bytes, interleaved
// by channel, little-endian as stored (8-bit unsigned, 16-bit signed); the
// caller owns it and frees it with free(). length is in sample frames,
// format in bytes per sample, hertz in frames per second. Null on any
// failure, without a message; the out-parameters are then unspecified.
//
// Limits: an Ogg stream that decodes to more than maxSamples samples (all
// channels counted; by default AUDIO_MAX_DECODED_SAMPLES, ten minutes of
// 48 kHz stereo, 115 MB) is refused, so a small hostile file cannot take far
// more memory than that. The Ogg decoder's own tables and buffers live in one
// block of at most 16 MB, and a comment header whose lengths do not fit its
// packet is refused before decoding, so a damaged header can neither make it
// allocate more nor leave anything behind. A WAV whose chunk sizes do not fit
// in what remains of the file is rejected, so a damaged header can neither
// loop nor allocate more than the file holds. Decoding is synchronous and
// reads from the file's current position (its start); the file is not
// closed. Any thread may call these on its own FILE*.
//
// Stopping: given a `stop` flag, a decoding checks it before each block (an
// Ogg frame, a WAV_READ_PIECE of samples) and, once it is true, gives up and
// returns null, so a worker that is told to stop never takes longer than a
// block (the program leaving while its tune decodes).
#pragma once

#include <atomic>
#include <cstdio>

#include "host/bbstd.h"

enum : size_t {
  AUDIO_MAX_DECODED_SAMPLES = size_t(10) * 60 * 48000 * 2,
  WAV_READ_PIECE = size_t(64) << 10,  // bytes of samples a WAV is read in at a time
};

unsigned char* LoadWAV(FILE* f, int* length, int* channels, int* format, int* hertz,
                       const std::atomic<bool>* stop = nullptr);
unsigned char* LoadOGG(FILE* f, int* length, int* channels, int* format, int* hertz,
                       size_t maxSamples = AUDIO_MAX_DECODED_SAMPLES, const std::atomic<bool>* stop = nullptr);

// 1 for a ".wav" path, 2 for ".ogg" (lower-cased first), 0 for anything else.
int AudioFileKind(const bbString& path);
// Decodes f with the decoder the path's extension names; null for other extensions.
unsigned char* DecodeAudioFile(FILE* f, const bbString& path, int* length, int* channels,
                               int* format, int* hertz, const std::atomic<bool>* stop = nullptr);
