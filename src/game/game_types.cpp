#include "game/game_types.h"

#include "engine/registry.h"

namespace swell {

void registerGameTypes(TypeRegistry& registry) {
  // Sound records come first: other folders' components hold them.
  registerSoundTypes(registry);
  registerGameFlowTypes(registry);
  registerAimTypes(registry);
  registerPropTypes(registry);
  registerCharacterTypes(registry);
  registerEffectTypes(registry);
  registerAnalyticsTypes(registry);
}

}  // namespace swell
