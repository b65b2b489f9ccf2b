// A rigid body: gives its object mass, velocity and a place in the 3D physics world.
//
// The body's colliders are the colliders on its object and below it that have no nearer body of
// their own; together they make one (compound) shape. The mass is this component's setting,
// never derived from the colliders' size, so an object the beam grows keeps the mass the game
// gives it. A dynamic body writes its pose to its transform after every physics step; setting
// the transform from code teleports the body at the next step. A kinematic body follows its
// transform (or its move requests) and pushes dynamic bodies out of its way. A body posed by an
// animation behaves as a kinematic one for as long as that lasts, whatever its own setting says.
#pragma once

#include <memory>
#include <vector>

#include "engine/physics/body_settings.h"
#include "engine/physics/physics_component.h"
#include "engine/reflection/registry.h"

class btRigidBody;
class btCompoundShape;
class btVector3;

namespace swell {

class Collider;
class ContactReporter;
class Joint;
class PhysicsWorld;

/// How addForce applies its vector.
enum class ForceMode {
  /// A force (N), applied over the next physics step: Δv = F / m × step.
  Force = 0,
  /// An impulse (N·s), applied at once: Δv = J / m.
  Impulse = 1,
  /// A velocity change (m/s), whatever the mass.
  VelocityChange = 2,
  /// An acceleration (m/s²), applied over the next physics step, whatever the mass.
  Acceleration = 5,
};

template <>
struct EnumNames<ForceMode> {
  static constexpr std::pair<ForceMode, const char*> values[] = {
      {ForceMode::Force, "Force"},
      {ForceMode::Impulse, "Impulse"},
      {ForceMode::VelocityChange, "VelocityChange"},
      {ForceMode::Acceleration, "Acceleration"}};
};

/// Bits of Rigidbody::constraints: world axes along which the body may not move or turn.
enum RigidbodyConstraints : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = 2 | 4 | 8,
  kFreezeRotation = 16 | 32 | 64,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

class Rigidbody : public PhysicsComponent<Rigidbody, PhysicsWorld, BodySettings> {
 public:
  Rigidbody();
  ~Rigidbody() override;

  /// Whether the world's gravity pulls the body; default true.
  bool useGravity() const { return useGravity_; }
  void setUseGravity(bool use);
  /// Whether an animator above it owns its pose: it then moves as a kinematic body, and its own
  /// isKinematic setting, left as it is, applies again once the animator lets go.
  bool posedByAnimation() const { return posedByAnimation_; }
  /// Set by the animator that owns the body's pose while it runs; cleared when it stops.
  void setPosedByAnimation(bool posed);
  /// Kinematic in the world: by its own setting or because an animation poses it.
  bool effectivelyKinematic() const { return isKinematic_ || posedByAnimation_; }
  /// RigidbodyConstraints bits; 0 frees every axis.
  int constraints() const { return constraints_; }
  void setConstraints(int constraints);

  /// Linear velocity (m/s), read from the live body.
  Vec3 velocity() const;
  void setVelocity(Vec3 velocity);
  /// Angular velocity (rad/s, world axes), read from the live body.
  Vec3 angularVelocity() const;
  void setAngularVelocity(Vec3 velocity);
  /// Linear velocity as the last physics step began, before it resolved any contact: what a
  /// body that just landed was falling at (m/s). Zero before its first step.
  Vec3 preStepVelocity() const { return preStepVelocity_; }

  /// Adds a force, impulse, velocity change or acceleration through the centre of mass; taken
  /// into the body at the next physics step. Kinematic and non-running bodies ignore it.
  void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
  /// Asks the body to be at `position` (world) after the next physics step. A kinematic body
  /// moves there, pushing what is in its way; a dynamic body is put there, keeping its velocity.
  void movePosition(Vec3 position);
  /// Same as movePosition, for the world rotation.
  void moveRotation(Quat rotation);

  /// A resting body falls asleep and costs nothing until something touches or moves it.
  bool isSleeping() const;
  /// Wakes a sleeping body.
  void wakeUp();

  static void reflect(TypeBuilder<Rigidbody>& t);

 protected:
  void settingChanged(Setting setting) override;

 private:
  friend class PhysicsWorld;
  friend class ContactReporter;

  void setMotion(Vec3& stored, void (btRigidBody::*apply)(const btVector3&), Vec3 value);

  bool useGravity_ = true;
  bool posedByAnimation_ = false;
  int constraints_ = 0;
  // Velocities while the body is not in the world (level data, set before it starts).
  Vec3 velocity_{0.0f};
  Vec3 angularVelocity_{0.0f};

  // Requests taken in at the next step.
  Vec3 deltaVelocity_{0.0f};
  Vec3 acceleration_{0.0f};
  bool moveToPosition_ = false;
  bool moveToRotation_ = false;
  Vec3 movePosition_{0.0f};
  Quat moveRotation_ = kIdentity;

  // The world's side, kept by PhysicsWorld while the body runs.
  int depth_ = 0;
  std::unique_ptr<btRigidBody> body_;
  std::unique_ptr<btCompoundShape> compound_;
  // Its colliders, in joining order; each leaves these synchronously as it leaves the world.
  std::vector<Collider*> solids_;
  std::vector<Collider*> triggers_;
  bool inWorld_ = false;
  bool rebuild_ = true;
  // Centre-of-mass frame in the object's unscaled frame.
  Vec3 comPosition_{0.0f};
  Quat comRotation_ = kIdentity;
  // Inertia of the shape per kilogram, in the centre-of-mass frame.
  Vec3 unitInertia_{1.0f / 6.0f};
  // The object's pose as the world last left it, to notice a transform moved by code.
  Vec3 syncedPosition_{0.0f};
  Quat syncedRotation_ = kIdentity;
  Vec3 finitePosition_{0.0f};
  Quat finiteRotation_ = kIdentity;
  Vec3 preStepVelocity_{0.0f};
  bool asleepWritten_ = false;
};

}  // namespace swell
