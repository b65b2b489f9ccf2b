// What a 2D contact report tells the components of one side of a contact.
#pragma once

#include <vector>

#include "engine/objects/object.h"
#include "engine/util/math.h"

namespace swell {

class Collider2D;
class Rigidbody2D;
class SceneObject;

/// A 2D contact begin, as one side receives it (the plane is the world x-y plane).
struct Collision2D {
  /// The receiving side's own collider.
  Ref<Collider2D> thisCollider;
  /// The other collider.
  Ref<Collider2D> collider;
  /// The other collider's body; empty for a static collider.
  Ref<Rigidbody2D> rigidbody;
  /// The other side's reported object: its body's object, else the collider's own.
  Ref<SceneObject> object;
  /// The other side's velocity minus this side's, when the contact began (m/s).
  Vec2 relativeVelocity{0.0f};
  /// Unit normal pointing from the other collider towards this one.
  Vec2 normal{0.0f};
  /// World contact points.
  std::vector<Vec2> points;
};

}  // namespace swell
