/*
 * Adds four character types, ragdoll, fight sound, player and enemy, to the caller's registry,
 * each under its class name.
 */
#include "characters/characters_types.h"

#include "characters/enemy.h"
#include "characters/fight_sound.h"
#include "characters/player.h"
#include "characters/ragdoll.h"
#include "engine/registry.h"

namespace swell {

void registerCharacterTypes(TypeRegistry& registry) {
  registry.add<Ragdoll>("Ragdoll");
  registry.add<FightSound>("FightSound");
  registry.add<Player>("Player");
  registry.add<Enemy>("Enemy");
}

}  // namespace swell
