// Joints in the world: a joint is built once both its bodies run, dropped whenever one of them
// leaves or is rebuilt, and built again at the next structure pass. Its frames are taken once,
// where the bodies are when it first comes in, and keep their place on each object as it grows.
#include <btBulletDynamicsCommon.h>

#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"

namespace swell {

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

}  // namespace swell
