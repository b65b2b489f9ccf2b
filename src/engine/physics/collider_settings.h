// What the 3D and the 2D colliders share: the trigger flag, and the count of size changes by
// which their world knows to fit a collider's shape again.
#pragma once

#include <cstdint>

#include "engine/objects/component.h"

namespace swell {

class ColliderSettings : public Component {
 public:
  /// A trigger reports overlaps instead of contacts, and pushes nothing.
  bool isTrigger() const { return isTrigger_; }
  void setIsTrigger(bool trigger);

 protected:
  /// Subclasses call this when a size setting changes: the shape is fitted again at the next step.
  void sizeChanged() { ++sizeRevision_; }
  /// The trigger flag changed; the collider passes it on to its world.
  virtual void triggerChanged() = 0;

  bool isTrigger_ = false;
  uint32_t sizeRevision_ = 1;
  uint32_t fittedRevision_ = 0;  // the size revision its world last fitted the shape to
};

}  // namespace swell
