#include "characters/ragdoll.h"
#include "engine/registry.h"
#include "game/game_types.h"

namespace swell {

void registerCharacterTypes(TypeRegistry& registry) {
  registry.add<Ragdoll>("Ragdoll");
}

}  // namespace swell
