// The base of the joints: ties the rigid body on its own object to a connected body, or to the
// world when there is none. The joint frame sits at `anchor` with its main axis along `axis`
// (both in the object's local space); the connected side takes the frame where it is when the
// joint first comes into the world, so the bodies keep the relative pose they were authored in.
// Both ends stay at their place on their object as it grows or shrinks.
#pragma once

#include <memory>

#include "engine/physics/physics_component.h"
#include "engine/reflection/registry.h"

class btRigidBody;
class btTypedConstraint;
class btTransform;

namespace swell {

class Rigidbody;
class PhysicsWorld;

class Joint : public PhysicsComponent<Joint, PhysicsWorld> {
 public:
  ~Joint() override;

  /// The body at the other end; empty ties the joint to the world.
  Rigidbody* connectedBody() const { return connectedBody_.get(); }
  void setConnectedBody(Rigidbody* body);
  /// Where the joint is, in the object's local space.
  Vec3 anchor() const { return anchor_; }
  void setAnchor(Vec3 anchor);
  /// The joint's main axis in local space: the hinge axis, or the twist axis of a cone twist.
  Vec3 axis() const { return axis_; }
  void setAxis(Vec3 axis);
  /// Whether the two jointed bodies still collide with each other; default false.
  bool enableCollision() const { return enableCollision_; }
  void setEnableCollision(bool enable);

  static void reflect(TypeBuilder<Joint>& t);

 protected:
  Joint();
  /// The Bullet constraint between `a` and `b`, given the joint frame in each body's
  /// centre-of-mass frame (x is the main axis, y the secondary one).
  virtual std::unique_ptr<btTypedConstraint> build(btRigidBody& a, btRigidBody& b,
                                                   const btTransform& frameA,
                                                   const btTransform& frameB) const = 0;
  /// The secondary axis of the joint frame, in local space (cone twists choose it).
  virtual Vec3 secondaryAxis() const { return Vec3(0.0f, 1.0f, 0.0f); }
  /// Subclasses call this when a setting changes: the joint is built again at the next step.
  void settingsChanged();

 private:
  friend class PhysicsWorld;

  Ref<Rigidbody> connectedBody_;
  Vec3 anchor_{0.0f};
  Vec3 axis_{1.0f, 0.0f, 0.0f};
  bool enableCollision_ = false;

  // The world's side.
  std::unique_ptr<btTypedConstraint> constraint_;
  Ref<Rigidbody> builtA_;
  Ref<Rigidbody> builtB_;
  // The joint frame in the own object's unscaled frame (its position follows the object's scale),
  // and in the connected object's local space (or the world's), taken once.
  bool framesTaken_ = false;
  Vec3 framePositionA_{0.0f};
  Quat frameRotationA_ = kIdentity;
  Vec3 framePositionB_{0.0f};
  Quat frameRotationB_ = kIdentity;
  bool warned_ = false;
};

}  // namespace swell
