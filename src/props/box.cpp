/*
 * Asks UIManager for the crosshair anew on each update, keeping no reference between frames.
 */
#include "props/box.h"

#include "aim/ui_manager.h"
#include "engine/objects/scene_object.h"

namespace swell {

void Box::onUpdate() {
  Vec3 aim = UIManager::Instance()->CrossHair()->position();
  SceneObject& self = object();
  self.setPosition({aim.x, aim.y, self.position().z});
}

}  // namespace swell
