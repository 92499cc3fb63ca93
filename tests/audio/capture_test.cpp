// Real playback captured through OpenAL Soft's wave-file backend, and a
// machine with no audio device at all.
//
// OpenAL reads its configuration once per process, so each case runs its
// playing half in a child process (this same binary, filtered to one
// AudioChild case, with TAMVEX_AUDIO_CHILD set and its own OpenAL settings)
// and checks the outcome in the parent. The AudioChild cases skip themselves
// in an ordinary run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "audio/audio.h"
#include "audio_fixtures.h"

using namespace audiotest;

namespace {

constexpr int kRate = 44100;

struct ChildResult {
  int status = -1;
  std::string output;  // standard output, and standard error unless errorFile was given
};

// Runs one AudioChild case in a new process with the given extra environment;
// standard error goes to errorFile when one is named.
ChildResult RunChild(const std::string& test, const std::string& env, const std::string& errorFile = "") {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = 0;
  std::string cmd = "env -u ALSOFT_DRIVERS TAMVEX_AUDIO_CHILD=1 " + env + " '" + self +
                    "' --gtest_color=no --gtest_filter=AudioChild." + test +
                    (errorFile.empty() ? " 2>&1" : " 2>'" + errorFile + "'");
  ChildResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, got);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

const char* ChildDir() { return getenv("TAMVEX_AUDIO_CHILD_DIR"); }

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---------------------------------------------------------------- the captured file

// The left channel of a 16-bit capture, and the stretches where sound plays.
struct Capture {
  int channels = 0, hertz = 0;
  std::vector<int16_t> left;

  struct Stretch {
    size_t begin, end;  // frames
    double seconds(int hertz) const { return double(end - begin) / hertz; }
  };

  bool Read(const std::string& bytes) {
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return false;
    size_t at = 12;
    int bits = 0;
    while (at + 8 <= bytes.size()) {
      std::string id = bytes.substr(at, 4);
      size_t size = u32(at + 4);
      if (id == "fmt ") {
        channels = u16(at + 10);
        hertz = int(u32(at + 12));
        bits = u16(at + 22);
      } else if (id == "data") {
        if (bits != 16 || channels < 1) return false;
        size_t end = std::min(bytes.size(), at + 8 + size);  // the size may be left unset
        for (size_t i = at + 8; i + 2 * channels <= end; i += 2 * channels) left.push_back(int16_t(u16(i)));
        return true;
      }
      at += 8 + size;
    }
    return false;
  }

  // Runs of 10 ms windows whose peak passes the threshold, gaps under 30 ms bridged.
  std::vector<Stretch> Sounding(int threshold = 300) const {
    const size_t win = size_t(hertz) / 100;
    std::vector<Stretch> out;
    for (size_t w = 0; w + win <= left.size(); w += win) {
      int peak = 0;
      for (size_t i = w; i < w + win; ++i) peak = std::max(peak, std::abs(int(left[i])));
      if (peak < threshold) continue;
      if (!out.empty() && w - out.back().end <= 3 * win) {
        out.back().end = w + win;
      } else {
        out.push_back({w, w + win});
      }
    }
    return out;
  }

  // Tone frequency from the rising zero crossings in the middle of a stretch.
  double Frequency(const Stretch& s) const {
    size_t margin = size_t(hertz) / 50, from = s.begin + margin, to = s.end - margin;
    int rises = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to; ++i) {
      if (left[i - 1] < 0 && left[i] >= 0) {
        if (rises++ == 0) first = i;
        last = i;
      }
    }
    return rises > 1 ? double(rises - 1) * hertz / double(last - first) : 0;
  }

  int Peak(const Stretch& s) const {
    int peak = 0;
    for (size_t i = s.begin; i < s.end; ++i) peak = std::max(peak, std::abs(int(left[i])));
    return peak;
  }
};

// ---------------------------------------------------------------- child halves

// Plays, with pauses of silence between: a 1 kHz tone at full volume, the
// same at half volume, a 0.1 s 500 Hz tune looping for about 0.7 s, and the
// same tune once without looping.
TEST(AudioChild, playsTheScript) {
  if (!getenv("TAMVEX_AUDIO_CHILD") || !ChildDir()) GTEST_SKIP() << "run by Capture cases only";
  tv::TempDir files{"tvaudio-"};
  DecodingHost host;
  std::string tone = files.Write("tone.wav", PcmWav(1, kRate, 16, ToneData(1000, kRate, kRate * 3 / 10, 1)));
  std::string tune = files.Write("tune.wav", PcmWav(1, kRate, 16, ToneData(500, kRate, kRate / 10, 1)));
  {
    gxtkAudio audio;
    ASSERT_NE(nullptr, audio.alcContext);
    gxtkSample* sample = audio.LoadSample(bbStr(tone));
    ASSERT_NE(nullptr, sample);
    Pause(0.3);
    audio.SetVolume(0, 1.0f);
    ASSERT_EQ(0, audio.PlaySample(sample, 0, 0));
    Pause(0.6);
    audio.SetVolume(0, 0.5f);
    ASSERT_EQ(0, audio.PlaySample(sample, 0, 0));
    Pause(0.6);
    ASSERT_EQ(0, audio.PlayMusic(bbStr(tune), 1));
    Pause(0.7);
    audio.StopMusic();
    Pause(0.4);
    ASSERT_EQ(0, audio.PlayMusic(bbStr(tune), 0));
    Pause(0.5);
    sample->Release();
  }  // closing the device completes the capture file
}

// Opens a device where OpenAL has none, then uses everything.
TEST(AudioChild, runsWithoutADevice) {
  if (!getenv("TAMVEX_AUDIO_CHILD") || !ChildDir()) GTEST_SKIP() << "run by Capture cases only";
  DecodingHost host;
  tv::TempDir files{"tvaudio-"};
  std::string tone = files.Write("tone.wav", PcmWav(1, kRate, 16, ToneData(1000, kRate, 4410, 1)));
  gxtkAudio audio;
  EXPECT_EQ(nullptr, audio.alcDevice);
  bb_audio_SetAudioDevice(&audio);
  c_Sound* sound = bb_audio_LoadSound(bbStr(tone));
  bb_audio_PlaySound(sound, 0, 0);
  bb_audio_SetChannelVolume(0, 0.5f);
  bb_audio_SetChannelPan(0, 0.5f);
  bb_audio_SetChannelRate(0, 1.5f);
  bb_audio_PlayMusic(bbStr(tone), 1);
  audio.Suspend();
  audio.Resume();
  bb_audio_PauseMusic();
  bb_audio_ResumeMusic();
  bb_audio_StopMusic();
  EXPECT_EQ(AUDIO_STOPPED, bb_audio_ChannelState(0));
  delete sound;
}

// Leaves the program the way Quit, F4 and the close button do (exit() from a
// runtime error with an empty message) while the tune is still decoding. A
// handler registered before the device's runs after the device's own, and
// says how far the tune got.
TEST(AudioChild, leavesWhileATuneDecodes) {
  if (!getenv("TAMVEX_AUDIO_CHILD") || !ChildDir()) GTEST_SKIP() << "run by Capture cases only";
  static DecodingHost host;
  static const std::string tune = std::string(ChildDir()) + "/long.ogg";
  std::atexit([] {
    std::printf("tune at exit: %d\n", gxtkAudio::audio->MusicPreloaded(bbStr(tune)));
    std::fflush(stdout);
  });
  gxtkAudio* audio = new gxtkAudio();  // the device lives to the end of the process
  bb_audio_SetAudioDevice(audio);
  ASSERT_EQ(0, bb_audio_PreloadMusic(bbStr(tune)));
  bbError(bbString());
}

// ---------------------------------------------------------------- parent halves

TEST(Capture, toneVolumeAndLoopingReachTheOutput) {
  tv::TempDir dir{"tvaudio-"};
  std::string out = dir.path() + "/out.wav";
  std::string conf = dir.Write("alsoft.conf",
                               "[general]\ndrivers = wave\nsample-type = int16\nfrequency = 44100\n"
                               "channels = stereo\n[wave]\nfile = " + out + "\n");
  ChildResult child = RunChild("playsTheScript", "ALSOFT_CONF='" + conf + "' TAMVEX_AUDIO_CHILD_DIR='" + dir.path() + "'");
  ASSERT_EQ(0, child.status) << child.output;
  ASSERT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;

  Capture cap;
  ASSERT_TRUE(cap.Read(ReadFile(out))) << "no 16-bit capture in " << out;
  ASSERT_EQ(kRate, cap.hertz);
  std::vector<Capture::Stretch> parts = cap.Sounding();
  ASSERT_EQ(4u, parts.size()) << "expected four sounding stretches";

  // The tone, at full and at half volume: 1 kHz, 0.3 s each.
  for (int i : {0, 1}) {
    EXPECT_NEAR(1000.0, cap.Frequency(parts[i]), 10.0) << i;
    EXPECT_NEAR(0.3, parts[i].seconds(kRate), 0.03) << i;
  }
  double ratio = double(cap.Peak(parts[1])) / cap.Peak(parts[0]);
  EXPECT_NEAR(0.5, ratio, 0.05);
  // The looping tune outlasts its 0.1 s; the plain one does not.
  EXPECT_NEAR(500.0, cap.Frequency(parts[2]), 10.0);
  EXPECT_GT(parts[2].seconds(kRate), 0.4);
  EXPECT_NEAR(0.1, parts[3].seconds(kRate), 0.03);
}

TEST(Capture, machineWithoutAudioGetsTheMessageAndSilence) {
  tv::TempDir dir{"tvaudio-"};
  const std::string errors = dir.path() + "/stderr.txt";
  ChildResult child = RunChild("runsWithoutADevice", "ALSOFT_DRIVERS=nosuchbackend TAMVEX_AUDIO_CHILD_DIR='" + dir.path() + "'",
                               errors);
  EXPECT_EQ(0, child.status) << child.output;
  // The message goes to standard error, not among the program's output.
  EXPECT_NE(std::string::npos, ReadFile(errors).find(std::string(BB_LINE_PREFIX) + AUDIO_NO_DEVICE_LINE + "\n"))
      << ReadFile(errors);
  EXPECT_EQ(std::string::npos, child.output.find(AUDIO_NO_DEVICE_LINE)) << child.output;
  EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;
}

// Leaving never waits for a whole tune: the exit stops the decoding of a
// minute of music at its next block, so the tune never reaches its buffer,
// and joins the worker, so no thread outlives the program (a sanitizer
// build reports a leaked thread and fails the exit status).
TEST(Capture, exitStopsTheDecodingWorker) {
  tv::TempDir dir{"tvaudio-"};
  ASSERT_TRUE(Sox("-n -r " + std::to_string(kRate) + " -c 2 -b 16 " + dir.File("long.ogg") + " synth 60 sine 440"))
      << "sox could not write Ogg Vorbis";
  ChildResult child = RunChild("leavesWhileATuneDecodes", "ALSOFT_DRIVERS=null TAMVEX_AUDIO_CHILD_DIR='" + dir.path() + "'");
  EXPECT_EQ(0, child.status) << child.output;
  EXPECT_NE(std::string::npos, child.output.find("tune at exit: " + std::to_string(MUSIC_NOT_READY))) << child.output;
  EXPECT_EQ(std::string::npos, child.output.find("ThreadSanitizer")) << child.output;
}

}  // namespace
