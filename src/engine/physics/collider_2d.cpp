/*
 * Registers the level-data fields that the 2D colliders share, and asks for a new fit when a
 * finite offset is stored.
 */
#include "engine/physics/collider_2d.h"

#include "engine/physics/checked_field.h"
#include "engine/physics/physics_2d_world.h"

namespace swell {

// Frees neither staticBody_ nor fixture_, which are raw pointers.
Collider2D::~Collider2D() = default;

void Collider2D::reflect(TypeBuilder<Collider2D>& t) {
  t.property("offset", &Collider2D::offset, &Collider2D::setOffset);
  t.property("isTrigger", &Collider2D::isTrigger, &Collider2D::setIsTrigger);
}

void Collider2D::setOffset(Vec2 offset) {
  if (assignFinite(offset_, offset)) sizeChanged();
}

}  // namespace swell
