// A 2D rigid body on the world's x-y plane, simulated by the small 2D world that steps with the
// 3D one (sprites of the win effects). Its colliders are the 2D colliders on its object and
// below it; it writes its x, y and turn about z back to the transform after every step.
#pragma once

#include "engine/physics/body_settings.h"
#include "engine/physics/physics_component.h"
#include "engine/reflection/registry.h"

class b2Body;

namespace swell {

class Collider2D;
class Physics2DWorld;

class Rigidbody2D : public PhysicsComponent<Rigidbody2D, Physics2DWorld, BodySettings> {
 public:
  ~Rigidbody2D() override;

  /// Multiplies the world's gravity for this body; default 1.
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  /// Linear velocity (m/s) on the x-y plane, read from the live body.
  Vec2 velocity() const;
  void setVelocity(Vec2 velocity);
  /// Turning speed about z (rad/s), read from the live body.
  float angularVelocity() const;
  void setAngularVelocity(float velocity);

  static void reflect(TypeBuilder<Rigidbody2D>& t);

 protected:
  void settingChanged(Setting setting) override;

 private:
  friend class Physics2DWorld;

  float gravityScale_ = 1.0f;
  Vec2 velocity_{0.0f};
  float angularVelocity_ = 0.0f;

  // The 2D world's side.
  int depth_ = 0;
  b2Body* body_ = nullptr;  // owned by the Box2D world
  bool rebuild_ = true;
  Vec3 syncedPosition_{0.0f};
  Quat syncedRotation_ = kIdentity;
  float syncedAngle_ = 0.0f;
};

}  // namespace swell
