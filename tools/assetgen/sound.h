// A mono sound being mixed: float samples at a fixed rate, with the few voices the game's
// effects are made of. Everything is computed from the sample index, so runs are identical.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

constexpr int kSampleRate = 44100;

/// A fixed-seed noise source (xorshift), so noisy sounds come out the same on every build.
class Noise {
 public:
  explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
  /// Uniform in [-1, 1).
  float next();

 private:
  uint32_t state_;
};

class Track {
 public:
  explicit Track(double seconds);
  /// With `wrap`, what runs past the end comes back in at the start, so the track loops cleanly.
  void setWrap(bool wrap) { wrap_ = wrap; }
  size_t size() const { return samples_.size(); }
  double seconds() const { return double(samples_.size()) / kSampleRate; }

  /// Adds `voice(t)` for t in [0, length) seconds, starting at `start`.
  void add(double start, double length, const std::function<float(double t)>& voice);

  /// Scales so the loudest sample reaches `peak` (0..1).
  void normalize(float peak);
  /// 16-bit PCM mono WAV bytes.
  std::string wav() const;

 private:
  std::vector<float> samples_;
  bool wrap_ = false;
};

// Building blocks, t in seconds.
/// Phase-continuous oscillator whose frequency follows `hz(t)`; `shape` maps phase 0..1 to -1..1.
std::function<float(double)> sweep(std::function<double(double)> hz,
                                   std::function<float(double phase)> shape);
float sine(double phase);
float saw(double phase);
float square(double phase);
float triangleWave(double phase);
/// Attack-then-exponential-decay envelope; `decay` is the time constant in seconds.
float pluck(double t, double attack, double decay);
/// Linear fade in over `in`, hold, linear fade out over `out`, for a sound of `length`.
float fade(double t, double length, double in, double out);
/// Equal-tempered frequency of a MIDI note number (69 = A4 = 440 Hz).
double noteHz(int midi);

}  // namespace assetgen
