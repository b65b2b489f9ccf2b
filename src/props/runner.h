// The runner as a prop sees it: all a platform trigger may order of it. The runner itself
// (characters/player.h) belongs to a folder above this one; this is the one place where a call
// goes up the folder order (see src/CMakeLists.txt), so it is kept to the two orders the trigger
// gives.
#pragma once

#include "engine/objects/component.h"

namespace swell {

class Runner : public Component {
 public:
  /// Chooses the death impulse: backwards and down (true), or straight back.
  virtual void DieNoForce(bool v) = 0;
  /// Marks the runner dead; the death sequence follows in its next frame.
  virtual void Die() = 0;
};

}  // namespace swell
