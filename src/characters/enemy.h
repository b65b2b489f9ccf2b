// An enemy: waits in the level for the runner, turns to fight whatever resizable object meets it,
// is worn down by a larger opponent and killed outright by a larger one half-way through a kick.
// Dead, it leaves a ragdoll thrown backwards to one side and counts as one of the level's goals;
// when the runner dies first, it celebrates. It carries the tag "Enemy", which the runner's
// probes and trigger hooks look for.
#pragma once

#include "audio/sound.h"
#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Animator;
class Player;

class Enemy : public Component {
 public:
  enum class State : int32_t { Dead = 0, Idle = 1, Fight = 2, Win = 3 };
  enum class DieDirection : int32_t { BackLeft = 0, BackRight = 1 };

  // Settings; a waiting enemy starts in Idle.
  State enemyState = State::Dead;
  DieDirection dieDirection = DieDirection::BackLeft;
  TemplateRef ragdoll;
  /// Size of the impulse each ragdoll body gets.
  float knockBackForce = 0.0f;
  /// The enemy dies when they are at or below 0.
  float hp = 0.0f;
  Sound dieSound;
  Sound fightSound;

  // Run-time state.
  Ref<Animator> anim;
  bool isDead = false;
  /// The level's runner, found before the first frame. Without one the enemy stays as it is.
  Ref<Player> player;
  RoutineHandle fightSoundCR;

  bool IsDead() const { return isDead; }
  void IsDead(bool v) { isDead = v; }

  void onStart() override;
  void onUpdate() override;
  void onTriggerEnter(Collider& other) override;
  void onTriggerStay(Collider& other) override;
  static void reflect(TypeBuilder<Enemy>& t);

 private:
  /// Reached by name from the enemy's animation events.
  void PlayFightSound();
  Routine CR_PlayLaserSound();
  void DeathSequence();
};

template <>
struct EnumNames<Enemy::State> {
  static constexpr std::pair<Enemy::State, const char*> values[] = {{Enemy::State::Dead, "Dead"},
                                                                    {Enemy::State::Idle, "Idle"},
                                                                    {Enemy::State::Fight, "Fight"},
                                                                    {Enemy::State::Win, "Win"}};
};

template <>
struct EnumNames<Enemy::DieDirection> {
  static constexpr std::pair<Enemy::DieDirection, const char*> values[] = {
      {Enemy::DieDirection::BackLeft, "BackLeft"}, {Enemy::DieDirection::BackRight, "BackRight"}};
};

}  // namespace swell
