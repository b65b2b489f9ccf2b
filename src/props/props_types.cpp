#include "props/props_types.h"

#include "engine/registry.h"

namespace swell {

void registerPropTypes(TypeRegistry& registry) {
  (void)registry;
}

}  // namespace swell
