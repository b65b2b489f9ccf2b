// Building a rigid body from its colliders: each collider's shape fitted to its object's scale,
// several shapes made into one compound, the centre-of-mass frame and the inertia of the whole,
// the body's mode (dynamic or kinematic) and settings. Static colliders and the triggers of
// bodies have collision objects of their own, built and moved here too.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/bullet_objects.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/shapes.h"
#include "engine/util/log.h"

namespace swell {

namespace {

// Collision filter groups. Static and kinematic shapes only meet what moves by physics and the
// trigger volumes; a static trigger does not watch other static things, as nothing can move
// into it but a body.
constexpr int kGroupDynamic = 1;
constexpr int kGroupStatic = 2;
constexpr int kGroupKinematic = 4;
constexpr int kGroupTrigger = 64;
constexpr int kGroupStaticTrigger = 128;
constexpr int kMaskAll = -1;
constexpr int kMaskStatic = kGroupDynamic | kGroupTrigger;
constexpr int kMaskKinematic = kGroupDynamic | kGroupTrigger | kGroupStaticTrigger;
constexpr int kMaskStaticTrigger = kGroupDynamic | kGroupKinematic | kGroupTrigger;

// The least inertia per kilogram (kg·m² / kg): a body scaled to nothing must not spin up to
// infinity from the smallest touch.
constexpr float kMinUnitInertia = 1e-4f;
// Bodies slower than this for two seconds fall asleep (m/s, rad/s).
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

/// Wakes the dynamic bodies whose bounds overlap a box.
struct WakeCallback : btBroadphaseAabbCallback {
  const btCollisionObject* self = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (o != self && !o->isStaticOrKinematicObject()) o->activate();
    return true;
  }
};

}  // namespace

// ---- bodies ----

void PhysicsWorld::buildBody(Rigidbody& b) {
  takeOutOfWorld(b);
  b.noteMassLimit();
  for (Collider* c : b.solids_) {
    Placement rel = placementOf(c->object(), &b.object());
    // A part with a NaN pose sits at the body's origin until it has a real one.
    if (!isFinite(rel)) rel = Placement{};
    c->placedPosition_ = rel.position + rel.rotation * (rel.scale * c->center_);
    c->placedRotation_ = rel.rotation;
    fit(*c, rel.scale);
  }
  btCollisionShape* shape = nullptr;
  if (b.solids_.size() == 1) {
    b.compound_.reset();
    shape = b.solids_[0]->shape_.get();
  } else {
    b.compound_ = std::make_unique<btCompoundShape>(true, int(b.solids_.size()));
    for (Collider* c : b.solids_)
      b.compound_->addChildShape(bt(c->placedPosition_, c->placedRotation_), c->shape_.get());
    shape = b.compound_.get();
  }
  computeMassFrame(b);
  if (!b.body_) {
    btRigidBody::btRigidBodyConstructionInfo info(b.mass_, nullptr, shape,
                                                  bt(b.unitInertia_ * b.mass_));
    b.body_ = std::make_unique<btRigidBody>(info);
    b.body_->setUserIndex(kUserBody);
    b.body_->setUserIndex2(0);
    b.body_->setUserPointer(&b);
    b.body_->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b.body_->setLinearVelocity(bt(b.velocity_));
    b.body_->setAngularVelocity(bt(b.angularVelocity_));
  } else {
    b.body_->setCollisionShape(shape);
  }
  btRigidBody& body = *b.body_;
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  Placement pose = placementOf(b.object());
  if (!isFinite(pose.position) || !isFinite(pose.rotation)) {
    pose.position = b.finitePosition_;
    pose.rotation = b.finiteRotation_;
  }
  btTransform t = bt(pose.position, pose.rotation) * bt(b.comPosition_, b.comRotation_);
  body.setWorldTransform(t);
  body.setInterpolationWorldTransform(t);
  b.syncedPosition_ = b.finitePosition_ = pose.position;
  b.syncedRotation_ = b.finiteRotation_ = pose.rotation;
  applyMode(b);
  world_->addRigidBody(&body, b.effectivelyKinematic() ? kGroupKinematic : kGroupDynamic,
                       b.effectivelyKinematic() ? kMaskKinematic : kMaskAll);
  body.forceActivationState(ACTIVE_TAG);
  b.inWorld_ = true;
  b.rebuild_ = false;
}

void PhysicsWorld::takeOutOfWorld(Rigidbody& b) {
  if (!b.inWorld_) return;
  dropJointsOf(b);
  wakeAround(*b.body_);
  world_->removeRigidBody(b.body_.get());
  b.inWorld_ = false;
  b.rebuild_ = true;
  structureDirty_ = true;
}

void PhysicsWorld::fit(Collider& c, Vec3 scale, bool asked) {
  ShapeSize size = c.sizeFor(glm::abs(scale));
  if (asked) {
    auto [smallest, largest] = extentRange(size);
    // A scale of 0 is how an object is shrunk to nothing: it becomes a speck without a word.
    if (smallest > 0.0f && smallest < kMinShapeExtent &&
        c.limitNotes_.firstTime(LimitCause::ShapeTooSmall))
      engine_.log(c.object().path() + ": its " + c.typeName() + " is scaled to a half size of " +
                  formatFloat(smallest) + " m, below the smallest the physics takes; using " +
                  formatFloat(kMinShapeExtent) + " m");
    if (!(largest <= kMaxShapeExtent) && c.limitNotes_.firstTime(LimitCause::ShapeTooLarge))
      engine_.log(c.object().path() + ": its " + c.typeName() + " is scaled to a half size of " +
                  formatFloat(largest) + " m, above the largest the physics takes; using " +
                  formatFloat(kMaxShapeExtent) + " m");
  }
  if (!c.shape_) {
    c.shape_ = makeShape(size);
    c.shape_->setUserPointer(&c);
  } else {
    fitShape(*c.shape_, size);
  }
  c.fittedScale_ = scale;
  c.fittedRevision_ = c.sizeRevision_;
  c.volume_ = std::max(shapeVolume(size), 0.0f);
}

void PhysicsWorld::computeMassFrame(Rigidbody& b) {
  btVector3 inertia(1.0f / 6.0f, 1.0f / 6.0f, 1.0f / 6.0f);
  if (b.solids_.size() == 1) {
    // One shape: the body sits where the shape does and uses the shape itself, which is what
    // makes a plain box as cheap as in bare Bullet.
    Collider& c = *b.solids_[0];
    b.comPosition_ = c.placedPosition_;
    b.comRotation_ = c.placedRotation_;
    c.shape_->calculateLocalInertia(1.0f, inertia);
  } else if (!b.solids_.empty()) {
    // The mass is shared among the parts by volume.
    btCompoundShape& cs = *b.compound_;
    int n = cs.getNumChildShapes();
    std::vector<btScalar> masses(size_t(n), 0.0f);
    float total = 0.0f;
    for (int i = 0; i < n; ++i) total += b.solids_[size_t(i)]->volume_;
    for (int i = 0; i < n; ++i)
      masses[size_t(i)] = total > 0.0f ? b.solids_[size_t(i)]->volume_ / total : 1.0f / float(n);
    for (int i = 0; i < n; ++i) {
      Collider& c = *b.solids_[size_t(i)];
      cs.updateChildTransform(i, bt(c.placedPosition_, c.placedRotation_), false);
    }
    btTransform principal;
    cs.calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    btTransform toChildren = principal.inverse();
    for (int i = 0; i < n; ++i) {
      Collider& c = *b.solids_[size_t(i)];
      cs.updateChildTransform(i, toChildren * bt(c.placedPosition_, c.placedRotation_), false);
    }
    cs.recalculateLocalAabb();
    b.comPosition_ = vec(principal.getOrigin());
    b.comRotation_ = glm::normalize(quat(principal.getRotation()));
  } else {
    b.comPosition_ = Vec3(0.0f);
    b.comRotation_ = kIdentity;
  }
  Vec3 unit = vec(inertia);
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(unit[k]) || unit[k] < kMinUnitInertia) unit[k] = kMinUnitInertia;
  b.unitInertia_ = unit;
}

bool PhysicsWorld::refreshBodyShape(Rigidbody& b) {
  bool changed = false;
  for (Collider* c : b.solids_) {
    Placement rel = placementOf(c->object(), &b.object());
    if (!isFinite(rel)) continue;
    if (rel.scale != c->fittedScale_ || c->sizeRevision_ != c->fittedRevision_) {
      fit(*c, rel.scale);
      changed = true;
    }
    Vec3 position = rel.position + rel.rotation * (rel.scale * c->center_);
    if (position != c->placedPosition_ || rel.rotation != c->placedRotation_) {
      c->placedPosition_ = position;
      c->placedRotation_ = rel.rotation;
      changed = true;
    }
  }
  if (!changed) return false;
  computeMassFrame(b);
  if (b.compound_) b.compound_->recalculateLocalAabb();
  if (!b.effectivelyKinematic()) {
    b.body_->setMassProps(b.mass_, bt(b.unitInertia_ * b.mass_));
    b.body_->updateInertiaTensor();
  }
  b.body_->activate();
  // Its centre of mass and its anchors moved: the joint frames are worked out again.
  refitJointsOf(b);
  return true;
}

// ---- a body's mode and settings ----

void PhysicsWorld::applyMode(Rigidbody& b) {
  btRigidBody& body = *b.body_;
  bool wasKinematic = body.isKinematicObject();
  if (b.effectivelyKinematic()) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    // Zero mass marks a body static; a kinematic one must stay among the moving bodies, where
    // Bullet works out its velocity from its moves.
    body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                           btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!wasKinematic) {
      body.setLinearVelocity(btVector3(0, 0, 0));
      body.setAngularVelocity(btVector3(0, 0, 0));
      b.velocity_ = b.angularVelocity_ = Vec3(0.0f);
    }
  } else {
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body.setMassProps(b.mass_, bt(b.unitInertia_ * b.mass_));
    if (wasKinematic) {
      // Released from its hold: it starts from rest, or from what code gave it since.
      body.setLinearVelocity(bt(b.velocity_));
      body.setAngularVelocity(bt(b.angularVelocity_));
      body.forceActivationState(ACTIVE_TAG);
      body.setDeactivationTime(0);
    }
  }
  body.updateInertiaTensor();
  applyGravity(b);
  applyConstraints(b);
}

void PhysicsWorld::applyMass(Rigidbody& b) {
  if (!b.body_ || !b.inWorld_) return;
  b.noteMassLimit();
  if (b.effectivelyKinematic()) return;
  b.body_->setMassProps(b.mass_, bt(b.unitInertia_ * b.mass_));
  b.body_->updateInertiaTensor();
  b.body_->activate();
}

void PhysicsWorld::applyGravity(Rigidbody& b) {
  if (!b.body_) return;
  bool pulled = b.useGravity_ && !b.effectivelyKinematic();
  b.body_->setGravity(pulled ? bt(appliedGravity_) : btVector3(0, 0, 0));
  if (b.inWorld_) b.body_->activate();
}

void PhysicsWorld::applyConstraints(Rigidbody& b) {
  if (!b.body_) return;
  b.body_->setLinearFactor(bt(linearFactor(b.constraints_)));
  b.body_->setAngularFactor(bt(angularFactor(b.constraints_)));
  if (b.inWorld_) b.body_->activate();
}

// ---- collision objects of static colliders and triggers ----

void PhysicsWorld::addColliderObject(Collider& c) {
  using Role = Collider::Role;
  bool trigger = c.role_ == Role::Trigger || c.role_ == Role::StaticTrigger;
  Rigidbody* owner = c.role_ == Role::Trigger ? c.owner_.get() : nullptr;
  if (!c.collisionObject_) {
    c.collisionObject_ = std::make_unique<btCollisionObject>();
    c.collisionObject_->setUserIndex(kUserCollider);
    c.collisionObject_->setUserIndex2(0);
    c.collisionObject_->setUserPointer(&c);
  }
  btCollisionObject& o = *c.collisionObject_;
  refreshColliderObject(c, owner);
  if (!c.shape_) fit(c, Vec3(0.0f), false);  // placed nowhere sensible yet: a speck until it is
  o.setCollisionShape(c.shape_.get());
  int flags = trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
  if (owner)
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;  // it rides on the body
  else
    flags |= btCollisionObject::CF_STATIC_OBJECT;
  o.setCollisionFlags(flags);
  int group = owner ? kGroupTrigger : trigger ? kGroupStaticTrigger : kGroupStatic;
  int mask = owner ? kMaskAll : trigger ? kMaskStaticTrigger : kMaskStatic;
  world_->addCollisionObject(&o, group, mask);
  if (owner) o.forceActivationState(DISABLE_DEACTIVATION);
  wakeAround(o);
}

void PhysicsWorld::removeColliderObject(Collider& c) {
  btCollisionObject* o = c.collisionObject_.get();
  if (!o || !o->getBroadphaseHandle()) return;
  wakeAround(*o);
  world_->removeCollisionObject(o);
}

void PhysicsWorld::refreshColliderObject(Collider& c, Rigidbody* owner) {
  // A static collider sits in the world; a trigger of a body rides on the body's object.
  Placement p = owner ? placementOf(c.object(), &owner->object()) : placementOf(c.object());
  if (!isFinite(p)) return;
  bool resized = !c.shape_ || p.scale != c.fittedScale_ || c.sizeRevision_ != c.fittedRevision_;
  if (resized) fit(c, p.scale);
  Vec3 position = p.position + p.rotation * (p.scale * c.center_);
  bool moved = position != c.placedPosition_ || p.rotation != c.placedRotation_;
  c.placedPosition_ = position;
  c.placedRotation_ = p.rotation;
  btCollisionObject& o = *c.collisionObject_;
  btTransform t = bt(position, p.rotation);
  if (owner) {
    Placement bodyPose = placementOf(owner->object());
    t = bt(bodyPose.position, bodyPose.rotation) * t;
  }
  bool inWorld = o.getBroadphaseHandle() != nullptr;
  if (inWorld && !owner && (resized || moved)) wakeAround(o);
  o.setWorldTransform(t);
  o.setInterpolationWorldTransform(t);
  if (inWorld && (resized || moved || owner)) {
    world_->updateSingleAabb(&o);
    if (!owner) wakeAround(o);
  }
}

void PhysicsWorld::wakeAround(const btCollisionObject& o) {
  const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
  if (!proxy) return;
  WakeCallback wake;
  wake.self = &o;
  broadphase_->aabbTest(proxy->m_aabbMin, proxy->m_aabbMax, wake);
}

}  // namespace swell
