// Which pairs of colliders the 3D world lets touch. A body's trigger never meets its own body,
// and pairs the game asked to pass through each other (Physics::ignoreCollision) never meet
// while both colliders exist. Bullet asks about whole collision objects through the world's
// dispatcher, and about the parts of compound bodies through its compound callbacks.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>

class btCollisionConfiguration;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;

namespace swell {

/// The key of the unordered pair of collider ids `a` and `b`.
inline uint64_t pairKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

class PairFilter {
 public:
  /// Installs Bullet's compound callbacks (global, shared by every world).
  PairFilter();

  /// Makes the colliders of ids `a` and `b` pass through each other, or collide again; true
  /// when that changed anything.
  bool setIgnored(uint32_t a, uint32_t b, bool ignore);
  /// Whether the colliders of ids `a` and `b` pass through each other.
  bool isIgnored(uint32_t a, uint32_t b) const {
    return !ignored_.empty() && ignored_.count(pairKey(a, b)) != 0;
  }
  /// Forgets the ignored pairs of the collider of id `id`, which is destroyed.
  void forget(uint32_t id);

  /// A collision dispatcher that asks this filter about every pair the broadphase finds.
  std::unique_ptr<btCollisionDispatcher> makeDispatcher(btCollisionConfiguration& config) const;
  /// Whether two collision objects the broadphase found overlapping may touch.
  bool objectsMayCollide(const btCollisionObject& a, const btCollisionObject& b) const;
  /// Whether two parts of compound shapes may touch; shapes that are not colliders always may.
  static bool childShapesMayCollide(const btCollisionShape* a, const btCollisionShape* b);

 private:
  std::unordered_set<uint64_t> ignored_;
};

}  // namespace swell
