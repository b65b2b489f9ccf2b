// The runner: an animated character that runs ahead on its own, stops to fight the enemies it
// meets and dies when its hit points run out or another component orders it to. This is its
// skeleton, the state and the members that props and enemies reach for; the running, fighting
// and dying behaviour arrives later.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace swell {

class Player : public Component {
 public:
  enum class State : int32_t { Dead = 0, Run = 1, Fight = 2, Win = 3 };

  // Settings.
  /// The editor value is only the starting state.
  State playerState = State::Dead;
  /// Whether the death sequence has run; from then on it never runs again.
  bool isDead = false;
  /// Chooses the direction of the death impulse.
  bool dieNoForce = true;

  bool IsDead() const { return isDead; }
  void IsDead(bool v) { isDead = v; }
  bool DieNoForce() const { return dieNoForce; }
  void DieNoForce(bool v) { dieNoForce = v; }

  /// Only marks the runner dead: the death sequence belongs to its every-frame work.
  void Die();

  static void reflect(TypeBuilder<Player>& t);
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
