// A keyboard aid: the space key freezes and unfreezes game time. It leaves the game state alone.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class PausedController : public Component {
 public:
  bool isPaused = false;

  void onUpdate() override;
  static void reflect(TypeBuilder<PausedController>& t);
};

}  // namespace swell
