// Vectors, rotations and colours, with the world conventions of the whole game:
// y up, z forward, x right; forward = rotation * (0,0,1), right = rotation * (1,0,0).
#pragma once

#define GLM_FORCE_XYZW_ONLY
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace swell {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA, each channel 0..1; alpha is opacity.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

inline const Quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};  // glm's constructor order is w, x, y, z

/// Rotation from Euler angles in degrees, applied about z, then x, then y (the authoring order).
Quat fromEulerDegrees(Vec3 degrees);
/// Euler angles in degrees (each in -180..180] of a rotation, the inverse of fromEulerDegrees.
Vec3 toEulerDegrees(Quat q);
/// Rotation whose forward axis points along `forward` and whose up axis is as close to `up` as
/// possible; right is cross(up, forward). A zero or parallel forward gives the identity.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));
/// Rotation of `degrees` about `axis` (need not be normalised; a zero axis gives the identity).
Quat angleAxis(float degrees, Vec3 axis);
/// The matrix that scales by `scale`, then turns by `rotation`, then moves by `position`.
Mat4 trsMatrix(Vec3 position, Quat rotation, Vec3 scale);

/// Moves `current` towards `target` by at most `maxStep`, landing on it when it is nearer.
Vec3 moveTowards(Vec3 current, Vec3 target, float maxStep);

inline bool isFinite(float v) {
  return std::isfinite(v);
}
inline bool isFinite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool isFinite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool isFinite(Quat q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

}  // namespace swell
