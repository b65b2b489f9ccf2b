/*
 * Runs an enemy that fights objects tagged ResizableObject inside its trigger. The trigger
 * callbacks turn it to the opponent, choose the Fight state and lower hp while the opponent is
 * larger. The update then turns hp and the player's death into a state, and drives the animator or
 * the death sequence from it. When no Player was found at start, triggers and updates do nothing.
 */
#include "characters/enemy.h"

#include "audio/sound_manager.h"
#include "characters/player.h"
#include "characters/ragdoll_clone.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "game/level.h"

namespace swell {

namespace {

constexpr float kKickBeat = 0.5f;
// The enemy's punch clip peaks later than the runner's.
constexpr float kPunchBeat = 0.9f;
// A kick hurts from the middle of its swing on.
constexpr float kKickLands = 0.5f;
// Beats closer together than this would blur into one noise.
constexpr double kFightSoundGap = 0.7;

}  // namespace

void Enemy::onStart() {
  player = scene().findObjectOfType<Player>();
  anim = getComponent<Animator>();
}

void Enemy::onTriggerEnter(Collider& other) {
  if (!player) return;
  SceneObject& opponent = other.object();
  if (!opponent.compareTag("ResizableObject")) return;
  SceneObject& self = object();
  Vec3 t = opponent.position();
  // Aiming at the opponent's spot at the enemy's own height keeps it upright: an opponent at (2,
  // 5, 0) and an enemy at height 1 give the target (2, 1, 0).
  self.lookAt(Vec3(t.x, self.position().y, t.z), Vec3(0, 1, 0));
  enemyState = State::Fight;
}

void Enemy::onTriggerStay(Collider& other) {
  if (!player) return;
  SceneObject& opponent = other.object();
  if (!opponent.compareTag("ResizableObject")) return;
  Animator* theirs = opponent.getComponent<Animator>();
  if (!theirs) return;
  // Size is the length of the local scale, and only a strictly larger opponent hurts: scale (2, 2,
  // 2), about 3.46, beats (1, 1, 1), about 1.73, but equal scales do nothing.
  if (glm::length(object().localScale()) >= glm::length(opponent.localScale())) return;
  if (theirs->GetBool("Kicking")) {
    log(object().name() + "Hit");
    if (theirs->normalizedTime(0) >= kKickLands) hp = 0.0f;
  } else {
    // Without a kick, hp drains as contact time: at one call per fixed step, hp 2 lasts about two
    // seconds.
    hp -= fixedDeltaTime();
  }
}

void Enemy::onUpdate() {
  // Nobody to fight or to outlive: the enemy waits as the level left it.
  if (!player) return;
  Animator* a = anim.get();
  if (a && (a->GetFloat("KickSound") >= kKickBeat || a->GetFloat("PunchSound") >= kPunchBeat))
    SoundManager::Instance()->PlaySound(fightSound, false, false, 0.3f);
  if (player->IsDead()) {
    enemyState = State::Win;
    if (a) a->SetBool("Winning", true);
  }
  // Checked after the win, so an enemy out of hp in the frame the player dies goes down instead of
  // celebrating.
  if (hp <= 0.0f) enemyState = State::Dead;

  switch (enemyState) {
    case State::Dead:
      // The flag keeps one death from being counted twice in the level.
      if (!isDead) DeathSequence();
      break;
    case State::Fight:
      if (a) {
        a->SetBool("Fighting", true);
        a->SetBool("Running", false);
      }
      break;
    case State::Win:
      if (a) {
        a->SetBool("Fighting", false);
        a->SetBool("Winning", true);
      }
      break;
    case State::Idle:
      break;
  }
}

void Enemy::DeathSequence() {
  SceneObject& self = object();
  Level* level = scene().findObjectOfType<Level>();
  if (ragdoll) {
    // Back and sideways are perpendicular unit directions, so their sum is about 1.41 long: a
    // force of 10 throws with about 14.1.
    Vec3 side = dieDirection == DieDirection::BackRight ? self.right() : -self.right();
    if (SceneObject* clone = spawnRagdoll(self, *ragdoll, level))
      knockBack(*clone, knockBackForce * (-self.forward() + side));
  }
  if (level) level->Count(level->Count() + 1);
  SoundManager::Instance()->PlaySound(dieSound, false, true, 1.0f);
  isDead = true;
  self.setActive(false);
}

void Enemy::PlayFightSound() {
  // Calls during a running beat are dropped: of calls at 0, 0.3 and 0.8 seconds, the first and
  // third sound.
  if (isRunning(fightSoundCR)) return;
  fightSoundCR = startRoutine(CR_PlayLaserSound(), "CR_PlayLaserSound");
}

Routine Enemy::CR_PlayLaserSound() {
  SoundManager::Instance()->PlaySound(fightSound, false, true, 0.3f);
  co_await seconds(kFightSoundGap);
  fightSoundCR.reset();
}

void Enemy::reflect(TypeBuilder<Enemy>& t) {
  t.field("enemyState", &Enemy::enemyState)
      .field("dieDirection", &Enemy::dieDirection)
      .field("ragdoll", &Enemy::ragdoll)
      .field("knockBackForce", &Enemy::knockBackForce)
      .field("hp", &Enemy::hp)
      .field("dieSound", &Enemy::dieSound)
      .field("fightSound", &Enemy::fightSound)
      .state("anim", &Enemy::anim)
      .state("isDead", &Enemy::isDead)
      .state("player", &Enemy::player)
      .op("PlayFightSound", &Enemy::PlayFightSound)
      .routine("CR_PlayLaserSound", &Enemy::CR_PlayLaserSound);
}

}  // namespace swell
