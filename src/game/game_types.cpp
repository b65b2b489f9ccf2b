#include "game/game_types.h"

#include "engine/registry.h"

namespace swell {

void registerGameTypes(TypeRegistry& registry) {
  (void)registry;  // the game's components register here, one function per folder
}

}  // namespace swell
