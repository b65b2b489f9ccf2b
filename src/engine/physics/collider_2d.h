// The base of the 2D colliders. A 2D collider belongs to the nearest running Rigidbody2D on its
// object or above it, or is static; its size follows its object's lossy x and y scale.
#pragma once

#include "engine/physics/collider_settings.h"
#include "engine/physics/physics_component.h"
#include "engine/reflection/registry.h"

class b2Body;
class b2Fixture;

namespace swell {

class Rigidbody2D;
class Physics2DWorld;

/// A 2D shape's size in world units, its object's scale applied.
struct ShapeSize2D {
  enum Kind { Box, Circle };
  Kind kind = Box;
  Vec2 halfExtents{0.5f};
  float radius = 0.5f;
};

class Collider2D : public PhysicsComponent<Collider2D, Physics2DWorld, ColliderSettings> {
 public:
  /// The types the shapes of both worlds are written in (box_shape.h, round_shape.h).
  using Vector = Vec2;
  using Size = ShapeSize2D;

  ~Collider2D() override;

  /// Centre of the shape in the object's local x-y plane.
  Vec2 offset() const { return offset_; }
  void setOffset(Vec2 offset);

  /// The shape's size (m) for an object of lossy scale `scale`.
  virtual ShapeSize2D sizeFor(Vec2 scale) const = 0;

  static void reflect(TypeBuilder<Collider2D>& t);

 protected:
  Collider2D() = default;
  void triggerChanged() override { structureChanged(); }

 private:
  friend class Physics2DWorld;

  Vec2 offset_{0.0f};

  // The 2D world's side.
  Ref<Rigidbody2D> owner_;
  b2Body* staticBody_ = nullptr;  // its own body when static (owned by the Box2D world)
  b2Fixture* fixture_ = nullptr;
  Vec3 fittedPosition_{0.0f};
  Quat fittedRotation_ = kIdentity;
  Vec3 fittedScale_{0.0f};
};

}  // namespace swell
