/*
 * Turns the age of a spray straight into the streaks to draw, with no state kept between calls. It
 * works out which spark numbers can still be flying, derives each one's throw from the seed and
 * its number, and places head and tail on the same parabola.
 */
#include "engine/render/gl/sparks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/util/random.h"

namespace swell::gl {

std::vector<Spark> sparksAt(const SparkSpray& s, double ageSeconds) {
  std::vector<Spark> out;
  if (ageSeconds < 0.0 || s.rate <= 0.0f || s.lifetime <= 0.0f) return out;
  constexpr float kGravity = 9.0f;
  constexpr float kStreak = 0.035f;  // seconds of flight a streak shows
  constexpr float kSpread = 1.1f;    // radians off the axis, at most
  Vec3 up = glm::length(s.up) > 1e-6f ? glm::normalize(s.up) : Vec3(0, 1, 0);
  Vec3 side =
      std::fabs(up.y) < 0.9f ? glm::normalize(glm::cross(up, Vec3(0, 1, 0))) : Vec3(1, 0, 0);
  Vec3 side2 = glm::cross(up, side);
  // Spark k is born at k / rate. At rate 10, lifetime 0.5 and age 2, k runs from 15 to 20; spark
  // 15 is exactly 0.5 old and is skipped below.
  const double first = std::max(0.0, std::ceil((ageSeconds - s.lifetime) * s.rate));
  const double last = std::floor(ageSeconds * s.rate);
  for (double k = first; k <= last; ++k) {
    float age = float(ageSeconds - k / s.rate);
    if (age < 0.0f || age >= s.lifetime) continue;
    // Seeding by spark number keeps a spark's path unchanged from frame to frame. The order of the
    // draws below is part of that result.
    Random rng(s.seed ^ (uint64_t(k) * 0x9E3779B97F4A7C15ull));
    float off = kSpread * std::sqrt(rng.value());
    float around = 2.0f * std::numbers::pi_v<float> * rng.value();
    float speed = s.speed * (0.6f + 0.8f * rng.value());
    Vec3 across = std::cos(around) * side + std::sin(around) * side2;
    Vec3 v0 = speed * (std::cos(off) * up + std::sin(off) * across);
    Vec3 g(0.0f, -kGravity, 0.0f);
    auto at = [&](float t) { return s.origin + (v0 * t + 0.5f * g * t * t) * s.scale; };
    Spark spark;
    spark.head = at(age);
    spark.tail = at(std::max(0.0f, age - kStreak));
    spark.color = s.color;
    spark.color.a *= 1.0f - age / s.lifetime;
    out.push_back(spark);
  }
  return out;
}

}  // namespace swell::gl
