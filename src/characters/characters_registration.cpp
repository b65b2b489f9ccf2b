/*
 * Adds each character component type to the caller's registry under a string equal to its class
 * name.
 */
#include "characters/characters_registration.h"

#include "characters/enemies.h"
#include "characters/enemy.h"
#include "characters/enemy_detect.h"
#include "characters/fight_sound.h"
#include "characters/fist.h"
#include "characters/hyper_casual_controller.h"
#include "characters/lose_on_death.h"
#include "characters/player.h"
#include "characters/player_detect.h"
#include "characters/ragdoll.h"
#include "engine/reflection/registry.h"

namespace swell {

void registerCharacterComponents(TypeRegistry& registry) {
  // Ragdoll is registered together with a second type, LevelCharacter, as Player is with Runner
  // below; the other components are registered alone.
  registry.add<Ragdoll, LevelCharacter>("Ragdoll");
  registry.add<FightSound>("FightSound");
  registry.add<Player, Runner>("Player");
  registry.add<Enemy>("Enemy");
  registry.add<HyperCasualController>("HyperCasualController");
  registry.add<Enemies>("Enemies");
  registry.add<Fist>("Fist");
  registry.add<EnemyDetect>("EnemyDetect");
  registry.add<PlayerDetect>("PlayerDetect");
  registry.add<LoseOnDeath>("LoseOnDeath");
}

}  // namespace swell
