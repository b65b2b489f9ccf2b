#include "props/props_types.h"

#include "engine/registry.h"
#include "props/follow_scale.h"
#include "props/physic_drags.h"
#include "props/trigger_on_size.h"

namespace swell {

void registerPropTypes(TypeRegistry& registry) {
  (void)registry;
  registry.add<TriggerOnSize>("TriggerOnSize");
  registry.add<PhysicDrags>("PhysicDrags");
  registry.add<FollowScale>("FollowScale");
}

}  // namespace swell
