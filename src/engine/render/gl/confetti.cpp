#include "engine/render/gl/confetti.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/util/random.h"

namespace swell::gl {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Light pieces meet a lot of air: a strong linear drag and a weak pull give them a slow
// terminal fall of gravity / drag, about 2 units a second.
constexpr float kDrag = 2.6f;
constexpr float kGravity = 5.5f;

const Color kPalette[] = {
    {1.00f, 0.27f, 0.35f, 1}, {1.00f, 0.78f, 0.20f, 1}, {0.25f, 0.80f, 0.45f, 1},
    {0.22f, 0.60f, 1.00f, 1}, {0.75f, 0.40f, 1.00f, 1}, {1.00f, 0.55f, 0.15f, 1},
};

}  // namespace

std::vector<ConfettiPiece> confettiAt(const ConfettiBurst& b, double ageSeconds) {
  std::vector<ConfettiPiece> out;
  float age = float(ageSeconds);
  if (age < 0.0f || age >= b.duration || b.duration <= 0.0f) return out;
  Vec3 up = glm::length(b.up) > 1e-6f ? glm::normalize(b.up) : Vec3(0, 1, 0);
  // Two directions across the throw, for the spread and the sideways sway.
  Vec3 side =
      std::fabs(up.y) < 0.9f ? glm::normalize(glm::cross(up, Vec3(0, 1, 0))) : Vec3(1, 0, 0);
  Vec3 side2 = glm::cross(up, side);
  Random rng(b.seed);
  out.reserve(kConfettiPieces);
  const float decay = (1.0f - std::exp(-kDrag * age)) / kDrag;
  const float fadeStart = 0.75f * b.duration;
  for (int i = 0; i < kConfettiPieces; ++i) {
    // Every piece draws the same number of values, so piece i never depends on the age.
    float speed = 9.0f + 5.0f * rng.value();
    float spreadAngle = 0.6f * rng.value();  // radians off the throw axis
    float around = 2.0f * kPi * rng.value();
    float swayRate = 2.0f + 2.5f * rng.value();
    float swayPhase = 2.0f * kPi * rng.value();
    float spin = 4.0f + 8.0f * rng.value();
    Vec3 axis;
    for (int k = 0; k < 3; ++k) axis[k] = rng.value() - 0.5f;  // one by one: a fixed order
    axis = glm::normalize(axis + Vec3(0.0f, 0.0f, 1e-3f));
    int pictures = std::max(b.pictures, 1);
    int picture = int(rng.value() * float(pictures)) % pictures;
    Color color = kPalette[int(rng.value() * 6.0f) % 6];
    float size = 0.07f + 0.05f * rng.value();

    Vec3 across = std::cos(around) * side + std::sin(around) * side2;
    Vec3 v0 = speed * (std::cos(spreadAngle) * up + std::sin(spreadAngle) * across);
    // Linear drag with gravity: x(t) = (v0 + g/k) (1 - e^-kt) / k - (g/k) t along up.
    Vec3 g = -kGravity * Vec3(0, 1, 0);
    Vec3 p = (v0 - g / kDrag) * decay + (g / kDrag) * age;
    // Falling pieces drift from side to side as they flutter.
    p += across * (0.35f * std::sin(swayRate * age + swayPhase) * (1.0f - std::exp(-age)));

    Quat turn = glm::angleAxis(spin * age + swayPhase, axis);
    ConfettiPiece piece;
    piece.position = b.origin + p * b.scale;
    piece.edgeU = turn * Vec3(size * b.scale, 0, 0);
    piece.edgeV = turn * Vec3(0, size * b.scale, 0);
    piece.color = color;
    if (age > fadeStart) piece.color.a = 1.0f - (age - fadeStart) / (b.duration - fadeStart);
    piece.picture = picture;
    out.push_back(piece);
  }
  return out;
}

}  // namespace swell::gl
