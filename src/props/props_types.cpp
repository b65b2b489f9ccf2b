#include "props/props_types.h"

#include "engine/registry.h"
#include "props/growing_sfx.h"
#include "props/moving_object.h"
#include "props/sound_on_impact.h"
#include "props/wheel_collision.h"

namespace swell {

void registerPropTypes(TypeRegistry& registry) {
  (void)registry;
  registry.add<MovingObject>("MovingObject");
  registry.add<WheelCollision>("WheelCollision");
  registry.add<SoundOnImpact>("SoundOnImpact");
  registry.add<GrowingSFX>("GrowingSFX");
}

}  // namespace swell
