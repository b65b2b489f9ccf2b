/*
 * Cloning and pushing are separate steps: spawnRagdoll builds on placeRagdoll, and knockBack acts
 * on a clone only when the caller asks for it.
 */
#include "characters/ragdoll_clone.h"

#include "engine/data/level_loader.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "game/level.h"

namespace swell {

SceneObject* placeRagdoll(SceneObject& character, const Template& tpl, Level* level) {
  SceneObject* parent = level ? &level->object() : nullptr;
  return instantiate(character.engine(), tpl, character.position(), character.rotation(), parent);
}

SceneObject* spawnRagdoll(SceneObject& character, const Template& tpl, Level* level) {
  SceneObject* clone = placeRagdoll(character, tpl, level);
  if (clone) clone->setLocalScale(character.localScale());
  return clone;
}

void knockBack(SceneObject& clone, Vec3 impulse) {
  // The impulse is the same for each body, so the speed gained depends on mass: 6 N·s gives a 2 kg
  // limb 3 m/s.
  for (Rigidbody* body : clone.getComponentsInChildren<Rigidbody>(false))
    body->addForce(impulse, ForceMode::Impulse);
}

}  // namespace swell
