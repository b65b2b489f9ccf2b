// The physics folder's registration: its component types, and the world every engine gets.
#include "engine/frame/systems.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/box_collider_2d.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/circle_collider_2d.h"
#include "engine/physics/cone_twist_joint.h"
#include "engine/physics/fixed_joint.h"
#include "engine/physics/hinge_joint.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/rigidbody_2d.h"
#include "engine/physics/sphere_collider.h"

namespace swell {

// The engine takes ownership of the Physics, which in turn owns both the 3D and the 2D world.
void installPhysics(Engine& engine) {
  engine.addSystem(std::make_unique<Physics>(engine));
}

// Each base is added before the types that name it as their second argument. PhysicsComponent is
// instantiated for Collider, Joint and Collider2D themselves, so a further kind built on one of
// them needs its line here but no instantiation of its own.
void registerPhysicsComponents(TypeRegistry& registry) {
  registry.add<Rigidbody>("Rigidbody");
  registry.add<Collider>("Collider");
  registry.add<BoxCollider, Collider>("BoxCollider");
  registry.add<SphereCollider, Collider>("SphereCollider");
  registry.add<CapsuleCollider, Collider>("CapsuleCollider");
  registry.add<Joint>("Joint");
  registry.add<HingeJoint, Joint>("HingeJoint");
  registry.add<ConeTwistJoint, Joint>("ConeTwistJoint");
  registry.add<FixedJoint, Joint>("FixedJoint");
  registry.add<Rigidbody2D>("Rigidbody2D");
  registry.add<Collider2D>("Collider2D");
  registry.add<BoxCollider2D, Collider2D>("BoxCollider2D");
  registry.add<CircleCollider2D, Collider2D>("CircleCollider2D");
}

}  // namespace swell
