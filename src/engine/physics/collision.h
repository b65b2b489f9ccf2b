// What a contact report tells the components of one side of a contact.
//
// Each side hears the contact from its own point of view: "this" is its own collider, the other
// fields describe the other side. A report lives for the duration of the hook; keep the Ref<T>
// fields if you need them later, they read as empty once their target is destroyed.
#pragma once

#include <vector>

#include "engine/objects/object.h"
#include "engine/util/math.h"
#include "engine/util/slot_map.h"

namespace swell {

class Collider;
class Rigidbody;
class SceneObject;

// The colliders that the 3D world keeps across steps (the pairs that touch, the ends it still
// owes) are named in a table the world owns. A collider's name is given back when its memory
// goes, so a name kept past that moment is found stale and never followed.
using ColliderHandle = Handle<Collider>;
using ColliderSlots = SlotMap<Collider*, Collider>;

/// One point of a contact, seen from the receiving side.
struct ContactPoint {
  /// World position, midway between the two surfaces (m).
  Vec3 point{0.0f};
  /// Unit normal pointing from the other collider towards this one.
  Vec3 normal{0.0f};
  /// Distance between the surfaces, negative while they overlap (m).
  float separation = 0.0f;
};

/// A contact begin, last or end, as one side receives it.
struct Collision {
  /// The receiving side's own collider.
  Ref<Collider> thisCollider;
  /// The other collider. In an end report it may already be destroyed, and then reads empty.
  Ref<Collider> collider;
  /// The other collider's rigid body; empty for a static collider.
  Ref<Rigidbody> rigidbody;
  /// The other side's reported object: its rigid body's object, else the collider's own.
  Ref<SceneObject> object;
  /// The other side's velocity minus this side's, taken before the step resolved the contact, so
  /// a begin carries the speed of the impact (m/s).
  Vec3 relativeVelocity{0.0f};
  /// Impulse the solver applied to this side in the last step (N·s); zero for an end.
  Vec3 impulse{0.0f};
  /// The touching points; empty in an end report.
  std::vector<ContactPoint> contacts;
};

/// A contact between solid shapes that began in the last step, as the whole world sees it once
/// (not per side): for what reacts to any heavy knock, a shake or a rumble.
struct Impact {
  /// The two sides' reported objects (a body's object, else the collider's).
  Ref<SceneObject> a;
  Ref<SceneObject> b;
  /// The first touching point (world).
  Vec3 point{0.0f};
  /// How fast the two met, taken before the step resolved the contact (m/s).
  float speed = 0.0f;
  /// The impulse the solver put between them in that step (N·s): speed that mass stands behind.
  float impulse = 0.0f;
};

}  // namespace swell
