/*
 * Passes a changed trigger flag on to the subclass, and ignores a repeated value.
 */
#include "engine/physics/collider_settings.h"

namespace swell {

void ColliderSettings::setIsTrigger(bool trigger) {
  if (isTrigger_ == trigger) return;
  isTrigger_ = trigger;
  triggerChanged();
}

}  // namespace swell
