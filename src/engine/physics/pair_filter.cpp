/*
 * Decides which overlapping pairs Bullet goes on to collide, at two levels. The dispatcher asks
 * objectsMayCollide() about whole objects, and Bullet's compound callbacks ask
 * childShapesMayCollide() about single parts. Both look in a set of ignored id pairs, whose keys
 * do not depend on the order of the ids.
 */
#include "engine/physics/pair_filter.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <btBulletCollisionCommon.h>

#include "engine/physics/bullet_objects.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace swell {

namespace {

class FilteringDispatcher : public btCollisionDispatcher {
 public:
  FilteringDispatcher(btCollisionConfiguration& config, const PairFilter& filter)
      : btCollisionDispatcher(&config), filter_(filter) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return btCollisionDispatcher::needsCollision(a, b) && filter_.objectsMayCollide(*a, *b);
  }

 private:
  const PairFilter& filter_;
};

}  // namespace

PairFilter::PairFilter() {
  // Plain Bullet shapes (no user pointer) pass through these too: they say yes to them.
  gCompoundChildShapePairCallback = &PairFilter::childShapesMayCollide;
  gCompoundCompoundChildShapePairCallback = &PairFilter::childShapesMayCollide;
}

bool PairFilter::setIgnored(uint32_t a, uint32_t b, bool ignore) {
  uint64_t key = pairKey(a, b);
  // True only when the set changed: ignoring a pair twice gives false the second time.
  return ignore ? ignored_.insert(key).second : ignored_.erase(key) != 0;
}

void PairFilter::forget(uint32_t id) {
  if (!id || ignored_.empty()) return;
  // The id may sit in either half of a key, as pairKey puts the lower one in the high 32 bits: ids
  // 7 and 3 give 3 above and 7 below.
  std::erase_if(ignored_,
                [id](uint64_t key) { return uint32_t(key >> 32) == id || uint32_t(key) == id; });
}

std::unique_ptr<btCollisionDispatcher> PairFilter::makeDispatcher(
    btCollisionConfiguration& config) const {
  return std::make_unique<FilteringDispatcher>(config, *this);
}

bool PairFilter::objectsMayCollide(const btCollisionObject& a, const btCollisionObject& b) const {
  auto bodyOf = [](const btCollisionObject& o) -> const Rigidbody* {
    if (o.getUserIndex() == kUserBody) return static_cast<const Rigidbody*>(o.getUserPointer());
    if (o.getUserIndex() == kUserCollider)
      return static_cast<const Collider*>(o.getUserPointer())->owner_.get();
    return nullptr;
  };
  const Rigidbody* body = bodyOf(a);
  // Without the null test, two colliders that have no body would count as parts of the same one
  // and never meet.
  if (body && body == bodyOf(b)) return false;  // a body's trigger and the body itself
  if (ignored_.empty()) return true;
  const Collider* ca = colliderOf(&a, -1);
  const Collider* cb = colliderOf(&b, -1);
  // A compound body's parts are asked about one by one, through the callback below.
  if (!ca || !cb) return true;
  return !isIgnored(ca->id_, cb->id_);
}

bool PairFilter::childShapesMayCollide(const btCollisionShape* a, const btCollisionShape* b) {
  const auto* ca = static_cast<const Collider*>(a->getUserPointer());
  const auto* cb = static_cast<const Collider*>(b->getUserPointer());
  // The callback is static and serves every world, so the set to ask is found through the
  // colliders themselves. With no world in common there is no set to ask, and the pair may touch.
  if (!ca || !cb || !ca->world_ || ca->world_ != cb->world_) return true;
  return !ca->world_->pairFilter().isIgnored(ca->id_, cb->id_);
}

}  // namespace swell
