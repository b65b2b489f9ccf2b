// The enemy brawler: stands where the level puts it, and while its detection zone sees the
// player's brawler both take the fighting stance. It loses a health point to every contact with
// the damage tag and to every fist of a strictly larger player's brawler, and at 0 leaves a
// ragdoll thrown back and sideways. It carries the tag "Enemy", as its fists do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Animator;
class HyperCasualController;
class Rigidbody;

class Enemies : public Component {
 public:
  // Settings.
  /// The brawler dies when it is at or below 0; fists take it below 0.
  int32_t health = 0;
  float knockBackForce = 0.0f;
  std::string damageTag;
  TemplateRef ragdoll;
  /// The brawler it fights; without one it only takes its own stance.
  Ref<HyperCasualController> player;

  // Run-time state, taken before the first frame.
  Ref<Animator> anim;
  std::vector<Ref<Collider>> childCol;
  Ref<Collider> mainCol;
  int32_t fullHealth = 0;
  Ref<Rigidbody> rb;
  bool isDead = false;
  /// Written by the brawler's PlayerDetect zone.
  bool playerEnter = false;

  int32_t Health() const { return health; }
  void Health(int32_t v) { health = v; }
  bool PlayerEnter() const { return playerEnter; }
  void PlayerEnter(bool v) { playerEnter = v; }

  void Fight();
  /// Bound to a button or an animation event; no code calls it.
  void ResetHP();

  void onStart() override;
  void onUpdate() override;
  void onContactBegin(const Collision& collision) override;
  static void reflect(TypeBuilder<Enemies>& t);
};

}  // namespace swell
