#include "engine/util/math.h"

#include <cmath>

namespace swell {

Quat angleAxis(float degrees, Vec3 axis) {
  float len = glm::length(axis);
  if (!(len > 0.0f)) return kIdentity;
  return glm::angleAxis(glm::radians(degrees), axis / len);
}

Quat fromEulerDegrees(Vec3 d) {
  return angleAxis(d.y, {0, 1, 0}) * angleAxis(d.x, {1, 0, 0}) * angleAxis(d.z, {0, 0, 1});
}

Mat4 trsMatrix(Vec3 position, Quat rotation, Vec3 scale) {
  Mat4 m = glm::mat4_cast(rotation);
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

Vec3 toEulerDegrees(Quat q) {
  // Inverse of q = Ry * Rx * Rz: read the angles off the rotation matrix.
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]; with R = Ry Rx Rz, row 1 col 2 is -sin(x).
  float sx = -m[2][1];
  sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold z into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return glm::degrees(Vec3(x, y, z));
}

Quat lookRotation(Vec3 forward, Vec3 up) {
  float len = glm::length(forward);
  if (!(len > 0.0f)) return kIdentity;
  Vec3 f = forward / len;
  Vec3 r = glm::cross(up, f);
  float rl = glm::length(r);
  if (!(rl > 1e-6f)) {
    // Forward parallel to up: pick any right axis perpendicular to forward.
    r = glm::cross(std::fabs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
    rl = glm::length(r);
  }
  r /= rl;
  Vec3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

Vec3 moveTowards(Vec3 current, Vec3 target, float maxStep) {
  Vec3 d = target - current;
  float dist = glm::length(d);
  if (dist <= maxStep || dist == 0.0f) return target;
  return current + d / dist * maxStep;
}

}  // namespace swell
