// The toolkit's sound effects and music, against a device that records the
// calls it receives: file names of the effect slots, the channel cycle, the
// random pitch, the clamps and volume settings, and the tune states.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "game/random.h"
#include "host/bbgame.h"
#include "scores/record.h"
#include "toolkit/kivo.h"

namespace {

// One device call as received. The value holds the flags of a play, or the volume, pan or rate
// that was set. Only loads and music fill in the path, and a load has no channel, so it records
// -1.
struct Call {
  std::string op;
  int channel;
  float value;
  bbString path;
};

// Records every operation; loads succeed for the paths in `present`.
class RecordingAudio : public gxtkAudio {
 public:
  RecordingAudio() : gxtkAudio(NoOpenAL{}) {}
  std::vector<Call> calls;
  std::set<bbString> present;

  // The attempt is recorded before the outcome is decided, so failed loads can be counted too. A
  // test that adds nothing to `present` sees every load fail.
  gxtkSample* LoadSample(const bbString& path) override {
    calls.push_back({"load", -1, 0, path});
    return present.count(path) ? new gxtkSample : nullptr;
  }
  int PlaySample(gxtkSample*, int channel, int flags) override { return Add("play", channel, float(flags)); }
  int StopChannel(int channel) override { return Add("stop", channel, 0); }
  int SetVolume(int channel, float v) override { return Add("volume", channel, v); }
  int SetPan(int channel, float v) override { return Add("pan", channel, v); }
  int SetRate(int channel, float v) override { return Add("rate", channel, v); }
  int PlayMusic(const bbString& path, int flags) override {
    calls.push_back({"music", AUDIO_MUSIC_CHANNEL, float(flags), path});
    return 0;
  }
  int StopMusic() override { return Add("stopmusic", AUDIO_MUSIC_CHANNEL, 0); }
  int PauseMusic() override { return Add("pausemusic", AUDIO_MUSIC_CHANNEL, 0); }
  int ResumeMusic() override { return Add("resumemusic", AUDIO_MUSIC_CHANNEL, 0); }
  int SetMusicVolume(float v) override { return Add("musicvolume", AUDIO_MUSIC_CHANNEL, v); }

  std::vector<std::string> Ops() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.op);
    return out;
  }
  // Gives the first match only, and null when there is none. The pointer leads into `calls`, so it
  // is good until the next recorded call or clear().
  const Call* Find(const std::string& op) const {
    for (const Call& c : calls) {
      if (c.op == op) return &c;
    }
    return nullptr;
  }

 private:
  int Add(const char* op, int channel, float value) {
    calls.push_back({op, channel, value, u""});
    return 0;
  }
};

// Each test starts from reset globals with game number 517, which turns up in the expected paths,
// and both volume settings at their top value of 10. The global device pointer refers to the
// fixture's own member, so TearDown must unhook it before that member dies.
class SoundTest : public ::testing::Test {
 protected:
  RecordingAudio audio;

  void SetUp() override {
    bb_kivo_ResetGlobals();
    bb_kivo_KIVO_GameNum = 517;
    bb_kivo_KIVO_Set[KIVO_SET_MUSIC] = 10;
    bb_kivo_KIVO_Set[KIVO_SET_SFX] = 10;
    bb_audio_SetAudioDevice(&audio);
  }
  void TearDown() override {
    for (c_Sound*& s : bb_kivo_KIVO_SFX) {
      delete s;
      s = nullptr;
    }
    bb_audio_SetAudioDevice(nullptr);
  }
  // Fills a slot with a sound the recording device will accept.
  void Fill(int slot) {
    delete bb_kivo_KIVO_SFX[slot];
    bb_kivo_KIVO_SFX[slot] = (new c_Sound)->m_new(new gxtkSample);
  }
  // The rate the generator's next draw gives, without moving it.
  static float NextRandomRate() {
    // Peeks by drawing and then putting the seed back. Call it right before the play it predicts,
    // because a draw in between changes the result.
    uint32_t saved = bb_random_Seed;
    float r = bb_random_Rnd2(SOUND_RANDOM_LOW, SOUND_RANDOM_HIGH);
    bb_random_Seed = saved;
    return r;
  }
};

// ---------------------------------------------------------------- loading

TEST_F(SoundTest, effectFileNumbersMapToTheirPaths) {
  // File -1 means the slot's own number, so slot 96 loads 096.wav. Numbers below 70 come from the
  // game's folder, 70 to 99 from the common one, and 100 is refused. The cases stand on both sides
  // of each limit, and 9 and 10 check the padding to three digits.
  struct Case {
    int slot, file;
    const char16_t* path;  // nullptr: nothing is loaded
  } cases[] = {
      {3, -1, u"velmor://data/517/sfx/003.wav"},  {12, -1, u"velmor://data/517/sfx/012.wav"},
      {96, -1, u"velmor://data/common/096.wav"},  {0, 9, u"velmor://data/517/sfx/009.wav"},
      {1, 10, u"velmor://data/517/sfx/010.wav"},  {2, 69, u"velmor://data/517/sfx/069.wav"},
      {4, 70, u"velmor://data/common/070.wav"},   {5, 99, u"velmor://data/common/099.wav"},
      {6, 100, nullptr},
  };
  for (const Case& c : cases) {
    audio.calls.clear();
    if (c.path) audio.present.insert(c.path);
    bb_kivo_LoadSFX(c.slot, c.file);
    if (c.path) {
      ASSERT_EQ(1u, audio.calls.size()) << c.slot;
      EXPECT_EQ(bbString(c.path), audio.calls[0].path);
      EXPECT_NE(nullptr, bb_kivo_KIVO_SFX[c.slot]);
    } else {
      EXPECT_TRUE(audio.calls.empty());
      EXPECT_EQ(nullptr, bb_kivo_KIVO_SFX[c.slot]);
    }
  }
}

TEST_F(SoundTest, missingEffectEmptiesItsSlot) {
  Fill(7);
  // No path is in `present`, so the load fails, and the sound already in the slot must not stay
  // behind.
  bb_kivo_LoadSFX(7);
  EXPECT_EQ(nullptr, bb_kivo_KIVO_SFX[7]);
  bb_kivo_LoadSFX(-1);  // outside the slots: nothing
  bb_kivo_LoadSFX(100);
  EXPECT_EQ(1u, audio.calls.size());
}

// ---------------------------------------------------------------- effects

TEST_F(SoundTest, effectsCycleOverChannelsWithRandomPitch) {
  Fill(5);
  float first = NextRandomRate();
  bb_kivo_PlaySFX(5, -1, 1, 0);
  float second = NextRandomRate();
  bb_kivo_PlaySFX(5, -1, 1, 0);
  // The channel is stopped before it is reused, and rate, volume and pan are set after the play
  // has started.
  std::vector<std::string> once = {"stop", "play", "rate", "volume", "pan"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  ASSERT_EQ(twice, audio.Ops());
  // The counter steps first, so from 0 the two plays use channels 1 and 2. One play makes five
  // calls, so index 5 opens the second and index 7 is its rate.
  EXPECT_EQ(1, audio.calls[0].channel);
  EXPECT_EQ(0.0f, audio.calls[1].value);  // never looped
  EXPECT_EQ(2, audio.calls[5].channel);
  EXPECT_EQ(first, audio.calls[2].value);
  EXPECT_EQ(second, audio.calls[7].value);
  EXPECT_NE(first, second);
  for (float r : {first, second}) {
    EXPECT_GE(r, 0.7f);
    EXPECT_LT(r, 1.3f);
  }
  EXPECT_FLOAT_EQ(0.99f, audio.calls[3].value);
  EXPECT_EQ(0.0f, audio.calls[4].value);
}

TEST_F(SoundTest, highSlotsPlayAtRateOneButStillDrawANumber) {
  Fill(95);
  uint32_t before = bb_random_Seed;
  bb_kivo_PlaySFX(95);
  uint32_t after = bb_random_Seed;
  // Rewinds and steps once by hand: equal states show that the play took exactly one draw, though
  // its rate is fixed.
  bb_random_Seed = before;
  bb_random_Step();
  EXPECT_EQ(bb_random_Seed, after);
  EXPECT_EQ(1.0f, audio.Find("rate")->value);
}

TEST_F(SoundTest, argumentsAreClampedIntoRange) {
  Fill(5);
  bb_kivo_KIVO_Set[KIVO_SET_SFX] = 4;
  // Rate is held to 0.4..3, volume to 0..0.99 and pan to -1..1. The setting of 4 scales after the
  // clamp: volume 2 becomes 0.99 * 4 * 0.1 = 0.396, and 0.5 becomes 0.2.
  struct Case {
    float rate, volume, pan;
    float wantRate, wantVolume, wantPan;
  } cases[] = {
      {10, 2, -3, 3, 0.99f * 4 * 0.1f, -1},
      {0.1f, -1, 3, 0.4f, 0, 1},
      {1.25f, 0.5f, 0.25f, 1.25f, 0.5f * 4 * 0.1f, 0.25f},
  };
  for (const Case& c : cases) {
    audio.calls.clear();
    bb_kivo_PlaySFX(5, c.rate, c.volume, c.pan);
    EXPECT_EQ(c.wantRate, audio.Find("rate")->value);
    EXPECT_FLOAT_EQ(c.wantVolume, audio.Find("volume")->value);
    EXPECT_EQ(c.wantPan, audio.Find("pan")->value);
  }
}

TEST_F(SoundTest, effectVolumeSettingIsClampedAndStoredBack) {
  Fill(5);
  bb_kivo_KIVO_Set[KIVO_SET_SFX] = 14;
  bb_kivo_PlaySFX(5, 1, 1, 0);
  // The clamp is written back to the setting itself, so 14 becomes 10 for later readers too, not
  // just for this play.
  EXPECT_EQ(10, bb_kivo_KIVO_Set[KIVO_SET_SFX]);
  bb_kivo_KIVO_Set[KIVO_SET_SFX] = -2;
  audio.calls.clear();
  bb_kivo_PlaySFX(5, 1, 1, 0);
  EXPECT_EQ(0, bb_kivo_KIVO_Set[KIVO_SET_SFX]);
  EXPECT_EQ(0.0f, audio.Find("volume")->value);
}

TEST_F(SoundTest, emptySlotIsSilentButDrawsTheNumber) {
  bb_kivo_KIVO_Set[KIVO_SET_SFX] = 30;
  uint32_t before = bb_random_Seed;
  bb_kivo_PlaySFX(8);
  EXPECT_NE(before, bb_random_Seed);
  // An empty slot uses up no channel, though the generator has moved: a missing sound does not by
  // itself stop the draw.
  EXPECT_EQ(0, bb_kivo_KIVO_LChan);
  EXPECT_EQ(10, bb_kivo_KIVO_Set[KIVO_SET_SFX]);  // clamped all the same
  bb_kivo_PlaySFX(-1, 1);
  bb_kivo_PlaySFX(100, 1);
  EXPECT_TRUE(audio.calls.empty());
}

TEST_F(SoundTest, channelCounterWrapsAfterThirtyOne) {
  Fill(1);
  // 31 is the last channel: the step to 32 goes back to 0, and that is where the sound plays.
  bb_kivo_KIVO_LChan = 31;
  bb_kivo_PlaySFX(1, 1);
  EXPECT_EQ(0, bb_kivo_KIVO_LChan);
  EXPECT_EQ(0, audio.calls[0].channel);
}

// ---------------------------------------------------------------- tunes

TEST_F(SoundTest, replayBeforeAnyTuneDoesNothing) {
  bb_kivo_PlayTune(u"-1", 1);
  bb_kivo_PlayTune(u"", 1);
  EXPECT_TRUE(audio.calls.empty());
  EXPECT_EQ(0, bb_kivo_KIVO_MusicPlaying);
  EXPECT_EQ(u"", bb_kivo_KIVO_LastTune);
}

TEST_F(SoundTest, tunePlaysFromTheGameFolderAndReplays) {
  bb_kivo_PlayTune(u"Broccoli", 1);
  ASSERT_EQ((std::vector<std::string>{"music", "musicvolume"}), audio.Ops());
  EXPECT_EQ(u"velmor://data/517/sfx/Broccoli.ogg", audio.calls[0].path);
  EXPECT_EQ(1.0f, audio.calls[0].value);
  EXPECT_FLOAT_EQ(0.999f, audio.calls[1].value);
  EXPECT_EQ(1, bb_kivo_KIVO_MusicPlaying);
  EXPECT_EQ(u"Broccoli", bb_kivo_KIVO_LastTune);

  audio.calls.clear();
  bb_kivo_PlayTune(u"-1", 0);
  ASSERT_EQ((std::vector<std::string>{"stopmusic", "music", "musicvolume"}), audio.Ops());
  EXPECT_EQ(u"velmor://data/517/sfx/Broccoli.ogg", audio.calls[1].path);
  EXPECT_EQ(0.0f, audio.calls[1].value);
}

TEST_F(SoundTest, musicVolumeSettingIsClampedAndApplied) {
  // Each step of the setting is worth 0.0999, so 5 gives 0.4995 and 10 gives 0.999, just under
  // full volume.
  struct Case {
    int setting, stored;
    float volume;
  } cases[] = {{10, 10, 0.999f}, {12, 10, 0.999f}, {0, 0, 0}, {-4, 0, 0}, {5, 5, 5 * 0.0999f}};
  for (const Case& c : cases) {
    audio.calls.clear();
    bb_kivo_KIVO_Set[KIVO_SET_MUSIC] = c.setting;
    bb_kivo_SetMusicVolume();
    EXPECT_EQ(c.stored, bb_kivo_KIVO_Set[KIVO_SET_MUSIC]);
    EXPECT_FLOAT_EQ(c.volume, audio.Find("musicvolume")->value);
  }
}

TEST_F(SoundTest, pauseAndResumeFollowTheMusicState) {
  // The states are 0 stopped, 1 playing and 2 paused. Pause acts only from 1 and resume only from
  // 2; otherwise neither the state nor the device is touched. Each row sets its own starting
  // state, so the rows do not depend on their order.
  struct Step {
    int (*call)();
    int stateBefore, stateAfter;
    const char* op;  // nullptr: the device is not called
  } steps[] = {
      {bb_kivo_PauseTune, 0, 0, nullptr},         {bb_kivo_ResumeTune, 0, 0, nullptr},
      {bb_kivo_ResumeTune, 1, 1, nullptr},        {bb_kivo_PauseTune, 1, 2, "pausemusic"},
      {bb_kivo_PauseTune, 2, 2, nullptr},         {bb_kivo_ResumeTune, 2, 1, "resumemusic"},
      {bb_kivo_StopTune, 2, 0, "stopmusic"},
  };
  for (const Step& s : steps) {
    audio.calls.clear();
    bb_kivo_KIVO_MusicPlaying = s.stateBefore;
    s.call();
    EXPECT_EQ(s.stateAfter, bb_kivo_KIVO_MusicPlaying);
    if (s.op) {
      EXPECT_EQ(std::vector<std::string>{s.op}, audio.Ops());
    } else {
      EXPECT_TRUE(audio.calls.empty());
    }
  }
}

TEST_F(SoundTest, preloadNamesTheSameFileAsThePlay) {
  // Notes which path the preload asks for and then fails the open, so no real file is needed.
  class PathHost : public BBGame {
   public:
    std::vector<bbString> opened;
    FILE* OpenFile(const bbString& path, const bbString&) override {
      opened.push_back(path);
      return nullptr;
    }
  };
  // Saved before the host is built and restored after its scope ends, so BBGame::_game does not go
  // on pointing at a dead local.
  BBGame* saved = BBGame::_game;
  {
    PathHost host;
    EXPECT_EQ(-1, bb_kivo_PreloadTune(u"Broccoli"));  // the file cannot be opened
    ASSERT_EQ(1u, host.opened.size());
    EXPECT_EQ(u"velmor://data/517/sfx/Broccoli.ogg", host.opened[0]);
    EXPECT_EQ(0, bb_kivo_TuneReady(u"Broccoli"));
    EXPECT_EQ(-1, bb_kivo_PreloadTune(u""));
  }
  BBGame::_game = saved;
}

TEST_F(SoundTest, withoutADeviceTheStateStillMoves) {
  // Unhooked but still alive, the recorder can show at the end that no call reached it, while the
  // channel counter and tune state advance as usual.
  bb_audio_SetAudioDevice(nullptr);
  Fill(5);
  bb_kivo_PlaySFX(5);
  EXPECT_EQ(1, bb_kivo_KIVO_LChan);
  bb_kivo_PlayTune(u"Broccoli", 1);
  EXPECT_EQ(1, bb_kivo_KIVO_MusicPlaying);
  bb_kivo_PauseTune();
  EXPECT_EQ(2, bb_kivo_KIVO_MusicPlaying);
  bb_kivo_LoadSFX(3);
  EXPECT_EQ(nullptr, bb_kivo_KIVO_SFX[3]);
  EXPECT_EQ(-1, bb_kivo_PreloadTune(u"Broccoli"));
  EXPECT_EQ(0, bb_kivo_TuneReady(u"Broccoli"));
  EXPECT_TRUE(audio.calls.empty());
}

}  // namespace
