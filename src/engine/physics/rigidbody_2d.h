// A 2D rigid body on the world's x-y plane, simulated by the small 2D world that steps with the
// 3D one (sprites of the win effects). Its colliders are the 2D colliders on its object and
// below it; it writes its x, y and turn about z back to the transform after every step.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

class b2Body;

namespace swell {

class Collider2D;
class Physics2DWorld;

class Rigidbody2D : public Component {
 public:
  ~Rigidbody2D() override;

  /// Mass (kg), above 0; default 1.
  float mass() const { return mass_; }
  void setMass(float mass);
  /// Linear drag, the same rule as in 3D: v *= 1 / (1 + drag × step).
  float drag() const { return drag_; }
  void setDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  /// Multiplies the world's gravity for this body; default 1.
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  bool isKinematic() const { return isKinematic_; }
  void setIsKinematic(bool kinematic);
  /// Linear velocity (m/s) on the x-y plane, read from the live body.
  Vec2 velocity() const;
  void setVelocity(Vec2 velocity);
  /// Turning speed about z (rad/s), read from the live body.
  float angularVelocity() const;
  void setAngularVelocity(float velocity);

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<Rigidbody2D>& t);

 private:
  friend class Physics2DWorld;

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1.0f;
  bool isKinematic_ = false;
  Vec2 velocity_{0.0f};
  float angularVelocity_ = 0.0f;

  // The 2D world's side.
  Physics2DWorld* world_ = nullptr;
  int registryIndex_ = -1;
  uint32_t id_ = 0;
  int depth_ = 0;
  b2Body* body_ = nullptr;  // owned by the Box2D world
  bool rebuild_ = true;
  Vec3 syncedPosition_{0.0f};
  Quat syncedRotation_ = kIdentity;
  float syncedAngle_ = 0.0f;
};

}  // namespace swell
