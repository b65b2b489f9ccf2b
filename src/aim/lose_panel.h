// The panel of a lost level: shown `delay` seconds after the loss, so the player first sees what
// went wrong, and hidden again as soon as the level is back in play (the retry on it restarts the
// level the way the restart button does). It is off while a level is played or won.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class LosePanel : public Component {
 public:
  // Settings.
  Ref<SceneObject> panel;
  /// Seconds of game time between the loss and the panel.
  float delay = 0.0f;

  // Run-time state.
  /// Seconds since the level was lost; 0 while it is not.
  float lostFor = 0.0f;
  bool shown = false;

  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<LosePanel>& t);
};

}  // namespace swell
