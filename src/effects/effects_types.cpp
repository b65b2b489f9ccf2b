#include "effects/custom_trigger_event.h"
#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerEffectTypes(TypeRegistry& registry) {
  registry.add<CustomTriggerEvent>("CustomTriggerEvent");
}

}  // namespace swell
