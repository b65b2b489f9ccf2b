#include "engine/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/bullet_math.h"
#include "engine/physics/checked_field.h"
#include "engine/physics/physics_world.h"

namespace swell {

namespace {
const char* validConstraints(int c) {
  return (c & ~kFreezeAll) == 0 ? nullptr
                                : "expected a sum of 2, 4, 8 (freeze position x, y, z) and 16, 32, "
                                  "64 (freeze rotation x, y, z)";
}
}  // namespace

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
  reflectMassAndDrag(t);
  t.property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity);
  t.property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic);
  t.property("constraints", &Rigidbody::constraints, &Rigidbody::setConstraints, validConstraints);
  t.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity);
  t.property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity);
  t.state("posedByAnimation", &Rigidbody::posedByAnimation_);
}

void Rigidbody::settingChanged(Setting setting) {
  switch (setting) {
    case Setting::Mass:
      if (world_) world_->applyMass(*this);
      break;
    case Setting::Drag:
      break;  // read at every step
    case Setting::Kinematic:
      // It changes the body's collision groups: Bullet wants it out of the world and back.
      rebuild_ = true;
      structureChanged();
      break;
  }
}

void Rigidbody::setPosedByAnimation(bool posed) {
  if (posedByAnimation_ == posed) return;
  bool wasKinematic = effectivelyKinematic();
  posedByAnimation_ = posed;
  // The same road as a change of isKinematic: the body's mode and collision groups follow.
  if (effectivelyKinematic() != wasKinematic) settingChanged(Setting::Kinematic);
}

void Rigidbody::setUseGravity(bool use) {
  if (useGravity_ == use) return;
  useGravity_ = use;
  if (world_) world_->applyGravity(*this);
}

void Rigidbody::setConstraints(int constraints) {
  constraints_ = constraints & kFreezeAll;
  if (world_) world_->applyConstraints(*this);
}

// A body briefly out of the world (being rebuilt) keeps its motion in its Bullet body.
Vec3 Rigidbody::velocity() const {
  return body_ ? vec(body_->getLinearVelocity()) : velocity_;
}

void Rigidbody::setVelocity(Vec3 v) {
  setMotion(velocity_, &btRigidBody::setLinearVelocity, v);
}

Vec3 Rigidbody::angularVelocity() const {
  return body_ ? vec(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  setMotion(angularVelocity_, &btRigidBody::setAngularVelocity, w);
}

void Rigidbody::setMotion(Vec3& stored, void (btRigidBody::*apply)(const btVector3&), Vec3 v) {
  if (effectivelyKinematic() || !assignFinite(stored, v) || !body_) return;
  (body_.get()->*apply)(bt(v));
  if (inWorld_) body_->activate(true);
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  if (!world_ || effectivelyKinematic() || !isFinite(f)) return;
  // A force and an impulse act per kilogram; a force and an acceleration act over the step.
  Vec3 change = mode == ForceMode::Force || mode == ForceMode::Impulse ? f / mass_ : f;
  if (mode == ForceMode::Force || mode == ForceMode::Acceleration)
    acceleration_ += change;
  else
    deltaVelocity_ += change;
}

void Rigidbody::movePosition(Vec3 position) {
  if (!isFinite(position)) return;
  moveToPosition_ = true;
  movePosition_ = position;
}

void Rigidbody::moveRotation(Quat rotation) {
  if (!isFinite(rotation) || glm::length(rotation) < 1e-6f) return;
  moveToRotation_ = true;
  moveRotation_ = glm::normalize(rotation);
}

bool Rigidbody::isSleeping() const {
  return body_ && inWorld_ && body_->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::wakeUp() {
  if (body_ && inWorld_) body_->activate(true);
}

}  // namespace swell
