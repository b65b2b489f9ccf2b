/*
 * Mixes mono sounds in a float buffer and turns them into WAV bytes. Track::add sums a voice, a
 * function of the time since its own start, into the buffer, so overlapping voices may pass full
 * scale. Calling normalize after the last add brings the mix into range before wav clamps and
 * rounds it.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace assetgen {

float Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The upper 24 bits fit a float exactly; divided by 2^23 they run from 0 to just under 2.
  return float(state_ >> 8) / float(1 << 23) - 1.0f;
}

Track::Track(double seconds) : samples_(size_t(std::lround(seconds * kSampleRate)), 0.0f) {}

void Track::add(double start, double length, const std::function<float(double)>& voice) {
  size_t first = size_t(std::lround(start * kSampleRate));
  size_t count = size_t(std::lround(length * kSampleRate));
  for (size_t i = 0; i < count; ++i) {
    size_t at = first + i;
    // Without wrapping the tail is dropped; with it, index 352810 in an 8-second track of 352800
    // samples lands on 10.
    if (at >= samples_.size()) {
      if (!wrap_) break;
      at %= samples_.size();
    }
    samples_[at] += voice(double(i) / kSampleRate);
  }
}

void Track::normalize(float peak) {
  float loudest = 0.0f;
  for (float s : samples_) loudest = std::max(loudest, std::fabs(s));
  if (loudest <= 0.0f) return;
  for (float& s : samples_) s *= peak / loudest;
}

std::string Track::wav() const {
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
  };
  uint32_t dataBytes = uint32_t(samples_.size() * 2);
  out += "RIFF";
  // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data header, then
  // the samples.
  u32(36 + dataBytes);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kSampleRate);
  u32(kSampleRate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(dataBytes);
  for (float s : samples_) {
    long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    u16(uint16_t(int16_t(v)));
  }
  return out;
}

std::function<float(double)> sweep(std::function<double(double)> hz,
                                   std::function<float(double)> shape) {
  // The phase is integrated sample by sample; voices are always called with increasing t.
  auto phase = std::make_shared<double>(0.0);
  // Copies of the returned function share one phase, so overlapping voices each need their own
  // sweep. At 441 Hz the phase moves 0.01 a call.
  return [hz = std::move(hz), shape = std::move(shape), phase](double t) {
    float v = shape(*phase);
    *phase = std::fmod(*phase + hz(t) / kSampleRate, 1.0);
    return v;
  };
}

float sine(double phase) {
  return float(std::sin(2.0 * std::numbers::pi * phase));
}
float saw(double phase) {
  return float(2.0 * phase - 1.0);
}
float square(double phase) {
  return phase < 0.5 ? 1.0f : -1.0f;
}
float triangleWave(double phase) {
  return float(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
}

float pluck(double t, double attack, double decay) {
  if (t < attack) return float(t / attack);
  return float(std::exp(-(t - attack) / decay));
}

float fade(double t, double length, double in, double out) {
  double g = 1.0;
  if (in > 0 && t < in) g = t / in;
  // Where the fades overlap the lower gain wins. With length 0.3 and out 0.08, t = 0.26 gives 0.5.
  if (out > 0 && t > length - out) g = std::min(g, std::max(0.0, (length - t) / out));
  return float(g);
}

double noteHz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace assetgen
