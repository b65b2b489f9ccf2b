#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerAimTypes(TypeRegistry& registry) {
  (void)registry;
}

}  // namespace swell
