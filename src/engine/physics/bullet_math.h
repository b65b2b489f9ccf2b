// Conversions between our vectors and rotations (glm) and Bullet's, in the same units. Only the
// physics sources include this header, so that Bullet stays out of everything else.
#pragma once

#include <LinearMath/btTransform.h>

#include "engine/util/math.h"

namespace swell {

/// The same vector as Bullet's type.
inline btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
/// The same vector as ours.
inline Vec3 vec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
/// The same rotation as Bullet's type.
inline btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
/// The same rotation as ours.
inline Quat quat(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}
/// The transform of a frame at `position` (m) turned by `rotation`.
inline btTransform bt(Vec3 position, Quat rotation) {
  return btTransform(bt(rotation), bt(position));
}

}  // namespace swell
