#include "characters/hyper_casual_controller.h"

#include "characters/brawler_death.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "props/moving_object.h"

namespace swell {

namespace {

// A brawler left without health in the level data still takes a few hits once reset.
constexpr int32_t kDefaultBrawlerHealth = 3;
// Growth from which the brawler's fight counts as kicking.
constexpr double kKickGrowth = 1.3;
// Next to nothing: the brawler goes in a later frame, not in the middle of the one that asked.
constexpr double kDisableDelay = 0.0001;

}  // namespace

void HyperCasualController::onStart() {
  SceneObject& self = object();
  originalMag = glm::length(self.localScale());
  isDead = false;
  fullHealth = health < 1 ? kDefaultBrawlerHealth : health;

  move = getComponent<MovingObject>();
  brawlerColliders(*this, childCol, mainCol);
  anim = getComponent<Animator>();
  rb = getComponent<Rigidbody>();

  startRoutine("DoRun");
}

Routine HyperCasualController::DoRun() {
  co_await seconds(waitAndRun);
  log("Run");
  if (Animator* a = anim.get()) a->SetBool("StartRunning", true);
}

void HyperCasualController::onUpdate() {
  SceneObject& self = object();
  Animator* a = anim.get();
  if (health <= 0 && !isDead) {
    brawlerDeath(*this, a, rb.get(), ragdoll, knockBackForce * -self.forward());
    isDead = true;
    self.setActive(false);
  }
  if (!enemyDetect && a) {
    a->SetBool("StartRunning", true);
    a->SetBool("Fighting", false);
  }
  if (!isDead && a)
    if (MovingObject* m = move.get()) m->CanMove(a->GetBool("StartRunning"));
}

void HyperCasualController::Fight() {
  Animator* a = anim.get();
  if (a) a->SetBool("StartRunning", false);
  // In double, as the stance threshold was tuned: a brawler grown to exactly 1.3 in float is
  // just short of it.
  if (static_cast<double>(glm::length(object().localScale())) >=
      static_cast<double>(originalMag) * kKickGrowth)
    log("Kicking");
  if (a) a->SetBool("Fighting", true);
}

void HyperCasualController::onContactBegin(const Collision& collision) {
  damageTagHit(*this, collision, damageTag, health);
}

void HyperCasualController::ResetHP() {
  health = fullHealth;
}

Routine HyperCasualController::disableObject() {
  co_await seconds(kDisableDelay);
  isDead = true;
  object().setActive(false);
}

void HyperCasualController::reflect(TypeBuilder<HyperCasualController>& t) {
  t.field("waitAndRun", &HyperCasualController::waitAndRun)
      .field("health", &HyperCasualController::health)
      .field("knockBackForce", &HyperCasualController::knockBackForce)
      .field("damageTag", &HyperCasualController::damageTag)
      .field("ragdoll", &HyperCasualController::ragdoll)
      .state("anim", &HyperCasualController::anim)
      .state("move", &HyperCasualController::move)
      .state("childCol", &HyperCasualController::childCol)
      .state("mainCol", &HyperCasualController::mainCol)
      .state("fullHealth", &HyperCasualController::fullHealth)
      .state("rb", &HyperCasualController::rb)
      .state("isDead", &HyperCasualController::isDead)
      .state("originalMag", &HyperCasualController::originalMag)
      .state("enemyDetect", &HyperCasualController::enemyDetect)
      .op("Fight", &HyperCasualController::Fight)
      .op("ResetHP", &HyperCasualController::ResetHP)
      .routine("DoRun", &HyperCasualController::DoRun)
      .routine("disableObject", &HyperCasualController::disableObject);
}

}  // namespace swell
