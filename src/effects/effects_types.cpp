/*
 * Adds CustomTriggerEvent to the given registry under its class name, naming no base.
 */
#include "effects/effects_types.h"

#include "effects/custom_trigger_event.h"
#include "engine/registry.h"

namespace swell {

void registerEffectTypes(TypeRegistry& registry) {
  registry.add<CustomTriggerEvent>("CustomTriggerEvent");
}

}  // namespace swell
