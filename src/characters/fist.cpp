/*
 * Turns trigger entries into lost health points for one of the two brawlers. The fist's own tag
 * and the tag of what it met choose the branch, and the brawlers' sizes decide whether the blow
 * counts. Health is only lowered here; the player's brawler acts on it in its own onUpdate.
 */
#include "characters/fist.h"

#include "audio/sound_manager.h"
#include "characters/enemies.h"
#include "characters/hyper_casual_controller.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"

namespace swell {

void Fist::onTriggerEnter(Collider& other) {
  SceneObject& self = object();
  SceneObject& target = other.object();
  Enemies* enemy = enemies.get();
  HyperCasualController* player = character.get();
  if (!enemy || !player) return;
  // Size is the length of the scale vector: (1, 1, 1) gives about 1.73. Both tests are strict, so
  // equal brawlers cannot hurt each other.
  float enemySize = glm::length(enemy->object().localScale());
  float playerSize = glm::length(player->object().localScale());
  // Fists count past 0: a brawler's death waits for its own frame, and a dead enemy struck
  // again keeps counting down.
  if (self.compareTag("PlayerHitBox") && target.compareTag("Enemy") && enemySize < playerSize) {
    log(target.name());
    enemy->Health(enemy->Health() - 1);
    PlayHit();
  }
  if (self.compareTag("Enemy") && target.compareTag("ResizableObject") && !player->IsDead() &&
      enemySize > playerSize) {
    player->Health(player->Health() - 1);
    PlayHit();
  }
}

void Fist::PlayHit() {
  if (hitSound.clip) SoundManager::Instance()->PlaySound(hitSound);
}

void Fist::reflect(TypeBuilder<Fist>& t) {
  t.field("character", &Fist::character)
      .field("enemies", &Fist::enemies)
      .field("hitSound", &Fist::hitSound);
}

}  // namespace swell
