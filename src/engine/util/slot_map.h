// A table of values named by handles: a slot in the table and the generation the slot had when the
// name was given. Whoever keeps a handle past the value's end (a pair of colliders that touched, a
// routine that was stopped, a sound that ended) finds it stale and never reaches the value that
// took the slot over, however often the slot is reused.
//
// The order of things is part of the game: routines that stop together stop in slot order, a
// play takes the channel the last ended play gave back, and the first plays of a scene fill the
// channels from 0 up. So the table gives back the slot freed last first, takes a new slot at the
// end only when none is free, and walks its live values in slot order.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace swell {

/// Names a value of a SlotMap. `Tag` keeps the names of different tables apart (a routine's name
/// is not a condition's); an empty handle, as default-made, names nothing.
template <class Tag = void>
struct Handle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0: empty
  explicit operator bool() const { return generation != 0; }
  void reset() { *this = {}; }
  friend bool operator==(Handle, Handle) = default;
};

template <class T, class Tag = T>
class SlotMap {
 public:
  using HandleType = Handle<Tag>;
  static constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();
  static constexpr uint32_t kMostUses = (kNoLimit - 1) / 2;

  /// `slotLimit`: the table never has more slots (a mixer has as many channels as its device).
  /// `usesPerSlot`: a slot that has held that many values is retired rather than named again, so
  /// no stale handle can ever match; only tests lower it.
  explicit SlotMap(uint32_t slotLimit = kNoLimit, uint32_t usesPerSlot = kMostUses)
      : slotLimit_(slotLimit),
        lastGeneration_(2 * std::clamp(usesPerSlot, uint32_t(1), kMostUses) + 1) {}

  /// Stores `value` in the slot freed last, or a new one; an empty handle when `full()`.
  HandleType insert(T value) {
    HandleType h = insert();
    if (h) values_[h.slot] = std::move(value);
    return h;
  }
  /// A slot holding a default-made T, for the caller to fill in place (`at`).
  HandleType insert() {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (generations_.size() >= slotLimit_) return {};
      slot = uint32_t(generations_.size());
      generations_.push_back(kNeverUsed);
      values_.emplace_back();
    }
    ++size_;
    return {slot, ++generations_[slot]};  // odd: in use
  }

  /// The value `h` names; nullptr when it is empty or stale.
  T* get(HandleType h) { return live(h) ? &values_[h.slot] : nullptr; }
  const T* get(HandleType h) const { return live(h) ? &values_[h.slot] : nullptr; }
  bool contains(HandleType h) const { return live(h); }
  /// The value of a handle known to be live.
  T& at(HandleType h) {
    assert(live(h));
    return values_[h.slot];
  }
  const T& at(HandleType h) const {
    assert(live(h));
    return values_[h.slot];
  }

  /// The live value in `slot`, for tables whose slot numbers mean something (a mixer's
  /// channels); nullptr when the slot is free or out of range.
  T* atSlot(uint32_t slot) { return inUse(slot) ? &values_[slot] : nullptr; }
  const T* atSlot(uint32_t slot) const { return inUse(slot) ? &values_[slot] : nullptr; }
  /// The handle of the live value in `slot`; empty when there is none.
  HandleType handleAt(uint32_t slot) const {
    return inUse(slot) ? HandleType{slot, generations_[slot]} : HandleType{};
  }

  /// Ends the value `h` names (it is reset to a default-made T at once, releasing what it held)
  /// and makes `h`, and every copy of it, stale. False when `h` was already stale.
  bool erase(HandleType h) {
    if (!live(h)) return false;
    values_[h.slot] = T{};
    --size_;
    uint32_t& generation = generations_[h.slot];
    if (generation >= lastGeneration_) {
      --generation;  // retired: free, and never named again
      return true;
    }
    ++generation;
    free_.push_back(h.slot);
    return true;
  }

  /// Ends every value; every handle given so far is stale from now on.
  void clear() {
    for (uint32_t slot = 0; slot < generations_.size(); ++slot) erase(handleAt(slot));
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// No value can be inserted until one is erased.
  bool full() const { return free_.empty() && generations_.size() >= slotLimit_; }

  /// One live value seen by a walk, with its name.
  template <class V>
  struct Item {
    HandleType handle;
    V& value;
  };

  /// Walks the live values in slot order. The body may insert and erase: a walk reads the table
  /// afresh at every step, so it meets a value inserted ahead of it and skips one erased ahead of
  /// it. A reference it gave is good until the next insert.
  template <class Map, class V>
  class Walk {
   public:
    Walk(Map& map, uint32_t slot) : map_(&map), slot_(slot) { skipFree(); }
    Item<V> operator*() const { return {{slot_, map_->generations_[slot_]}, map_->values_[slot_]}; }
    Walk& operator++() {
      ++slot_;
      skipFree();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return slot_ >= map_->generations_.size(); }

   private:
    void skipFree() {
      while (slot_ < map_->generations_.size() && !map_->inUse(slot_)) ++slot_;
    }
    Map* map_;
    uint32_t slot_;
  };
  Walk<SlotMap, T> begin() { return {*this, 0}; }
  Walk<const SlotMap, const T> begin() const { return {*this, 0}; }
  std::default_sentinel_t end() const { return {}; }

 private:
  // A slot's generation is odd while it holds a value and even while it is free, and it never
  // returns to 0, the empty handle's: one comparison tells whether a handle is live.
  static constexpr uint32_t kNeverUsed = 2;

  bool live(HandleType h) const {
    return h.slot < generations_.size() && generations_[h.slot] == h.generation;
  }
  bool inUse(uint32_t slot) const {
    return slot < generations_.size() && (generations_[slot] & 1u) != 0;
  }

  // Apart from the values, so that telling a handle live reads a small array.
  std::vector<uint32_t> generations_;
  std::vector<T> values_;
  std::vector<uint32_t> free_;  // the slot freed last at the back
  size_t size_ = 0;
  uint32_t slotLimit_;
  uint32_t lastGeneration_;
};

}  // namespace swell
