/*
 * Adds Cannon and Box to the registry it is given, under their class names.
 */
#include "props/props_types.h"

#include "engine/registry.h"
#include "props/box.h"
#include "props/cannon.h"

namespace swell {

void registerPropTypes(TypeRegistry& registry) {
  (void)registry;
  registry.add<Cannon>("Cannon");
  registry.add<Box>("Box");
}

}  // namespace swell
