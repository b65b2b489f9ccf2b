// The world's life, its components joining and leaving, and the structure pass that sorts out
// which collider belongs to which body before a step.
#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/objects/scene.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/joint.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"

namespace swell {

namespace {

uint32_t listenersOn(const SceneObject& o) {
  uint32_t m = 0;
  for (auto& c : o.components())
    if (c->alive() && c->isActiveAndEnabled()) m |= hooksOf(*c);
  return m;
}

}  // namespace

// ---- lifetime ----

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = filter_.makeDispatcher(*config_);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), config_.get());
  // Bodies get their gravity one by one (it depends on their own flag), never from the world.
  world_->setGravity(btVector3(0, 0, 0));
  appliedGravity_ = engine.physicsSettings().gravity;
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

void PhysicsWorld::join(Rigidbody& b) {
  if (!b.enter(*this, bodies_, nextId_)) return;
  b.rebuild_ = true;
  structureDirty_ = true;
}

void PhysicsWorld::leave(Rigidbody& b) {
  if (!b.exit(bodies_)) return;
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
  b.world_ = nullptr;
  order_.clear();
  structureDirty_ = true;
}

void PhysicsWorld::join(Collider& c) {
  if (!c.enter(*this, colliders_, nextId_)) return;
  if (!c.handle_) c.handle_ = slots_.insert(&c);
  structureDirty_ = true;
}

void PhysicsWorld::leave(Collider& c) {
  if (!c.exit(colliders_)) return;
  detachCollider(c);
  ++c.stint_;
  reporter_.colliderLeft();
  std::erase(ownObjects_, &c);
  structureDirty_ = true;
}

void PhysicsWorld::forgetCollider(Collider& c) {
  filter_.forget(c.id_);
}

void PhysicsWorld::releaseCollider(Collider& c) {
  slots_.erase(c.handle_);
  c.handle_ = {};
}

void PhysicsWorld::detachCollider(Collider& c) {
  using Role = Collider::Role;
  if (c.role_ == Role::Static || c.role_ == Role::StaticTrigger || c.role_ == Role::Trigger)
    removeColliderObject(c);
  if (Rigidbody* owner = c.owner_.get()) {
    if (c.role_ == Role::Solid) {
      // The body's shape holds this collider's: out of the world, and holding none of it, until
      // it is built again.
      takeOutOfWorld(*owner);
      if (owner->body_) owner->body_->setCollisionShape(nullptr);
      owner->compound_.reset();
      std::erase(owner->solids_, &c);
    }
    std::erase(owner->triggers_, &c);
  }
  c.role_ = Role::None;
  c.owner_.reset();
  structureDirty_ = true;
}

void PhysicsWorld::join(Joint& j) {
  if (j.enter(*this, joints_, nextId_)) structureDirty_ = true;
}

void PhysicsWorld::leave(Joint& j) {
  if (!j.exit(joints_)) return;
  dropJoint(j);
  j.world_ = nullptr;
}

// ---- structure ----

Rigidbody* PhysicsWorld::findOwner(const Collider& c) const {
  for (const SceneObject* o = &c.object(); o; o = o->parent())
    for (auto& comp : o->components())
      if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
        if (rb->alive() && rb->running() && rb->world_ == this) return rb;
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

// ---- ignored pairs ----

btCollisionObject* PhysicsWorld::objectOf(const Collider& c) const {
  if (c.role_ == Collider::Role::Solid) {
    Rigidbody* owner = c.owner_.get();
    return owner && owner->inWorld_ ? owner->body_.get() : nullptr;
  }
  btCollisionObject* o = c.collisionObject_.get();
  return o && o->getBroadphaseHandle() ? o : nullptr;
}

void PhysicsWorld::setIgnored(Collider& a, Collider& b, bool ignore) {
  if (&a == &b || !filter_.setIgnored(idOf(a), idOf(b), ignore)) return;
  btCollisionObject* oa = objectOf(a);
  btCollisionObject* ob = objectOf(b);
  if (ignore) {
    // Forget what the pair already knows of each other, or its old points would keep pushing.
    if (oa && ob && oa != ob) {
      btOverlappingPairCache* cache = broadphase_->getOverlappingPairCache();
      if (btBroadphasePair* pair =
              cache->findPair(oa->getBroadphaseHandle(), ob->getBroadphaseHandle()))
        cache->cleanOverlappingPair(*pair, dispatcher_.get());
    }
  } else {
    if (oa) oa->activate();
    if (ob) ob->activate();
  }
}

bool PhysicsWorld::isIgnored(const Collider& a, const Collider& b) const {
  return a.id_ && b.id_ && filter_.isIgnored(a.id_, b.id_);
}

}  // namespace swell
