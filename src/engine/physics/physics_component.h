// The base of the physics components: a component that takes part in a physics world while it
// runs. It joins its world in its enable hook and leaves it, at once, in its disable hook, so
// nothing the world keeps can name a component that has gone; the world keeps the component's
// place in its running list here.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component.h"

namespace swell {

/// `Self` is the component's own class, `World` the world it runs in (PhysicsWorld or
/// Physics2DWorld), and `Base` the class it builds on.
template <class Self, class World, class Base = Component>
class PhysicsComponent : public Base {
 public:
  /// Joins its world.
  void onEnable() override;
  /// Leaves its world, at once.
  void onDisable() override;

 protected:
  /// Whether it is in its world now: enabled, on an active object, not destroyed.
  bool running() const { return runningIndex_ >= 0; }
  /// A setting that decides how it sits in its world changed: the world looks at it again
  /// before the next step.
  void structureChanged();

  /// Its world while it runs (a collider keeps it after leaving, to hear of its destruction).
  World* world_ = nullptr;
  /// Its number in its world, given at its first joining: the worlds sort by it, so that what
  /// they do never depends on the order that removals left in a list.
  uint32_t id_ = 0;

 private:
  friend World;

  // The world's side. Each item of a running list knows its place in it, so that leaving is a
  // swap with the last item, not a search.

  /// Joins `world` at the end of its running list `list`, numbered from `nextId` when new; false
  /// when it runs already.
  bool enter(World& world, std::vector<Self*>& list, uint32_t& nextId) {
    if (running()) return false;
    world_ = &world;
    if (!id_) id_ = nextId++;
    runningIndex_ = int(list.size());
    list.push_back(static_cast<Self*>(this));
    return true;
  }
  /// Leaves its world's running list `list`; false when it was not running.
  bool exit(std::vector<Self*>& list) {
    if (!running()) return false;
    list[size_t(runningIndex_)] = list.back();
    list[size_t(runningIndex_)]->runningIndex_ = runningIndex_;
    list.pop_back();
    runningIndex_ = -1;
    return true;
  }

  int runningIndex_ = -1;
};

}  // namespace swell
