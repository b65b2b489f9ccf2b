/*
 * Fills the given registry by handing it to each listed folder's type registration function in
 * turn, with the order of the calls deciding which types are there before others.
 */
#include "app/game_types.h"

#include "aim/aim_types.h"
#include "analytics/analytics_types.h"
#include "audio/audio_types.h"
#include "characters/characters_types.h"
#include "effects/effects_types.h"
#include "game/game_flow_types.h"
#include "props/props_types.h"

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
