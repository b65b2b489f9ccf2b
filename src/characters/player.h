// The runner: an animated character that runs ahead on its own, stops to fight the enemies it
// meets, loses hit points while it touches a larger one, and dies when its hit points run out or
// another component orders it to. At death it hands its pose to a ragdoll clone that is knocked
// backwards, and deactivates itself. A level holds at most one: enemies find it by type.
#pragma once

#include "audio/sound.h"
#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/util/math.h"
#include "props/runner.h"

namespace swell {

class Animator;
class Rigidbody;

class Player : public Runner {
 public:
  enum class State : int32_t { Dead = 0, Run = 1, Fight = 2, Win = 3 };

  // Settings.
  /// The editor value is only the starting state.
  State playerState = State::Dead;
  /// Cloned at death; its hierarchy matches the runner's node for node.
  TemplateRef ragdoll;
  /// Size of the impulse each ragdoll body gets at death.
  float knockBackForce = 0.0f;
  /// Running speed (m/s).
  float speed = 0.0f;
  /// Whether the death sequence has run; from then on it never runs again.
  bool isDead = false;
  /// The runner dies when they are at or below 0.
  float hp = 0.0f;
  /// Offsets of the probe rays' origin along the world axes, not the runner's own.
  float zCast = 0.0f;
  float yCast = 0.0f;
  /// Probe ray length, before the runner's local z scale is added.
  float distance = 0.0f;
  /// Chooses the direction of the death impulse: backwards and down, or straight back.
  bool dieNoForce = true;
  /// Growth beyond which the fight stance is kicking instead of punching.
  float changeToKickFactor = 1.5f;
  /// True while the last probe ray that hit something hit an enemy.
  bool enemyDetected = false;
  Sound dieSound;
  Sound fightSound;

  // Run-time state, taken before the first frame.
  Ref<Rigidbody> rb;
  Ref<Animator> anim;
  /// Length of the local scale vector.
  float originalScale = 0.0f;
  Quat originalRotation = kIdentity;

  bool IsDead() const { return isDead; }
  void IsDead(bool v) { isDead = v; }
  bool DieNoForce() const { return dieNoForce; }
  void DieNoForce(bool v) override { dieNoForce = v; }

  /// Marks the runner dead: the death sequence follows in its next frame, hit points or not,
  /// unless the level is won by then (a won level keeps its runner).
  void Die() override;

  void onStart() override;
  void onUpdate() override;
  void onPhysicsStep() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  static void reflect(TypeBuilder<Player>& t);

 private:
  void Probe(int index, Vec3 origin, Vec3 direction, float length, bool won);
  void DeathSequence();

  /// Set by Die. Without it a running runner with hit points left would be sent back to Run in
  /// the very frame that should kill it, and an order to die would be lost.
  bool deathOrdered_ = false;
};

template <>
struct EnumNames<Player::State> {
  static constexpr std::pair<Player::State, const char*> values[] = {
      {Player::State::Dead, "Dead"},
      {Player::State::Run, "Run"},
      {Player::State::Fight, "Fight"},
      {Player::State::Win, "Win"}};
};

}  // namespace swell
