// Makes other scene objects take on its own local scale, so that they grow along with it: a
// counterweight's rope, a lid on a growing box, a twin on the far side of the level.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class FollowScale : public Component {
 public:
  // Settings.
  std::vector<Ref<SceneObject>> followingObjects;

  void onPhysicsStep() override;
  static void reflect(TypeBuilder<FollowScale>& t);
};

}  // namespace swell
