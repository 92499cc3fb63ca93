// The OpenAL device on OpenAL Soft's null backend: channel states, source
// lending, lazy buffer deletion, focus loss, music and the module functions.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "audio/audio.h"
#include "audio_fixtures.h"

using namespace audiotest;

namespace {

// Every case here plays through the null backend unless it runs as a child
// process of the capture tests, which choose their own backend.
const bool kNullBackend = [] {
  // OpenAL Soft reads ALSOFT_DRIVERS when it starts up, so the variable is set during static
  // initialisation, before main runs a test. The last argument, 1, overwrites a value inherited
  // from the shell.
  if (!getenv("TAMVEX_AUDIO_CHILD")) setenv("ALSOFT_DRIVERS", "null", 1);
  return true;
}();

// Asks OpenAL itself instead of the device's own fields. v starts at 0 because a refused query
// leaves it untouched.
ALint SourceInt(ALuint source, ALenum what) {
  ALint v = 0;
  alGetSourcei(source, what, &v);
  return v;
}

float SourceFloat(ALuint source, ALenum what) {
  ALfloat v = 0;
  alGetSourcef(source, what, &v);
  return v;
}

// Opens a fresh device for each case and makes it the one the module functions reach. The tests
// compare two views of a channel: the state field kept in channels, and the source's state as
// OpenAL reports it. The two may differ on purpose.
class Device : public ::testing::Test {
 protected:
  tv::TempDir dir{"tvaudio-"};
  // Its loads counter tells a tune decoded at play time from one that a preload had ready.
  DecodingHost host;
  std::unique_ptr<gxtkAudio> audio;

  void SetUp() override {
    ASSERT_TRUE(kNullBackend);
    audio = std::make_unique<gxtkAudio>();
    bb_audio_SetAudioDevice(audio.get());
    // The AL calls in the cases need a current context, so this assertion is fatal and the test
    // body is skipped without one.
    ASSERT_NE(nullptr, audio->alcContext) << "OpenAL's null backend did not open";
  }
  // Destroys the device while host and dir still exist, since the fixture's members go after
  // TearDown.
  void TearDown() override { audio.reset(); }

  // A WAV tone file in the test's folder.
  std::string ToneFile(const std::string& name, double seconds, double freq = 440) {
    // The cast rounds down: 0.05 s gives 0.05 * 22050 = 1102.5, so 1102 frames.
    int frames = int(seconds * 22050);
    return dir.Write(name, PcmWav(1, 22050, 16, ToneData(freq, 22050, frames, 1)));
  }
  // The caller owns a reference to the sample and gives it back with Release. A failed load comes
  // back as null, hence the assertions on the result in several tests.
  gxtkSample* Tone(const std::string& name, double seconds) {
    return audio->LoadSample(bbStr(ToneFile(name, seconds)));
  }
  // 0 means the channel has no source: it has not needed one yet, or has lent it away. The number
  // is used as an index unchecked, so it must be inside the range.
  ALuint Source(int channel) { return audio->channels[channel].source; }

  // Waits (up to 3 s) until the channel's sound has ended in OpenAL.
  bool WaitUntilStoppedInOpenAL(int channel) {
    // 300 rounds of 10 ms make the 3 s. The loop asks OpenAL and not ChannelState, because
    // ChannelState corrects the stored state, which one test needs to find still uncorrected.
    for (int i = 0; i < 300; ++i) {
      if (SourceInt(Source(channel), AL_SOURCE_STATE) == AL_STOPPED) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

// The music channel owns a source from the start, while effect channels get theirs on first use.
// With the distance model off, a source's position changes its direction but not its loudness.
TEST_F(Device, opensWithTheMusicSourceAndNoAttenuation) {
  EXPECT_EQ(audio.get(), gxtkAudio::audio);
  EXPECT_NE(0u, Source(AUDIO_MUSIC_CHANNEL));
  for (int c = 0; c < AUDIO_EFFECT_CHANNELS; ++c) EXPECT_EQ(0u, Source(c));
  EXPECT_EQ(AL_NONE, alGetInteger(AL_DISTANCE_MODEL));
}

TEST_F(Device, finishedSoundReadsStoppedAndCannotBePaused) {
  gxtkSample* s = Tone("short.wav", 0.05);
  ASSERT_NE(nullptr, s);
  ASSERT_EQ(0, audio->PlaySample(s, 4, 0));
  EXPECT_EQ(AUDIO_PLAYING, audio->ChannelState(4));
  ASSERT_TRUE(WaitUntilStoppedInOpenAL(4));
  EXPECT_EQ(AUDIO_PLAYING, audio->channels[4].state);  // not corrected until read
  EXPECT_EQ(AUDIO_STOPPED, audio->ChannelState(4));

  // Channel 5 is not read through ChannelState before the pause, so PauseChannel has to notice by
  // itself that the sound has ended. Otherwise a finished sound would be recorded as paused.
  ASSERT_EQ(0, audio->PlaySample(s, 5, 0));
  ASSERT_TRUE(WaitUntilStoppedInOpenAL(5));
  audio->PauseChannel(5);
  EXPECT_EQ(AUDIO_STOPPED, audio->channels[5].state);
  s->Release();
}

TEST_F(Device, pauseResumeAndStopFollowTheStates) {
  gxtkSample* s = Tone("loop.wav", 0.2);
  ASSERT_NE(nullptr, s);
  audio->ResumeChannel(2);  // nothing to resume
  EXPECT_EQ(AUDIO_STOPPED, audio->ChannelState(2));
  // The last argument asks for looping. Without it the 0.2 s sound could run out between the steps
  // below and read as stopped.
  audio->PlaySample(s, 2, 1);
  EXPECT_EQ(AL_TRUE, SourceInt(Source(2), AL_LOOPING));
  audio->PauseChannel(2);
  EXPECT_EQ(AUDIO_PAUSED, audio->ChannelState(2));
  EXPECT_EQ(AL_PAUSED, SourceInt(Source(2), AL_SOURCE_STATE));
  audio->PauseChannel(2);  // already paused: no change
  EXPECT_EQ(AUDIO_PAUSED, audio->ChannelState(2));
  audio->ResumeChannel(2);
  EXPECT_EQ(AUDIO_PLAYING, audio->ChannelState(2));
  EXPECT_EQ(AL_PLAYING, SourceInt(Source(2), AL_SOURCE_STATE));
  audio->StopChannel(2);
  EXPECT_EQ(AUDIO_STOPPED, audio->ChannelState(2));
  // Stopping keeps the source attached to the channel, so it can still be queried here and used
  // again by a later play.
  EXPECT_EQ(AL_STOPPED, SourceInt(Source(2), AL_SOURCE_STATE));
  s->Release();
}

TEST_F(Device, playingAgainRestartsAndKeepsVolumePanAndRate) {
  gxtkSample* a = Tone("a.wav", 0.5);
  gxtkSample* b = Tone("b.wav", 0.5);
  ASSERT_TRUE(a && b);
  // Set before the channel ever played: the calls obtain its source.
  audio->SetVolume(3, 0.3f);
  audio->SetRate(3, 1.7f);
  audio->SetPan(3, 1.5707964f);
  // The first play loops and the second does not, so the checks below also show that the second
  // play clears the looping flag left on the shared source.
  audio->PlaySample(a, 3, 1);
  audio->PlaySample(b, 3, 0);
  ALuint src = Source(3);
  EXPECT_EQ(ALint(b->buffer), SourceInt(src, AL_BUFFER));
  EXPECT_EQ(AL_FALSE, SourceInt(src, AL_LOOPING));
  EXPECT_EQ(AL_PLAYING, SourceInt(src, AL_SOURCE_STATE));
  EXPECT_FLOAT_EQ(0.3f, SourceFloat(src, AL_GAIN));
  EXPECT_FLOAT_EQ(1.7f, SourceFloat(src, AL_PITCH));
  ALfloat x, y, z;
  alGetSource3f(src, AL_POSITION, &x, &y, &z);
  // The pan is an angle in radians, placed on the unit circle as x = sin(pan), z = -cos(pan). Half
  // a turn of pi, 1.5707964, gives x = 1 and z = 0. The float is not exactly pi/2, so its cosine
  // is a tiny value and z needs a tolerance.
  EXPECT_NEAR(1.0f, x, 1e-6);
  EXPECT_EQ(0.0f, y);
  EXPECT_NEAR(0.0f, z, 1e-6);
  audio->SetPan(3, 0);
  alGetSource3f(src, AL_POSITION, &x, &y, &z);
  // Pan 0 gives sin 0 = 0 and -cos 0 = -1: straight ahead, as OpenAL's default listener looks
  // along negative z.
  EXPECT_EQ(0.0f, x);
  EXPECT_EQ(-1.0f, z);
  audio->SetPan(3, -1);
  alGetSource3f(src, AL_POSITION, &x, &y, &z);
  // A pan of -1 is one radian to the left, not fully left: x is about -0.84 and z about -0.54.
  EXPECT_FLOAT_EQ(std::sin(-1.0f), x);
  EXPECT_FLOAT_EQ(-std::cos(-1.0f), z);
  a->Release();
  b->Release();
}

TEST_F(Device, focusLossPausesWhatPlaysAndRegainResumesOnlyThat) {
  gxtkSample* s = Tone("loop.wav", 0.3);
  ASSERT_NE(nullptr, s);
  audio->PlaySample(s, 0, 1);
  audio->PlaySample(s, 1, 1);
  audio->PauseChannel(1);  // the game's own pause
  // Sounds and music all loop, so a source that is not playing later was paused and did not simply
  // end.
  ASSERT_EQ(0, audio->PlayMusic(bbStr(ToneFile("m.wav", 0.3)), 1));

  audio->Suspend();
  for (int c : {0, 1, int(AUDIO_MUSIC_CHANNEL)}) EXPECT_EQ(AL_PAUSED, SourceInt(Source(c), AL_SOURCE_STATE)) << c;
  // Suspend pauses the sources in OpenAL but leaves the state fields as the game set them. Channel
  // 0 still says playing while its source is paused, which keeps a focus pause distinct from the
  // game's own pause on channel 1.
  EXPECT_EQ(AUDIO_PLAYING, audio->channels[0].state);
  EXPECT_EQ(AUDIO_PLAYING, audio->channels[AUDIO_MUSIC_CHANNEL].state);

  audio->Resume();
  EXPECT_EQ(AL_PLAYING, SourceInt(Source(0), AL_SOURCE_STATE));
  EXPECT_EQ(AL_PAUSED, SourceInt(Source(1), AL_SOURCE_STATE));
  EXPECT_EQ(AL_PLAYING, SourceInt(Source(AUDIO_MUSIC_CHANNEL), AL_SOURCE_STATE));
  EXPECT_EQ(AUDIO_PAUSED, audio->ChannelState(1));
  s->Release();
}

TEST_F(Device, secondTuneReplacesTheFirstWhoseBufferGoesLater) {
  std::string first = ToneFile("one.wav", 0.3), second = ToneFile("two.wav", 0.3);
  ASSERT_EQ(0, audio->PlayMusic(bbStr(first), 1));
  // Read now, because the next PlayMusic puts another sample in the channel and this buffer name
  // could no longer be reached through it.
  ALuint oldBuffer = audio->channels[AUDIO_MUSIC_CHANNEL].sample->buffer;
  ASSERT_EQ(0, audio->PlayMusic(bbStr(second), 1));
  EXPECT_EQ(2, host.loads);  // each tune loaded whole
  EXPECT_EQ(AUDIO_PLAYING, audio->MusicState());
  EXPECT_NE(ALint(oldBuffer), SourceInt(Source(AUDIO_MUSIC_CHANNEL), AL_BUFFER));
  // The replaced tune's buffer is waiting in the discarded list, which DiscardedCount measures.
  EXPECT_EQ(1, gxtkAudio::DiscardedCount());
  EXPECT_TRUE(alIsBuffer(oldBuffer));  // not yet: deletion waits for a load or play

  // The next load deletes it (a load that fails, so no new buffer takes its name).
  EXPECT_EQ(nullptr, audio->LoadSample(bbStr(dir.path() + "/missing.wav")));
  EXPECT_EQ(0, gxtkAudio::DiscardedCount());
  EXPECT_FALSE(alIsBuffer(oldBuffer));

  // A tune that fails to load still ends the one before it: the call returns -1 and the music
  // channel reads stopped, although the second tune was looping.
  EXPECT_EQ(-1, audio->PlayMusic(bbStr(dir.path() + "/missing.ogg"), 1));
  EXPECT_EQ(AUDIO_STOPPED, audio->MusicState());
}

TEST_F(Device, bufferHeldByASourceStaysUntilTheSourceLetsGo) {
  c_Sound* sound = bb_audio_LoadSound(bbStr(ToneFile("held.wav", 0.5)));
  ASSERT_NE(nullptr, sound);
  // Kept in a local because Discard sets the sample's buffer field to 0 at once, while the OpenAL
  // buffer lives on for a time.
  ALuint buffer = sound->m_sample->buffer;
  audio->PlaySample(sound->m_sample, 6, 1);
  audio->StopChannel(6);  // stopped, but the source still holds the buffer
  sound->p_Discard();
  EXPECT_EQ(0u, sound->m_sample->buffer);
  gxtkSample* other = Tone("fx.wav", 0.1);  // a flush: the buffer is still attached
  // OpenAL refuses to delete a buffer that is attached to a source, even a stopped one. The entry
  // therefore has to stay in the list for a later try instead of being dropped.
  EXPECT_EQ(1, gxtkAudio::DiscardedCount());
  EXPECT_TRUE(alIsBuffer(buffer));
  audio->PlaySample(other, 6, 0);  // the source lets go; the next flush deletes it
  audio->PlaySample(other, 7, 0);
  EXPECT_EQ(0, gxtkAudio::DiscardedCount());
  EXPECT_FALSE(alIsBuffer(buffer));
  other->Release();
  delete sound;
}

TEST_F(Device, droppedSamplePlaysToItsEnd) {
  gxtkSample* s = Tone("drop.wav", 0.5);
  // Copied before the Release below, after which this test no longer owns s. There is no second
  // Release at the end for the same reason.
  ALuint buffer = s->buffer;
  audio->PlaySample(s, 8, 0);
  s->Release();  // the game lets go; the channel keeps it
  EXPECT_EQ(0, gxtkAudio::DiscardedCount());
  EXPECT_TRUE(alIsBuffer(buffer));
  EXPECT_EQ(AL_PLAYING, SourceInt(Source(8), AL_SOURCE_STATE));
}

TEST_F(Device, lendsTheLowestStoppedSourceWhenOpenALRunsOut) {
  gxtkSample* s = Tone("lend.wav", 0.5);
  ASSERT_NE(nullptr, s);
  audio->SetVolume(5, 0.5f);   // channel 5 gets a source, stays stopped
  audio->SetVolume(2, 0.25f);  // so does channel 2, the lower one
  ALuint lent = Source(2);
  std::vector<ALuint> hoard;  // take every remaining source
  for (;;) {
    ALuint extra = 0;
    // Clears any earlier error, so that the check after alGenSources speaks for that call alone.
    // The loop ends when OpenAL has no source left to give; the size limit guards against a
    // backend that would go on without end.
    alGetError();
    alGenSources(1, &extra);
    if (alGetError() != AL_NO_ERROR) break;
    hoard.push_back(extra);
    ASSERT_LT(hoard.size(), 100000u);
  }
  // Channels 2 and 5 both hold stopped sources, and channel 7 has none. Taking the lowest means
  // channel 2 lends, is left with source 0, and its gain of 0.25 goes along to channel 7.
  ASSERT_EQ(0, audio->PlaySample(s, 7, 1));
  EXPECT_EQ(lent, Source(7));
  EXPECT_EQ(0u, Source(2));
  EXPECT_FLOAT_EQ(0.25f, SourceFloat(lent, AL_GAIN));  // a lent source keeps its settings

  // Channels 5 and 7 now both loop, so channel 9 finds nothing to borrow. The play returns -1 and
  // must not leave the channel marked as playing.
  audio->PlaySample(s, 5, 1);  // now no effect channel with a source is stopped
  EXPECT_EQ(-1, audio->PlaySample(s, 9, 1));
  EXPECT_EQ(AUDIO_STOPPED, audio->ChannelState(9));
  audio->SetVolume(9, 0.5f);  // acts on source 0: refused, harmless
  // These sources belong to the test and not to the device, so they are given back here while the
  // context is still open.
  alDeleteSources(ALsizei(hoard.size()), hoard.data());
  s->Release();
}

TEST_F(Device, channelNumbersOutsideTheRangeAreIgnored) {
  gxtkSample* s = Tone("x.wav", 0.1);
  // The sample is valid, so the -1 can be put down to the channel number. The list has a number
  // below the range and two above it, since a check on one side would let the other index outside
  // channels.
  for (int c : {-1, 33, 1000}) {
    EXPECT_EQ(-1, audio->PlaySample(s, c, 0));
    audio->StopChannel(c);
    audio->PauseChannel(c);
    audio->ResumeChannel(c);
    audio->SetVolume(c, 1);
    audio->SetPan(c, 1);
    audio->SetRate(c, 1);
    EXPECT_EQ(AUDIO_STOPPED, audio->ChannelState(c));
  }
  s->Release();
}

TEST_F(Device, unplayableFilesLoadAsNoneOrSilence) {
  EXPECT_EQ(nullptr, bb_audio_LoadSound(bbStr(dir.path() + "/missing.wav")));
  EXPECT_EQ(nullptr, bb_audio_LoadSound(bbStr(dir.Write("bad.wav", "RIFFxxxxWAVEjunk"))));
  EXPECT_EQ(0, bb_audio_PlaySound(nullptr, 0, 0));
  // 24-bit data decodes, but OpenAL takes no such format: a silent sample.
  c_Sound* wide = bb_audio_LoadSound(bbStr(dir.Write("w.wav", PcmWav(1, 8000, 24, std::string(300, 'a')))));
  ASSERT_NE(nullptr, wide);
  // Starts at -1 so that the expected 0 has to come from OpenAL. The 300 data bytes are 100 frames
  // of 3 bytes, so an empty buffer is not due to empty input.
  ALint size = -1;
  alGetBufferi(wide->m_sample->buffer, AL_SIZE, &size);
  EXPECT_EQ(0, size);
  delete wide;
}

TEST_F(Device, preloadedTuneStartsWithoutLoadingAgain) {
  std::string path = ToneFile("tune.wav", 0.5);
  EXPECT_EQ(0, audio->MusicPreloaded(bbStr(path)));
  ASSERT_EQ(0, bb_audio_PreloadMusic(bbStr(path)));
  // PreloadMusic returns before its worker is done, so the test polls for up to 3 s until the
  // answer is no longer 0.
  for (int i = 0; i < 300 && !audio->MusicPreloaded(bbStr(path)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(MUSIC_UPLOADED, bb_audio_MusicPreloaded(bbStr(path))) << "the worker filled its buffer";
  EXPECT_EQ(0, bb_audio_PlayMusic(bbStr(path), 1));
  // Remembered so that the replay below can be shown to use the same sample object, not an equal
  // copy.
  gxtkSample* played = audio->channels[AUDIO_MUSIC_CHANNEL].sample;
  EXPECT_EQ(AUDIO_PLAYING, audio->MusicState());
  EXPECT_EQ(AL_TRUE, SourceInt(Source(AUDIO_MUSIC_CHANNEL), AL_LOOPING));
  EXPECT_EQ(0, host.loads);  // nothing decoded at play time
  bb_audio_StopMusic();
  EXPECT_EQ(0, bb_audio_PlayMusic(bbStr(path), 1));  // a replay reuses it
  EXPECT_EQ(played, audio->channels[AUDIO_MUSIC_CHANNEL].sample);
  EXPECT_EQ(0, host.loads);

  std::string other = ToneFile("other.wav", 0.2);  // not preloaded: loaded as usual
  EXPECT_EQ(0, bb_audio_PlayMusic(bbStr(other), 0));
  EXPECT_EQ(1, host.loads);
  // A missing file and an mp3 file are both refused at once with -1, before any worker result is
  // needed.
  EXPECT_EQ(-1, bb_audio_PreloadMusic(bbStr(dir.path() + "/missing.ogg")));
  EXPECT_EQ(-1, bb_audio_PreloadMusic(bbStr(dir.Write("tune.mp3", "x"))));
  EXPECT_EQ(0, audio->MusicPreloaded(bbStr(path)));  // a new preload dropped the old one
}

TEST_F(Device, preloadedTuneThatCannotBeDecodedFails) {
  std::string path = dir.Write("broken.ogg", std::string(4000, 'z'));
  // The file exists, so the preload is accepted with 0 and the decoding failure shows up at
  // PlayMusic. There is no wait in between: PlayMusic must give -1 whether or not the worker has
  // finished.
  ASSERT_EQ(0, audio->PreloadMusic(bbStr(path)));
  EXPECT_EQ(-1, audio->PlayMusic(bbStr(path), 1));
  EXPECT_EQ(AUDIO_STOPPED, audio->MusicState());
}

TEST_F(Device, moduleFunctionsReachTheDevice) {
  c_Sound* sound = bb_audio_LoadSound(bbStr(ToneFile("m.wav", 0.5)));
  ASSERT_NE(nullptr, sound);
  // Looping keeps the sound going through the pause and resume, so that the stopped state at the
  // end comes from StopChannel.
  bb_audio_PlaySound(sound, 10, 1);
  EXPECT_EQ(AUDIO_PLAYING, bb_audio_ChannelState(10));
  bb_audio_SetChannelVolume(10, 0.4f);
  bb_audio_SetChannelRate(10, 0.8f);
  EXPECT_FLOAT_EQ(0.4f, SourceFloat(Source(10), AL_GAIN));
  EXPECT_FLOAT_EQ(0.8f, SourceFloat(Source(10), AL_PITCH));
  bb_audio_PauseChannel(10);
  EXPECT_EQ(AUDIO_PAUSED, bb_audio_ChannelState(10));
  bb_audio_ResumeChannel(10);
  bb_audio_StopChannel(10);
  EXPECT_EQ(AUDIO_STOPPED, bb_audio_ChannelState(10));

  ASSERT_EQ(0, bb_audio_PlayMusic(bbStr(ToneFile("t.wav", 0.5)), 1));
  bb_audio_SetMusicVolume(0.999f);
  EXPECT_FLOAT_EQ(0.999f, SourceFloat(Source(AUDIO_MUSIC_CHANNEL), AL_GAIN));
  bb_audio_PauseMusic();
  EXPECT_EQ(AUDIO_PAUSED, bb_audio_MusicState());
  bb_audio_ResumeMusic();
  EXPECT_EQ(AUDIO_PLAYING, bb_audio_MusicState());
  bb_audio_StopMusic();
  EXPECT_EQ(AUDIO_STOPPED, bb_audio_MusicState());
  delete sound;
}

// A plain test without the Device fixture, so no device is opened for it. The global pointer is
// saved and put back, as other tests share it.
TEST(NoDevice, moduleFunctionsDoNothing) {
  gxtkAudio* saved = bb_audio_device;
  bb_audio_SetAudioDevice(nullptr);
  EXPECT_EQ(nullptr, bb_audio_LoadSound(u"sfx/001.wav"));
  c_Sound sound;
  EXPECT_EQ(0, bb_audio_PlaySound(&sound, 0, 0));
  EXPECT_EQ(0, bb_audio_StopChannel(0));
  EXPECT_EQ(0, bb_audio_PauseChannel(0));
  EXPECT_EQ(0, bb_audio_ResumeChannel(0));
  EXPECT_EQ(0, bb_audio_ChannelState(0));
  EXPECT_EQ(0, bb_audio_SetChannelVolume(0, 1));
  EXPECT_EQ(0, bb_audio_SetChannelPan(0, 1));
  EXPECT_EQ(0, bb_audio_SetChannelRate(0, 1));
  // Starting or preloading a tune reports failure with -1, while the other calls here answer 0. A
  // game can thus tell that no music will come.
  EXPECT_EQ(-1, bb_audio_PlayMusic(u"x.ogg", 1));
  EXPECT_EQ(-1, bb_audio_PreloadMusic(u"x.ogg"));
  EXPECT_EQ(0, bb_audio_MusicPreloaded(u"x.ogg"));
  EXPECT_EQ(0, bb_audio_StopMusic());
  EXPECT_EQ(0, bb_audio_PauseMusic());
  EXPECT_EQ(0, bb_audio_ResumeMusic());
  EXPECT_EQ(0, bb_audio_MusicState());
  EXPECT_EQ(0, bb_audio_SetMusicVolume(1));
  bb_audio_SetAudioDevice(saved);
}

}  // namespace
