// What every lose rule of a level does once its condition holds: the level is lost, once, and
// only while it is in play, so a rule never undoes a win and a loss is never repeated. The
// rules check in their late update, after every component's update of the frame, so a win
// decided in the same frame comes first.
#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/objects/scene_object.h"
#include "game/level.h"
#include "game/levels_manager.h"

namespace swell {

/// Whether the level holding `rule` is in play: neither won nor lost, and not being cleared
/// (a cleared level stays in the scene to the end of its frame; it must not lose the next one).
inline bool levelInPlay(const Component& rule) {
  Ref<LevelsManager> levels = LevelsManager::Instance();
  if (!levels || levels->GameState() != LevelsManager::State::Playing) return false;
  for (const SceneObject* o = &rule.object(); o; o = o->parent())
    if (const Level* l = o->getComponent<Level>()) return !l->cleared();
  return true;
}

/// Loses the level for `rule` when it is in play, saying why in the log; true when it did.
inline bool loseLevel(const Component& rule, const std::string& why) {
  if (!levelInPlay(rule)) return false;
  rule.log(rule.object().name() + ": level lost: " + why);
  LevelsManager::Instance()->SetLose();
  return true;
}

}  // namespace swell
