#include "engine/render/camera.h"

#include "engine/scene.h"

namespace swell {

Camera* Camera::main(const Scene& scene) {
  Camera* found = nullptr;
  scene.visit(
      [&](SceneObject& o) {
        if (found) return false;
        if (o.compareTag("MainCamera"))
          for (auto& c : o.components())
            if (auto* cam = dynamic_cast<Camera*>(c.get()); cam && cam->alive() && cam->enabled()) {
              found = cam;
              return false;
            }
        return true;
      },
      false);
  return found;
}

void Camera::reflect(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane);
}

}  // namespace swell
