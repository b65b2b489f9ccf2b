/*
 * Registers the component types of the game flow together with the two that a level refers to in
 * its lists, LevelCharacter and WinEffect.
 */
#include "game/game_registration.h"

#include "engine/reflection/registry.h"
#include "game/check_box.h"
#include "game/game_manager.h"
#include "game/level.h"
#include "game/level_participants.h"
#include "game/levels_manager.h"
#include "game/lose_on_fall.h"
#include "game/lose_when_still.h"
#include "game/paused_controller.h"

namespace swell {

void registerGameFlowComponents(TypeRegistry& registry) {
  // What a level counts and starts; the folders above register the kinds.
  registry.add<LevelCharacter>("LevelCharacter");
  registry.add<WinEffect>("WinEffect");
  // This type and the next four are also added, under the same names, by registerGameFlowTypes in
  // game_flow_types.cpp, so a rename has to be made in both.
  registry.add<GameManager>("GameManager");
  registry.add<LevelsManager>("LevelsManager");
  registry.add<Level>("Level");
  registry.add<CheckBox>("CheckBox");
  registry.add<PausedController>("PausedController");
  registry.add<LoseOnFall>("LoseOnFall");
  registry.add<LoseWhenStill>("LoseWhenStill");
}

}  // namespace swell
