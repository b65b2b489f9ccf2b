// A box that stays on the aim: every frame it takes the crosshair's x and y as they are, in the
// HUD's screen pixels, and keeps its own z. A level that uses one is built at that scale.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Box : public Component {
 public:
  void onUpdate() override;
  static void reflect(TypeBuilder<Box>& t) { (void)t; }
};

}  // namespace swell
