// Names for the colliders that the 3D world keeps across steps (the pairs that touch, the ends it
// still owes): a slot in a table the world owns, and the generation the slot had when the name
// was given. The slot is given back when the collider's memory goes and its generation moves on,
// so a name kept past that moment is found stale and never followed.
#pragma once

#include <cstdint>
#include <vector>

namespace swell {

class Collider;

struct ColliderHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0: empty
  /// False for a handle never given.
  explicit operator bool() const { return generation != 0; }
};

class ColliderSlots {
 public:
  /// A new name for `collider`, valid until release.
  ColliderHandle add(Collider& collider) {
    if (free_.empty()) {
      free_.push_back(uint32_t(slots_.size()));
      slots_.emplace_back();
    }
    uint32_t slot = free_.back();
    free_.pop_back();
    slots_[slot] = {&collider, nextGeneration_++};
    return {slot, slots_[slot].generation};
  }
  /// The collider's memory is going: `handle`, and every copy of it, is stale from now on.
  void release(ColliderHandle handle) {
    if (!find(handle)) return;
    slots_[handle.slot] = {};
    free_.push_back(handle.slot);
  }
  /// The collider `handle` names; nullptr when it is empty or stale.
  Collider* find(ColliderHandle handle) const {
    if (!handle || handle.slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[handle.slot];
    return s.generation == handle.generation ? s.collider : nullptr;
  }

 private:
  struct Slot {
    Collider* collider = nullptr;
    uint32_t generation = 0;  // 0 while the slot is free
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  uint32_t nextGeneration_ = 1;
};

}  // namespace swell
