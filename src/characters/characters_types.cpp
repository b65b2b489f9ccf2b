#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerCharacterTypes(TypeRegistry& registry) {
  (void)registry;
}

}  // namespace swell
