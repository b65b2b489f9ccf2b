/*
 * Each late update asks mover() for the first thing in motion: an answer restarts the clock, an
 * empty one adds the frame's time until `delay` is reached and loseLevel is called.
 */
#include "game/lose_when_still.h"

#include <algorithm>
#include <cstdio>

#include "engine/frame/engine.h"
#include "engine/physics/rigidbody.h"
#include "game/game_manager.h"
#include "game/lose_rule.h"

namespace swell {

std::string LoseWhenStill::mover() const {
  // Tested before the bodies, so a hold is what lastMover shows even while something else moves.
  if (engine().input().pointerDown()) return "hold";
  for (const Rigidbody* rb : object().getComponentsInChildren<Rigidbody>()) {
    if (rb->effectivelyKinematic() || rb->isSleeping()) continue;
    if (std::any_of(ignoredTags.begin(), ignoredTags.end(),
                    [&](const std::string& tag) { return rb->object().compareTag(tag); }))
      continue;
    // Either speed is enough: with the defaults, a body drifting at 0.01 but turning at 0.3 still
    // moves.
    if (glm::length(rb->velocity()) > minSpeed ||
        glm::length(rb->angularVelocity()) > minAngularSpeed)
      return rb->object().name();
  }
  return {};
}

void LoseWhenStill::onLateUpdate() {
  if (fired || !levelInPlay(*this)) return;
  Ref<GameManager> game = GameManager::Instance();
  if (!game || game->GameState() != GameState::Playing) return;
  std::string m = mover();
  if (!m.empty()) {
    // Stillness must be unbroken: movement after 2.9 s of a 3 s delay starts the wait over.
    stillFor = 0.0f;
    lastMover = std::move(m);
    return;
  }
  stillFor += deltaTime();
  if (stillFor < delay) return;
  char why[64];
  std::snprintf(why, sizeof why, "nothing has moved for %g s", double(delay));
  fired = loseLevel(*this, why);
}

void LoseWhenStill::reflect(TypeBuilder<LoseWhenStill>& t) {
  t.field("delay", &LoseWhenStill::delay)
      .field("minSpeed", &LoseWhenStill::minSpeed)
      .field("minAngularSpeed", &LoseWhenStill::minAngularSpeed)
      .field("ignoredTags", &LoseWhenStill::ignoredTags)
      .state("stillFor", &LoseWhenStill::stillFor)
      .state("lastMover", &LoseWhenStill::lastMover)
      .state("fired", &LoseWhenStill::fired);
}

}  // namespace swell
