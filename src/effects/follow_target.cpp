#include "effects/follow_target.h"

#include "engine/objects/scene_object.h"

namespace swell {

bool FollowTarget::followable() const {
  return target && target->activeInHierarchy();
}

void FollowTarget::onStart() {
  if (!target) return;
  following_ = true;
  last_ = target->position();
  offset = object().position() - last_;
}

void FollowTarget::onLateUpdate() {
  // Late, so the target's pose for this frame is final: physics, animators and routines have
  // all moved it.
  if (!following_ || targetGone) return;
  if (!followable()) {
    targetGone = true;
    if (whenGone == WhenGone::Hide) object().setActive(false);
    return;
  }
  Vec3 now = target->position();
  object().translate(now - last_);
  last_ = now;
  offset = object().position() - now;
}

void FollowTarget::reflect(TypeBuilder<FollowTarget>& t) {
  t.field("target", &FollowTarget::target)
      .field("whenGone", &FollowTarget::whenGone)
      .state("offset", &FollowTarget::offset)
      .state("targetGone", &FollowTarget::targetGone);
}

}  // namespace swell
