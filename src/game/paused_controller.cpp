/*
 * Each press of space flips isPaused and sets the time scale to match; unfreezing sets 1, whatever
 * it was before.
 */
#include "game/paused_controller.h"

#include "engine/frame/engine.h"

namespace swell {

void PausedController::onUpdate() {
  if (!engine().input().keyWentDown(keys::kSpace)) return;
  bool old = isPaused;
  isPaused = !old;
  engine().setTimeScale(old ? 1.0f : 0.0f);
}

void PausedController::reflect(TypeBuilder<PausedController>& t) {
  t.state("isPaused", &PausedController::isPaused);
}

}  // namespace swell
