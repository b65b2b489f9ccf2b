// The root of a character (or any jointed figure): animated while the level runs, it switches
// once and for good into ragdoll state when hit hard enough or thrown fast enough. Its animator
// stops, its root collider goes, the limbs fall freely under gravity, the figure takes the die
// colour and the die sound plays. The two flags are what a level's goal counting reads and writes.
//
// Contact mode (useTrigger false): the root collider is solid and a hit is a contact that begins
// with enough relative speed. Trigger mode: the root collider is a trigger volume and a hit is a
// body entering it with enough speed of its own. In both modes the figure also falls by itself
// when its root body moves or spins fast enough.
#pragma once

#include <vector>

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "game/level_participants.h"

namespace swell {

class Animator;
class Collider;
class Renderer;
class Rigidbody;

class Ragdoll : public LevelCharacter {
 public:
  // Settings.
  /// Master switch: when false the component collects nothing and none of its hooks acts.
  bool activeScript = true;
  /// Trigger mode (true) or contact mode (false).
  bool useTrigger = false;
  /// Lets "Player" objects knock the figure over, and in trigger mode any tag at all.
  bool allowTriggerByRagdoll = false;
  /// Speed of a hit that knocks the figure over (m/s).
  float impactForce = 0.0f;
  /// Speed (m/s) or spin (rad/s) of the root body at which the figure falls by itself.
  float ragdollVelocity = 0.0f;
  Color dieColor{0.0f, 0.0f, 0.0f, 0.0f};
  Sound dieSFX;

  // Run-time state, collected on creation from the own object and below.
  Ref<Animator> anim;
  Ref<Collider> mainCollider;
  /// Every collider of the figure, inactive ones included, in hierarchy order; holds mainCollider.
  std::vector<Ref<Collider>> childColliders;
  Ref<Rigidbody> rb;
  /// Every rigid body of the figure, inactive ones included; holds rb. The others are the limbs.
  std::vector<Ref<Rigidbody>> childRbs;
  Ref<Renderer> renderer;
  /// True once the figure has switched into ragdoll state. Setting it from outside changes
  /// the flag only; it does not switch the figure's physics.
  bool isRagdoll = false;
  /// The level's counted mark; only the level writes it.
  bool isTrigger = false;
  /// The root body's motion at the moment the figure fell by itself; zero until then.
  Vec3 velocity{0.0f};
  Vec3 angularVelocity{0.0f};

  bool IsRagdoll() const override { return isRagdoll; }
  void IsRagdoll(bool v) override { isRagdoll = v; }
  bool IsTrigger() const override { return isTrigger; }
  void IsTrigger(bool v) override { isTrigger = v; }

  void onCreate() override;
  void onStart() override;
  void onPhysicsStep() override;
  void onContactBegin(const Collision& collision) override;
  void onTriggerEnter(Collider& other) override;
  static void reflect(TypeBuilder<Ragdoll>& t);

 private:
  void ActiveRagdoll();
  void Fall();
};

}  // namespace swell
