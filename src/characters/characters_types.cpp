#include "characters/characters_types.h"

#include "characters/ragdoll.h"
#include "engine/registry.h"

namespace swell {

void registerCharacterTypes(TypeRegistry& registry) {
  registry.add<Ragdoll>("Ragdoll");
}

}  // namespace swell
