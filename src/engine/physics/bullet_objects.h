// What our components are to Bullet: the meaning of a collision object's user index and user
// pointer, and the collider that a contact or a ray hit names. The world sets these fields when
// it builds bodies and collider objects; its pair filter, contact reports and ray casts read them.
#pragma once

#include <btBulletCollisionCommon.h>

namespace swell {

class Collider;

/// A btCollisionObject whose user index is kUserBody has a Rigidbody as its user pointer.
inline constexpr int kUserBody = 1;
/// One whose user index is kUserCollider has a Collider with its own collision object: a static
/// collider, or a trigger riding on a body.
inline constexpr int kUserCollider = 2;

/// The collider whose shape a collision object is (or, for a compound, whose shape its child
/// `child` is); nullptr for an object or a child that is not one of ours.
inline Collider* colliderOf(const btCollisionObject* o, int child) {
  if (o->getUserIndex() != kUserBody && o->getUserIndex() != kUserCollider) return nullptr;
  const btCollisionShape* s = o->getCollisionShape();
  if (s->isCompound()) {
    auto* c = static_cast<const btCompoundShape*>(s);
    if (child < 0 || child >= c->getNumChildShapes()) return nullptr;
    s = c->getChildShape(child);
  }
  return static_cast<Collider*>(s->getUserPointer());
}

}  // namespace swell
