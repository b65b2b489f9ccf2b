#include "characters/brawler_death.h"

#include <charconv>
#include <string>

#include "characters/ragdoll_clone.h"
#include "engine/animation/animator.h"
#include "engine/component.h"
#include "engine/level_loader.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "game/level.h"

namespace swell {

namespace {

std::string formatFloat(float value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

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
  SceneObject& self = brawler.object();
  Level* level = brawler.scene().findObjectOfType<Level>();
  SceneObject* parent = level ? &level->object() : nullptr;
  SceneObject* clone =
      instantiate(brawler.engine(), *ragdoll, self.position(), self.rotation(), parent);
  if (clone) knockBack(*clone, impulse);
}

void brawlerColliders(Component& brawler, std::vector<Ref<Collider>>& childCol,
                      Ref<Collider>& mainCol) {
  SceneObject& self = brawler.object();
  childCol.clear();
  for (Collider* c : self.getComponentsInChildren<Collider>(false)) childCol.emplace_back(c);
  mainCol = self.getComponent<Collider>();
  // The limbs' colliders sit inside the root one; they must not push the figure apart.
  if (Collider* root = mainCol.get())
    for (auto& c : childCol)
      if (c && c != mainCol) Physics::of(brawler.engine()).ignoreCollision(*c, *root);
}

}  // namespace swell
