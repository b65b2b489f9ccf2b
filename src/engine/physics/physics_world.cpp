#include "engine/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/indexed_list.h"
#include "engine/physics/joint.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/shapes.h"
#include "engine/registry.h"
#include "engine/scene.h"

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

// What a btCollisionObject's user pointer is.
constexpr int kUserBody = 1;      // a Rigidbody
constexpr int kUserCollider = 2;  // a Collider with its own object (static, or a body's trigger)

// Shapes count as touching from this separation on (m): a thin skin, so that a box resting on
// the floor keeps its contact while the solver lets it hover a hair above.
constexpr float kContactOffset = 0.01f;
// Beyond these the body has run away; it is treated like a NaN.
constexpr float kMaxCoordinate = 1e7f;
constexpr float kMaxSpeed = 1e6f;
// The least inertia per kilogram (kg·m² / kg): a body scaled to nothing must not spin up to
// infinity from the smallest touch.
constexpr float kMinUnitInertia = 1e-4f;
// A body put back at rest says so in the log, then keeps quiet about it for this many steps, so
// a fault that persists (a script writing NaN every step) is one line, not fifty a second.
constexpr int kQuietSteps = 50;
// Bodies slower than this for two seconds fall asleep (m/s, rad/s).
constexpr float kSleepLinear = 0.1f;
constexpr float kSleepAngular = 0.1f;

bool sane(Vec3 v, float limit) {
  return isFinite(v) && std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

uint64_t pairKey(uint32_t a, uint32_t b) {
  return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

uint32_t listenersOn(const SceneObject& o) {
  uint32_t m = 0;
  for (auto& c : o.components())
    if (c->alive() && c->isActiveAndEnabled()) m |= hooksOf(*c);
  return m;
}

/// The collider whose shape a collision object (or child `child` of its compound) is.
Collider* colliderOf(const btCollisionObject* o, int child) {
  if (o->getUserIndex() != kUserBody && o->getUserIndex() != kUserCollider) return nullptr;
  const btCollisionShape* s = o->getCollisionShape();
  if (s->isCompound()) {
    auto* c = static_cast<const btCompoundShape*>(s);
    if (child < 0 || child >= c->getNumChildShapes()) return nullptr;
    s = c->getChildShape(child);
  }
  return static_cast<Collider*>(s->getUserPointer());
}

Vec3 linearFactor(int constraints) {
  return {constraints & kFreezePositionX ? 0.0f : 1.0f,
          constraints & kFreezePositionY ? 0.0f : 1.0f,
          constraints & kFreezePositionZ ? 0.0f : 1.0f};
}
Vec3 angularFactor(int constraints) {
  return {constraints & kFreezeRotationX ? 0.0f : 1.0f,
          constraints & kFreezeRotationY ? 0.0f : 1.0f,
          constraints & kFreezeRotationZ ? 0.0f : 1.0f};
}

/// The dispatcher asks the world about every pair the broadphase finds.
class FilteringDispatcher : public btCollisionDispatcher {
 public:
  FilteringDispatcher(btCollisionConfiguration* config, const PhysicsWorld& world)
      : btCollisionDispatcher(config), world_(world) {}
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    return btCollisionDispatcher::needsCollision(a, b) && world_.objectsMayCollide(*a, *b);
  }

 private:
  const PhysicsWorld& world_;
};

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

// ---- lifetime ----

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<FilteringDispatcher>(config_.get(), *this);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), config_.get());
  // Bodies get their gravity one by one (it depends on their own flag), never from the world.
  world_->setGravity(btVector3(0, 0, 0));
  appliedGravity_ = engine.physicsSettings().gravity;
  // Bullet asks these about the parts of compound shapes; both worlds and plain Bullet shapes
  // (no user pointer) share them.
  gCompoundChildShapePairCallback = &PhysicsWorld::childShapesMayCollide;
  gCompoundCompoundChildShapePairCallback = &PhysicsWorld::childShapesMayCollide;
}

PhysicsWorld::~PhysicsWorld() {
  // The scene went first, so every component has left; nothing of theirs is left to detach.
  world_.reset();
}

uint32_t PhysicsWorld::idOf(Collider& c) {
  if (!c.id_) c.id_ = nextId_++;
  return c.id_;
}

// ---- joining and leaving ----

void PhysicsWorld::addBody(Rigidbody& b) {
  if (b.registryIndex_ >= 0) return;
  b.world_ = this;
  if (!b.id_) b.id_ = nextId_++;
  indexedInsert(bodies_, b, &Rigidbody::registryIndex_);
  b.rebuild_ = true;
  structureDirty_ = true;
}

void PhysicsWorld::removeBody(Rigidbody& b) {
  if (b.registryIndex_ < 0) return;
  if (b.body_ && b.inWorld_) {
    // Keep the motion, for the dump and for a body enabled again.
    b.velocity_ = vec(b.body_->getLinearVelocity());
    b.angularVelocity_ = vec(b.body_->getAngularVelocity());
  }
  takeOutOfWorld(b);
  std::vector<Collider*> triggers = b.triggers_;
  for (Collider* c : triggers) detachCollider(*c);
  for (Collider* c : b.solids_) {
    c->role_ = Collider::Role::None;
    c->owner_.reset();
  }
  b.solids_.clear();
  b.triggers_.clear();
  indexedErase(bodies_, b, &Rigidbody::registryIndex_);
  b.world_ = nullptr;
  order_.clear();
  structureDirty_ = true;
}

void PhysicsWorld::addCollider(Collider& c) {
  if (c.registryIndex_ >= 0) return;
  c.world_ = this;
  idOf(c);
  indexedInsert(colliders_, c, &Collider::registryIndex_);
  structureDirty_ = true;
}

void PhysicsWorld::removeCollider(Collider& c) {
  if (c.registryIndex_ < 0) return;
  detachCollider(c);
  ++c.generation_;
  needsSweep_ = true;
  indexedErase(colliders_, c, &Collider::registryIndex_);
  structureDirty_ = true;
}

void PhysicsWorld::forgetCollider(Collider& c) {
  if (!c.id_ || ignored_.empty()) return;
  for (auto it = ignored_.begin(); it != ignored_.end();) {
    if (uint32_t(*it >> 32) == c.id_ || uint32_t(*it) == c.id_)
      it = ignored_.erase(it);
    else
      ++it;
  }
}

void PhysicsWorld::detachCollider(Collider& c) {
  using Role = Collider::Role;
  if (c.role_ == Role::Static || c.role_ == Role::StaticTrigger || c.role_ == Role::Trigger)
    removeColliderObject(c);
  if (Rigidbody* owner = c.owner_.get()) {
    if (c.role_ == Role::Solid) {
      // The body's shape holds this collider's: out of the world until it is built again.
      takeOutOfWorld(*owner);
      owner->solids_.erase(std::remove(owner->solids_.begin(), owner->solids_.end(), &c),
                           owner->solids_.end());
    }
    owner->triggers_.erase(std::remove(owner->triggers_.begin(), owner->triggers_.end(), &c),
                           owner->triggers_.end());
  }
  c.role_ = Role::None;
  c.owner_.reset();
  structureDirty_ = true;
}

void PhysicsWorld::addJoint(Joint& j) {
  if (j.registryIndex_ >= 0) return;
  j.world_ = this;
  indexedInsert(joints_, j, &Joint::registryIndex_);
  structureDirty_ = true;
}

void PhysicsWorld::removeJoint(Joint& j) {
  if (j.registryIndex_ < 0) return;
  dropJoint(j);
  indexedErase(joints_, j, &Joint::registryIndex_);
  j.world_ = nullptr;
}

// ---- structure ----

Rigidbody* PhysicsWorld::findOwner(const Collider& c) const {
  for (const SceneObject* o = &c.object(); o; o = o->parent())
    for (auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
        if (rb->alive() && rb->registryIndex_ >= 0 && rb->world_ == this) return rb;
  return nullptr;
}

void PhysicsWorld::syncStructure() {
  uint64_t revision = engine_.scene().structureRevision();
  if (!structureDirty_ && revision == seenRevision_) return;
  seenRevision_ = revision;
  using Role = Collider::Role;

  // Who belongs to which body, and who hears about it.
  for (Collider* c : colliders_) {
    Rigidbody* owner = findOwner(*c);
    Role role = owner ? (c->isTrigger_ ? Role::Trigger : Role::Solid)
                      : (c->isTrigger_ ? Role::StaticTrigger : Role::Static);
    if (owner != c->owner_.get() || role != c->role_) {
      detachCollider(*c);
      c->owner_ = owner;
      c->role_ = role;
      if (owner && role == Role::Solid) {
        takeOutOfWorld(*owner);
        owner->rebuild_ = true;
      }
    }
    c->listeners_ = listenersOn(c->object());
    if (owner && &owner->object() != &c->object()) c->listeners_ |= listenersOn(owner->object());
  }
  for (Rigidbody* b : bodies_) {
    b->solids_.clear();
    b->triggers_.clear();
    b->depth_ = depthOf(b->object());
  }
  ownObjects_.clear();
  for (Collider* c : colliders_) {
    if (c->role_ == Role::Solid)
      c->owner_->solids_.push_back(c);
    else if (c->role_ == Role::Trigger)
      c->owner_->triggers_.push_back(c);
    if (c->role_ != Role::Solid) ownObjects_.push_back(c);
  }
  // Compound children and reports follow the order colliders joined in, not the order left by
  // removals.
  auto byId = [](const Collider* x, const Collider* y) { return x->id_ < y->id_; };
  for (Rigidbody* b : bodies_) {
    std::sort(b->solids_.begin(), b->solids_.end(), byId);
    std::sort(b->triggers_.begin(), b->triggers_.end(), byId);
  }
  std::sort(ownObjects_.begin(), ownObjects_.end(), byId);

  // Parents write their poses back before their children.
  order_ = bodies_;
  std::sort(order_.begin(), order_.end(), [](const Rigidbody* x, const Rigidbody* y) {
    return x->depth_ != y->depth_ ? x->depth_ < y->depth_ : x->id_ < y->id_;
  });
  for (Rigidbody* b : order_)
    if (b->rebuild_ || !b->inWorld_) buildBody(*b);
  for (Collider* c : ownObjects_)
    if (!c->collisionObject_ || !c->collisionObject_->getBroadphaseHandle()) addColliderObject(*c);
  // Who listens, marked on the collision objects themselves: the report skips the pairs nobody
  // hears without reading any collider's memory.
  for (Rigidbody* b : bodies_) {
    uint32_t heard = 0;
    for (Collider* c : b->solids_) heard |= c->listeners_;
    if (b->body_) b->body_->setUserIndex2(int(heard & (kHookContact | kHookTrigger)));
  }
  for (Collider* c : ownObjects_)
    c->collisionObject_->setUserIndex2(int(c->listeners_ & (kHookContact | kHookTrigger)));
  for (Joint* j : joints_)
    if (!j->constraint_) buildJoint(*j);
  // Taking bodies out to rebuild them flagged the structure again; it is settled now.
  structureDirty_ = false;
}

void PhysicsWorld::syncGravity() {
  Vec3 g = engine_.physicsSettings().gravity;
  if (g == appliedGravity_ || !isFinite(g)) return;
  appliedGravity_ = g;
  for (Rigidbody* b : bodies_) {
    applyGravity(*b);
    if (b->inWorld_) b->body_->activate();
  }
}

void PhysicsWorld::fit(Collider& c, Vec3 scale) {
  ShapeSize size = c.sizeFor(glm::abs(scale));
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

void PhysicsWorld::buildBody(Rigidbody& b) {
  takeOutOfWorld(b);
  for (Collider* c : b.solids_) {
    Placement rel = placementOf(c->object(), &b.object());
    if (!isFinite(rel.position) || !isFinite(rel.rotation) || !isFinite(rel.scale))
      rel =
          Placement{};  // a part with a NaN pose sits at the body's origin until it has a real one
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
  world_->addRigidBody(&body, b.isKinematic_ ? kGroupKinematic : kGroupDynamic,
                       b.isKinematic_ ? kMaskKinematic : kMaskAll);
  body.forceActivationState(ACTIVE_TAG);
  b.inWorld_ = true;
  b.rebuild_ = false;
}

void PhysicsWorld::applyMode(Rigidbody& b) {
  btRigidBody& body = *b.body_;
  bool wasKinematic = body.isKinematicObject();
  if (b.isKinematic_) {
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
  if (!b.body_ || !b.inWorld_ || b.isKinematic_) return;
  b.body_->setMassProps(b.mass_, bt(b.unitInertia_ * b.mass_));
  b.body_->updateInertiaTensor();
  b.body_->activate();
}

void PhysicsWorld::applyGravity(Rigidbody& b) {
  if (!b.body_) return;
  bool pulled = b.useGravity_ && !b.isKinematic_;
  b.body_->setGravity(pulled ? bt(appliedGravity_) : btVector3(0, 0, 0));
  if (b.inWorld_) b.body_->activate();
}

void PhysicsWorld::applyConstraints(Rigidbody& b) {
  if (!b.body_) return;
  b.body_->setLinearFactor(bt(linearFactor(b.constraints_)));
  b.body_->setAngularFactor(bt(angularFactor(b.constraints_)));
  if (b.inWorld_) b.body_->activate();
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
  if (!c.shape_) fit(c, Vec3(0.0f));  // placed nowhere sensible yet: a speck until it is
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
  if (!isFinite(p.position) || !isFinite(p.rotation) || !isFinite(p.scale)) return;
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

// ---- joints ----

void PhysicsWorld::buildJoint(Joint& j) {
  Rigidbody* a = nullptr;
  for (auto& comp : j.object().components())
    if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()); rb && rb->alive() && rb->world_ == this) {
      a = rb;
      break;
    }
  if (!a || !a->inWorld_) {
    if (!a && !j.warned_) {
      engine_.log(j.object().path() + ": " + j.typeName() +
                  " needs a running Rigidbody on its own object");
      j.warned_ = true;
    }
    return;
  }
  Rigidbody* b = j.connectedBody_.get();
  // The body it was tied to is gone: the joint is broken, not tied to the world instead.
  if (!b && j.connectedBody_.raw()) return;
  if (b == a) b = nullptr;
  if (b && (b->world_ != this || !b->inWorld_)) return;  // built once the other side runs
  // The anchors sit at a place on each object that grows with it: an object that grows keeps its
  // joint where it was on itself.
  Placement pa = placementOf(a->object());
  Vec3 scaleB = b ? placementOf(b->object()).scale : Vec3(1.0f);
  j.framePositionA_ = j.anchor_ * pa.scale;
  if (!j.framesTaken_) {
    Vec3 axis = glm::length(j.axis_) > 1e-6f ? glm::normalize(j.axis_) : Vec3(1, 0, 0);
    Vec3 second = j.secondaryAxis() - axis * glm::dot(j.secondaryAxis(), axis);
    if (glm::length(second) < 1e-6f) {
      second = std::fabs(axis.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
      second -= axis * glm::dot(second, axis);
    }
    second = glm::normalize(second);
    glm::mat3 basis(axis, second, glm::cross(axis, second));
    j.frameRotationA_ = glm::normalize(glm::quat_cast(basis));
    btTransform inWorld = bt(pa.position, pa.rotation) * bt(j.framePositionA_, j.frameRotationA_);
    if (b) {
      Placement pb = placementOf(b->object());
      inWorld = bt(pb.position, pb.rotation).inverse() * inWorld;
    }
    Vec3 p = vec(inWorld.getOrigin());
    for (int k = 0; k < 3; ++k)
      if (scaleB[k] != 0.0f) p[k] /= scaleB[k];
    j.framePositionB_ = p;
    j.frameRotationB_ = quat(inWorld.getRotation());
    j.framesTaken_ = true;
  }
  btTransform frameA =
      bt(a->comPosition_, a->comRotation_).inverse() * bt(j.framePositionA_, j.frameRotationA_);
  btTransform frameB = bt(j.framePositionB_ * scaleB, j.frameRotationB_);
  if (b) frameB = bt(b->comPosition_, b->comRotation_).inverse() * frameB;
  btRigidBody& other = b ? *b->body_ : btTypedConstraint::getFixedBody();
  j.constraint_ = j.build(*a->body_, other, frameA, frameB);
  if (!j.constraint_) return;
  world_->addConstraint(j.constraint_.get(), b && !j.enableCollision_);
  j.builtA_ = a;
  j.builtB_ = b;
  a->body_->activate();
  if (b) b->body_->activate();
}

void PhysicsWorld::dropJoint(Joint& j) {
  if (!j.constraint_) return;
  world_->removeConstraint(j.constraint_.get());
  j.constraint_.reset();
  j.builtA_.reset();
  j.builtB_.reset();
  structureDirty_ = true;
}

void PhysicsWorld::dropJointsOf(const Rigidbody& b) {
  for (Joint* j : joints_)
    if (j->constraint_ && (j->builtA_.raw() == &b || j->builtB_.raw() == &b)) dropJoint(*j);
}

void PhysicsWorld::refitJointsOf(const Rigidbody& b) {
  // Rebuilt at once, for the step about to run, without the full structure pass a drop asks for.
  for (Joint* j : joints_) {
    if (!j->constraint_ || (j->builtA_.raw() != &b && j->builtB_.raw() != &b)) continue;
    world_->removeConstraint(j->constraint_.get());
    j->constraint_.reset();
    buildJoint(*j);
    if (!j->constraint_) structureDirty_ = true;
  }
}

// ---- one step ----

void PhysicsWorld::step(float dt) {
  syncGravity();
  syncStructure();
  pushBodies(dt);
  for (Collider* c : ownObjects_)
    if (c->collisionObject_ && c->collisionObject_->getBroadphaseHandle())
      refreshColliderObject(*c, c->role_ == Collider::Role::Trigger ? c->owner_.get() : nullptr);
  world_->stepSimulation(dt, 0, dt);
  pullBodies();
  report();
}

bool PhysicsWorld::refreshBodyShape(Rigidbody& b) {
  bool changed = false;
  for (Collider* c : b.solids_) {
    Placement rel = placementOf(c->object(), &b.object());
    if (!isFinite(rel.position) || !isFinite(rel.rotation) || !isFinite(rel.scale)) continue;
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
  if (!b.isKinematic_) {
    b.body_->setMassProps(b.mass_, bt(b.unitInertia_ * b.mass_));
    b.body_->updateInertiaTensor();
  }
  b.body_->activate();
  // Its centre of mass and its anchors moved: the joint frames are worked out again.
  refitJointsOf(b);
  return true;
}

void PhysicsWorld::pushBodies(float dt) {
  for (Rigidbody* b : order_) {
    if (!b->inWorld_) continue;
    btRigidBody& body = *b->body_;
    SceneObject& o = b->object();
    bool reshaped = refreshBodyShape(*b);
    Placement now = placementOf(o);
    if (!isFinite(now.position) || !isFinite(now.rotation)) {
      // Code set a NaN pose: back to where it last was.
      resetBody(*b);
      b->preStepVelocity_ = Vec3(0.0f);
      continue;
    }
    btTransform com = bt(b->comPosition_, b->comRotation_);
    if (b->isKinematic_) {
      Vec3 p = b->moveToPosition_ ? b->movePosition_ : now.position;
      Quat q = b->moveToRotation_ ? b->moveRotation_ : now.rotation;
      btTransform target = bt(p, q) * com;
      const btTransform& current = body.getWorldTransform();
      b->preStepVelocity_ = (vec(target.getOrigin()) - vec(current.getOrigin())) / dt;
      if (target.getOrigin() != current.getOrigin() ||
          target.getRotation() != current.getRotation()) {
        // Bullet works out the kinematic body's velocity from this move. A still kinematic body
        // may fall asleep, so that what rests on it can sleep too.
        body.activate();
        body.setWorldTransform(target);
      } else if (!body.isActive()) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
      }
      continue;
    }
    bool teleported = now.position != b->syncedPosition_ || now.rotation != b->syncedRotation_;
    if (b->moveToPosition_) now.position = b->movePosition_;
    if (b->moveToRotation_) now.rotation = b->moveRotation_;
    if (teleported || reshaped || b->moveToPosition_ || b->moveToRotation_) {
      btTransform t = bt(now.position, now.rotation) * com;
      body.setWorldTransform(t);
      body.setInterpolationWorldTransform(t);
      body.activate();
      b->syncedPosition_ = now.position;
      b->syncedRotation_ = now.rotation;
    }
    bool pushed = b->deltaVelocity_ != Vec3(0.0f) || b->acceleration_ != Vec3(0.0f);
    if (pushed) body.activate(true);
    if (body.isActive()) {
      Vec3 v = vec(body.getLinearVelocity()) + b->deltaVelocity_ + b->acceleration_ * dt;
      Vec3 w = vec(body.getAngularVelocity());
      v *= linearFactor(b->constraints_) / (1.0f + std::max(b->drag_, 0.0f) * dt);
      w *= angularFactor(b->constraints_) / (1.0f + std::max(b->angularDrag_, 0.0f) * dt);
      if (!sane(v, kMaxSpeed) || !sane(w, kMaxSpeed)) {
        // A runaway velocity (set by code, or pushed in) must not reach the step: Bullet would
        // throw the body out of its broadphase.
        b->deltaVelocity_ = b->acceleration_ = Vec3(0.0f);
        resetBody(*b);
        b->preStepVelocity_ = Vec3(0.0f);
        continue;
      }
      body.setLinearVelocity(bt(v));
      body.setAngularVelocity(bt(w));
    }
    b->deltaVelocity_ = Vec3(0.0f);
    b->acceleration_ = Vec3(0.0f);
    b->preStepVelocity_ = vec(body.getLinearVelocity());
  }
}

void PhysicsWorld::pullBodies() {
  for (Rigidbody* b : order_) {
    if (!b->inWorld_) continue;
    btRigidBody& body = *b->body_;
    SceneObject& o = b->object();
    bool moved = b->moveToPosition_ || b->moveToRotation_;
    b->moveToPosition_ = b->moveToRotation_ = false;
    if (b->isKinematic_ && !moved) continue;  // it follows its transform, which is already there
    // A body asleep has not moved since it was last written; one that fell asleep in this very
    // step still has to write where it stopped.
    bool asleep = !b->isKinematic_ && body.getActivationState() == ISLAND_SLEEPING;
    if (asleep && b->asleepWritten_ && !moved) continue;
    b->asleepWritten_ = asleep;
    bool centred = b->comPosition_ == Vec3(0.0f) && b->comRotation_ == kIdentity;
    btTransform t = centred
                        ? body.getWorldTransform()
                        : body.getWorldTransform() * bt(b->comPosition_, b->comRotation_).inverse();
    Vec3 p = vec(t.getOrigin());
    Quat q = quat(t.getRotation());
    // Bullet takes a body whose bounds overflow out of the simulation; it is a runaway too.
    if (!sane(p, kMaxCoordinate) || !isFinite(q) ||
        !sane(vec(body.getLinearVelocity()), kMaxSpeed) ||
        !sane(vec(body.getAngularVelocity()), kMaxSpeed) ||
        body.getActivationState() == DISABLE_SIMULATION) {
      resetBody(*b);
      continue;
    }
    o.setPosition(p);
    o.setRotation(q);
    Placement back = o.parent() ? placementOf(o) : Placement{p, q, Vec3(1.0f)};
    b->syncedPosition_ = b->finitePosition_ = back.position;
    b->syncedRotation_ = b->finiteRotation_ = back.rotation;
    if (b->quietSteps_ < kQuietSteps) ++b->quietSteps_;
  }
}

void PhysicsWorld::resetBody(Rigidbody& b) {
  btRigidBody& body = *b.body_;
  btTransform t = bt(b.finitePosition_, b.finiteRotation_) * bt(b.comPosition_, b.comRotation_);
  body.setWorldTransform(t);
  body.setInterpolationWorldTransform(t);
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.setInterpolationLinearVelocity(btVector3(0, 0, 0));
  body.setInterpolationAngularVelocity(btVector3(0, 0, 0));
  body.clearForces();
  body.forceActivationState(ACTIVE_TAG);
  world_->updateSingleAabb(&body);
  SceneObject& o = b.object();
  o.setPosition(b.finitePosition_);
  o.setRotation(b.finiteRotation_);
  Placement back = placementOf(o);
  b.syncedPosition_ = back.position;
  b.syncedRotation_ = back.rotation;
  if (b.quietSteps_ >= kQuietSteps)
    engine_.log(o.path() + ": physics went non-finite; put back at rest at its last finite pose");
  b.quietSteps_ = 0;
}

// ---- contacts and triggers ----

bool PhysicsWorld::objectsMayCollide(const btCollisionObject& a, const btCollisionObject& b) const {
  auto ownerOf = [](const btCollisionObject& o) -> const Rigidbody* {
    if (o.getUserIndex() == kUserBody) return static_cast<const Rigidbody*>(o.getUserPointer());
    if (o.getUserIndex() == kUserCollider)
      return static_cast<const Collider*>(o.getUserPointer())->owner_.get();
    return nullptr;
  };
  const Rigidbody* ra = ownerOf(a);
  if (ra && ra == ownerOf(b)) return false;  // a body's trigger and the body itself
  if (ignored_.empty()) return true;
  const auto* sa = static_cast<const Collider*>(a.getCollisionShape()->getUserPointer());
  const auto* sb = static_cast<const Collider*>(b.getCollisionShape()->getUserPointer());
  if (!sa || !sb || a.getUserIndex() <= 0 || b.getUserIndex() <= 0) return true;
  return !ignored_.count(pairKey(sa->id_, sb->id_));
}

bool PhysicsWorld::childShapesMayCollide(const btCollisionShape* a, const btCollisionShape* b) {
  const auto* ca = static_cast<const Collider*>(a->getUserPointer());
  const auto* cb = static_cast<const Collider*>(b->getUserPointer());
  if (!ca || !cb || !ca->world_ || ca->world_ != cb->world_) return true;
  return !ca->world_->isIgnored(*ca, *cb);
}

bool PhysicsWorld::isIgnored(const Collider& a, const Collider& b) const {
  if (!a.id_ || !b.id_ || ignored_.empty()) return false;
  return ignored_.count(pairKey(a.id_, b.id_)) != 0;
}

btCollisionObject* PhysicsWorld::objectOf(const Collider& c) const {
  if (c.role_ == Collider::Role::Solid) {
    Rigidbody* owner = c.owner_.get();
    return owner && owner->inWorld_ ? owner->body_.get() : nullptr;
  }
  btCollisionObject* o = c.collisionObject_.get();
  return o && o->getBroadphaseHandle() ? o : nullptr;
}

void PhysicsWorld::setIgnored(Collider& a, Collider& b, bool ignore) {
  if (&a == &b) return;
  uint64_t key = pairKey(idOf(a), idOf(b));
  btCollisionObject* oa = objectOf(a);
  btCollisionObject* ob = objectOf(b);
  if (ignore) {
    if (!ignored_.insert(key).second) return;
    // Forget what the pair already knows of each other, or its old points would keep pushing.
    if (oa && ob && oa != ob) {
      btOverlappingPairCache* cache = broadphase_->getOverlappingPairCache();
      if (btBroadphasePair* pair =
              cache->findPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle()))
        cache->cleanOverlappingPair(*pair, dispatcher_.get());
    }
  } else {
    if (!ignored_.erase(key)) return;
    if (oa) oa->activate();
    if (ob) ob->activate();
  }
}

void PhysicsWorld::report() {
  std::vector<Event> events;
  collectRemovedEnds(events);
  collectTouches();

  // Merge this step's touching pairs with the last step's, both in key order.
  std::vector<Pair> next;
  next.reserve(touches_.size());
  size_t i = 0, j = 0;
  while (i < touching_.size() || j < touches_.size()) {
    bool takeOld =
        j == touches_.size() || (i < touching_.size() && touching_[i].key < touches_[j].key);
    bool takeNew =
        i == touching_.size() || (j < touches_.size() && touches_[j].key < touching_[i].key);
    if (takeOld) {
      if (touching_[i].announced) events.push_back(makeEvent(Phase::End, touching_[i], 0, nullptr));
      ++i;
      continue;
    }
    const Touch& t = touches_[j];
    Pair p{t.key, t.a, t.b, t.a->generation_, t.b->generation_, t.trigger, false, {}};
    auto note = [](const Collider& c, Ref<Rigidbody>& body, Ref<SceneObject>& object) {
      body = c.owner_.get();
      if (body) object = &body->object();
    };
    note(*t.a, p.bodies.bodyA, p.bodies.objectA);
    note(*t.b, p.bodies.bodyB, p.bodies.objectB);
    Phase phase = Phase::Begin;
    if (!takeNew) {
      const Pair& old = touching_[i];
      if (old.trigger != t.trigger) {
        if (old.announced) events.push_back(makeEvent(Phase::End, old, 0, nullptr));
      } else if (old.announced) {
        phase = Phase::Stay;
        p.announced = true;
      }
      ++i;
    }
    // Several manifolds of one pair (never for our shapes, but Bullet allows it) make one report.
    size_t first = j;
    while (j < touches_.size() && touches_[j].key == t.key) ++j;
    next.push_back(p);
    Event e = makeEvent(phase, p, next.size() - 1, &touches_[first]);
    for (size_t k = first + 1; k < j; ++k) {
      Event more = makeEvent(phase, p, next.size() - 1, &touches_[k]);
      e.contacts.insert(e.contacts.end(), more.contacts.begin(), more.contacts.end());
      e.impulseOnA += more.impulseOnA;
    }
    events.push_back(std::move(e));
  }
  touching_ = std::move(next);
  deliver(events);
  flushEnds();
}

void PhysicsWorld::collectTouches() {
  using Role = Collider::Role;
  touches_.clear();
  int n = dispatcher_->getNumManifolds();
  for (int m = 0; m < n; ++m) {
    btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
    int points = manifold->getNumContacts();
    if (!points || !(manifold->getBody0()->getUserIndex2() | manifold->getBody1()->getUserIndex2()))
      continue;
    const btManifoldPoint& first = manifold->getContactPoint(0);
    Collider* c0 = colliderOf(manifold->getBody0(), first.m_index0);
    Collider* c1 = colliderOf(manifold->getBody1(), first.m_index1);
    if (!c0 || !c1 || c0 == c1) continue;
    bool trigger = c0->role_ == Role::Trigger || c0->role_ == Role::StaticTrigger ||
                   c1->role_ == Role::Trigger || c1->role_ == Role::StaticTrigger;
    // Nobody listening: not worth tracking (this is most pairs of a pile of props).
    if (!((c0->listeners_ | c1->listeners_) & (trigger ? kHookTrigger : kHookContact))) continue;
    float nearest = manifold->getContactPoint(0).getDistance();
    for (int k = 1; k < points; ++k)
      nearest = std::min(nearest, manifold->getContactPoint(k).getDistance());
    if (nearest > kContactOffset) continue;
    bool swapped = c0->id_ > c1->id_;
    touches_.push_back(
        {pairKey(c0->id_, c1->id_), swapped ? c1 : c0, swapped ? c0 : c1, trigger, swapped, m});
  }
  std::stable_sort(touches_.begin(), touches_.end(),
                   [](const Touch& x, const Touch& y) { return x.key < y.key; });
}

PhysicsWorld::Event PhysicsWorld::makeEvent(Phase phase, const Pair& p, size_t index,
                                            const Touch* t) const {
  Event e;
  e.phase = phase;
  e.trigger = p.trigger;
  e.pair = index;
  e.a = p.a;
  e.b = p.b;
  e.generationA = p.generationA;
  e.generationB = p.generationB;
  e.bodies = p.bodies;
  if (!t || p.trigger) return e;
  auto velocityOf = [](const Collider* c) {
    const Rigidbody* owner = c->owner_.get();
    return owner && owner->inWorld_ ? owner->preStepVelocity_ : Vec3(0.0f);
  };
  e.velocityA = velocityOf(p.a);
  e.velocityB = velocityOf(p.b);
  const btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(t->manifold);
  // Bullet's normal points from the manifold's second body to its first.
  float towardsA = t->swapped ? -1.0f : 1.0f;
  for (int k = 0; k < m->getNumContacts(); ++k) {
    const btManifoldPoint& pt = m->getContactPoint(k);
    if (pt.getDistance() > kContactOffset) continue;
    Vec3 normal = vec(pt.m_normalWorldOnB) * towardsA;
    e.contacts.push_back({(vec(pt.getPositionWorldOnA()) + vec(pt.getPositionWorldOnB())) * 0.5f,
                          normal, pt.getDistance()});
    e.impulseOnA += normal * pt.getAppliedImpulse();
  }
  return e;
}

void PhysicsWorld::collectRemovedEnds(std::vector<Event>& out) {
  if (!needsSweep_) return;
  needsSweep_ = false;
  size_t w = 0;
  for (size_t i = 0; i < touching_.size(); ++i) {
    Pair& p = touching_[i];
    bool broken = p.a->registryIndex_ < 0 || p.a->generation_ != p.generationA ||
                  p.b->registryIndex_ < 0 || p.b->generation_ != p.generationB;
    if (!broken) {
      touching_[w++] = p;
      continue;
    }
    if (p.announced) out.push_back(makeEvent(Phase::End, p, 0, nullptr));
  }
  touching_.resize(w);
}

void PhysicsWorld::flushEnds() {
  // Hooks hearing an end may remove more colliders; each round removes pairs, so it ends.
  while (needsSweep_ && !delivering_) {
    std::vector<Event> events;
    collectRemovedEnds(events);
    deliver(events);
  }
}

void PhysicsWorld::deliver(std::vector<Event>& events) {
  if (events.empty()) return;
  delivering_ = true;
  for (Event& e : events) {
    if (e.phase != Phase::End) {
      // A hook earlier in this delivery took one side away: its end follows instead.
      bool broken = e.a->registryIndex_ < 0 || e.a->generation_ != e.generationA ||
                    e.b->registryIndex_ < 0 || e.b->generation_ != e.generationB;
      if (broken) continue;
      touching_[e.pair].announced = true;
    }
    deliverSide(e, true);
    deliverSide(e, false);
  }
  delivering_ = false;
}

void PhysicsWorld::deliverSide(const Event& e, bool sideA) {
  Collider* self = sideA ? e.a : e.b;
  Collider* other = sideA ? e.b : e.a;
  uint32_t bit = e.trigger ? kHookTrigger : kHookContact;
  receivers_.clear();
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components())
      if (c->alive() && c->isActiveAndEnabled() && (hooksOf(*c) & bit))
        receivers_.push_back(c.get());
  };
  gather(self->object());
  SceneObject* selfBodyObject = (sideA ? e.bodies.objectA : e.bodies.objectB).get();
  if (selfBodyObject && selfBodyObject != &self->object()) gather(*selfBodyObject);
  if (receivers_.empty()) return;
  // Hooks may add components or destroy anything: the list is taken before any runs, and each
  // receiver is asked again whether it still runs (destroyed memory lasts until the frame ends).
  const std::vector<Component*>& receivers = receivers_;
  if (e.trigger) {
    for (Component* r : receivers) {
      if (!r->alive() || !r->isActiveAndEnabled()) continue;
      if (e.phase == Phase::Begin)
        r->onTriggerEnter(*other);
      else if (e.phase == Phase::Stay)
        r->onTriggerStay(*other);
      else
        r->onTriggerExit(*other);
    }
    return;
  }
  Collision c;
  c.thisCollider = self;
  c.collider = other;
  c.rigidbody = sideA ? e.bodies.bodyB : e.bodies.bodyA;
  SceneObject* otherBodyObject = (sideA ? e.bodies.objectB : e.bodies.objectA).get();
  c.object = otherBodyObject ? otherBodyObject : &other->object();
  c.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
  c.impulse = sideA ? e.impulseOnA : -e.impulseOnA;
  c.contacts = e.contacts;
  if (!sideA)
    for (auto& p : c.contacts) p.normal = -p.normal;
  for (Component* r : receivers) {
    if (!r->alive() || !r->isActiveAndEnabled()) continue;
    if (e.phase == Phase::Begin)
      r->onContactBegin(c);
    else if (e.phase == Phase::Stay)
      r->onContactStay(c);
    else
      r->onContactEnd(c);
  }
}

// ---- queries ----

namespace {

struct RayCallback : btCollisionWorld::ClosestRayResultCallback {
  RayCallback(const btVector3& from, const btVector3& to, int mask, bool triggers)
      : ClosestRayResultCallback(from, to), layerMask(uint32_t(mask)), hitTriggers(triggers) {}

  bool accepts(const Collider* c) const {
    if (!c || !c->alive()) return false;
    if (c->isTrigger() && !hitTriggers) return false;
    int layer = c->object().layer();
    return layer >= 0 && layer < 32 && ((layerMask >> uint32_t(layer)) & 1u);
  }
  // Layers and trigger flags are asked only of what the ray really hits: asking every candidate
  // the broadphase finds would read the memory of every object along the ray.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    return o->getUserIndex() == kUserBody || o->getUserIndex() == kUserCollider;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = colliderOf(r.m_collisionObject, child);
    if (!accepts(c)) return m_closestHitFraction;
    hit = c;
    return ClosestRayResultCallback::addSingleResult(r, normalInWorld);
  }

  uint32_t layerMask;
  bool hitTriggers;
  Collider* hit = nullptr;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                int layerMask, bool hitTriggers) {
  float len = glm::length(direction);
  if (!isFinite(origin) || !std::isfinite(len) || !(len > 1e-12f) || !(maxDistance > 0.0f))
    return std::nullopt;
  direction /= len;
  syncStructure();
  if (world_->getNumCollisionObjects() == 0) return std::nullopt;
  // An unlimited ray ends where the world does: Bullet's ray tests lose precision over
  // needlessly long rays.
  btVector3 lo, hi;
  broadphase_->getBroadphaseAabb(lo, hi);
  Vec3 center = vec((lo + hi) * 0.5f);
  float reach = glm::length(origin - center) + glm::length(vec(hi - lo)) * 0.5f + 1.0f;
  float length = std::min(maxDistance, reach);
  btVector3 from = bt(origin);
  btVector3 to = bt(origin + direction * length);
  RayCallback cb(from, to, layerMask, hitTriggers);
  world_->rayTest(from, to, cb);
  if (!cb.hasHit() || !cb.hit) return std::nullopt;
  RaycastHit hit;
  hit.point = vec(cb.m_hitPointWorld);
  Vec3 n = vec(cb.m_hitNormalWorld);
  hit.normal = glm::length(n) > 0.0f ? glm::normalize(n) : -direction;
  hit.distance = cb.m_closestHitFraction * length;
  hit.collider = cb.hit;
  Rigidbody* body = cb.hit->owner_.get();
  hit.rigidbody = body;
  hit.object = body ? &body->object() : &cb.hit->object();
  return hit;
}

}  // namespace swell
