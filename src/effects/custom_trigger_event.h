// A scripted effect played when its level is won, on the object it acts on.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace swell {

class CustomTriggerEvent : public Component {
 public:
  /// Performs the chosen effect and returns at once; a lasting effect runs over the following
  /// frames. It may be called whether or not the object is active.
  virtual void TriggerEvent();

  static void reflect(TypeBuilder<CustomTriggerEvent>& t);
};

}  // namespace swell
