// A camera: placement from its object's transform, a vertical field of view, clip planes.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Scene;

/// A ray in world space; `direction` has length 1.
struct CameraRay {
  Vec3 origin;
  Vec3 direction;
};

class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  /// The narrowest screen shape (width over height) the vertical field of view is meant for. On a
  /// narrower screen the view widens until it shows as much across as it would at this shape, so
  /// a level framed for one phone keeps its sides on a taller one. 0 keeps the vertical view on
  /// every screen.
  float minAspect = 0.0f;
  /// Distance haze: from `hazeStart` (m) it grows over `hazeRange` (m) to its most. A view laid
  /// out at another scale (a board in screen pixels) moves it out of the way.
  float hazeStart = 40.0f;
  float hazeRange = 160.0f;

  /// The main camera: the first enabled camera on an active object tagged "MainCamera".
  static Camera* main(const Scene& scene);

  /// The ray from the camera through a screen point (pixels from the bottom-left) on a screen of
  /// the given size, starting on the near plane. The renderer projects with exactly the same
  /// matrices, so the ray passes through what is drawn under that pixel.
  CameraRay screenPointToRay(Vec2 screenPoint, Vec2 screenSize) const;
  /// Where a world point lands on the screen, in pixels; z is the distance in front of the camera.
  Vec3 worldToScreenPoint(Vec3 world, Vec2 screenSize) const;
  /// A shift of what is drawn, in the camera's own axes (m): a shake moves the picture without
  /// moving the camera that rays are cast from. Run-time only; 0 unless something shakes it.
  Vec3 shakeOffset{0.0f};

  /// World to GL view space (the camera looks down -z there, as GL expects).
  Mat4 viewMatrix() const;
  /// viewMatrix seen from the camera moved by shakeOffset: what the renderer draws with.
  Mat4 drawViewMatrix() const;
  Mat4 projectionMatrix(float aspect) const;
  /// The vertical field of view, in degrees, the camera shows on a screen of this shape.
  float verticalFieldOfView(float aspect) const;
  /// Pixels per unit of tangent at the screen's middle on a screen of this size: the picture's
  /// scale, which keeps the vertical view's unless the screen is narrower than `minAspect`.
  float pixelsPerTangent(Vec2 screenSize) const;
  /// How much smaller the picture is on this screen than the vertical view alone would draw it:
  /// 1 unless the screen is narrower than `minAspect`.
  float viewScale(Vec2 screenSize) const;

  static void reflect(TypeBuilder<Camera>& t);
};

}  // namespace swell
