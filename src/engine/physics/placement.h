// Where an object is for the physics worlds: pose and lossy scale, worked out from the local
// poses up the hierarchy.
#pragma once

#include "engine/objects/scene_object.h"
#include "engine/reflection/registry.h"

namespace swell {

struct Placement {
  Vec3 position{0.0f};
  Quat rotation = kIdentity;
  Vec3 scale{1.0f};
};

/// Whether the pose and the scale are all finite numbers.
inline bool isFinite(const Placement& p) {
  return isFinite(p.position) && isFinite(p.rotation) && isFinite(p.scale);
}

/// The object's pose and lossy scale relative to `ancestor` (in its unscaled frame, in world
/// units), or in the world when there is none. Walking the local poses is cheaper than the
/// transform's matrices, and a pose relative to a body does not change when the body moves.
inline Placement placementOf(const SceneObject& o, const SceneObject* ancestor = nullptr) {
  Placement p;
  for (const SceneObject* x = &o; x && x != ancestor; x = x->parent()) {
    p.position = x->localPosition() + x->localRotation() * (x->localScale() * p.position);
    p.rotation = x->localRotation() * p.rotation;
    p.scale = x->localScale() * p.scale;
  }
  if (ancestor) {
    Vec3 s = ancestor->lossyScale();
    p.position *= s;
    p.scale *= s;
  }
  return p;
}

inline int depthOf(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

/// Which hooks a component overrides; a type the registry does not know may override any.
inline uint32_t hooksOf(const Component& c) {
  return c.type() ? c.type()->hooks : ~0u;
}

}  // namespace swell
