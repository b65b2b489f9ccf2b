/*
 * Holds what the 3D colliders have in common: the centre, the debug outline, the search for the
 * owning body and the goodbye to the world. That goodbye has two stages, since onDestroy has the
 * world forget the collider and the destructor has it release the collider.
 */
#include "engine/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/checked_field.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/debug_draw.h"

namespace swell {

// Constructor and destructor are defined here, where the Bullet types are complete, because the
// unique_ptr members delete types the header only forward-declares.
Collider::Collider() = default;
Collider::~Collider() {
  if (world_) world_->releaseCollider(*this);
}

void Collider::reflect(TypeBuilder<Collider>& t) {
  t.property("center", &Collider::center, &Collider::setCenter);
  t.property("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger);
}

void Collider::onDestroy() {
  if (world_) world_->forgetCollider(*this);
}

void Collider::setCenter(Vec3 center) {
  if (assignFinite(center_, center)) sizeChanged();
}

void Collider::debugDraw(DebugDraw& draw) const {
  const SceneObject& o = object();
  // A mirrored object has a negative scale; without abs the outline would get negative extents.
  ShapeSize size = sizeFor(glm::abs(o.lossyScale()));
  Vec3 centre = o.transformPoint(center_);
  Quat turn = o.rotation();
  Color color = isTrigger() ? debug_colors::kTrigger : debug_colors::kCollider;
  switch (size.kind) {
    case ShapeSize::Box:
      draw.box(centre, turn, size.halfExtents, color);
      break;
    case ShapeSize::Sphere:
      draw.sphere(centre, turn, size.radius, color);
      break;
    case ShapeSize::Capsule:
      draw.capsule(centre, turn, size.axis, size.radius, size.halfHeight, color);
      break;
  }
}

Rigidbody* Collider::attachedRigidbody() const {
  // The search starts at the collider's own object, so a body there wins over one on a parent. A
  // destroyed or inactive body is passed over and the search goes on upwards.
  for (const SceneObject* o = &object(); o; o = o->parent())
    for (auto& c : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(c.get());
          rb && rb->alive() && rb->isActiveAndEnabled())
        return rb;
  return nullptr;
}

}  // namespace swell
