// How far through the level list the player is: "done of all" as a text and, when given, the
// fill of a bar. A level counts as done once won, so the last win shows every level done.
#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/ui/ui.h"

namespace swell {

class LevelProgress : public Component {
 public:
  // Settings.
  /// Shows "done / all" followed by `suffix`.
  Ref<Text> text;
  std::string suffix;
  /// Its fill is the share of levels done. Empty: no bar.
  Ref<Image> bar;

  // Run-time state.
  int done = 0;
  int total = 0;

  void onUpdate() override;
  static void reflect(TypeBuilder<LevelProgress>& t);
};

}  // namespace swell
