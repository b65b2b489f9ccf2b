// Ray casts against the 3D world, as the last step left it plus the colliders enabled since.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/objects/scene_object.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/bullet_objects.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace swell {

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, int mask, bool triggers)
      : ClosestRayResultCallback(from, to), layerMask(uint32_t(mask)), hitTriggers(triggers) {}

  bool accepts(const Collider* c) const {
    if (!c || !c->alive()) return false;
    if (c->isTrigger() && !hitTriggers) return false;
    int layer = c->object().layer();
    return layer >= 0 && layer < 32 && ((layerMask >> uint32_t(layer)) & 1u);
  }
  // Layers and trigger flags are asked only of what the ray really hits: asking every candidate
  // the broadphase finds would read the memory of every object along the ray.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o->getUserIndex() == kUserBody || o->getUserIndex() == kUserCollider;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = colliderOf(r.m_collisionObject, child);
    if (!accepts(c)) return m_closestHitFraction;
    hit = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }

  uint32_t layerMask;
  bool hitTriggers;
  Collider* hit = nullptr;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                int layerMask, bool hitTriggers) {
  float len = glm::length(direction);
  if (!isFinite(origin) || !std::isfinite(len) || !(len > 1e-12f) || !(maxDistance > 0.0f))
    return std::nullopt;
  direction /= len;
  syncStructure();
  if (world_->getNumCollisionObjects() == 0) return std::nullopt;
  // An unlimited ray ends where the world does: Bullet's ray tests lose precision over
  // needlessly long rays.
  btVector3 lo, hi;
  broadphase_->getBroadphaseAabb(lo, hi);
  Vec3 center = vec((lo + hi) * 0.5f);
  float reach = glm::length(origin - center) + glm::length(vec(hi - lo)) * 0.5f + 1.0f;
  float length = std::min(maxDistance, reach);
  btVector3 from = bt(origin);
  btVector3 to = bt(origin + direction * length);
  RayCallback cb(from, to, layerMask, hitTriggers);
  world_->rayTest(from, to, cb);
  if (!cb.hasHit() || !cb.hit) return std::nullopt;
  RaycastHit hit;
  hit.point = vec(cb.m_hitPointWorld);
  Vec3 n = vec(cb.m_hitNormalWorld);
  hit.normal = glm::length(n) > 0.0f ? glm::normalize(n) : -direction;
  hit.distance = cb.m_closestHitFraction * length;
  hit.collider = cb.hit;
  Rigidbody* body = cb.hit->owner_.get();
  hit.rigidbody = body;
  hit.object = body ? &body->object() : &cb.hit->object();
  return hit;
}

}  // namespace swell
