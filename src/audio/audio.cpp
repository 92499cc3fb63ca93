// audio.cpp - the OpenAL audio device, samples, sounds and the bb_audio_ functions.
//
// Index
//   samples . . . . . gxtkSample reference counting and the discarded list
//   channels  . . . . gxtkChannel::AL_Source, source lending
//   device  . . . . . opening, closing, suspend and resume
//   loading . . . . . LoadSample, FillSample, FlushDiscarded
//   playing . . . . . PlaySample, stop, pause, resume, volume, pan, rate
//   music . . . . . . PlayMusic, the preloaded tune
//   module  . . . . . c_Sound and the bb_audio_ functions
#include "audio/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "audio/decode.h"
#include "files/files.h"
#include "host/bbgame.h"

namespace {

// Buffers of released samples, waiting until no source holds them.
std::vector<ALuint> g_discarded;
int g_generations = 0;     // devices made so far
int g_liveGeneration = 0;  // generation of the device whose buffers the list holds; 0 none

void DiscardBuffer(unsigned int buffer, int generation) {
  if (buffer != 0 && generation != 0 && generation == g_liveGeneration) g_discarded.push_back(buffer);
}

}  // namespace

gxtkAudio* gxtkAudio::audio = nullptr;
gxtkAudio* bb_audio_device = nullptr;

// ---------------------------------------------------------------- samples

gxtkSample::gxtkSample() = default;

gxtkSample::~gxtkSample() { DiscardBuffer(buffer, _device); }

void gxtkSample::Retain() { ++_refs; }

void gxtkSample::Release() {
  if (--_refs == 0) delete this;
}

int gxtkSample::Discard() {
  DiscardBuffer(buffer, _device);
  buffer = 0;
  return 0;
}

// ---------------------------------------------------------------- channels

unsigned int gxtkChannel::AL_Source() {
  if (source) return source;
  alGetError();
  ALuint made = 0;
  alGenSources(1, &made);
  if (alGetError() == AL_NO_ERROR && made != 0) {
    source = made;
    return source;
  }
  source = owner ? owner->LendSource() : 0;
  return source;
}

unsigned int gxtkAudio::LendSource() {
  for (int i = 0; i < AUDIO_EFFECT_CHANNELS; ++i) {
    gxtkChannel& other = channels[i];
    if (other.source != 0 && ChannelState(i) == AUDIO_STOPPED) {
      unsigned int lent = other.source;
      other.source = 0;
      return lent;
    }
  }
  return 0;
}

bool gxtkAudio::SourceStopped(unsigned int source) {
  ALint st = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &st);
  return st == AL_STOPPED;
}

// ---------------------------------------------------------------- device

gxtkAudio::gxtkAudio() { Init(true); }

gxtkAudio::gxtkAudio(NoOpenAL) { Init(false); }

namespace {

// The game ends through exit() (Quit, F4, the close button), which never runs
// the device's destructor; close the live device's context and device on the
// way out so OpenAL's own exit-time cleanup finds nothing left open.
void CloseLiveDeviceAtExit() {
  gxtkAudio* a = gxtkAudio::audio;
  if (!a) return;
  a->StopPreload();  // a tune still decoding must not outlive the program (nor the device)
  if (a->alcContext) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(a->alcContext));
    a->alcContext = nullptr;
  }
  if (a->alcDevice) {
    alcCloseDevice(static_cast<ALCdevice*>(a->alcDevice));
    a->alcDevice = nullptr;
  }
}

#ifndef __EMSCRIPTEN__
// ALSA's error handler type; the library prints through it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// Without a sound device the audio libraries would fill the terminal with
// lines meant for their developers: OpenAL Soft's log (unless the player set
// ALSOFT_LOGLEVEL) and ALSA's error lines, when OpenAL Soft goes through ALSA.
// The game says itself, in one line, that it plays without sound.
void QuietAudioLibraries() {
  setenv("ALSOFT_LOGLEVEL", "0", 0);
#ifndef __EMSCRIPTEN__
  // The same libasound that OpenAL Soft loads; it stays loaded for the process.
  static void* const alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(QuietAlsa);
#endif
}

}  // namespace

void gxtkAudio::Init(bool openDevice) {
  audio = this;
  _generation = ++g_generations;
  g_liveGeneration = _generation;
  g_discarded.clear();  // names of an earlier device mean nothing here
  for (gxtkChannel& c : channels) c.owner = this;
  if (!openDevice) return;

  QuietAudioLibraries();
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) device = alcOpenDevice("Generic Hardware");
  if (!device) device = alcOpenDevice("Generic Software");
  if (device) {
    static const bool closeAtExit = std::atexit(CloseLiveDeviceAtExit) == 0;
    (void)closeAtExit;
    alcDevice = device;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
      bbPrintError(AUDIO_NO_DEVICE_LINE);
    } else {
      alcContext = context;
      if (!alcMakeContextCurrent(context)) bbPrintError(AUDIO_NO_DEVICE_LINE);
    }
  } else {
    bbPrintError(AUDIO_NO_DEVICE_LINE);
  }
  alDistanceModel(AL_NONE);
  channels[AUDIO_MUSIC_CHANNEL].AL_Source();
}

gxtkAudio::~gxtkAudio() {
  DropPreload();
  for (gxtkChannel& c : channels) {
    if (c.source) {
      alSourceStop(c.source);
      alSourcei(c.source, AL_BUFFER, 0);
      alDeleteSources(1, &c.source);
      c.source = 0;
    }
    if (c.sample) c.sample->Release();
    c.sample = nullptr;
    c.state = AUDIO_STOPPED;
  }
  if (g_liveGeneration == _generation) {
    for (ALuint b : g_discarded) alDeleteBuffers(1, &b);
    g_discarded.clear();
    g_liveGeneration = 0;
  }
  if (alcContext) {
    ALCcontext* context = static_cast<ALCcontext*>(alcContext);
    if (alcGetCurrentContext() == context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
  }
  if (alcDevice) alcCloseDevice(static_cast<ALCdevice*>(alcDevice));
  if (audio == this) audio = nullptr;
  if (bb_audio_device == this) bb_audio_device = nullptr;
}

namespace {

// Applies op to every channel the device counts as playing whose source OpenAL
// reports in the state from.
void ForPlayingChannels(gxtkChannel* channels, ALint from, void (*op)(ALuint)) {
  for (int i = 0; i < AUDIO_CHANNELS; ++i) {
    gxtkChannel& c = channels[i];
    if (c.state != AUDIO_PLAYING) continue;
    ALint st = 0;
    alGetSourcei(c.source, AL_SOURCE_STATE, &st);
    if (st == from) op(c.source);
  }
}

}  // namespace

int gxtkAudio::Suspend() {
  ForPlayingChannels(channels, AL_PLAYING, [](ALuint s) { alSourcePause(s); });
  return 0;
}

int gxtkAudio::Resume() {
  ForPlayingChannels(channels, AL_PAUSED, [](ALuint s) { alSourcePlay(s); });
  return 0;
}

// ---------------------------------------------------------------- loading

gxtkSample* gxtkAudio::LoadSample(const bbString& path) {
  FlushDiscarded();
  gxtkSample* sample = new gxtkSample;
  if (LoadSample__UNSAFE__(sample, path)) return sample;
  sample->Release();
  return nullptr;
}

bool gxtkAudio::LoadSample__UNSAFE__(gxtkSample* sample, const bbString& path) {
  if (!BBGame::_game) return false;
  int length = 0, channelCount = 0, format = 0, hertz = 0;
  unsigned char* data = BBGame::_game->LoadAudioData(path, &length, &channelCount, &format, &hertz);
  if (!data) return false;
  return FillSample(sample, data, length, channelCount, format, hertz);
}

bool gxtkAudio::FillSample(gxtkSample* sample, unsigned char* data, int length, int channelCount,
                           int format, int hertz) {
  long long bytes = static_cast<long long>(length) * channelCount * format;
  if (bytes < 0 || bytes > INT_MAX) {
    free(data);
    return false;
  }
  ALenum alFormat = 0;  // anything but 8/16-bit mono/stereo: OpenAL refuses it, the sample is silent
  if (format == 1 && channelCount == 1) alFormat = AL_FORMAT_MONO8;
  if (format == 1 && channelCount == 2) alFormat = AL_FORMAT_STEREO8;
  if (format == 2 && channelCount == 1) alFormat = AL_FORMAT_MONO16;
  if (format == 2 && channelCount == 2) alFormat = AL_FORMAT_STEREO16;
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, alFormat, data, static_cast<ALsizei>(bytes), hertz);
  free(data);
  sample->buffer = buffer;
  sample->_device = _generation;
  return true;
}

unsigned int gxtkAudio::BufferOf(gxtkSample* sample) {
  return sample && sample->_device == _generation ? sample->buffer : 0;
}

void gxtkAudio::FlushDiscarded() {
  if (g_discarded.empty()) return;
  if (gxtkAudio* a = audio) {
    for (gxtkChannel& c : a->channels) {
      if (c.state != AUDIO_STOPPED && a->SourceStopped(c.source)) alSourcei(c.source, AL_BUFFER, 0);
    }
  }
  std::vector<ALuint> kept;
  for (ALuint b : g_discarded) {
    alGetError();
    alDeleteBuffers(1, &b);
    if (alGetError() != AL_NO_ERROR) kept.push_back(b);  // still attached somewhere
  }
  g_discarded.swap(kept);
}

int gxtkAudio::DiscardedCount() { return static_cast<int>(g_discarded.size()); }

// ---------------------------------------------------------------- playing

int gxtkAudio::PlaySample(gxtkSample* sample, int channel, int flags) {
  if (!ValidChannel(channel)) return -1;
  FlushDiscarded();
  gxtkChannel& c = channels[channel];
  ALuint source = c.AL_Source();
  if (!source) return -1;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(BufferOf(sample)));
  alSourcei(source, AL_LOOPING, flags ? AL_TRUE : AL_FALSE);
  alSourcePlay(source);
  if (sample) sample->Retain();
  if (c.sample) c.sample->Release();
  c.sample = sample;
  c.flags = flags;
  c.state = AUDIO_PLAYING;
  return 0;
}

int gxtkAudio::StopChannel(int channel) {
  if (!ValidChannel(channel)) return 0;
  gxtkChannel& c = channels[channel];
  if (c.state != AUDIO_STOPPED) {
    alSourceStop(c.source);
    c.state = AUDIO_STOPPED;
  }
  return 0;
}

int gxtkAudio::PauseChannel(int channel) {
  if (!ValidChannel(channel)) return 0;
  gxtkChannel& c = channels[channel];
  if (c.state != AUDIO_PLAYING) return 0;
  if (SourceStopped(c.source)) {
    c.state = AUDIO_STOPPED;
  } else {
    alSourcePause(c.source);
    c.state = AUDIO_PAUSED;
  }
  return 0;
}

int gxtkAudio::ResumeChannel(int channel) {
  if (!ValidChannel(channel)) return 0;
  gxtkChannel& c = channels[channel];
  if (c.state == AUDIO_PAUSED) {
    alSourcePlay(c.source);
    c.state = AUDIO_PLAYING;
  }
  return 0;
}

int gxtkAudio::ChannelState(int channel) {
  if (!ValidChannel(channel)) return AUDIO_STOPPED;
  gxtkChannel& c = channels[channel];
  if (c.state == AUDIO_PLAYING && SourceStopped(c.source)) c.state = AUDIO_STOPPED;
  return c.state;
}

int gxtkAudio::SetVolume(int channel, float volume) {
  if (ValidChannel(channel)) alSourcef(channels[channel].AL_Source(), AL_GAIN, volume);
  return 0;
}

int gxtkAudio::SetPan(int channel, float pan) {
  if (ValidChannel(channel)) {
    alSource3f(channels[channel].AL_Source(), AL_POSITION, std::sin(pan), 0.0f, -std::cos(pan));
  }
  return 0;
}

int gxtkAudio::SetRate(int channel, float rate) {
  if (ValidChannel(channel)) alSourcef(channels[channel].AL_Source(), AL_PITCH, rate);
  return 0;
}

// ---------------------------------------------------------------- music

// A tune decoded ahead: the worker fills data and the counts, then sets done;
// the main thread joins it before touching them and uploads the block once
// (UploadPreloadedMusic ahead of time, or the first PlayMusic). Setting stop
// makes the worker give up at its next block: the tune is dropped (or the
// program is leaving) and nobody waits for a whole decoding.
struct gxtkAudio::Preload {
  bbString path;
  std::thread worker;
  std::atomic<bool> done{false};
  std::atomic<bool> stop{false};
  unsigned char* data = nullptr;  // decoded block until uploaded (malloc'd)
  int length = 0, channels = 0, format = 0, hertz = 0;
  gxtkSample* sample = nullptr;   // the uploaded tune, kept for replays (one reference)
};

int gxtkAudio::PlayMusic(const bbString& path, int flags) {
  StopMusic();
  gxtkSample* sample = TakePreload(path);
  if (!sample) sample = LoadSample(path);
  if (!sample) return -1;
  PlaySample(sample, AUDIO_MUSIC_CHANNEL, flags);
  sample->Release();
  return 0;
}

int gxtkAudio::StopMusic() { return StopChannel(AUDIO_MUSIC_CHANNEL); }
int gxtkAudio::PauseMusic() { return PauseChannel(AUDIO_MUSIC_CHANNEL); }
int gxtkAudio::ResumeMusic() { return ResumeChannel(AUDIO_MUSIC_CHANNEL); }
int gxtkAudio::MusicState() { return ChannelState(AUDIO_MUSIC_CHANNEL); }
int gxtkAudio::SetMusicVolume(float volume) { return SetVolume(AUDIO_MUSIC_CHANNEL, volume); }

int gxtkAudio::PreloadMusic(const bbString& path) {
  if (_preload && _preload->path == path) return 0;
  DropPreload();
  if (!BBGame::_game || AudioFileKind(path) == 0) return -1;
  FILE* f = BBGame::_game->OpenFile(path, u"rb");
  if (!f) return -1;
  Preload* p = new Preload;
  p->path = path;
  // The worker also fills the buffer (OpenAL takes calls from any thread):
  // the main thread never pays for the copy, and the decoded block is freed
  // as soon as OpenAL has its own.
  auto decode = [this, p, f] {
    p->data = DecodeAudioFile(f, p->path, &p->length, &p->channels, &p->format, &p->hertz, &p->stop);
    fclose(f);
    if (!p->stop.load(std::memory_order_relaxed)) FillPreload(p);
    p->done.store(true, std::memory_order_release);
  };
  try {
    p->worker = std::thread([decode] {
      bbLowerThreadPriority();
      decode();
    });
  } catch (const std::system_error&) {
    decode();  // no thread to be had: decode here and now
  }
  _preload = p;
  return 0;
}

int gxtkAudio::MusicPreloaded(const bbString& path) {
  Preload* p = _preload;
  if (!p || p->path != path || !p->done.load(std::memory_order_acquire)) return MUSIC_NOT_READY;
  if (p->sample) return MUSIC_UPLOADED;
  return p->data ? MUSIC_DECODED : MUSIC_NOT_READY;  // no data: the decoding failed
}

int gxtkAudio::UploadPreloadedMusic(const bbString& path) {
  Preload* p = _preload;
  if (p && p->path == path && p->done.load(std::memory_order_acquire)) UploadPreload(p);
  return MusicPreloaded(path);
}

void gxtkAudio::StopPreload() {
  Preload* p = _preload;
  if (!p || !p->worker.joinable()) return;
  p->stop.store(true, std::memory_order_relaxed);
  p->worker.join();
}

void gxtkAudio::UploadPreload(Preload* p) {
  if (p->worker.joinable()) p->worker.join();
  FillPreload(p);
}

void gxtkAudio::FillPreload(Preload* p) {
  if (p->sample || !p->data) return;
  gxtkSample* sample = new gxtkSample;
  unsigned char* data = p->data;
  p->data = nullptr;
  if (FillSample(sample, data, p->length, p->channels, p->format, p->hertz)) {
    p->sample = sample;
  } else {
    sample->Release();
  }
}

gxtkSample* gxtkAudio::TakePreload(const bbString& path) {
  Preload* p = _preload;
  if (!p || p->path != path) return nullptr;
  UploadPreload(p);  // waits for the worker if it has not finished
  if (!p->sample) {
    DropPreload();
    return nullptr;
  }
  p->sample->Retain();
  return p->sample;
}

void gxtkAudio::DropPreload() {
  Preload* p = _preload;
  if (!p) return;
  _preload = nullptr;
  p->stop.store(true, std::memory_order_relaxed);  // its result is not wanted: no need to finish
  if (p->worker.joinable()) p->worker.join();
  free(p->data);
  if (p->sample) p->sample->Release();
  delete p;
}

// ---------------------------------------------------------------- module

c_Sound* c_Sound::m_new(gxtkSample* sample) {
  m_sample = sample;
  return this;
}

c_Sound::~c_Sound() {
  if (m_sample) m_sample->Release();
}

int c_Sound::p_Discard() {
  if (m_sample) m_sample->Discard();
  return 0;
}

int bb_audio_SetAudioDevice(gxtkAudio* device) {
  bb_audio_device = device;
  return 0;
}

c_Sound* bb_audio_LoadSound(const bbString& path) {
  if (!bb_audio_device) return nullptr;
  gxtkSample* sample = bb_audio_device->LoadSample(bb_data_FixDataPath(path));
  if (!sample) return nullptr;
  return (new c_Sound)->m_new(sample);
}

int bb_audio_PlaySound(c_Sound* sound, int channel, int flags) {
  if (bb_audio_device && sound && sound->m_sample) {
    bb_audio_device->PlaySample(sound->m_sample, channel, flags);
  }
  return 0;
}

int bb_audio_StopChannel(int channel) {
  return bb_audio_device ? bb_audio_device->StopChannel(channel) : 0;
}

int bb_audio_PauseChannel(int channel) {
  return bb_audio_device ? bb_audio_device->PauseChannel(channel) : 0;
}

int bb_audio_ResumeChannel(int channel) {
  return bb_audio_device ? bb_audio_device->ResumeChannel(channel) : 0;
}

int bb_audio_ChannelState(int channel) {
  return bb_audio_device ? bb_audio_device->ChannelState(channel) : 0;
}

int bb_audio_SetChannelVolume(int channel, float volume) {
  return bb_audio_device ? bb_audio_device->SetVolume(channel, volume) : 0;
}

int bb_audio_SetChannelPan(int channel, float pan) {
  return bb_audio_device ? bb_audio_device->SetPan(channel, pan) : 0;
}

int bb_audio_SetChannelRate(int channel, float rate) {
  return bb_audio_device ? bb_audio_device->SetRate(channel, rate) : 0;
}

int bb_audio_PlayMusic(const bbString& path, int flags) {
  return bb_audio_device ? bb_audio_device->PlayMusic(bb_data_FixDataPath(path), flags) : -1;
}

int bb_audio_PreloadMusic(const bbString& path) {
  return bb_audio_device ? bb_audio_device->PreloadMusic(bb_data_FixDataPath(path)) : -1;
}

int bb_audio_MusicPreloaded(const bbString& path) {
  return bb_audio_device ? bb_audio_device->MusicPreloaded(bb_data_FixDataPath(path)) : MUSIC_NOT_READY;
}

int bb_audio_UploadPreloadedMusic(const bbString& path) {
  return bb_audio_device ? bb_audio_device->UploadPreloadedMusic(bb_data_FixDataPath(path)) : MUSIC_NOT_READY;
}

int bb_audio_StopMusic() { return bb_audio_device ? bb_audio_device->StopMusic() : 0; }
int bb_audio_PauseMusic() { return bb_audio_device ? bb_audio_device->PauseMusic() : 0; }
int bb_audio_ResumeMusic() { return bb_audio_device ? bb_audio_device->ResumeMusic() : 0; }
int bb_audio_MusicState() { return bb_audio_device ? bb_audio_device->MusicState() : 0; }

int bb_audio_SetMusicVolume(float volume) {
  return bb_audio_device ? bb_audio_device->SetMusicVolume(volume) : 0;
}
