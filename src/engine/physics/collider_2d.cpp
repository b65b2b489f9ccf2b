#include "engine/physics/collider_2d.h"

#include "engine/physics/physics.h"
#include "engine/physics/physics_2d_world.h"

namespace swell {

Collider2D::~Collider2D() = default;

void Collider2D::reflect(TypeBuilder<Collider2D>& t) {
  t.property("offset", &Collider2D::offset, &Collider2D::setOffset);
  t.property("isTrigger", &Collider2D::isTrigger, &Collider2D::setIsTrigger);
}

void Collider2D::onEnable() {
  Physics::of(engine()).world2d().addCollider(*this);
}

void Collider2D::onDisable() {
  if (world_) world_->removeCollider(*this);
}

void Collider2D::setIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  if (world_) world_->structureChanged();
}

void Collider2D::setOffset(Vec2 offset) {
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  offset_ = offset;
  sizeChanged();
}

}  // namespace swell
