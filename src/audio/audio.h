// audio.h - the audio device: numbered OpenAL channels, samples and music.
//
// What it does: plays decoded sounds through OpenAL on 33 channels. Channels
// 0..31 carry sound effects, channel 32 (AUDIO_MUSIC_CHANNEL) the music. A
// sound is decoded whole into one OpenAL buffer (gxtkSample, wrapped for the
// game in a c_Sound); playing it binds that buffer to the channel's source.
// Music is a sample loaded whole and played on channel 32.
//
// Sources are made on a channel's first use; when OpenAL can make no more, a
// stopped effect channel lends its source (lowest number first). Buffers of
// released samples go to a discarded list and are deleted at a later load or
// play, once no source holds them any more.
//
// Threads: main thread only; nothing is locked. The one exception is
// PreloadMusic, whose worker thread decodes a single file into a block of its
// own and fills a new OpenAL buffer from it (OpenAL takes calls from any
// thread); the main thread touches the result only after the worker is done
// (release/acquire) and joins it before using it. The worker is stopped at
// its next block and joined at exit (exit() through bbError, Quit, F4, the
// close button), so leaving never waits for a whole tune.
//
// No device: when OpenAL cannot open a device or context, the constructor
// prints why and the device carries on silently (loads still decode, plays
// return -1 or do nothing). Every bb_audio_ function does nothing (returns 0,
// -1 for PlayMusic and PreloadMusic, none for LoadSound) while
// bb_audio_device is null.
//
// Ownership: a gxtkSample is reference counted. LoadSample returns it with
// one reference that belongs to the caller (drop it with Release); a channel
// holds its own reference to the sample it last played, so a sample the game
// dropped plays to its end. A c_Sound owns one reference to its sample.
//
// Channel numbers outside 0..32 are ignored (0, or -1 from PlaySample).
#pragma once

#include <vector>

#include "host/bbstd.h"

enum : int {
  AUDIO_EFFECT_CHANNELS = 32,  // effect channels 0..31
  AUDIO_MUSIC_CHANNEL = 32,    // the music channel
  AUDIO_CHANNELS = 33,         // channel records, 0..32
};

// Progress of a preloaded tune (gxtkAudio::MusicPreloaded).
enum : int {
  MUSIC_NOT_READY = 0,  // not preloaded, still decoding, or the decoding failed
  MUSIC_DECODED = 1,    // decoded, waiting to be uploaded into its buffer
  MUSIC_UPLOADED = 2,   // in its buffer: PlayMusic starts it at once
};

// Channel states.
enum : int {
  AUDIO_STOPPED = 0,
  AUDIO_PLAYING = 1,
  AUDIO_PAUSED = 2,
};

// The one line (after BB_LINE_PREFIX) a machine gets when no sound device
// opens; the game goes on silently.
inline constexpr char AUDIO_NO_DEVICE_LINE[] = "no sound device; playing without sound";

class gxtkAudio;

// One decoded sound held in an OpenAL buffer.
class gxtkSample {
 public:
  unsigned int buffer = 0;  // OpenAL buffer name; 0 = none

  gxtkSample();
  gxtkSample(const gxtkSample&) = delete;
  gxtkSample& operator=(const gxtkSample&) = delete;

  void Retain();   // adds a reference
  void Release();  // drops one; the last one destroys the sample
  // Releases the buffer now (to the discarded list) and sets it to 0.
  int Discard();

 private:
  friend class gxtkAudio;
  ~gxtkSample();    // through Release only
  int _refs = 1;    // references; the creator holds the first
  int _device = 0;  // generation of the device that made the buffer
};

// One numbered channel of the device.
class gxtkChannel {
 public:
  unsigned int source = 0;       // OpenAL source name; 0 = none yet
  gxtkSample* sample = nullptr;  // last sample played here (one reference held)
  int flags = 0;                 // flags of the last play (non-zero: looping)
  int state = AUDIO_STOPPED;     // 0 stopped, 1 playing, 2 paused
  gxtkAudio* owner = nullptr;    // the device this channel belongs to

  // The channel's source, obtained first if needed (a new one, or one lent
  // by a stopped effect channel); 0 when none can be had.
  unsigned int AL_Source();
};

class gxtkAudio {
 public:
  static gxtkAudio* audio;  // the one device, set by the constructor

  void* alcDevice = nullptr;           // ALCdevice*; null when none could be opened
  void* alcContext = nullptr;          // ALCcontext*; null when none could be made
  gxtkChannel channels[AUDIO_CHANNELS];

  // Opens the default OpenAL device (then "Generic Hardware", then "Generic
  // Software"), makes a context current, switches distance attenuation off and
  // makes the music channel's source. Failures print a line and leave the
  // device silent.
  gxtkAudio();
  // Stops and deletes every source and buffer of this device and closes it.
  virtual ~gxtkAudio();
  gxtkAudio(const gxtkAudio&) = delete;
  gxtkAudio& operator=(const gxtkAudio&) = delete;

  // Focus loss and regain: pause what plays, and resume exactly that.
  virtual int Suspend();
  virtual int Resume();
  // A new sample with the decoded file (one reference, the caller's), or null.
  virtual gxtkSample* LoadSample(const bbString& path);
  // Fills sample's buffer from the file; false when it cannot be decoded.
  virtual bool LoadSample__UNSAFE__(gxtkSample* sample, const bbString& path);
  // 0, or -1 when the channel can get no source (nothing plays).
  virtual int PlaySample(gxtkSample* sample, int channel, int flags);
  virtual int StopChannel(int channel);
  virtual int PauseChannel(int channel);
  virtual int ResumeChannel(int channel);
  virtual int ChannelState(int channel);  // 0 stopped, 1 playing, 2 paused
  virtual int SetVolume(int channel, float volume);  // source gain; 1 is full
  virtual int SetPan(int channel, float pan);        // radians; + right, - left
  virtual int SetRate(int channel, float rate);      // source pitch; 1 is normal
  // Stops the music, loads the file whole and plays it on channel 32
  // (flags non-zero: loop); -1 when the file cannot be loaded.
  virtual int PlayMusic(const bbString& path, int flags);
  virtual int StopMusic();
  virtual int PauseMusic();
  virtual int ResumeMusic();
  virtual int MusicState();
  virtual int SetMusicVolume(float volume);

  // Music decoded ahead. PreloadMusic opens the file now and decodes it on a
  // worker thread; a later PlayMusic of the same path then plays the decoded
  // tune (waiting for the worker if it has not finished), and so does every
  // later replay of it: the decoded tune stays in its buffer (about 10 MB per
  // minute of 44.1 kHz stereo). One tune is held at a time: preloading
  // another path drops the previous one. Returns 0, or -1
  // when the file cannot be opened or has no known extension.
  //
  // Putting the decoded block into its OpenAL buffer costs tens of
  // milliseconds per minute of music (OpenAL copies it into memory of its
  // own): the worker does that too, right after decoding, and frees the
  // block. UploadPreloadedMusic is left for a tune whose worker could not
  // fill its buffer; otherwise the first PlayMusic does it.
  int PreloadMusic(const bbString& path);
  // The preloaded tune's progress (MUSIC_ states); MUSIC_NOT_READY too when
  // path is not the preloaded tune or its decoding failed. Never waits.
  int MusicPreloaded(const bbString& path);
  // When path's decoding has finished, uploads the decoded block into its
  // buffer (once; here, on the main thread); never waits for the worker.
  // Returns MusicPreloaded(path): MUSIC_UPLOADED when a PlayMusic of it
  // starts at once.
  int UploadPreloadedMusic(const bbString& path);

  // Has the preload worker, if one runs, give up at its next block (an Ogg
  // frame, a piece of a WAV) and waits for it; the tune it was decoding is
  // lost. Done at exit, so leaving the program takes one block at most.
  void StopPreload();

  // Deletes the discarded buffers that no source holds any more.
  static void FlushDiscarded();
  // Buffers waiting in the discarded list (for tests).
  static int DiscardedCount();

 protected:
  // A device that opens no OpenAL device at all (for recording stand-ins in
  // tests): every operation of the base then acts on no context.
  struct NoOpenAL {};
  explicit gxtkAudio(NoOpenAL);

 private:
  struct Preload;  // a decoding in flight or finished (audio.cpp)
  Preload* _preload = nullptr;

  friend class gxtkChannel;
  int _generation = 0;  // distinguishes this device's buffers from an earlier device's

  void Init(bool openDevice);
  unsigned int LendSource();   // a stopped effect channel's source, taken from it; 0 if none
  bool SourceStopped(unsigned int source);
  unsigned int BufferOf(gxtkSample* sample);  // 0 unless the sample's buffer is this device's
  bool FillSample(gxtkSample* sample, unsigned char* data, int length, int channels, int format,
                  int hertz);  // uploads and frees data
  void DropPreload();
  void UploadPreload(Preload* p);  // joins the worker, uploads the block once
  void FillPreload(Preload* p);    // the decoded block into a new buffer, once; frees the block
  gxtkSample* TakePreload(const bbString& path);  // null unless path is the preloaded one
  bool ValidChannel(int channel) const { return channel >= 0 && channel < AUDIO_CHANNELS; }
};

// The game's handle of a sound.
class c_Sound {
 public:
  gxtkSample* m_sample = nullptr;  // one reference owned; null = none

  c_Sound() = default;
  c_Sound(const c_Sound&) = delete;
  c_Sound& operator=(const c_Sound&) = delete;
  // Takes over the caller's reference to sample.
  c_Sound* m_new(gxtkSample* sample);
  c_Sound* m_new() { return this; }
  ~c_Sound();
  // Drops the sample's buffer now.
  int p_Discard();
};

// The device the module functions act on (set by the delegate at start).
extern gxtkAudio* bb_audio_device;

int bb_audio_SetAudioDevice(gxtkAudio* device);
// A new sound from the data path (bb_data_FixDataPath), or null. The caller owns it (delete).
c_Sound* bb_audio_LoadSound(const bbString& path);
int bb_audio_PlaySound(c_Sound* sound, int channel, int flags);
int bb_audio_StopChannel(int channel);
int bb_audio_PauseChannel(int channel);
int bb_audio_ResumeChannel(int channel);
int bb_audio_ChannelState(int channel);
int bb_audio_SetChannelVolume(int channel, float volume);
int bb_audio_SetChannelPan(int channel, float pan);
int bb_audio_SetChannelRate(int channel, float rate);
// 0, or -1 when the file cannot be loaded (or there is no device).
int bb_audio_PlayMusic(const bbString& path, int flags);
// Decodes a data-path tune ahead on a worker thread (gxtkAudio::PreloadMusic).
int bb_audio_PreloadMusic(const bbString& path);
int bb_audio_MusicPreloaded(const bbString& path);
// Uploads a decoded data-path tune into its buffer (gxtkAudio::UploadPreloadedMusic).
int bb_audio_UploadPreloadedMusic(const bbString& path);
int bb_audio_StopMusic();
int bb_audio_PauseMusic();
int bb_audio_ResumeMusic();
int bb_audio_MusicState();
int bb_audio_SetMusicVolume(float volume);
