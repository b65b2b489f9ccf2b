/*
 * Defines registerGameFlowTypes with a body that leaves the registry untouched.
 */
#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerGameFlowTypes(TypeRegistry& registry) {
  (void)registry;
}

}  // namespace swell
