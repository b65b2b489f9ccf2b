// Seedable pseudo-random numbers, the same sequence on every machine for a given seed.
#pragma once

#include <cstdint>

namespace swell {

class Random {
 public:
  explicit Random(uint64_t seed = 0) { reseed(seed); }
  void reseed(uint64_t seed);
  /// Uniform integer in [lo, hi], both included; lo when hi < lo.
  int between(int lo, int hi);
  /// Uniform float in [0, 1).
  float value();
  uint64_t next();

 private:
  uint64_t s_[4];
};

}  // namespace swell
