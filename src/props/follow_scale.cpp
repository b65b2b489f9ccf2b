#include "props/follow_scale.h"

#include "engine/objects/scene_object.h"

namespace swell {

void FollowScale::onPhysicsStep() {
  // The local scale as it is, not the world one: a follower under a scaled parent grows by the
  // same factors, not to the same size.
  Vec3 scale = object().localScale();
  for (auto& o : followingObjects)
    if (SceneObject* follower = o.get()) follower->setLocalScale(scale);
}

void FollowScale::reflect(TypeBuilder<FollowScale>& t) {
  t.field("followingObjects", &FollowScale::followingObjects).required();
}

}  // namespace swell
