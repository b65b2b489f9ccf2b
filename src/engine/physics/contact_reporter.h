// The contact and trigger reports of the 3D world. After each step it finds the pairs of
// colliders that touch, compares them with the pairs of the step before, and tells the
// components of both sides what began, what lasts and what ended (Component::onContactBegin,
// onTriggerEnter, ...). A collider that leaves the world while it touches owes an end; those are
// told at the next report, or at the end of the frame, whichever comes first.
//
// Pairs and their reports name their colliders by handles (ColliderSlots), never by address: a
// hook may destroy anything, and a collider's memory may be gone before its end is told.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/event.h"
#include "engine/physics/collision.h"

class btCollisionDispatcher;
class btPersistentManifold;

namespace swell {

class Component;

class ContactReporter {
 public:
  explicit ContactReporter(const ColliderSlots& slots) : slots_(slots) {}

  /// Tells what the step just taken began, kept up and ended, from the contacts Bullet's
  /// `dispatcher` holds; then the ends owed.
  void report(btCollisionDispatcher& dispatcher);
  /// Every point where two solid shapes touch after the last step, midway between the surfaces
  /// (trigger overlaps are not contacts). Reads Bullet's manifolds and changes nothing.
  static void contactPoints(const btCollisionDispatcher& dispatcher, std::vector<Vec3>& out);
  /// A collider left the world: the pairs it was in are broken, and their ends owed.
  void colliderLeft() { needsSweep_ = true; }
  /// Tells the ends still owed: those of colliders that left the world since the last report,
  /// and those that a throwing hook cut off.
  void flushEnds();

  /// Raised once for each contact begin between solid shapes, before its sides hear it.
  swell::Event<const Impact&> impacts;

 private:
  enum class Phase : uint8_t { Begin, Stay, End };
  /// One side of a pair as it last touched. Its body and the body's object are kept, so that
  /// whoever heard the begin through the body hears the end, though the collider or the body
  /// may have left it since.
  struct Side {
    ColliderHandle collider;
    uint32_t stint = 0;  // the collider's stint in the world when the pair began
    Ref<Rigidbody> body;
    Ref<SceneObject> bodyObject;
  };
  struct Pair {
    uint64_t key;
    Side a;  // the lower collider id
    Side b;
    bool trigger;
    bool announced;  // its begin was delivered
  };
  /// A touching pair of the step just taken; scratch of one report, emptied before any hook runs.
  struct Touch {
    uint64_t key;
    Collider* a;
    Collider* b;
    bool trigger;
    bool swapped;  // a is the manifold's second body
    const btPersistentManifold* manifold;
  };
  struct Event {
    Phase phase;
    bool trigger;
    size_t pair;  // index in touching_ (begin and stay)
    Side a;
    Side b;
    bool toA = true;  // each side's hooks are still to hear it
    bool toB = true;
    Vec3 velocityA{0.0f};
    Vec3 velocityB{0.0f};
    Vec3 impulseOnA{0.0f};
    std::vector<ContactPoint> contacts;  // seen from a
  };

  Side sideOf(const Collider& collider) const;
  Collider* find(ColliderHandle handle) const;
  bool hasLeft(const Side& side) const;
  void collectTouches(btCollisionDispatcher& dispatcher);
  void collectRemovedEnds(std::vector<Event>& out);
  Event makeEvent(Phase phase, const Pair& pair, size_t index, const Touch* touch) const;
  void deliver(std::vector<Event>& events);
  void deliverSide(const Event& e, bool sideA);

  const ColliderSlots& slots_;
  std::vector<Pair> touching_;  // sorted by key
  std::vector<Touch> touches_;
  // Ends that a hook throwing cut off from their delivery: told with the next ones.
  std::vector<Event> owed_;
  // Scratch of one side's delivery. Hooks may destroy what it holds, but memory lasts until
  // the frame ends, and the list is emptied when the delivery does.
  std::vector<Component*> receivers_;
  bool needsSweep_ = false;
  bool delivering_ = false;
};

}  // namespace swell
