/*
 * Switches a jointed figure from animated to limp, once it moves too fast or is struck hard
 * enough. onCreate gathers the parts and prepares them for one of two modes: useTrigger makes the
 * root a kinematic trigger, otherwise it is a solid body that reacts to contacts. The physics
 * step, contact and trigger handlers each test their own threshold and end in Fall, which marks
 * the state and hands the limbs to physics.
 */
#include "characters/ragdoll.h"

#include "audio/sound_manager.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderers.h"

namespace swell {

namespace {

// What the limbs weigh once they are the physics engine's: next to nothing, so that the falling
// figure never shoves what it lands on.
constexpr float kLimbMass = 0.0001f;

template <class T>
std::vector<Ref<T>> refsOf(const std::vector<T*>& list) {
  return std::vector<Ref<T>>(list.begin(), list.end());
}

}  // namespace

void Ragdoll::onCreate() {
  // An inactive script gathers no references, and the three physics handlers return early on the
  // same flag.
  if (!activeScript) return;
  SceneObject& o = object();
  mainCollider = o.getComponent<Collider>();
  childColliders = refsOf(o.getComponentsInChildren<Collider>(true));
  anim = o.getComponent<Animator>();
  rb = o.getComponent<Rigidbody>();
  renderer = o.getComponent<Renderer>();
  childRbs = refsOf(o.getComponentsInChildren<Rigidbody>(true));

  Collider* root = mainCollider.get();
  if (root) root->setIsTrigger(useTrigger);
  for (auto& c : childColliders) {
    // The child search can return the root's own collider too, which must not be set to ignore
    // itself.
    if (!c || c == mainCollider) continue;
    // In contact mode the limbs sit inside the root collider; they must not push it apart.
    if (!useTrigger && root) Physics::of(engine()).ignoreCollision(*c, *root);
    c->setEnabled(true);
  }
  if (Rigidbody* body = rb.get()) body->setIsKinematic(useTrigger);
}

void Ragdoll::onStart() {
  isRagdoll = false;
}

void Ragdoll::onPhysicsStep() {
  if (!activeScript || isRagdoll) return;
  Rigidbody* body = rb.get();
  if (!body) return;
  Vec3 v = body->velocity();
  Vec3 w = body->angularVelocity();
  // Either speed alone is enough: with ragdollVelocity 5, a linear speed of 3 and an angular speed
  // of 6 cause a fall. Reaching the threshold exactly counts.
  if (glm::length(v) < ragdollVelocity && glm::length(w) < ragdollVelocity) return;
  // Stored before Fall, because ActiveRagdoll copies both values to every limb so that the figure
  // keeps its motion.
  velocity = v;
  angularVelocity = w;
  Fall();
}

void Ragdoll::onContactBegin(const Collision& collision) {
  if (!activeScript || useTrigger) return;
  SceneObject* other = collision.object.get();
  if (!other) return;
  // Untagged objects never cause a fall, however hard the contact.
  if (other->compareTag("Untagged")) return;
  if (!allowTriggerByRagdoll && other->compareTag("Player")) return;
  if (glm::length(collision.relativeVelocity) >= impactForce) Fall();
}

void Ragdoll::onTriggerEnter(Collider& other) {
  if (!activeScript || !useTrigger) return;
  if (!allowTriggerByRagdoll && other.object().compareTag("Player")) return;
  auto* body = other.object().getComponent<Rigidbody>();
  if (!body) return;
  // Only the other body's speed counts here, not the relative speed that the contact handler uses.
  if (glm::length(body->velocity()) < impactForce) return;
  Fall();
  log(allowTriggerByRagdoll ? "Hit1st" : "Hit2nd");
}

void Ragdoll::Fall() {
  // Stops further speed checks in onPhysicsStep and is what LoseOnDeath reads as death.
  isRagdoll = true;
  ActiveRagdoll();
}

void Ragdoll::ActiveRagdoll() {
  Rigidbody* root = rb.get();
  if (root) {
    root->setConstraints(kFreezeNone);
    // The root's collider is switched off below, so with gravity on nothing would hold the root
    // up.
    root->setUseGravity(false);
  }
  // The animator lets go of the limbs first, so that what is set on them below is theirs.
  if (Animator* a = anim.get()) a->setEnabled(false);
  if (Collider* c = mainCollider.get()) c->setEnabled(false);
  if (useTrigger)
    for (auto& c : childColliders)
      if (c && c != mainCollider) c->setEnabled(true);
  for (auto& limb : childRbs) {
    Rigidbody* b = limb.get();
    // Skipping the root keeps its gravity off and its own mass and velocity unchanged.
    if (!b || limb == rb) continue;
    b->setUseGravity(true);
    b->setMass(kLimbMass);
    b->setVelocity(velocity);
    b->setAngularVelocity(angularVelocity);
  }
  if (Renderer* r = renderer.get())
    for (auto& m : r->materials) m.color = dieColor;
  SoundManager::Instance()->PlaySound(dieSFX, false, true, 1.0f);
}

void Ragdoll::reflect(TypeBuilder<Ragdoll>& t) {
  t.field("activeScript", &Ragdoll::activeScript)
      .field("useTrigger", &Ragdoll::useTrigger)
      .field("allowTriggerByRagdoll", &Ragdoll::allowTriggerByRagdoll)
      .field("impactForce", &Ragdoll::impactForce)
      .field("ragdollVelocity", &Ragdoll::ragdollVelocity)
      .field("dieColor", &Ragdoll::dieColor)
      .field("dieSFX", &Ragdoll::dieSFX)
      .state("anim", &Ragdoll::anim)
      .state("mainCollider", &Ragdoll::mainCollider)
      .state("childColliders", &Ragdoll::childColliders)
      .state("rb", &Ragdoll::rb)
      .state("childRbs", &Ragdoll::childRbs)
      .state("renderer", &Ragdoll::renderer)
      .state("isRagdoll", &Ragdoll::isRagdoll)
      .state("isTrigger", &Ragdoll::isTrigger)
      .state("velocity", &Ragdoll::velocity)
      .state("angularVelocity", &Ragdoll::angularVelocity);
}

}  // namespace swell
