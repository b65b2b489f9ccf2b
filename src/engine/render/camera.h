// A camera: placement from its object's transform, a vertical field of view, clip planes.
#pragma once

#include "engine/component.h"
#include "engine/registry.h"

namespace swell {

class Scene;

class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;

  /// The main camera: the first enabled camera on an active object tagged "MainCamera".
  static Camera* main(const Scene& scene);

  static void reflect(TypeBuilder<Camera>& t);
};

}  // namespace swell
