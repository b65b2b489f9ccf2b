#include "engine/render/pixel_space.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/render/camera.h"

namespace swell {

void PixelSpace::onEnable() {
  if (Camera* camera = Camera::main(scene())) {
    SceneObject& o = camera->object();
    before_ = {o.position(),         o.rotation(),      camera->fieldOfView,
               camera->farClipPlane, camera->minAspect, camera->hazeStart};
    saved_ = true;
  }
  place();
}

void PixelSpace::onUpdate() {
  const Input& in = engine().input();
  if (Vec2(float(in.screenWidth()), float(in.screenHeight())) != placedFor_) place();
}

void PixelSpace::onDisable() {
  Camera* camera = Camera::main(scene());
  if (!camera || !saved_) return;
  SceneObject& o = camera->object();
  // Each setting comes back unless something has set it since: the next level may place the
  // camera's pose and view as its own and still expect the scene's framing and clip distance.
  if (o.position() == placed_.position && o.rotation() == placed_.rotation) {
    o.setPosition(before_.position);
    o.setRotation(before_.rotation);
  }
  if (camera->fieldOfView == placed_.fieldOfView) camera->fieldOfView = before_.fieldOfView;
  if (camera->farClipPlane == placed_.farClipPlane) camera->farClipPlane = before_.farClipPlane;
  if (camera->minAspect == placed_.minAspect) camera->minAspect = before_.minAspect;
  if (camera->hazeStart == placed_.hazeStart) camera->hazeStart = before_.hazeStart;
  saved_ = false;
}

float PixelSpace::scaleFor(Vec2 screen) const {
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
}

void PixelSpace::place() {
  const Input& in = engine().input();
  Vec2 screen(float(in.screenWidth()), float(in.screenHeight()));
  placedFor_ = screen;
  if (referenceResolution.x > 0.0f && referenceResolution.y > 0.0f)
    object().setLocalScale(Vec3(scaleFor(screen)));
  Camera* camera = Camera::main(scene());
  if (!camera) return;
  float fov = std::clamp(fieldOfView, 1.0f, 179.0f);
  // Far enough back that half the screen's height fills half the field of view.
  float distance = screen.y * 0.5f / std::tan(glm::radians(fov) * 0.5f);
  SceneObject& o = camera->object();
  o.setPosition({screen.x * 0.5f, screen.y * 0.5f, -distance});
  o.setRotation(kIdentity);
  camera->fieldOfView = fov;
  // One world unit per pixel holds only while the view keeps its height on every screen.
  camera->minAspect = 0.0f;
  // The plane and what stands a little in front of it or behind it stay in view.
  camera->farClipPlane = std::max(before_.farClipPlane, distance * 2.0f);
  // Haze measured in metres would wash out a board thousands of pixel-units away.
  camera->hazeStart = std::max(before_.hazeStart, distance * 2.0f);
  placed_ = {o.position(), o.rotation(), fov, camera->farClipPlane, 0.0f, camera->hazeStart};
}

void PixelSpace::reflect(TypeBuilder<PixelSpace>& t) {
  t.field("referenceResolution", &PixelSpace::referenceResolution)
      .field("fieldOfView", &PixelSpace::fieldOfView);
}

}  // namespace swell
