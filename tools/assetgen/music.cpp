// "Broccoli": the level music, a 32-bar loop in C major at 120 beats a
// minute (64 seconds), stereo at kSampleRate, encoded as Ogg Vorbis.
//
// Form: A (8 bars, the tune), B (8, climbing answer), A' (8, the tune with
// ornaments and busier drums), C (8, a calmer bridge that leads back to A).
// Voices: pulse-wave lead with a little vibrato and an echo, triangle bass in
// bouncing eighths, a soft square arpeggio (a pad in the bridge), and drums
// (kick, snare, hats) made from sine sweeps and noise.
//
// The loop is seamless by construction: everything is rendered into a
// buffer one loop long plus a tail, and the tail (notes ringing past the
// end, echoes) is folded back onto the start, so the last sample runs into
// the first exactly as inside the tune. The encoder's stream serial number
// is fixed, so the file's bytes are the same on every run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include <vorbis/vorbisenc.h>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {
namespace {

constexpr float kTau = 6.28318531f;
constexpr int kBars = 32;
constexpr int kEighth = kSampleRate * 60 / 120 / 2;  // samples per eighth note
constexpr int kBar = kEighth * 8;
constexpr int kLoop = kBar * kBars;
constexpr int kTail = kSampleRate * 2;
static_assert(kLoop == kSampleRate * kMusicSeconds, "the loop is kMusicSeconds long");

// Chords, one per half bar: root (MIDI, bass octave) and minor flag.
struct Chord {
  int root;
  bool minor;
};
constexpr Chord C{36, false}, Am{45, true}, F{41, false}, G{43, false}, Em{40, true};
const Chord kChords[kBars * 2] = {
    // A
    C, C, Am, Am, F, F, G, G, C, C, Am, Am, F, G, C, C,
    // B
    F, F, G, G, Em, Em, Am, Am, F, F, G, G, C, C, C, C,
    // A'
    C, C, Am, Am, F, F, G, G, C, C, Am, Am, F, G, C, C,
    // C
    Am, Am, F, F, C, C, G, G, Am, Am, F, F, G, G, G, G,
};

// The tune, bar by bar: note:eighths, R for a rest.
const char* kMelody[kBars] = {
    // A
    "E5:1 G5:1 C6:2 B5:1 G5:1 E5:2", "A5:2 C6:1 A5:1 E5:2 R:2", "F5:1 A5:1 C6:2 D6:1 C6:1 A5:2",
    "G5:3 F5:1 E5:2 D5:2", "E5:1 G5:1 C6:2 E6:2 D6:1 C6:1", "B5:2 A5:2 E5:2 A5:2", "A5:2 C6:2 B5:2 D6:2",
    "C6:4 R:2 G5:1 A5:1",
    // B
    "A5:2 A5:1 G5:1 F5:2 A5:2", "B5:2 B5:1 A5:1 G5:2 B5:2", "G5:1 B5:1 E6:2 D6:2 B5:2", "C6:3 B5:1 A5:4",
    "F5:1 A5:1 C6:1 F6:1 E6:2 C6:2", "D6:2 B5:2 G5:2 D6:2", "E6:3 D6:1 C6:2 G5:2", "C6:6 R:2",
    // A'
    "E5:1 G5:1 C6:1 E6:1 D6:1 C6:1 G5:2", "A5:1 C6:1 E6:2 D6:1 C6:1 A5:2", "F5:1 A5:1 C6:1 F6:1 E6:1 D6:1 C6:2",
    "D6:2 G5:2 B5:2 D6:2", "E6:2 G6:2 E6:1 D6:1 C6:2", "A5:2 C6:2 E6:2 A6:2", "G6:2 F6:2 E6:2 D6:2",
    "C6:4 E6:2 G6:2",
    // C
    "E6:4 C6:2 A5:2", "F5:4 A5:2 C6:2", "G5:4 E5:2 G5:2", "D5:4 G5:2 B5:2", "C6:3 B5:1 A5:2 E5:2",
    "F5:2 A5:2 C6:2 F6:2", "D6:3 C6:1 B5:2 G5:2", "B5:2 D6:2 G5:1 A5:1 B5:1 D6:1",
};

int Midi(const std::string& name) {
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int n = kSemis[name[0] - 'A'];
  size_t i = 1;
  if (name[i] == '#') ++n, ++i;
  if (name[i] == 'b') --n, ++i;
  int octave = name[i] - '0';
  return 12 * (octave + 1) + n;
}

float Hz(float midi) { return 440.0f * std::pow(2.0f, (midi - 69.0f) / 12.0f); }

struct Mix2 {
  std::vector<float> l, r;
  Mix2() : l(kLoop + kTail, 0.0f), r(kLoop + kTail, 0.0f) {}
  void Add(size_t i, float v, float pan) {  // pan 0 left .. 1 right
    if (i >= l.size()) return;
    l[i] += v * (1.0f - pan);
    r[i] += v * pan;
  }
};

// Pulse wave without a DC offset (its mean is zero whatever the duty).
float Pulse(float phase, float duty) {
  return ((phase - std::floor(phase)) < duty ? 1.0f : -1.0f) - (2.0f * duty - 1.0f);
}
float Tri(float phase) {
  float p = phase - std::floor(phase);
  return p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
}

// One note of a pitched voice: attack, decay to sustain, release after len.
void Note(Mix2& m, size_t start, size_t len, float hz, float gain, float pan, int wave, float vibrato) {
  const float attack = 0.004f * kSampleRate, release = 0.07f * kSampleRate;
  size_t total = len + static_cast<size_t>(release);
  float phase = 0.0f;
  for (size_t i = 0; i < total; ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float env = std::min(1.0f, i / attack);
    env *= 0.65f + 0.35f * std::exp(-t * 10.0f);
    if (i >= len) env *= 1.0f - (i - len) / release;
    float vib = vibrato > 0 ? 1.0f + vibrato * std::min(1.0f, t * 3.0f) * std::sin(kTau * 5.5f * t) : 1.0f;
    phase += hz * vib / kSampleRate;
    float v;
    switch (wave) {
      case 0: v = 0.7f * Pulse(phase, 0.25f) + 0.3f * Tri(phase); break;  // lead
      case 1: v = 0.85f * Tri(phase) + 0.15f * Pulse(phase, 0.5f); break;  // bass
      case 2: v = Pulse(phase, 0.125f); break;                              // arpeggio
      default: v = Tri(phase); break;                                       // pad
    }
    m.Add(start + i, v * env * gain, pan);
  }
}

void Kick(Mix2& m, size_t start, float gain) {
  float phase = 0.0f;
  for (size_t i = 0; i < static_cast<size_t>(0.18f * kSampleRate); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    phase += (45.0f + 110.0f * std::exp(-t * 30.0f)) / kSampleRate;
    m.Add(start + i, std::sin(kTau * phase) * std::exp(-t * 18.0f) * gain, 0.5f);
  }
}

// Noise percussion: snare (with a tone) or hat (bright, short).
void NoiseHit(Mix2& m, size_t start, float seconds, float gain, bool snare, Rng& rng, float pan) {
  float prev = 0.0f, phase = 0.0f;
  for (size_t i = 0; i < static_cast<size_t>(seconds * kSampleRate); ++i) {
    float t = static_cast<float>(i) / kSampleRate;
    float n = rng.Unit() * 2.0f - 1.0f;
    float v;
    if (snare) {
      phase += 185.0f / kSampleRate;
      v = n * 0.7f + std::sin(kTau * phase) * 0.5f * std::exp(-t * 30.0f);
    } else {
      v = n - prev;  // a difference keeps only the hiss
    }
    prev = n;
    m.Add(start + i, v * std::exp(-t / (seconds * 0.3f)) * gain, pan);
  }
}

void Melody(Mix2& m) {
  for (int bar = 0; bar < kBars; ++bar) {
    std::istringstream in(kMelody[bar]);
    std::string tok;
    int pos = 0;
    while (in >> tok) {
      size_t colon = tok.find(':');
      int len = std::stoi(tok.substr(colon + 1));
      std::string name = tok.substr(0, colon);
      if (name != "R") {
        size_t start = static_cast<size_t>(bar) * kBar + static_cast<size_t>(pos) * kEighth;
        size_t dur = static_cast<size_t>(len) * kEighth - kEighth / 6;
        float hz = Hz(static_cast<float>(Midi(name)));
        Note(m, start, dur, hz, 0.20f, 0.56f, 0, 0.012f);
        // echo three eighths later, on the other side
        Note(m, start + 3 * kEighth, dur, hz, 0.06f, 0.25f, 0, 0.012f);
      }
      pos += len;
    }
  }
}

void Bass(Mix2& m) {
  const int pattern[8] = {0, 0, 12, 0, 7, 0, 12, 7};
  for (int bar = 0; bar < kBars; ++bar) {
    bool bridge = bar >= 24;
    for (int e = 0; e < 8; ++e) {
      const Chord& ch = kChords[bar * 2 + e / 4];
      if (bridge && e % 2 == 1) continue;  // the bridge walks in quarter notes
      int note = ch.root + (bridge ? (e == 4 ? 7 : 0) : pattern[e]);
      size_t start = static_cast<size_t>(bar) * kBar + static_cast<size_t>(e) * kEighth;
      Note(m, start, bridge ? kEighth * 2 - kEighth / 3 : kEighth * 2 / 3, Hz(static_cast<float>(note)), 0.34f, 0.5f, 1, 0);
    }
  }
}

void Harmony(Mix2& m) {
  for (int bar = 0; bar < kBars; ++bar) {
    bool bridge = bar >= 24;
    for (int half = 0; half < 2; ++half) {
      const Chord& ch = kChords[bar * 2 + half];
      int third = ch.minor ? 3 : 4;
      int tones[4] = {ch.root + 24, ch.root + 24 + third, ch.root + 24 + 7, ch.root + 36};
      size_t halfStart = static_cast<size_t>(bar) * kBar + static_cast<size_t>(half) * kBar / 2;
      if (bridge) {  // sustained pad
        for (int k = 0; k < 3; ++k)
          Note(m, halfStart, kBar / 2 - kEighth / 4, Hz(static_cast<float>(tones[k])), 0.055f, 0.35f + 0.15f * k, 3, 0.004f);
        continue;
      }
      float gain = (bar < 8) ? 0.035f : 0.05f;
      for (int s = 0; s < 8; ++s) {  // sixteenths up and down the chord
        const int order[8] = {0, 1, 2, 3, 2, 1, 2, 1};
        size_t start = halfStart + static_cast<size_t>(s) * kEighth / 2;
        Note(m, start, kEighth / 3, Hz(static_cast<float>(tones[order[s]])), gain, 0.3f, 2, 0);
      }
    }
  }
}

void Drums(Mix2& m) {
  Rng rng(120);
  for (int bar = 0; bar < kBars; ++bar) {
    size_t b0 = static_cast<size_t>(bar) * kBar;
    bool bridge = bar >= 24, busy = bar >= 16 && bar < 24, lastBarOfSection = bar % 8 == 7;
    for (int s = 0; s < 16; ++s) {  // sixteenth steps
      size_t t = b0 + static_cast<size_t>(s) * kEighth / 2;
      bool kick = bridge ? (s == 0 || s == 10) : (s == 0 || s == 8 || (bar >= 8 && s == 11));
      bool snare = bridge ? s == 8 : (s == 4 || s == 12);
      if (lastBarOfSection && s >= 12) snare = true;  // a fill into the next section
      bool hat = busy ? true : (s % 2 == 0);
      if (bridge) hat = s % 4 == 2;
      if (kick) Kick(m, t, 0.55f);
      if (snare) NoiseHit(m, t, lastBarOfSection && s > 12 ? 0.08f : 0.14f, 0.22f, true, rng, 0.5f);
      if (hat) NoiseHit(m, t, s % 4 == 2 ? 0.06f : 0.03f, 0.08f, false, rng, 0.62f);
    }
  }
}

}  // namespace

std::vector<int16_t> BuildMusicPcm() {
  Mix2 m;
  Melody(m);
  Bass(m);
  Harmony(m);
  Drums(m);
  // Fold the tail onto the start: the loop is exactly periodic.
  for (size_t i = 0; i < static_cast<size_t>(kTail); ++i) {
    m.l[i] += m.l[kLoop + i];
    m.r[i] += m.r[kLoop + i];
  }
  float peak = 1e-6f;
  for (size_t i = 0; i < static_cast<size_t>(kLoop); ++i) peak = std::max({peak, std::fabs(m.l[i]), std::fabs(m.r[i])});
  float gain = 0.85f / peak;
  std::vector<int16_t> out(static_cast<size_t>(kLoop) * 2);
  for (size_t i = 0; i < static_cast<size_t>(kLoop); ++i) {
    out[i * 2] = static_cast<int16_t>(std::lround(m.l[i] * gain * 32767.0f));
    out[i * 2 + 1] = static_cast<int16_t>(std::lround(m.r[i] * gain * 32767.0f));
  }
  return out;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, int rate, std::string* error) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, rate, 0.3f) != 0) {
    *error = "the Vorbis encoder refused its settings";
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", "Broccoli");
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 517);  // fixed serial number: identical files on every run
  auto append = [&out](const ogg_page& pg) {
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page pg;
  while (ogg_stream_flush(&os, &pg)) append(pg);

  const size_t frames = stereo.size() / 2, chunk = 4096;
  bool eos = false;
  for (size_t pos = 0; !eos;) {
    size_t n = std::min(chunk, frames - pos);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        buf[0][i] = stereo[(pos + i) * 2] / 32768.0f;
        buf[1][i] = stereo[(pos + i) * 2 + 1] / 32768.0f;
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &pg)) {
          append(pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {  // flush whatever is left
      while (ogg_stream_flush(&os, &pg)) {
        append(pg);
        if (ogg_page_eos(&pg)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace assetgen
