/*
 * Polls the watched characters late in each frame and loses the level at the first one found dead.
 * hasDied gives three answers: dead, alive, or nothing for an object without a known character
 * component. onStart uses the third to warn, while onLateUpdate treats it as alive.
 */
#include "characters/lose_on_death.h"

#include <optional>

#include "characters/enemies.h"
#include "characters/enemy.h"
#include "characters/hyper_casual_controller.h"
#include "characters/player.h"
#include "characters/ragdoll.h"
#include "engine/objects/scene_object.h"
#include "game/lose_rule.h"

namespace swell {

namespace {
/// Whether `o` has died, or nothing when it is no character that can.
std::optional<bool> hasDied(const SceneObject& o) {
  // The first component found decides, so an object with both Player and Ragdoll is judged by
  // Player's flag alone.
  if (auto* p = o.getComponent<Player>()) return p->isDead;
  if (auto* b = o.getComponent<HyperCasualController>()) return b->isDead;
  if (auto* e = o.getComponent<Enemy>()) return e->isDead;
  if (auto* e = o.getComponent<Enemies>()) return e->isDead;
  if (auto* r = o.getComponent<Ragdoll>()) return r->IsRagdoll();
  return std::nullopt;
}
}  // namespace

void LoseOnDeath::onStart() {
  for (const Ref<SceneObject>& c : characters)
    if (c && !hasDied(*c))
      log(object().name() + ": LoseOnDeath watches " + c->name() + ", which cannot die");
}

void LoseOnDeath::onLateUpdate() {
  if (fired || !levelInPlay(*this)) return;
  for (const Ref<SceneObject>& c : characters) {
    if (!c || !hasDied(*c).value_or(false)) continue;
    lostBy = c->name();
    // Keeps loseLevel's answer: if it is false, the rule tries again in the next late update.
    fired = loseLevel(*this, c->name() + " died");
    return;
  }
}

void LoseOnDeath::reflect(TypeBuilder<LoseOnDeath>& t) {
  t.field("characters", &LoseOnDeath::characters)
      .required()
      .state("fired", &LoseOnDeath::fired)
      .state("lostBy", &LoseOnDeath::lostBy);
}

}  // namespace swell
