/*
 * Shared steps for brawler components, which own the health, flags and collider lists and pass
 * them in by reference. Enemies, for one, prepares its colliders at start, lets contacts lower its
 * health, and runs the death step from its update once health reaches 0, marking itself dead and
 * deactivating afterwards.
 */
#include "characters/brawler_death.h"

#include <string>

#include "characters/ragdoll_clone.h"
#include "engine/animation/animator.h"
#include "engine/objects/component.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/util/log.h"
#include "game/level.h"

namespace swell {

namespace {

std::string formatVec(Vec3 v) {
  return "(" + formatFloat(v.x) + ", " + formatFloat(v.y) + ", " + formatFloat(v.z) + ")";
}

}  // namespace

void brawlerDeath(Component& brawler, Animator* anim, Rigidbody* rb, const TemplateRef& ragdoll,
                  Vec3 impulse) {
  if (anim) {
    anim->SetBool("StartRunning", false);
    anim->SetBool("Fighting", false);
  }
  if (rb) brawler.log(formatVec(rb->velocity()));
  if (!ragdoll) return;
  Level* level = brawler.scene().findObjectOfType<Level>();
  // Without a clone there is nothing to throw, so the impulse is dropped.
  if (SceneObject* clone = placeRagdoll(brawler.object(), *ragdoll, level))
    knockBack(*clone, impulse);
}

void damageTagHit(Component& brawler, const Collision& collision, const std::string& damageTag,
                  int32_t& health) {
  SceneObject* other = collision.object.get();
  if (!other || !other->compareTag(damageTag)) return;
  brawler.log("Hit");
  // Health of 1 becomes 0, while a value already at 0 or below stays as it is.
  if (health >= 1) --health;
}

void brawlerColliders(Component& brawler, std::vector<Ref<Collider>>& childCol,
                      Ref<Collider>& mainCol) {
  SceneObject& self = brawler.object();
  // Emptying the list first keeps a repeated call from adding the same colliders twice.
  childCol.clear();
  for (Collider* c : self.getComponentsInChildren<Collider>(false)) childCol.emplace_back(c);
  // The root collider can be in the list too, so the loop below skips it.
  mainCol = self.getComponent<Collider>();
  // The limbs' colliders sit inside the root one; they must not push the figure apart.
  if (Collider* root = mainCol.get())
    for (auto& c : childCol)
      if (c && c != mainCol) Physics::of(brawler.engine()).ignoreCollision(*c, *root);
}

}  // namespace swell
