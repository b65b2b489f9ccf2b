// What a dying character leaves behind: a clone of its ragdoll template in its place, as big as
// it was, going with the level, and knocked away from where it stood.
#pragma once

#include "engine/data/assets.h"
#include "engine/util/math.h"

namespace swell {

class Level;
class SceneObject;

/// Clones `tpl` at the world pose of `character` below `level`'s object (the scene root without
/// a level), at the template's own scale; null if the template cannot be cloned.
SceneObject* placeRagdoll(SceneObject& character, const Template& tpl, Level* level);
/// placeRagdoll, with the clone at the character's local scale.
SceneObject* spawnRagdoll(SceneObject& character, const Template& tpl, Level* level);
/// Gives every active rigid body of `clone` and its descendants the same impulse.
void knockBack(SceneObject& clone, Vec3 impulse);

}  // namespace swell
