// The things the physics would not take as they were, said once per object and cause: a level or
// a beam that keeps feeding the same bad value gets one line, not one a step.
#pragma once

#include <bitset>
#include <cstddef>

namespace swell {

/// Why the physics used something other than what an object asked for.
enum class LimitCause {
  ShapeTooSmall,
  ShapeTooLarge,
  MassTooSmall,
  MassTooLarge,
  NotFinite,
  TooFast,
  TooFar,
  Count
};

class LimitNotes {
 public:
  /// True the first time `cause` comes up for this object: the caller logs then, and only then.
  bool firstTime(LimitCause cause) {
    auto i = static_cast<std::size_t>(cause);
    if (noted_.test(i)) return false;
    noted_.set(i);
    return true;
  }

 private:
  std::bitset<static_cast<std::size_t>(LimitCause::Count)> noted_;
};

}  // namespace swell
