// The 3D world behind the physics components: Bullet's dynamics world and the bodies, colliders
// and joints that run in it. Game code uses Physics (physics.h) and the components; this class is
// their common back end, and no Bullet header reaches past it.
//
// Its methods are defined across files, one concept a file:
//   physics_world.cpp   the world's life, components joining and leaving, the structure pass
//   world_bodies.cpp    building bodies from their colliders: shapes, compounds, the mass frame,
//                       the collision objects of static colliders and triggers
//   world_joints.cpp    building and dropping joints
//   world_step.cpp      one step: transforms pushed in, Bullet's step, poses pulled out
//   world_raycast.cpp   ray casts
// and two collaborators keep their own state: the pair filter (pair_filter.h) and the contact
// reporter (contact_reporter.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/physics/contact_reporter.h"
#include "engine/physics/limit_notes.h"
#include "engine/physics/pair_filter.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/util/noncopyable.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;

namespace swell {

class Collider;
class Joint;
class Rigidbody;

class PhysicsWorld : NonCopyable {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();

  // Components join in their enable hook and leave in their disable hook (physics_component.h).

  /// The component starts running; it is taken into Bullet at the next step or ray cast.
  void join(Rigidbody& body);
  void join(Collider& collider);
  void join(Joint& joint);
  /// The component stops running, and leaves Bullet at once: nothing there may point at a
  /// component that is going away.
  void leave(Rigidbody& body);
  void leave(Collider& collider);
  void leave(Joint& joint);
  /// The collider is destroyed: its ignored pairs go with it.
  void forgetCollider(Collider& collider);
  /// The collider's memory is going: the names the world gave it turn stale.
  void releaseCollider(Collider& collider);
  /// A setting that decides how a component sits in the world changed (a trigger or kinematic
  /// flag, a joint's frame): look at it again before the next step.
  void structureChanged() { structureDirty_ = true; }
  /// Takes a joint out of the world, to be built again with its new settings.
  void dropJoint(Joint& joint);

  /// The body's mass (kg) changed: its inertia follows at once.
  void applyMass(Rigidbody& body);
  /// The body's gravity flag, or the world's gravity, changed: taken at once.
  void applyGravity(Rigidbody& body);
  /// The body's frozen axes changed: taken at once.
  void applyConstraints(Rigidbody& body);

  /// One physics step of `dt` seconds: transforms in, step, poses out, contacts reported.
  void step(float dt);
  /// Where solid shapes touched after the last step (ContactReporter::contactPoints).
  void contactPoints(std::vector<Vec3>& out) const;
  /// Reports the ends owed by colliders that left the world since the last report.
  void flushEnds() { reporter_.flushEnds(); }
  swell::Event<const Impact&>& impacts() { return reporter_.impacts; }
  /// Brings joined and changed components into the world now.
  void syncStructure();

  /// Nearest hit along a ray from `origin` (m) along `direction` (need not be unit), up to
  /// `maxDistance` metres, against colliders on the layers of `layerMask`.
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                    bool hitTriggers);
  /// Makes two colliders pass through each other, or collide again.
  void setIgnored(Collider& a, Collider& b, bool ignore);
  /// Whether two colliders pass through each other.
  bool isIgnored(const Collider& a, const Collider& b) const;
  /// The filter that Bullet's callbacks ask about pairs of colliders.
  const PairFilter& pairFilter() const { return filter_; }

 private:
  // physics_world.cpp
  uint32_t idOf(Collider& collider);
  Rigidbody* findOwner(const Collider& collider) const;
  void detachCollider(Collider& collider);
  void syncGravity();
  btCollisionObject* objectOf(const Collider& collider) const;
  // The axes a body's constraints leave free: 1 where it may move (or turn), 0 where frozen.
  static Vec3 linearFactor(int constraints) {
    return {constraints & kFreezePositionX ? 0.0f : 1.0f,
            constraints & kFreezePositionY ? 0.0f : 1.0f,
            constraints & kFreezePositionZ ? 0.0f : 1.0f};
  }
  static Vec3 angularFactor(int constraints) {
    return {constraints & kFreezeRotationX ? 0.0f : 1.0f,
            constraints & kFreezeRotationY ? 0.0f : 1.0f,
            constraints & kFreezeRotationZ ? 0.0f : 1.0f};
  }
  // world_bodies.cpp
  void buildBody(Rigidbody& body);
  void takeOutOfWorld(Rigidbody& body);
  /// `asked`: the scale is the object's own, so a clamp of it is worth a log line.
  void fit(Collider& collider, Vec3 scale, bool asked = true);
  void computeMassFrame(Rigidbody& body);
  bool refreshBodyShape(Rigidbody& body);
  void applyMode(Rigidbody& body);
  void addColliderObject(Collider& collider);
  void removeColliderObject(Collider& collider);
  void refreshColliderObject(Collider& collider, Rigidbody* owner);
  void wakeAround(const btCollisionObject& object);
  // world_joints.cpp
  void buildJoint(Joint& joint);
  void dropJointsOf(const Rigidbody& body);
  void refitJointsOf(const Rigidbody& body);
  // world_step.cpp
  void pushBodies(float dt);
  void pullBodies();
  /// Puts `body` back at rest at its last sane pose; the first time for `cause`, says so with
  /// the value `found`.
  void resetBody(Rigidbody& body, LimitCause cause, float found);

  Engine& engine_;
  PairFilter filter_;  // before the dispatcher, which asks it
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  ColliderSlots slots_;
  ContactReporter reporter_{slots_};

  // The running components, and the same bodies and colliders in the orders a step wants. Each
  // item leaves synchronously in its component's disable hook (order_ is emptied then, to be
  // sorted again), so none of these ever names a component that is gone.
  std::vector<Rigidbody*> bodies_;
  std::vector<Collider*> colliders_;
  std::vector<Joint*> joints_;
  std::vector<Rigidbody*> order_;      // bodies parents first, for writing poses back
  std::vector<Collider*> ownObjects_;  // colliders with their own collision object
  uint64_t seenRevision_ = 0;
  bool structureDirty_ = true;
  Vec3 appliedGravity_{0.0f};
  uint32_t nextId_ = 1;
};

}  // namespace swell
