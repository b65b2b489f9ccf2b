/*
 * Pairs each game flow component class with the name it has in the type registry, the name spelled
 * exactly like the class.
 */
#include "game/game_flow_types.h"

#include "engine/registry.h"
#include "game/check_box.h"
#include "game/game_manager.h"
#include "game/level.h"
#include "game/levels_manager.h"
#include "game/paused_controller.h"

namespace swell {

void registerGameFlowTypes(TypeRegistry& registry) {
  registry.add<GameManager>("GameManager");
  registry.add<LevelsManager>("LevelsManager");
  registry.add<Level>("Level");
  registry.add<CheckBox>("CheckBox");
  registry.add<PausedController>("PausedController");
}

}  // namespace swell
