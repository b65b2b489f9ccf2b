// The 3D world behind the physics components: Bullet's dynamics world, the bodies, colliders and
// joints that run, the pairs that touch and the reports that come of them. Game code uses
// Physics (physics.h) and the components; this class is their common back end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "engine/physics/collision.h"
#include "engine/physics/physics.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
class btCollisionShape;

namespace swell {

class Collider;
class Component;
class Joint;
class Rigidbody;
class SceneObject;

class PhysicsWorld {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Components join in their enable hook and leave in their disable hook. Leaving takes effect at
  // once (nothing in Bullet may point at a component that is going away); joining and most other
  // changes are taken in at the next step, or at the next ray cast.
  void addBody(Rigidbody& body);
  void removeBody(Rigidbody& body);
  void addCollider(Collider& collider);
  void removeCollider(Collider& collider);
  /// The collider is destroyed: its ignored pairs go with it.
  void forgetCollider(Collider& collider);
  void addJoint(Joint& joint);
  void removeJoint(Joint& joint);
  /// A setting that decides how a component sits in the world changed (a trigger or kinematic
  /// flag, a joint's frame): look at it again before the next step.
  void structureChanged() { structureDirty_ = true; }
  /// Takes a joint out of the world, to be built again with its new settings.
  void dropJoint(Joint& joint);

  // Settings a running body takes at once.
  void applyMass(Rigidbody& body);
  void applyGravity(Rigidbody& body);
  void applyConstraints(Rigidbody& body);

  uint32_t idOf(Collider& collider);

  /// One physics step of `dt` seconds: transforms in, step, poses out, contacts reported.
  void step(float dt);
  /// Reports the ends and leaves owed by colliders that left the world since the last report.
  void flushEnds();
  /// Brings joined and changed components into the world now.
  void syncStructure();

  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, int layerMask,
                                    bool hitTriggers);
  void setIgnored(Collider& a, Collider& b, bool ignore);
  bool isIgnored(const Collider& a, const Collider& b) const;

  // The collision filters' questions.
  bool objectsMayCollide(const btCollisionObject& a, const btCollisionObject& b) const;
  static bool childShapesMayCollide(const btCollisionShape* a, const btCollisionShape* b);

 private:
  enum class Phase : uint8_t { Begin, Stay, End };
  /// A side's body when the pair last touched, and that body's object: whoever heard the begin
  /// through the body hears the end, though the collider or the body may have left it since.
  struct Bodies {
    Ref<Rigidbody> bodyA;
    Ref<Rigidbody> bodyB;
    Ref<SceneObject> objectA;
    Ref<SceneObject> objectB;
  };
  struct Pair {
    uint64_t key;
    Collider* a;  // the lower id; its memory outlives the pair (see flushEnds)
    Collider* b;
    uint32_t generationA;
    uint32_t generationB;
    bool trigger;
    bool announced;  // its begin was delivered
    Bodies bodies;
  };
  struct Touch {
    uint64_t key;
    Collider* a;
    Collider* b;
    bool trigger;
    bool swapped;  // a is the manifold's second body
    int manifold;
  };
  struct Event {
    Phase phase;
    bool trigger;
    size_t pair;  // index in touching_ (begin and stay)
    Collider* a;
    Collider* b;
    uint32_t generationA;
    uint32_t generationB;
    Vec3 velocityA{0.0f};
    Vec3 velocityB{0.0f};
    Vec3 impulseOnA{0.0f};
    std::vector<ContactPoint> contacts;  // seen from a
    Bodies bodies;
  };

  void syncGravity();
  void buildBody(Rigidbody& body);
  void takeOutOfWorld(Rigidbody& body);
  bool refreshBodyShape(Rigidbody& body);
  void computeMassFrame(Rigidbody& body);
  void applyMode(Rigidbody& body);
  void detachCollider(Collider& collider);
  void addColliderObject(Collider& collider);
  void removeColliderObject(Collider& collider);
  void refreshColliderObject(Collider& collider, Rigidbody* owner);
  void fit(Collider& collider, Vec3 scale);
  void buildJoint(Joint& joint);
  void dropJointsOf(const Rigidbody& body);
  void refitJointsOf(const Rigidbody& body);
  void wakeAround(const btCollisionObject& object);
  void pushBodies(float dt);
  void pullBodies();
  void resetBody(Rigidbody& body);
  void report();
  void collectRemovedEnds(std::vector<Event>& out);
  void collectTouches();
  Event makeEvent(Phase phase, const Pair& pair, size_t index, const Touch* touch) const;
  void deliver(std::vector<Event>& events);
  void deliverSide(const Event& e, bool sideA);
  Rigidbody* findOwner(const Collider& collider) const;
  btCollisionObject* objectOf(const Collider& collider) const;

  Engine& engine_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::vector<Rigidbody*> bodies_;  // running, in no particular order
  std::vector<Collider*> colliders_;
  std::vector<Joint*> joints_;
  std::vector<Rigidbody*> order_;      // bodies parents first, for writing poses back
  std::vector<Collider*> ownObjects_;  // colliders with their own collision object
  uint64_t seenRevision_ = 0;
  bool structureDirty_ = true;
  Vec3 appliedGravity_{0.0f};
  uint32_t nextId_ = 1;

  std::unordered_set<uint64_t> ignored_;
  std::vector<Pair> touching_;         // sorted by key
  std::vector<Touch> touches_;         // scratch of one report
  std::vector<Component*> receivers_;  // scratch of one delivery
  bool needsSweep_ = false;
  bool delivering_ = false;
};

}  // namespace swell
