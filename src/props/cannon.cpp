#include "props/cannon.h"

#include "audio/sound_manager.h"
#include "engine/data/level_loader.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "game/level.h"

namespace swell {

void Cannon::onStart() {
  // Its own level, not the scene's first: a level reached through "next level" starts while the
  // one it replaces is still in the scene, and bullets given to that one would outlive it.
  parent = object().getComponentInParent<swell::Level>();
  if (!parent) parent = scene().findObjectOfType<swell::Level>();
  Fire(1.0f);
  // A zero period would mean a shot every frame: a flood of bodies, never what a level wants.
  if (shootDuration <= 0.0f) {
    log(object().name() + ": shootDuration must be above 0, the cannon fires once");
    return;
  }
  invokeRepeating("Shoot", shootDuration, shootDuration);
}

void Cannon::Shoot() {
  Fire(0.6f);
}

void Cannon::Fire(float maxVolumeScale) {
  SceneObject& self = object();
  SceneObject* root = parent ? &parent->object() : nullptr;
  SceneObject* shot = instantiate(engine(), *bullet, spawnPoint->position(), self.rotation(), root);
  shot->setLocalScale(self.localScale() / 2.0f);
  if (auto* body = shot->getComponent<Rigidbody>())
    body->addForce(self.up() * (shootPower + factorScaleToSpeed * self.localScale().z),
                   ForceMode::Impulse);
  if (firingSound.clip)
    SoundManager::Instance()->PlaySound(firingSound, false, true, maxVolumeScale);
}

void Cannon::reflect(TypeBuilder<Cannon>& t) {
  t.field("bullet", &Cannon::bullet)
      .required()
      .field("shootPower", &Cannon::shootPower)
      .field("shootDuration", &Cannon::shootDuration)
      .field("spawnPoint", &Cannon::spawnPoint)
      .required()
      .field("factorScaleToSpeed", &Cannon::factorScaleToSpeed)
      .field("firingSound", &Cannon::firingSound)
      .state("parent", &Cannon::parent)
      .op("Shoot", &Cannon::Shoot);
}

}  // namespace swell
