/*
 * Runs the component registration of the listed folders one after another on the same registry; a
 * folder's components are added by this function only if its call is in the list.
 */
#include "app/registration.h"

#include "aim/aim_registration.h"
#include "analytics/analytics_registration.h"
#include "audio/audio_registration.h"
#include "characters/characters_registration.h"
#include "effects/effects_registration.h"
#include "game/game_registration.h"
#include "props/props_registration.h"

namespace swell {

void registerGameComponents(TypeRegistry& registry) {
  // Sound records come first: other folders' components hold them.
  registerSoundComponents(registry);
  registerGameFlowComponents(registry);
  registerAimComponents(registry);
  registerPropComponents(registry);
  registerCharacterComponents(registry);
  registerEffectComponents(registry);
  registerAnalyticsComponents(registry);
}

}  // namespace swell
