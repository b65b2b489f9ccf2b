// Lists of the running bodies, colliders and joints that a world walks every step. Each item
// keeps its own place in the list, so removing one is a swap with the last, not a search.
#pragma once

#include <vector>

namespace swell {

template <class T>
void indexedInsert(std::vector<T*>& list, T& item, int T::*place) {
  item.*place = int(list.size());
  list.push_back(&item);
}

template <class T>
void indexedErase(std::vector<T*>& list, T& item, int T::*place) {
  int i = item.*place;
  list[size_t(i)] = list.back();
  list[size_t(i)]->*place = i;
  list.pop_back();
  item.*place = -1;
}

}  // namespace swell
