// Starting a game and the level's tune: the tune is decoded and put into its
// sound buffer during loading (or on the title when its decoding outlasts
// loading), and the update that starts a game plays it from that buffer,
// looping. A tune that is missing or cannot be decoded leaves the game silent
// and starting still works. Timing is measured in bench/gamestart.cpp.
#include <AL/al.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "game/gameinfo.h"
#include "game/mygame.h"
#include "harness/harness.h"
#include "toolkit/kivo.h"
#include "toolkit/sound.h"

namespace {

enum : int {
  kModeLeaving = 1,
  kModePlaying = 10,
  kModeStarting = 11,
  kPreloadStage = 3,  // the loading stage that starts decoding the tune
};

const bbString kTune = bbStr(GAME_LEVEL_TUNE);

// Waits (in real time, updates held back) until the tune's decoding on the
// worker has finished; false after 30 s.
bool WaitForDecoding() {
  for (int i = 0; i < 3000 && bb_kivo_TuneReady(kTune) == MUSIC_NOT_READY; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bb_kivo_TuneReady(kTune) != MUSIC_NOT_READY;
}

void StartGame(tv::Harness& h) {
  bb_kivo_KIVO_GameType = 1;
  bb_kivo_KIVO_GameMode = kModeStarting;
  h.Run(1);
  ASSERT_EQ(bb_kivo_KIVO_GameMode, kModePlaying);
}

gxtkChannel& MusicChannel() { return bb_audio_device->channels[AUDIO_MUSIC_CHANNEL]; }

ALint SourceInt(ALenum what) {
  ALint v = -1;
  alGetSourcei(MusicChannel().source, what, &v);
  return v;
}

// The start-game update plays the level's tune from its own buffer, looping.
void ExpectTunePlaying() {
  EXPECT_EQ(bb_kivo_KIVO_MusicPlaying, 1);
  EXPECT_EQ(bb_kivo_KIVO_LastTune, kTune);
  EXPECT_EQ(bb_audio_MusicState(), AUDIO_PLAYING);
  gxtkChannel& music = MusicChannel();
  ASSERT_NE(music.sample, nullptr);
  EXPECT_NE(music.flags, 0) << "looping";
  EXPECT_EQ(SourceInt(AL_LOOPING), AL_TRUE);
  EXPECT_EQ(SourceInt(AL_BUFFER), static_cast<ALint>(music.sample->buffer));
  ALint bytes = 0;
  alGetBufferi(music.sample->buffer, AL_SIZE, &bytes);
  EXPECT_GT(bytes, 44100 * 4) << "more than a second of 16-bit stereo";
}

}  // namespace

TEST(GameStart, tuneIsInItsBufferBeforeTheTitleAndTheStartPlaysIt) {
  tv::Harness h;
  h.Run(kPreloadStage);
  ASSERT_TRUE(WaitForDecoding()) << "the level's tune did not decode";
  EXPECT_EQ(bb_kivo_TuneReady(kTune), MUSIC_UPLOADED) << "the decoding worker put it into its buffer";
  EXPECT_GT(bb_kivo_KIVO_Loader, 0) << "while still loading";

  h.SkipLoading();
  EXPECT_EQ(bb_kivo_KIVO_MusicPlaying, 0) << "the title is silent";
  EXPECT_EQ(bb_audio_MusicState(), AUDIO_STOPPED);
  StartGame(h);
  ExpectTunePlaying();
  const gxtkSample* first = MusicChannel().sample;

  // Back to the title and into a second game: the same buffer again.
  bb_kivo_KIVO_GameMode = kModeLeaving;
  h.Run(1);
  EXPECT_EQ(bb_audio_MusicState(), AUDIO_STOPPED);
  StartGame(h);
  ExpectTunePlaying();
  EXPECT_EQ(MusicChannel().sample, first);
}

TEST(GameStart, titleUploadsATuneWhoseDecodingOutlastedLoading) {
  tv::Harness h;
  h.SkipLoading();
  // Drop the tune and decode it afresh, as if it had not finished in time.
  EXPECT_EQ(bb_kivo_PreloadTune(u"NoSuchTune"), -1);
  ASSERT_EQ(bb_kivo_TuneReady(kTune), MUSIC_NOT_READY) << "the failed preload dropped the level's tune";
  ASSERT_EQ(bb_kivo_PreloadTune(kTune), 0);
  ASSERT_TRUE(WaitForDecoding());
  h.Run(1);
  EXPECT_EQ(bb_kivo_TuneReady(kTune), MUSIC_UPLOADED);
  StartGame(h);
  ExpectTunePlaying();
}

TEST(GameStart, aTuneThatCannotBePlayedLeavesTheGameSilent) {
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no file at all
  } cases[] = {
      {"missing", nullptr},
      {"undecodable", "OggS but nothing after it that a decoder could use"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tamvex_gamestart_" + std::to_string(::getpid()) + "_" + c.name);
    std::filesystem::create_directories(dir / GAME_FOLDER / "sfx");
    if (c.contents) {
      std::ofstream(dir / GAME_FOLDER / "sfx" / (std::string(GAME_LEVEL_TUNE) + ".ogg"), std::ios::binary)
          << c.contents;
    }
    {
      tv::Harness::Options options;
      options.dataDir = dir.string();
      tv::Harness h(options);
      h.SkipLoading();
      h.Run(10);
      EXPECT_EQ(bb_kivo_TuneReady(kTune), MUSIC_NOT_READY);
      StartGame(h);
      EXPECT_EQ(bb_kivo_KIVO_LastTune, kTune);
      EXPECT_EQ(bb_audio_MusicState(), AUDIO_STOPPED);
      EXPECT_EQ(MusicChannel().sample, nullptr);
      h.Run(5);
      EXPECT_EQ(bb_kivo_KIVO_GameMode, kModePlaying) << "the game goes on without music";
    }
    std::filesystem::remove_all(dir);
  }
}
