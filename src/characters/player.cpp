#include "characters/player.h"

#include <vector>

#include "audio/sound_manager.h"
#include "characters/ragdoll_clone.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/util/log.h"
#include "game/level.h"
#include "game/levels_manager.h"

namespace swell {

namespace {

// The beats of the fight clips: a curve at or above its mark is the moment of impact.
constexpr float kKickBeat = 0.5f;
constexpr float kPunchBeat = 0.85f;

// A scene without the game's managers (a level tried on its own) is a level still being played.
bool levelWon() {
  Ref<LevelsManager> levels = LevelsManager::Instance();
  return levels && levels->GameState() == LevelsManager::State::Win;
}

std::vector<SceneObject*> activeNodes(SceneObject& root) {
  std::vector<SceneObject*> nodes;
  root.visit(
      [&](SceneObject& o) {
        nodes.push_back(&o);
        return true;
      },
      false);
  return nodes;
}

}  // namespace

void Player::Die() {
  playerState = State::Dead;
  deathOrdered_ = true;
}

void Player::onStart() {
  SceneObject& self = object();
  originalRotation = self.rotation();
  originalScale = glm::length(self.localScale());
  rb = getComponent<Rigidbody>();
  anim = getComponent<Animator>();
}

void Player::onPhysicsStep() {
  SceneObject& self = object();
  bool won = levelWon();
  if (won) {
    playerState = State::Win;
  } else if (playerState == State::Run) {
    if (Rigidbody* body = rb.get())
      body->movePosition(self.position() +
                         glm::normalize(self.forward()) * speed * fixedDeltaTime());
  }

  Vec3 p = self.position();
  Vec3 origin(p.x, p.y + yCast, p.z + zCast);
  float length = distance + self.localScale().z;
  // Each probe reads the runner's directions afresh: one that finds an enemy turns it.
  Probe(1, origin, self.forward(), length, won);
  Probe(2, origin, self.forward() - 0.5f * self.right(), length, won);
  Probe(3, origin, self.forward() + 0.5f * self.right(), length, won);
}

void Player::Probe(int index, Vec3 origin, Vec3 direction, float length, bool won) {
  auto hit = Physics::of(engine()).raycast(origin, direction, length, kDefaultRaycastLayers);
  if (!hit) return;
  log(std::to_string(index) + ": Casting");
  SceneObject* target = hit->object.get();
  if (!target) return;
  if (target->compareTag("Enemy")) {
    SceneObject& self = object();
    Vec3 t = target->position();
    self.lookAt(Vec3(t.x, self.position().y, t.z), Vec3(0, 1, 0));
    enemyDetected = true;
  } else if (!won) {
    enemyDetected = false;
  }
}

void Player::onUpdate() {
  bool won = levelWon();
  // An order to die outlasts the rule that sends a runner with hit points back to running, so a
  // platform that drops the runner kills it; a won level still keeps its runner. Once the level
  // is won an order is void, and the state it set gives way to the win that every physics step
  // sets: otherwise the runner would die or not by whether a step fell between the order and
  // this frame, and so by the frame rate.
  if (won && deathOrdered_) {
    deathOrdered_ = false;
    if (playerState == State::Dead) playerState = State::Win;
  }
  bool ordered = deathOrdered_;
  if (hp <= 0.0f || ordered) playerState = State::Dead;
  if (hp > 0.0f && !enemyDetected && !won && !ordered) playerState = State::Run;
  Animator* a = anim.get();
  if (a) {
    a->SetBool("Winning", playerState == State::Win);
    log(formatFloat(a->GetFloat("KickSound")));
    if (a->GetFloat("KickSound") >= kKickBeat || a->GetFloat("PunchSound") >= kPunchBeat)
      SoundManager::Instance()->PlaySound(fightSound, false, false, 0.3f);
  }

  SceneObject& self = object();
  switch (playerState) {
    case State::Dead:
      if (!isDead) DeathSequence();
      break;
    case State::Run:
      if (a) {
        a->SetBool("Running", true);
        a->SetBool("Fighting", false);
        a->SetBool("Kicking", false);
      }
      self.setRotation(originalRotation);
      break;
    case State::Fight:
      if (a) {
        // Only the stance reached is set: a runner grown mid-punch kicks on from there.
        if (glm::length(self.localScale()) > originalScale * changeToKickFactor)
          a->SetBool("Kicking", true);
        else
          a->SetBool("Fighting", true);
        a->SetBool("Running", false);
      }
      break;
    case State::Win:
      if (a) {
        a->SetBool("Winning", true);
        a->SetBool("Running", false);
        a->SetBool("Fighting", false);
        a->SetBool("Kicking", false);
      }
      self.setRotation(originalRotation);
      break;
  }
}

void Player::onTriggerEnter(Collider& other) {
  if (other.object().compareTag("Enemy")) playerState = State::Fight;
}

void Player::onTriggerStay(Collider& other) {
  if (playerState == State::Dead) return;
  SceneObject& enemy = other.object();
  if (!enemy.compareTag("Enemy")) return;
  if (glm::length(object().localScale()) < glm::length(enemy.localScale())) hp -= fixedDeltaTime();
}

void Player::DeathSequence() {
  SceneObject& self = object();
  SceneObject* clone =
      ragdoll ? spawnRagdoll(self, *ragdoll, scene().findObjectOfType<Level>()) : nullptr;
  if (clone) {
    std::vector<SceneObject*> from = activeNodes(self);
    std::vector<SceneObject*> to = activeNodes(*clone);
    for (size_t i = 0; i < to.size() && i < from.size(); ++i) {
      to[i]->setPosition(from[i]->position());
      to[i]->setRotation(from[i]->rotation());
    }
    Vec3 back = -self.forward();
    Vec3 direction = dieNoForce ? back - self.up() : back;
    knockBack(*clone, knockBackForce * direction);
  }
  SoundManager::Instance()->PlaySound(dieSound, false, true, 1.0f);
  isDead = true;
  self.setActive(false);
}

void Player::reflect(TypeBuilder<Player>& t) {
  t.field("playerState", &Player::playerState)
      .field("ragdoll", &Player::ragdoll)
      .field("knockBackForce", &Player::knockBackForce)
      .field("speed", &Player::speed)
      .field("isDead", &Player::isDead)
      .field("hp", &Player::hp)
      .field("zCast", &Player::zCast)
      .field("yCast", &Player::yCast)
      .field("distance", &Player::distance)
      .field("dieNoForce", &Player::dieNoForce)
      .field("changeToKickFactor", &Player::changeToKickFactor)
      .field("enemyDetected", &Player::enemyDetected)
      .field("dieSound", &Player::dieSound)
      .field("fightSound", &Player::fightSound)
      .state("rb", &Player::rb)
      .state("anim", &Player::anim)
      .state("originalScale", &Player::originalScale)
      .state("originalRotation", &Player::originalRotation)
      .state("deathOrdered", &Player::deathOrdered_)
      .op("Die", &Player::Die);
}

}  // namespace swell
