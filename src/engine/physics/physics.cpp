/*
 * Passes the engine's physics calls on to the 3D world and keeps gravity and the trigger default
 * in the engine's physicsSettings(), with no copy here. The 2D world is only created and stepped.
 */
#include "engine/physics/physics.h"

#include "engine/physics/physics_2d_world.h"
#include "engine/physics/physics_world.h"

namespace swell {

Physics::Physics(Engine& engine)
    : engine_(engine),
      world_(std::make_unique<PhysicsWorld>(engine)),
      world2d_(std::make_unique<Physics2DWorld>(engine)) {}

// Defaulted here, below the includes that complete both world types, as deleting them needs.
Physics::~Physics() = default;

Physics& Physics::of(Engine& engine) {
  auto* p = engine.system<Physics>();
  if (!p) failEmptyRef("Physics (not installed in this engine)");
  return *p;
}

Event<const Impact&>& Physics::impacts() {
  return world_->impacts();
}

std::vector<Vec3> Physics::contactPoints() const {
  std::vector<Vec3> out;
  world_->contactPoints(out);
  return out;
}

std::optional<RaycastHit> Physics::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                           int layerMask, QueryTriggers triggers) {
  // The caller's choice wins over the engine's setting: only UseGlobal reads queriesHitTriggers(),
  // Collide hits triggers, and any other value leaves them out.
  bool hitTriggers = triggers == QueryTriggers::UseGlobal ? queriesHitTriggers()
                                                          : triggers == QueryTriggers::Collide;
  return world_->raycast(origin, direction, maxDistance, layerMask, hitTriggers);
}

void Physics::ignoreCollision(Collider& a, Collider& b, bool ignore) {
  world_->setIgnored(a, b, ignore);
}

bool Physics::isIgnoringCollision(const Collider& a, const Collider& b) const {
  return world_->isIgnored(a, b);
}

Vec3 Physics::gravity() const {
  return engine_.physicsSettings().gravity;
}

void Physics::setGravity(Vec3 gravity) {
  // A vector that is not finite is dropped silently and the old gravity stays, since a NaN here
  // would spread into the velocity of the bodies it pulls.
  if (isFinite(gravity)) engine_.physicsSettings().gravity = gravity;
}

bool Physics::queriesHitTriggers() const {
  return engine_.physicsSettings().queriesHitTriggers;
}

void Physics::setQueriesHitTriggers(bool hit) {
  engine_.physicsSettings().queriesHitTriggers = hit;
}

void Physics::physicsStep(float dt) {
  world_->step(dt);
  world2d_->step(dt);
}

void Physics::frameEnd() {
  // Destroyed colliders' memory goes right after this: the ends they owe are told now, while
  // they can still be named.
  world_->flushEnds();
}

}  // namespace swell
