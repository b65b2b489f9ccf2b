/*
 * Adds the effect components to the given registry, each under its class name; CustomTriggerEvent
 * is registered together with its base, WinEffect.
 */
#include "effects/effects_registration.h"

#include "effects/camera_shake.h"
#include "effects/custom_trigger_event.h"
#include "effects/follow_target.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerEffectComponents(TypeRegistry& registry) {
  registry.add<CustomTriggerEvent, WinEffect>("CustomTriggerEvent");
  registry.add<CameraShake>("CameraShake");
  registry.add<FollowTarget>("FollowTarget");
}

}  // namespace swell
