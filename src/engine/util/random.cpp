/*
 * Expands one seed into four words of state, which next() scrambles on every call; between() and
 * value() draw from that one sequence, so the order of calls decides what each returns.
 */
#include "engine/util/random.h"

namespace swell {

namespace {
uint64_t splitmix(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}
}  // namespace

void Random::reseed(uint64_t seed) {
  for (auto& s : s_) s = splitmix(seed);
}

uint64_t Random::next() {  // xoshiro256**
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::between(int lo, int hi) {
  // Nothing is drawn here, so the sequence does not move.
  if (hi <= lo) return lo;
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
  // Rejection keeps every value equally likely.
  uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  // For between(1, 6) the span is 6 and the limit UINT64_MAX - 3, so the top four outputs are
  // drawn again.
  uint64_t r;
  do r = next();
  while (r >= limit);
  return int(int64_t(lo) + int64_t(r % span));
}

float Random::value() {
  // A float holds 24 bits exactly, so the largest result is (2^24 - 1) / 2^24, still below 1.
  return float(next() >> 40) / float(1ull << 24);
}

}  // namespace swell
