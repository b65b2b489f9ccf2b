// Settings of the physics components that are checked before they are taken. A level-data
// property with a check fails the load on a bad value, naming the file and the JSON pointer of
// the field; the setters behind them take only what the physics worlds can use.
#pragma once

#include <algorithm>
#include <cmath>

#include "engine/reflection/registry.h"

namespace swell {

// Checks for a property (TypeBuilder::property with a check): nullptr when the value is fine,
// else why it is not.

inline const char* nonNegative(float v) {
  return v >= 0.0f ? nullptr : "must not be negative";
}
template <class Vector>
const char* nonNegativeVec(Vector v) {
  for (int i = 0; i < Vector::length(); ++i)
    if (!(v[i] >= 0.0f)) return "must not be negative";
  return nullptr;
}
inline const char* positive(float v) {
  return v > 0.0f ? nullptr : "must be above 0";
}

// The setters' side. Level data is checked above, but code may pass anything: a value that is
// not a number leaves the setting as it was, and one out of range is brought into it, so that
// nothing the physics worlds cannot use ever reaches them.

/// Stores `value` in `field` unless it is not finite; true when it was stored.
template <class V>
bool assignFinite(V& field, V value) {
  if (!isFinite(value)) return false;
  field = value;
  return true;
}
/// Stores `value`, raised to `least` if below it, unless it is not finite; true when stored.
inline bool assignAtLeast(float& field, float value, float least) {
  if (!std::isfinite(value)) return false;
  field = std::max(value, least);
  return true;
}
/// Stores `value`, brought within `lo` and `hi`, unless it is not finite; true when stored.
inline bool assignWithin(float& field, float value, float lo, float hi) {
  if (!std::isfinite(value)) return false;
  field = std::clamp(value, lo, hi);
  return true;
}

}  // namespace swell
