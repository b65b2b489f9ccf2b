/*
 * Connects the enable and disable hooks of the physics components to the worlds' running lists.
 * The template's bodies stand here, not in its header, because they need the complete world and
 * component types; the instantiations at the end provide them to the rest of the program.
 */
#include "engine/physics/physics_component.h"

#include <type_traits>

#include "engine/physics/body_settings.h"
#include "engine/physics/collider.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/collider_settings.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_2d_world.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/rigidbody_2d.h"

namespace swell {

template <class Self, class World, class Base>
void PhysicsComponent<Self, World, Base>::onEnable() {
  Physics& physics = Physics::of(this->engine());
  // Decided at compile time, since each world has join() overloads for its own components only.
  if constexpr (std::is_same_v<World, PhysicsWorld>)
    physics.world().join(static_cast<Self&>(*this));
  else
    physics.world2d().join(static_cast<Self&>(*this));
}

template <class Self, class World, class Base>
void PhysicsComponent<Self, World, Base>::onDisable() {
  // world_ is null until the first joining. A collider keeps it after leaving, and a repeated
  // leave() then ends at exit().
  if (world_) world_->leave(static_cast<Self&>(*this));
}

template <class Self, class World, class Base>
void PhysicsComponent<Self, World, Base>::structureChanged() {
  // Outside a world nothing needs flagging, as joining flags the structure itself.
  if (world_) world_->structureChanged();
}

// Every physics component, each of its world.
template class PhysicsComponent<Rigidbody, PhysicsWorld, BodySettings>;
template class PhysicsComponent<Collider, PhysicsWorld, ColliderSettings>;
template class PhysicsComponent<Joint, PhysicsWorld>;
template class PhysicsComponent<Rigidbody2D, Physics2DWorld, BodySettings>;
template class PhysicsComponent<Collider2D, Physics2DWorld, ColliderSettings>;

}  // namespace swell
