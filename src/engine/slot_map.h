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
  uint32_t generation = 0;  // 0: empty; a slot's generations begin at 1
  explicit operator bool() const { return generation != 0; }
  void reset() { *this = {}; }
  friend bool operator==(Handle, Handle) = default;
};

template <class T, class Tag = T>
class SlotMap {
 public:
  using HandleType = Handle<Tag>;
  static constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

  /// `slotLimit`: the table never has more slots (a mixer has as many channels as its device).
  /// `lastGeneration`: a slot whose generation reaches it is retired rather than named again, so
  /// no stale handle can ever match; only tests lower it.
  explicit SlotMap(uint32_t slotLimit = kNoLimit, uint32_t lastGeneration = kNoLimit)
      : slotLimit_(slotLimit), lastGeneration_(lastGeneration) {}

  /// Stores `value` in the slot freed last, or a new one; an empty handle when `full()`.
  HandleType insert(T value) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (entries_.size() >= slotLimit_) return {};
      slot = uint32_t(entries_.size());
      entries_.emplace_back();
    }
    Entry& e = entries_[slot];
    e.value = std::move(value);
    e.live = true;
    ++size_;
    return {slot, e.generation};
  }

  /// The value `h` names; nullptr when it is empty or stale.
  T* get(HandleType h) { return const_cast<T*>(std::as_const(*this).get(h)); }
  const T* get(HandleType h) const {
    if (h.slot >= entries_.size()) return nullptr;
    const Entry& e = entries_[h.slot];
    return e.live && e.generation == h.generation ? &e.value : nullptr;
  }
  bool contains(HandleType h) const { return get(h) != nullptr; }
  /// The value of a handle known to be live.
  T& at(HandleType h) {
    assert(contains(h));
    return entries_[h.slot].value;
  }
  const T& at(HandleType h) const {
    assert(contains(h));
    return entries_[h.slot].value;
  }

  /// The live value in `slot`, for tables whose slot numbers mean something (a mixer's
  /// channels); nullptr when the slot is free or out of range.
  T* atSlot(uint32_t slot) {
    return slot < entries_.size() && entries_[slot].live ? &entries_[slot].value : nullptr;
  }
  const T* atSlot(uint32_t slot) const {
    return slot < entries_.size() && entries_[slot].live ? &entries_[slot].value : nullptr;
  }
  /// The handle of the live value in `slot`; empty when there is none.
  HandleType handleAt(uint32_t slot) const {
    return atSlot(slot) ? HandleType{slot, entries_[slot].generation} : HandleType{};
  }

  /// Ends the value `h` names (it is reset to a default-made T at once, releasing what it held)
  /// and makes `h`, and every copy of it, stale. False when `h` was already stale.
  bool erase(HandleType h) {
    if (!contains(h)) return false;
    Entry& e = entries_[h.slot];
    e.value = T{};
    e.live = false;
    --size_;
    if (e.generation >= lastGeneration_) return true;  // retired: its next name could alias
    ++e.generation;
    free_.push_back(h.slot);
    return true;
  }

  /// Ends every value; every handle given so far is stale from now on.
  void clear() {
    for (uint32_t slot = 0; slot < entries_.size(); ++slot)
      if (entries_[slot].live) erase({slot, entries_[slot].generation});
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// No value can be inserted until one is erased.
  bool full() const { return free_.empty() && entries_.size() >= slotLimit_; }
  /// Slots in use or free (the bound of slot numbers).
  uint32_t slotCount() const { return uint32_t(entries_.size()); }

  /// One live value seen by a walk, with its name.
  template <class V>
  struct Item {
    HandleType handle;
    V& value;
  };

  /// Walks the live values in slot order. The body may insert and erase: a walk reads the table
  /// afresh at every step, so it meets a value inserted behind it and skips one erased ahead of
  /// it. A reference it gave is good until the next insert.
  template <class Map, class V>
  class Walk {
   public:
    Walk(Map& map, uint32_t slot) : map_(&map), slot_(slot) { skipFree(); }
    Item<V> operator*() const {
      return {{slot_, map_->entries_[slot_].generation}, map_->entries_[slot_].value};
    }
    Walk& operator++() {
      ++slot_;
      skipFree();
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return slot_ >= map_->entries_.size(); }

   private:
    void skipFree() {
      while (slot_ < map_->entries_.size() && !map_->entries_[slot_].live) ++slot_;
    }
    Map* map_;
    uint32_t slot_;
  };
  Walk<SlotMap, T> begin() { return {*this, 0}; }
  Walk<const SlotMap, const T> begin() const { return {*this, 0}; }
  std::default_sentinel_t end() const { return {}; }

 private:
  struct Entry {
    T value{};
    uint32_t generation = 1;  // of the value in it, or of the next one while free
    bool live = false;
  };
  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;  // the slot freed last at the back
  size_t size_ = 0;
  uint32_t slotLimit_;
  uint32_t lastGeneration_;
};

}  // namespace swell
