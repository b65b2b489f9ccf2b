/*
 * Polls the level state every update and switches the panel to match, timing how long the level
 * has been lost.
 */
#include "aim/lose_panel.h"

#include "engine/objects/scene_object.h"
#include "game/levels_manager.h"

namespace swell {

void LosePanel::onStart() {
  panel->setActive(false);
}

void LosePanel::onUpdate() {
  Ref<LevelsManager> levels = LevelsManager::Instance();
  bool lost = levels && levels->GameState() == LevelsManager::State::Lose;
  // Any update outside Lose resets the count, so another loss waits the full delay again.
  lostFor = lost ? lostFor + deltaTime() : 0.0f;
  shown = lost && lostFor >= delay;
  if (panel->activeSelf() != shown) panel->setActive(shown);
}

void LosePanel::reflect(TypeBuilder<LosePanel>& t) {
  t.field("panel", &LosePanel::panel)
      .required()
      .field("delay", &LosePanel::delay)
      .state("lostFor", &LosePanel::lostFor)
      .state("shown", &LosePanel::shown);
}

}  // namespace swell
