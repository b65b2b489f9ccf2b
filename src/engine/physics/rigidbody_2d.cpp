/*
 * Carries a 2D body's settings and velocities between level data or game code and its Box2D body.
 * Setters write the stored velocity first, and getters fall back on it while there is no Box2D
 * body. Setting changes go through the world.
 */
#include "engine/physics/rigidbody_2d.h"

#include <box2d/box2d.h>

#include "engine/physics/checked_field.h"
#include "engine/physics/physics_2d_world.h"

namespace swell {

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::reflect(TypeBuilder<Rigidbody2D>& t) {
  reflectMassAndDrag(t);
  t.property("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::setGravityScale);
  t.property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::setIsKinematic);
  t.property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::setVelocity);
  t.property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::setAngularVelocity);
}

void Rigidbody2D::settingChanged(Setting setting) {
  // A kinematic switch only marks the body for rebuilding; other settings are applied at once when
  // there is a world.
  if (setting == Setting::Kinematic) {
    rebuild_ = true;
    structureChanged();
  } else if (world_) {
    world_->applySettings(*this);
  }
}

void Rigidbody2D::setGravityScale(float scale) {
  if (assignFinite(gravityScale_, scale) && world_) world_->applySettings(*this);
}

Vec2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = body_->GetLinearVelocity();
  return {v.x, v.y};
}

void Rigidbody2D::setVelocity(Vec2 v) {
  if (!assignFinite(velocity_, v)) return;
  if (body_) {
    body_->SetLinearVelocity(b2Vec2(v.x, v.y));
    // Box2D wakes a body by itself only for a nonzero velocity, so this covers setting zero too.
    body_->SetAwake(true);
  }
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->GetAngularVelocity() : angularVelocity_;
}

void Rigidbody2D::setAngularVelocity(float w) {
  if (!assignFinite(angularVelocity_, w)) return;
  if (body_) {
    body_->SetAngularVelocity(w);
    body_->SetAwake(true);
  }
}

}  // namespace swell
