/*
 * Works on the level manager found in the engine's scene: one function replaces its level list
 * with a single template, the other two read how play stands. Each looks the manager up afresh and
 * has an answer for a scene without one.
 */
#include "app/level_override.h"

#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "game/game_manager.h"
#include "game/levels_manager.h"

namespace swell {

void useLevelTemplate(Engine& engine, const TemplateRef& level) {
  LevelsManager* levels = engine.scene().findObjectOfType<LevelsManager>();
  if (!levels) {
    instantiate(engine, *level, nullptr);
    return;
  }
  // A designer's tryout: the one level, from the start, without touching the saved progress.
  levels->LevelsList = {level};
  levels->currentLevel = 1;
  levels->isSaveCurrentLevel = false;
}

std::string levelOutcome(Engine& engine) {
  LevelsManager* levels = engine.scene().findObjectOfType<LevelsManager>();
  if (!levels) return {};
  // Starts with a comma so that it can be appended to other text as it stands, where the empty
  // result adds nothing.
  std::string out = ", level " + std::to_string(levels->CurrentLevelIndex()) + ": " +
                    enumName(levels->GameState());
  if (GameManager* game = engine.scene().findObjectOfType<GameManager>())
    out += std::string(" (game state ") + enumName(game->GameState()) + ")";
  return out;
}

bool levelWon(Engine& engine) {
  LevelsManager* levels = engine.scene().findObjectOfType<LevelsManager>();
  return levels && levels->GameState() == LevelsManager::State::Win;
}

}  // namespace swell
