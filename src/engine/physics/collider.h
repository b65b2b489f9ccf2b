// The base of the 3D collider components: a shape that takes part in contacts, or, as a trigger,
// a volume that reports overlaps instead.
//
// A collider belongs to the nearest running Rigidbody on its object or above it, or is static.
// Its size follows its object's lossy scale at every physics step, so an object that grows
// collides at its new size. `enabled` is the component's own flag: a collider disabled or
// destroyed while touching produces an end (or a leave) at the next report.
#pragma once

#include <memory>

#include "engine/physics/collider_settings.h"
#include "engine/physics/collision.h"
#include "engine/physics/limit_notes.h"
#include "engine/physics/physics_component.h"
#include "engine/reflection/registry.h"

class btCollisionShape;
class btCollisionObject;

namespace swell {

class Rigidbody;
class PhysicsWorld;
class ContactReporter;
class PairFilter;

/// The size of a collider's shape in world units, once its object's scale is applied.
struct ShapeSize {
  enum Kind { Box, Sphere, Capsule };
  Kind kind = Box;
  /// Box half extents (m).
  Vec3 halfExtents{0.5f};
  /// Sphere and capsule radius (m).
  float radius = 0.5f;
  /// Capsule: half the length of the straight part between the two caps (m).
  float halfHeight = 0.0f;
  /// Capsule axis: 0 x, 1 y, 2 z.
  int axis = 1;
};

class Collider : public PhysicsComponent<Collider, PhysicsWorld, ColliderSettings> {
 public:
  /// The types the shapes of both worlds are written in (box_shape.h, round_shape.h).
  using Vector = Vec3;
  using Size = ShapeSize;

  ~Collider() override;

  /// Centre of the shape in the object's local space.
  Vec3 center() const { return center_; }
  void setCenter(Vec3 center);

  /// The rigid body this collider belongs to: the nearest running one on its object or above;
  /// nullptr for a static collider.
  Rigidbody* attachedRigidbody() const;

  /// The shape's size (m) for an object of lossy scale `scale`.
  virtual ShapeSize sizeFor(Vec3 scale) const = 0;

  /// Its ignored pairs are forgotten.
  void onDestroy() override;
  /// Its outline at its current size; a trigger's in the trigger colour.
  void debugDraw(DebugDraw& draw) const override;

  static void reflect(TypeBuilder<Collider>& t);

 protected:
  Collider();
  void triggerChanged() override { structureChanged(); }

 private:
  friend class PhysicsWorld;
  friend class ContactReporter;
  friend class PairFilter;
  enum class Role : uint8_t { None, Static, StaticTrigger, Solid, Trigger };

  Vec3 center_{0.0f};

  // The world's side, kept by PhysicsWorld while the collider runs.

  // Its name in the world's slot table, from its first joining until its memory goes.
  ColliderHandle handle_;
  // Bumped each time the collider leaves the world, so a touching pair can tell it was broken.
  uint32_t stint_ = 0;
  Role role_ = Role::None;
  Ref<Rigidbody> owner_;
  uint32_t listeners_ = 0;  // hook bits of the components that hear this collider
  std::unique_ptr<btCollisionShape> shape_;
  // Its own collision object, when static or a trigger of a body.
  std::unique_ptr<btCollisionObject> collisionObject_;
  Vec3 fittedScale_{0.0f};
  // Where the shape sits: relative to the body's object (unscaled) for a body's collider, in the
  // world for a static one.
  Vec3 placedPosition_{0.0f};
  Quat placedRotation_ = kIdentity;
  float volume_ = 0.0f;
  LimitNotes limitNotes_;
};

}  // namespace swell
