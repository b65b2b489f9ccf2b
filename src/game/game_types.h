// Registers every game component type with the type registry, one function per folder.
#pragma once

namespace swell {
class TypeRegistry;

/// Registers all game types (idempotent).
void registerGameTypes(TypeRegistry& registry);

void registerGameFlowTypes(TypeRegistry& registry);  // src/game/: game flow
void registerAimTypes(TypeRegistry& registry);       // src/aim/: crosshair, HUD and beam
void registerPropTypes(TypeRegistry& registry);      // src/props/: size-reactive props
void registerCharacterTypes(
    TypeRegistry& registry);  // src/characters/: ragdolls, runner, enemies, brawlers
void registerEffectTypes(TypeRegistry& registry);  // src/effects/: scripted win effects
void registerSoundTypes(TypeRegistry& registry);   // src/audio/: the sound manager
void registerAnalyticsTypes(
    TypeRegistry& registry);  // src/analytics/: analytics dispatch and services

}  // namespace swell
