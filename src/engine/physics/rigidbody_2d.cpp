#include "engine/physics/rigidbody_2d.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/physics/checked_field.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_2d_world.h"

namespace swell {

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::reflect(TypeBuilder<Rigidbody2D>& t) {
  checkedProperty(t, "mass", &Rigidbody2D::mass, &Rigidbody2D::setMass, positive);
  checkedProperty(t, "drag", &Rigidbody2D::drag, &Rigidbody2D::setDrag, nonNegative);
  checkedProperty(t, "angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::setAngularDrag,
                  nonNegative);
  t.property("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::setGravityScale);
  t.property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::setIsKinematic);
  t.property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::setVelocity);
  t.property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::setAngularVelocity);
}

void Rigidbody2D::onEnable() {
  Physics::of(engine()).world2d().addBody(*this);
}

void Rigidbody2D::onDisable() {
  if (world_) world_->removeBody(*this);
}

void Rigidbody2D::setMass(float mass) {
  if (!std::isfinite(mass)) return;
  mass_ = std::max(mass, 1e-7f);
  if (world_) world_->applySettings(*this);
}

void Rigidbody2D::setDrag(float drag) {
  if (!std::isfinite(drag)) return;
  drag_ = std::max(drag, 0.0f);
  if (world_) world_->applySettings(*this);
}

void Rigidbody2D::setAngularDrag(float drag) {
  if (!std::isfinite(drag)) return;
  angularDrag_ = std::max(drag, 0.0f);
  if (world_) world_->applySettings(*this);
}

void Rigidbody2D::setGravityScale(float scale) {
  if (!std::isfinite(scale)) return;
  gravityScale_ = scale;
  if (world_) world_->applySettings(*this);
}

void Rigidbody2D::setIsKinematic(bool kinematic) {
  if (isKinematic_ == kinematic) return;
  isKinematic_ = kinematic;
  rebuild_ = true;
  if (world_) world_->structureChanged();
}

Vec2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  velocity_ = v;
  if (body_) {
    body_->SetLinearVelocity(b2Vec2(v.x, v.y));
    body_->SetAwake(true);
  }
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->GetAngularVelocity() : angularVelocity_;
}

void Rigidbody2D::setAngularVelocity(float w) {
  if (!std::isfinite(w)) return;
  angularVelocity_ = w;
  if (body_) {
    body_->SetAngularVelocity(w);
    body_->SetAwake(true);
  }
}

}  // namespace swell
