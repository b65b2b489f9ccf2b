// One physics step of the 3D world: the transforms that code moved and the forces it added are
// pushed into Bullet, Bullet steps, and the poses of dynamic bodies are pulled back into their
// transforms. A body that runs away (NaN, or beyond any sensible place or speed) is put back at
// rest at its last finite pose instead.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"
#include "engine/util/log.h"

namespace swell {

namespace {

// Beyond these the body has run away (m, m/s and rad/s); it is treated like a NaN.
constexpr float kMaxCoordinate = 1e7f;
constexpr float kMaxSpeed = 1e6f;
bool sane(Vec3 v, float limit) {
  return isFinite(v) && std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

float largestPart(Vec3 v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

/// Why a body whose `v` failed its check is put back at rest: not finite, or `beyond` the limit.
LimitCause runawayCause(Vec3 v, LimitCause beyond) {
  return isFinite(v) ? beyond : LimitCause::NotFinite;
}

}  // namespace

void PhysicsWorld::contactPoints(std::vector<Vec3>& out) const {
  ContactReporter::contactPoints(*dispatcher_, out);
}

void PhysicsWorld::step(float dt) {
  syncGravity();
  syncStructure();
  pushBodies(dt);
  for (Collider* c : ownObjects_)
    if (c->collisionObject_ && c->collisionObject_->getBroadphaseHandle())
      refreshColliderObject(*c, c->role_ == Collider::Role::Trigger ? c->owner_.get() : nullptr);
  world_->stepSimulation(dt, 0, dt);
  pullBodies();
  reporter_.report(*dispatcher_);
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
      resetBody(*b, LimitCause::NotFinite, 0.0f);
      b->preStepVelocity_ = Vec3(0.0f);
      continue;
    }
    btTransform com = bt(b->comPosition_, b->comRotation_);
    if (b->effectivelyKinematic()) {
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
        Vec3 worst = sane(v, kMaxSpeed) ? w : v;
        resetBody(*b, runawayCause(worst, LimitCause::TooFast), largestPart(worst));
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
    // A kinematic body follows its transform, which is already there.
    if (b->effectivelyKinematic() && !moved) continue;
    // A body asleep has not moved since it was last written; one that fell asleep in this very
    // step still has to write where it stopped.
    bool asleep = !b->effectivelyKinematic() && body.getActivationState() == ISLAND_SLEEPING;
    if (asleep && b->asleepWritten_ && !moved) continue;
    b->asleepWritten_ = asleep;
    bool centred = b->comPosition_ == Vec3(0.0f) && b->comRotation_ == kIdentity;
    btTransform t = centred
                        ? body.getWorldTransform()
                        : body.getWorldTransform() * bt(b->comPosition_, b->comRotation_).inverse();
    Vec3 p = vec(t.getOrigin());
    Quat q = quat(t.getRotation());
    // Bullet takes a body whose bounds overflow out of the simulation; it is a runaway too.
    Vec3 v = vec(body.getLinearVelocity()), w = vec(body.getAngularVelocity());
    bool far = !sane(p, kMaxCoordinate);
    if (far || body.getActivationState() == DISABLE_SIMULATION) {
      // Taken out by Bullet at a sane place: its bounds overflowed, which only numbers gone
      // non-finite do.
      resetBody(*b, far ? runawayCause(p, LimitCause::TooFar) : LimitCause::NotFinite,
                largestPart(p));
      continue;
    }
    if (!isFinite(q) || !sane(v, kMaxSpeed) || !sane(w, kMaxSpeed)) {
      Vec3 worst = sane(v, kMaxSpeed) ? w : v;
      LimitCause cause =
          isFinite(q) ? runawayCause(worst, LimitCause::TooFast) : LimitCause::NotFinite;
      resetBody(*b, cause, largestPart(worst));
      continue;
    }
    o.setPosition(p);
    o.setRotation(q);
    Placement back = o.parent() ? placementOf(o) : Placement{p, q, Vec3(1.0f)};
    b->syncedPosition_ = b->finitePosition_ = back.position;
    b->syncedRotation_ = b->finiteRotation_ = back.rotation;
  }
}

void PhysicsWorld::resetBody(Rigidbody& b, LimitCause cause, float found) {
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
  // A fault that persists (a script writing NaN every step) is one line, not sixty a second.
  if (!b.limitNotes_.firstTime(cause)) return;
  switch (cause) {
    case LimitCause::TooFast:
      engine_.log(o.path() + ": speed " + formatFloat(found) +
                  " is beyond what the physics takes (" + formatFloat(kMaxSpeed) +
                  " m/s or rad/s); put back at rest at its last sane pose");
      break;
    case LimitCause::TooFar:
      engine_.log(o.path() + ": position " + formatFloat(found) +
                  " m is beyond what the physics takes (" + formatFloat(kMaxCoordinate) +
                  " m); put back at rest at its last sane pose");
      break;
    default:
      engine_.log(o.path() + ": physics went non-finite; put back at rest at its last finite pose");
      break;
  }
}

}  // namespace swell
