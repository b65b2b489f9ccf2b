// The game's sound effects and its music loop, synthesised from a few oscillators, noise and
// envelopes. Short effects are normalised loud; the music sits lower so effects carry over it.
#include <cmath>
#include <memory>
#include <numbers>

#include "catalogue.h"
#include "sound.h"

namespace assetgen {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

/// A one-pole low-pass filter with its own state; feed it samples in order.
std::function<float(float)> lowpass(double cutoffHz) {
  double k = 1.0 - std::exp(-kTau * cutoffHz / kSampleRate);
  auto y = std::make_shared<double>(0.0);
  return [k, y](float x) {
    *y += k * (double(x) - *y);
    return float(*y);
  };
}

std::string beamHum() {
  const double len = 0.3;
  Track t(len);
  auto wobble = [](double base) {
    return [base](double s) { return base * (1.0 + 0.01 * std::sin(kTau * 7.0 * s)); };
  };
  auto a = sweep(wobble(110.0), saw);
  auto b = sweep(wobble(110.8), saw);
  auto shimmer = sweep(wobble(880.0), sine);
  auto lp = lowpass(1400);
  t.add(0, len, [=](double s) {
    float body = lp(0.5f * a(s) + 0.5f * b(s));
    return (body + 0.15f * shimmer(s)) * fade(s, len, 0.01, 0.08);
  });
  t.normalize(0.8f);
  return t.wav();
}

std::string charge() {
  const double len = 0.6;
  Track t(len);
  auto hz = [len](double s) { return 300.0 * std::pow(4.0, s / len); };
  auto main = sweep(hz, sine);
  auto octave = sweep([hz](double s) { return 2.0 * hz(s); }, triangleWave);
  t.add(0, len, [=](double s) {
    float tremolo = float(0.75 + 0.25 * std::sin(kTau * 14.0 * s));
    return (main(s) + 0.25f * octave(s)) * tremolo * fade(s, len, 0.02, 0.1);
  });
  t.normalize(0.7f);
  return t.wav();
}

std::string pop() {
  const double len = 0.14;
  Track t(len);
  auto tone = sweep([](double s) { return 250.0 + 900.0 * std::exp(-s * 30.0); }, sine);
  Noise n(7);
  t.add(0, len, [=](double s) mutable {
    float click = s < 0.004 ? 0.5f * n.next() : 0.0f;
    return (tone(s) * pluck(s, 0.002, 0.03) + click) * fade(s, len, 0, 0.02);
  });
  t.normalize(0.9f);
  return t.wav();
}

std::string impact() {
  const double len = 0.35;
  Track t(len);
  auto thud = sweep([](double s) { return 45.0 + 50.0 * std::exp(-s * 18.0); }, sine);
  Noise n(11);
  auto lp = lowpass(900);
  t.add(0, len, [=](double s) mutable {
    float crack = lp(n.next()) * pluck(s, 0.001, 0.04);
    return (thud(s) * pluck(s, 0.002, 0.09) + 1.5f * crack) * fade(s, len, 0, 0.05);
  });
  t.normalize(0.95f);
  return t.wav();
}

std::string cannonThump() {
  // A low boom with a puff of muffled noise: heavy enough to read as a shot over the music, short
  // enough that one every second or two never smears into the next.
  const double len = 0.3;
  Track t(len);
  auto boom = sweep([](double s) { return 38.0 + 70.0 * std::exp(-s * 22.0); }, sine);
  Noise n(23);
  auto lp = lowpass(500);
  t.add(0, len, [=](double s) mutable {
    float puff = lp(n.next()) * pluck(s, 0.002, 0.06);
    return (boom(s) * pluck(s, 0.003, 0.08) + 2.0f * puff) * fade(s, len, 0, 0.06);
  });
  t.normalize(0.95f);
  return t.wav();
}

std::string die() {
  const double len = 0.8;
  Track t(len);
  auto tone = sweep(
      [len](double s) {
        return 440.0 * std::pow(0.25, s / len) * (1.0 + 0.03 * std::sin(kTau * 9.0 * s));
      },
      square);
  auto lp = lowpass(1800);
  t.add(0, len, [=](double s) { return lp(tone(s)) * fade(s, len, 0.01, 0.25); });
  t.normalize(0.7f);
  return t.wav();
}

std::string creak() {
  // A hinge giving: a rough, falling scrape over a wooden knock, for a prop that starts to move.
  const double len = 0.4;
  Track t(len);
  auto scrape = sweep(
      [](double s) { return 160.0 * std::pow(0.6, s / 0.4) + 8.0 * std::sin(kTau * 31.0 * s); },
      saw);
  auto knock = sweep([](double s) { return 120.0 + 200.0 * std::exp(-s * 40.0); }, sine);
  auto lp = lowpass(1200);
  t.add(0, len, [=](double s) {
    return (0.6f * lp(scrape(s)) * fade(s, len, 0.02, 0.15) + knock(s) * pluck(s, 0.001, 0.05));
  });
  t.normalize(0.8f);
  return t.wav();
}

std::string punch() {
  // A blow landing: a dull low thump with a slap of bright noise on top.
  const double len = 0.22;
  Track t(len);
  auto body = sweep([](double s) { return 70.0 + 140.0 * std::exp(-s * 35.0); }, sine);
  Noise n(41);
  auto lp = lowpass(3000);
  t.add(0, len, [=](double s) mutable {
    float slap = lp(n.next()) * pluck(s, 0.0005, 0.02);
    return (body(s) * pluck(s, 0.001, 0.06) + 1.2f * slap) * fade(s, len, 0, 0.04);
  });
  t.normalize(0.95f);
  return t.wav();
}

void kick(Track& t, double at, float gain) {
  auto tone = sweep([](double s) { return 50.0 + 110.0 * std::exp(-s * 25.0); }, sine);
  t.add(at, 0.3, [=](double s) { return gain * tone(s) * pluck(s, 0.001, 0.09); });
}

void snare(Track& t, double at, float gain, uint32_t seed) {
  Noise n(seed);
  auto body = sweep([](double) { return 190.0; }, triangleWave);
  t.add(at, 0.2, [=](double s) mutable {
    return gain *
           (0.7f * n.next() * pluck(s, 0.001, 0.05) + 0.4f * body(s) * pluck(s, 0.001, 0.03));
  });
}

void hat(Track& t, double at, float gain, uint32_t seed) {
  Noise n(seed);
  auto lp = lowpass(6000);
  t.add(at, 0.06, [=](double s) mutable {
    float x = n.next();
    return gain * (x - lp(x)) * pluck(s, 0.0005, 0.015);
  });
}

std::string fightBeat() {
  Track t(1.0);
  kick(t, 0.0, 1.0f);
  kick(t, 0.5, 1.0f);
  snare(t, 0.25, 0.8f, 3);
  snare(t, 0.75, 0.8f, 5);
  for (int i = 0; i < 8; ++i) hat(t, i * 0.125, 0.35f, 100 + uint32_t(i));
  t.normalize(0.9f);
  return t.wav();
}

/// A soft bell: a sine with two quieter partials, struck and left to ring.
void bell(Track& t, double at, int midi, double ring, float gain) {
  double hz = noteHz(midi);
  auto f1 = sweep([hz](double) { return hz; }, sine);
  auto f2 = sweep([hz](double) { return 2.0 * hz; }, sine);
  auto f3 = sweep([hz](double) { return 3.0 * hz; }, sine);
  t.add(at, ring * 4, [=](double s) {
    return gain * (f1(s) + 0.3f * f2(s) * pluck(s, 0.002, ring * 0.5) + 0.1f * f3(s)) *
           pluck(s, 0.003, ring);
  });
}

std::string winJingle() {
  Track t(1.8);
  const int run[] = {72, 76, 79};
  for (int i = 0; i < 3; ++i) bell(t, 0.12 * i, run[i], 0.12, 0.8f);
  bell(t, 0.36, 84, 0.25, 0.9f);
  for (int midi : {72, 76, 79, 84}) bell(t, 0.62, midi, 0.35, 0.5f);
  t.add(1.7, 0.1, [](double) { return 0.0f; });
  t.normalize(0.85f);
  return t.wav();
}

std::string musicLoop() {
  // Four bars at 120 beats a minute; tails wrap to the start so the loop has no seam.
  const double beat = 0.5;
  Track t(16 * beat);
  t.setWrap(true);
  const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  for (int bar = 0; bar < 4; ++bar) {
    const int* c = chords[bar];
    for (int b = 0; b < 4; ++b) {
      double at = (bar * 4 + b) * beat;
      double hz = noteHz(c[0] - 24);
      auto bass = sweep([hz](double) { return hz; }, triangleWave);
      t.add(at, beat, [=](double s) { return 0.5f * bass(s) * pluck(s, 0.005, 0.25); });
      if (b % 2 == 0) kick(t, at, 0.45f);
      hat(t, at + beat / 2, 0.12f, uint32_t(bar * 8 + b));
      for (int e = 0; e < 2; ++e) {
        int note = (b * 2 + e) % 4 == 3 ? c[0] + 12 : c[(b * 2 + e) % 4];
        bell(t, at + e * beat / 2, note + 12, 0.12, 0.18f);
      }
    }
  }
  t.normalize(0.5f);
  return t.wav();
}

/// The beam's "no": two short low buzzes, the second lower, like a shaken head.
std::string refuseBuzz() {
  const double len = 0.26;
  Track t(len);
  auto lp = lowpass(1200);
  for (int k = 0; k < 2; ++k) {
    auto tone = sweep([k](double) { return k == 0 ? 220.0 : 175.0; }, square);
    t.add(0.13 * k, 0.11, [=](double s) { return lp(tone(s)) * fade(s, 0.11, 0.005, 0.04); });
  }
  t.normalize(0.6f);
  return t.wav();
}

}  // namespace

std::vector<Asset> sounds() {
  return {
      {"sounds/laser.wav", beamHum},
      {"sounds/charge.wav", charge},
      {"sounds/pop.wav", pop},
      {"sounds/impact.wav", impact},
      {"sounds/die.wav", die},
      {"sounds/fight.wav", fightBeat},
      {"sounds/win.wav", winJingle},
      {"sounds/music.wav", musicLoop},
      {"sounds/cannon.wav", cannonThump},
      {"sounds/refuse.wav", refuseBuzz},
      {"sounds/creak.wav", creak},
      {"sounds/punch.wav", punch},
  };
}

}  // namespace assetgen
