// The player's brawler: runs ahead on its mover until its detection zone sees an enemy, stands
// to fight when the enemy calls on it, loses a health point to every contact with the damage tag
// and to every fist of a strictly larger enemy, and at 0 leaves a ragdoll thrown straight back.
// It carries the tag "ResizableObject", so the beam grows it and the enemy's zone sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Animator;
class MovingObject;
class Rigidbody;

class HyperCasualController : public Component {
 public:
  // Settings.
  /// Seconds from the first frame until "DoRun" sets "StartRunning".
  float waitAndRun = 0.0f;
  /// The brawler dies when it is at or below 0.
  int32_t health = 0;
  /// Size of the impulse each ragdoll body gets at death.
  float knockBackForce = 0.0f;
  std::string damageTag;
  TemplateRef ragdoll;

  // Run-time state, taken before the first frame.
  Ref<Animator> anim;
  Ref<MovingObject> move;
  std::vector<Ref<Collider>> childCol;
  Ref<Collider> mainCol;
  int32_t fullHealth = 0;
  Ref<Rigidbody> rb;
  bool isDead = false;
  /// Length of the local scale vector.
  float originalMag = 0.0f;
  /// Written by the brawler's EnemyDetect zone.
  bool enemyDetect = false;

  int32_t Health() const { return health; }
  void Health(int32_t v) { health = v; }
  bool IsDead() const { return isDead; }
  void IsDead(bool v) { isDead = v; }
  bool EnemyDetect() const { return enemyDetect; }
  void EnemyDetect(bool v) { enemyDetect = v; }

  /// Called by the paired enemy in every frame in which it sees this brawler.
  void Fight();
  /// Bound to a button or an animation event; no code calls it.
  void ResetHP();
  Routine DoRun();
  /// Started by no code; kept for the level data that binds it.
  Routine disableObject();

  void onStart() override;
  void onUpdate() override;
  void onContactBegin(const Collision& collision) override;
  static void reflect(TypeBuilder<HyperCasualController>& t);
};

}  // namespace swell
