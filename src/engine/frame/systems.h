// The engine's subsystems (physics, audio, animation), installed into every engine as it is made.
#pragma once

namespace swell {

class Engine;
class TypeRegistry;

/// Adds the physics world, the audio mixer, the animation system and the others to a new engine.
void installDefaultSystems(Engine& engine);

// Each subsystem folder provides these two.
void installPhysics(Engine& engine);
void registerPhysicsComponents(TypeRegistry& registry);
void installAudio(Engine& engine);
void registerAudioComponents(TypeRegistry& registry);
void registerRenderComponents(TypeRegistry& registry);
void installAnimation(Engine& engine);
void registerAnimationComponents(TypeRegistry& registry);

}  // namespace swell
