#include "characters/enemies.h"

#include "characters/brawler_death.h"
#include "characters/hyper_casual_controller.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"

namespace swell {

namespace {

constexpr int32_t kDefaultFullHealth = 3;

}  // namespace

void Enemies::onStart() {
  isDead = false;
  fullHealth = health < 1 ? kDefaultFullHealth : health;

  brawlerColliders(*this, childCol, mainCol);
  anim = getComponent<Animator>();
  rb = getComponent<Rigidbody>();
}

void Enemies::onUpdate() {
  SceneObject& self = object();
  if (health <= 0 && !isDead) {
    // The sideways part is world left taken into the enemy's own axes, then added to its world
    // backwards as it stands: the throw turns the other way from the enemy's rotation, and an
    // unrotated enemy falls back and to world -x.
    Vec3 left = self.inverseTransformDirection(Vec3(-1.0f, 0.0f, 0.0f));
    brawlerDeath(*this, anim.get(), rb.get(), ragdoll, knockBackForce * (-self.forward() + left));
    isDead = true;
    self.setActive(false);
  }
  if (playerEnter) {
    Fight();
    if (HyperCasualController* p = player.get()) p->Fight();
  }
}

void Enemies::Fight() {
  if (Animator* a = anim.get()) a->SetBool("Fighting", true);
}

void Enemies::onContactBegin(const Collision& collision) {
  damageTagHit(*this, collision, damageTag, health);
}

void Enemies::ResetHP() {
  health = fullHealth;
}

void Enemies::reflect(TypeBuilder<Enemies>& t) {
  t.field("health", &Enemies::health)
      .field("knockBackForce", &Enemies::knockBackForce)
      .field("damageTag", &Enemies::damageTag)
      .field("ragdoll", &Enemies::ragdoll)
      .field("player", &Enemies::player)
      .state("anim", &Enemies::anim)
      .state("childCol", &Enemies::childCol)
      .state("mainCol", &Enemies::mainCol)
      .state("fullHealth", &Enemies::fullHealth)
      .state("rb", &Enemies::rb)
      .state("isDead", &Enemies::isDead)
      .state("playerEnter", &Enemies::playerEnter)
      .op("Fight", &Enemies::Fight)
      .op("ResetHP", &Enemies::ResetHP);
}

}  // namespace swell
