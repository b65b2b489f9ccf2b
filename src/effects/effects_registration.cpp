#include "effects/effects_registration.h"

#include "effects/custom_trigger_event.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerEffectComponents(TypeRegistry& registry) {
  registry.add<CustomTriggerEvent, WinEffect>("CustomTriggerEvent");
}

}  // namespace swell
