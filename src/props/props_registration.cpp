/*
 * Gives the registry each prop component type together with its name, in one call.
 */
#include "props/props_registration.h"

#include "engine/reflection/registry.h"
#include "props/basket_ball.h"
#include "props/box.h"
#include "props/cannon.h"
#include "props/follow_scale.h"
#include "props/growing_sfx.h"
#include "props/moving_object.h"
#include "props/physic_drags.h"
#include "props/platform_trigger.h"
#include "props/runner.h"
#include "props/sound_on_impact.h"
#include "props/sound_on_move.h"
#include "props/trigger_on_size.h"
#include "props/wheel_collision.h"

namespace swell {

// The string passed with each type is spelled exactly like its class. Runner has pure virtual
// methods, so no object can be a plain Runner; it is added as the type that other components refer
// to.
void registerPropComponents(TypeRegistry& registry) {
  // What a platform trigger orders; the runner of src/characters is the one kind.
  registry.add<Runner>("Runner");
  registry.add<MovingObject>("MovingObject");
  registry.add<WheelCollision>("WheelCollision");
  registry.add<SoundOnImpact>("SoundOnImpact");
  registry.add<SoundOnMove>("SoundOnMove");
  registry.add<GrowingSFX>("GrowingSFX");
  registry.add<TriggerOnSize>("TriggerOnSize");
  registry.add<PhysicDrags>("PhysicDrags");
  registry.add<FollowScale>("FollowScale");
  // Its player field is a Ref<Runner>, so it knows the runner only through that interface.
  registry.add<PlatformTrigger>("PlatformTrigger");
  registry.add<BasketBall>("BasketBall");
  registry.add<Cannon>("Cannon");
  registry.add<Box>("Box");
}

}  // namespace swell
