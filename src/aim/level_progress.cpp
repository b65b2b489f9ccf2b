#include "aim/level_progress.h"

#include <algorithm>

#include "game/levels_manager.h"

namespace swell {

void LevelProgress::onUpdate() {
  Ref<LevelsManager> levels = LevelsManager::Instance();
  total = int(levels->LevelsList.size());
  bool won = levels->GameState() == LevelsManager::State::Win;
  // The level on screen is done only once won; a stored level past the list counts as all.
  done = std::clamp(levels->CurrentLevelIndex() - (won ? 0 : 1), 0, total);
  text->text = std::to_string(done) + " / " + std::to_string(total) + suffix;
  if (bar) bar->fillAmount = total > 0 ? float(done) / float(total) : 0.0f;
}

void LevelProgress::reflect(TypeBuilder<LevelProgress>& t) {
  t.field("text", &LevelProgress::text)
      .required()
      .field("suffix", &LevelProgress::suffix)
      .field("bar", &LevelProgress::bar)
      .state("done", &LevelProgress::done)
      .state("total", &LevelProgress::total);
}

}  // namespace swell
