// A lose rule: the level is lost when one of the watched objects falls below a height or leaves
// the level's bounds. Heights and bounds are in the space of the rule's own object (the level's
// root, usually), so they scale and move with the level. An object switched off or gone is not
// watched any more.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/util/math.h"

namespace swell {

class LoseOnFall : public Component {
 public:
  // Settings.
  std::vector<Ref<SceneObject>> objects;
  /// Loses when a watched object's origin is below `minHeight`.
  bool useMinHeight = false;
  float minHeight = 0.0f;
  /// Loses when a watched object's origin leaves the box from `boundsMin` to `boundsMax`.
  bool useBounds = false;
  Vec3 boundsMin{0.0f};
  Vec3 boundsMax{0.0f};

  // Run-time state.
  bool fired = false;
  /// The object that lost the level, and where it was.
  std::string lostBy;
  Vec3 lostAt{0.0f};

  void onStart() override;
  void onLateUpdate() override;
  static void reflect(TypeBuilder<LoseOnFall>& t);
};

}  // namespace swell
