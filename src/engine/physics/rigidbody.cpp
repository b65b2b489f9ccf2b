#include "engine/physics/rigidbody.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/physics/bullet_math.h"
#include "engine/physics/checked_field.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"

namespace swell {

namespace {
// The lightest a body may be made (kg): lighter still and the solver's numbers lose all meaning.
constexpr float kMinMass = 1e-7f;

const char* validConstraints(int c) {
  return (c & ~kFreezeAll) == 0 ? nullptr
                                : "expected a sum of 2, 4, 8 (freeze position x, y, z) and 16, 32, "
                                  "64 (freeze rotation x, y, z)";
}
}  // namespace

Rigidbody::Rigidbody() = default;
Rigidbody::~Rigidbody() = default;

void Rigidbody::reflect(TypeBuilder<Rigidbody>& t) {
  checkedProperty(t, "mass", &Rigidbody::mass, &Rigidbody::setMass, positive);
  checkedProperty(t, "drag", &Rigidbody::drag, &Rigidbody::setDrag, nonNegative);
  checkedProperty(t, "angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag,
                  nonNegative);
  t.property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity);
  t.property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic);
  checkedProperty(t, "constraints", &Rigidbody::constraints, &Rigidbody::setConstraints,
                  validConstraints);
  t.property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity);
  t.property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity);
}

void Rigidbody::onEnable() {
  Physics::of(engine()).world().addBody(*this);
}

void Rigidbody::onDisable() {
  if (world_) world_->removeBody(*this);
}

void Rigidbody::setMass(float mass) {
  if (!std::isfinite(mass)) return;
  mass_ = std::max(mass, kMinMass);
  if (world_) world_->applyMass(*this);
}

void Rigidbody::setDrag(float drag) {
  if (std::isfinite(drag)) drag_ = std::max(drag, 0.0f);
}

void Rigidbody::setAngularDrag(float drag) {
  if (std::isfinite(drag)) angularDrag_ = std::max(drag, 0.0f);
}

void Rigidbody::setUseGravity(bool use) {
  if (useGravity_ == use) return;
  useGravity_ = use;
  if (world_) world_->applyGravity(*this);
}

void Rigidbody::setIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  // It changes the body's collision groups: Bullet wants it out of the world and back.
  rebuild_ = true;
  if (world_) world_->structureChanged();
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
  if (!isFinite(v) || isKinematic_) return;
  velocity_ = v;
  if (!body_) return;
  body_->setLinearVelocity(bt(v));
  if (inWorld_) body_->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
  return body_ ? vec(body_->getAngularVelocity()) : angularVelocity_;
}

void Rigidbody::setAngularVelocity(Vec3 w) {
  if (!isFinite(w) || isKinematic_) return;
  angularVelocity_ = w;
  if (!body_) return;
  body_->setAngularVelocity(bt(w));
  if (inWorld_) body_->activate(true);
}

void Rigidbody::addForce(Vec3 f, ForceMode mode) {
  if (!world_ || isKinematic_ || !isFinite(f)) return;
  switch (mode) {
    case ForceMode::Force:
      acceleration_ += f / mass_;
      break;
    case ForceMode::Acceleration:
      acceleration_ += f;
      break;
    case ForceMode::Impulse:
      deltaVelocity_ += f / mass_;
      break;
    case ForceMode::VelocityChange:
      deltaVelocity_ += f;
      break;
  }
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
