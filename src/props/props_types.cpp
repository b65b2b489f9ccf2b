#include "props/props_types.h"

#include "engine/registry.h"
#include "props/basket_ball.h"
#include "props/platform_trigger.h"

namespace swell {

void registerPropTypes(TypeRegistry& registry) {
  (void)registry;
  registry.add<PlatformTrigger>("PlatformTrigger");
  registry.add<BasketBall>("BasketBall");
}

}  // namespace swell
