// Sound effects, synthesised: 16-bit mono PCM WAV at kSampleRate.
//   1 caught (falling wail and rumble), 2 and 3 pickup (two chimes),
//   4 jump (rising blip), 5 shot (laser zap), 6 creature destroyed (pop and
//   crunch), 7 hurt (buzzing drop), 96 jingle (short fanfare), 98 cursor
//   (tick), 99 choice (two-tone confirm).
// Every effect is normalised to the same peak and faded in and out, so it
// starts and ends on silence without a click.
#include <algorithm>
#include <cmath>

#include "assetgen.h"
#include "sheets.h"

namespace assetgen {
namespace {

constexpr float kTau = 6.28318531f;
constexpr float kRate = static_cast<float>(kSampleRate);

// Pulse wave without a DC offset (its mean is zero whatever the duty).
float Square(float phase, float duty) {
  return ((phase - std::floor(phase)) < duty ? 1.0f : -1.0f) - (2.0f * duty - 1.0f);
}
float Tri(float phase) {
  float p = phase - std::floor(phase);
  return p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
}
float Saw(float phase) { return 2.0f * (phase - std::floor(phase)) - 1.0f; }

// Deterministic white noise.
class Noise {
 public:
  explicit Noise(uint32_t seed) : rng_(seed) {}
  float Next() { return rng_.Unit() * 2.0f - 1.0f; }

 private:
  Rng rng_;
};

struct Buffer {
  std::vector<float> s;
  explicit Buffer(float seconds) : s(static_cast<size_t>(seconds * kRate), 0.0f) {}
  size_t N() const { return s.size(); }
  float T(size_t i) const { return i / kRate; }
};

// A tone whose frequency follows f(t), with amplitude env(t), added in.
template <typename Freq, typename Env, typename Wave>
void Tone(Buffer& b, float start, float len, Freq freq, Env env, Wave wave, float gain) {
  size_t i0 = static_cast<size_t>(start * kRate), n = static_cast<size_t>(len * kRate);
  float phase = 0.0f;
  for (size_t i = 0; i < n && i0 + i < b.N(); ++i) {
    float t = i / kRate;
    phase += freq(t) / kRate;
    b.s[i0 + i] += wave(phase) * env(t) * gain;
  }
}

float Decay(float t, float len, float curve) { return std::pow(Clamp01(1.0f - t / len), curve); }

// Low-passed noise burst.
void NoiseBurst(Buffer& b, float start, float len, float cutoff0, float cutoff1, float gain, uint32_t seed) {
  Noise n(seed);
  size_t i0 = static_cast<size_t>(start * kRate), count = static_cast<size_t>(len * kRate);
  float y = 0.0f;
  for (size_t i = 0; i < count && i0 + i < b.N(); ++i) {
    float t = i / kRate;
    float cutoff = cutoff0 + (cutoff1 - cutoff0) * (t / len);
    float k = 1.0f - std::exp(-kTau * cutoff / kRate);
    y += (n.Next() - y) * k;
    b.s[i0 + i] += y * Decay(t, len, 1.5f) * gain;
  }
}

std::vector<int16_t> Finish(Buffer& b) {
  float peak = 1e-6f;
  for (float v : b.s) peak = std::max(peak, std::fabs(v));
  float gain = 0.7f / peak;
  size_t fadeIn = static_cast<size_t>(0.003f * kRate), fadeOut = static_cast<size_t>(0.012f * kRate);
  std::vector<int16_t> out(b.N());
  for (size_t i = 0; i < b.N(); ++i) {
    float v = b.s[i] * gain;
    if (i < fadeIn) v *= static_cast<float>(i) / fadeIn;
    size_t left = b.N() - 1 - i;
    if (left < fadeOut) v *= static_cast<float>(left) / fadeOut;
    out[i] = static_cast<int16_t>(std::lround(std::max(-1.0f, std::min(1.0f, v)) * 32767.0f));
  }
  return out;
}

auto Const(float f) {
  return [f](float) { return f; };
}

}  // namespace

std::vector<int16_t> BuildEffect(int slot) {
  switch (slot) {
    case 1: {  // caught: a wail falling away over a rumble
      Buffer b(1.4f);
      Tone(b, 0, 1.3f, [](float t) { return 520.0f * std::pow(0.12f, t / 1.3f) * (1 + 0.03f * std::sin(kTau * 7 * t)); },
           [](float t) { return Decay(t, 1.3f, 1.2f); }, Saw, 0.5f);
      Tone(b, 0, 1.3f, [](float t) { return 262.0f * std::pow(0.12f, t / 1.3f); },
           [](float t) { return Decay(t, 1.3f, 1.0f); }, [](float p) { return Square(p, 0.5f); }, 0.3f);
      NoiseBurst(b, 0, 1.2f, 900, 120, 0.8f, 1);
      return Finish(b);
    }
    case 2: {  // pickup: two bright notes
      Buffer b(0.26f);
      auto bell = [](float p) { return 0.6f * Square(p, 0.25f) + 0.4f * std::sin(kTau * p); };
      Tone(b, 0, 0.07f, Const(988), [](float t) { return Decay(t, 0.09f, 0.6f); }, bell, 0.6f);
      Tone(b, 0.06f, 0.2f, Const(1319), [](float t) { return Decay(t, 0.2f, 1.5f); }, bell, 0.7f);
      return Finish(b);
    }
    case 3: {  // pickup: a quick rising arpeggio
      Buffer b(0.34f);
      auto bell = [](float p) { return 0.5f * Tri(p) + 0.5f * std::sin(kTau * 2 * p); };
      const float notes[3] = {1047, 1319, 1568};
      for (int i = 0; i < 3; ++i)
        Tone(b, i * 0.05f, i == 2 ? 0.24f : 0.08f, Const(notes[i]),
             [i](float t) { return Decay(t, i == 2 ? 0.24f : 0.09f, 1.3f); }, bell, 0.7f);
      return Finish(b);
    }
    case 4: {  // jump: a rising blip
      Buffer b(0.2f);
      Tone(b, 0, 0.2f, [](float t) { return 280.0f * std::pow(2.6f, t / 0.2f); }, [](float t) { return Decay(t, 0.2f, 1.4f); },
           [](float p) { return Square(p, 0.5f); }, 0.5f);
      Tone(b, 0, 0.2f, [](float t) { return 560.0f * std::pow(2.6f, t / 0.2f); }, [](float t) { return Decay(t, 0.2f, 2.0f); },
           Tri, 0.3f);
      return Finish(b);
    }
    case 5: {  // shot: a falling zap with a little hiss
      Buffer b(0.3f);
      Tone(b, 0, 0.28f, [](float t) { return 1500.0f * std::pow(0.12f, t / 0.28f); },
           [](float t) { return Decay(t, 0.28f, 1.6f); }, [](float p) { return Square(p, 0.25f); }, 0.6f);
      NoiseBurst(b, 0, 0.12f, 6000, 2000, 0.35f, 5);
      return Finish(b);
    }
    case 6: {  // creature destroyed: a thump, a pop and a crunch
      Buffer b(0.42f);
      Tone(b, 0, 0.25f, [](float t) { return 180.0f * std::pow(0.3f, t / 0.25f); }, [](float t) { return Decay(t, 0.25f, 1.0f); },
           [](float p) { return std::sin(kTau * p); }, 0.9f);
      NoiseBurst(b, 0, 0.35f, 4000, 300, 0.9f, 6);
      const float notes[3] = {660, 880, 1320};
      for (int i = 0; i < 3; ++i)
        Tone(b, 0.04f + i * 0.04f, 0.06f, Const(notes[i]), [](float t) { return Decay(t, 0.06f, 1.0f); },
             [](float p) { return Square(p, 0.5f); }, 0.25f);
      return Finish(b);
    }
    case 7: {  // hurt: a buzzing drop
      Buffer b(0.45f);
      Tone(b, 0, 0.42f, [](float t) { return 200.0f * std::pow(0.45f, t / 0.42f) * (1 + 0.15f * Square(t * 28, 0.5f)); },
           [](float t) { return Decay(t, 0.42f, 0.8f); }, [](float p) { return Square(p, 0.35f); }, 0.6f);
      NoiseBurst(b, 0, 0.15f, 1500, 400, 0.5f, 7);
      return Finish(b);
    }
    case 96: {  // jingle: a short fanfare ending on a held chord
      Buffer b(2.0f);
      auto lead = [](float p) { return 0.55f * Square(p, 0.25f) + 0.45f * Tri(p); };
      const float run[4] = {784, 1047, 1319, 1568};
      for (int i = 0; i < 4; ++i)
        Tone(b, i * 0.11f, 0.13f, Const(run[i]), [](float t) { return Decay(t, 0.16f, 0.7f); }, lead, 0.5f);
      const float chord[3] = {1047, 1319, 2093};
      for (int i = 0; i < 3; ++i)
        Tone(b, 0.44f, 1.5f, [i, &chord](float t) { return chord[i] * (1 + 0.006f * std::sin(kTau * 5.5f * t)); },
             [](float t) { return std::min(1.0f, t / 0.02f) * Decay(t, 1.5f, 1.3f); }, lead, 0.32f);
      Tone(b, 0.44f, 1.2f, Const(131), [](float t) { return Decay(t, 1.2f, 1.0f); }, Tri, 0.5f);
      return Finish(b);
    }
    case 98: {  // cursor: a short tick
      Buffer b(0.06f);
      Tone(b, 0, 0.06f, Const(1250), [](float t) { return Decay(t, 0.06f, 2.0f); }, [](float p) { return Square(p, 0.25f); }, 0.6f);
      return Finish(b);
    }
    case 99: {  // choice: two rising tones
      Buffer b(0.18f);
      Tone(b, 0, 0.07f, Const(880), [](float t) { return Decay(t, 0.08f, 0.8f); }, [](float p) { return Square(p, 0.5f); }, 0.5f);
      Tone(b, 0.06f, 0.12f, Const(1320), [](float t) { return Decay(t, 0.12f, 1.4f); }, [](float p) { return Square(p, 0.5f); }, 0.5f);
      return Finish(b);
    }
    default: return {};
  }
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate) {
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&out](const char* t) { out.insert(out.end(), t, t + 4); };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  tag("RIFF");
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // integer PCM
  u16(1);  // mono
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate) * 2);
  u16(2);   // block alignment
  u16(16);  // bits per sample
  tag("data");
  u32(dataBytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

}  // namespace assetgen
