/*
 * Checks the watched objects in list order each late update and stops at the first one past a
 * limit, which it records before handing the loss to loseLevel; the result latches `fired`, so
 * later updates return at once.
 */
#include "game/lose_on_fall.h"

#include "game/lose_rule.h"

namespace swell {

void LoseOnFall::onStart() {
  if (!useMinHeight && !useBounds)
    log(object().name() + ": LoseOnFall has neither a height nor bounds: it never loses");
}

void LoseOnFall::onLateUpdate() {
  if (fired || !levelInPlay(*this)) return;
  for (const Ref<SceneObject>& ref : objects) {
    SceneObject* o = ref.get();
    if (!o || !o->activeInHierarchy()) continue;
    // Limits are tested in the rule's own space: under an unrotated root at the origin scaled by
    // 2, a world y of -6 is compared as -3.
    Vec3 p = object().inverseTransformPoint(o->position());
    bool below = useMinHeight && p.y < minHeight;
    bool outside = useBounds && (p.x < boundsMin.x || p.y < boundsMin.y || p.z < boundsMin.z ||
                                 p.x > boundsMax.x || p.y > boundsMax.y || p.z > boundsMax.z);
    if (!below && !outside) continue;
    lostBy = o->name();
    lostAt = p;
    // An object past both limits is reported as fallen.
    fired = loseLevel(*this, o->name() + (below ? " fell below the level" : " left the level"));
    return;
  }
}

void LoseOnFall::reflect(TypeBuilder<LoseOnFall>& t) {
  t.field("objects", &LoseOnFall::objects)
      .required()
      .field("useMinHeight", &LoseOnFall::useMinHeight)
      .field("minHeight", &LoseOnFall::minHeight)
      .field("useBounds", &LoseOnFall::useBounds)
      .field("boundsMin", &LoseOnFall::boundsMin)
      .field("boundsMax", &LoseOnFall::boundsMax)
      .state("fired", &LoseOnFall::fired)
      .state("lostBy", &LoseOnFall::lostBy)
      .state("lostAt", &LoseOnFall::lostAt);
}

}  // namespace swell
