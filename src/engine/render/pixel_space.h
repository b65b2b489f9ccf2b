// A stretch of world laid out in screen pixels, for levels whose objects follow screen positions
// (a crosshair, a finger): the object is scaled by the screen's size over the reference
// resolution it was authored at (the smaller ratio, as CanvasScaler does), and the main camera
// looks along +z at the plane z = 0 so that it shows one world unit per screen pixel, (0, 0) at
// the bottom-left corner. Both follow the screen when its size changes.
//
// When it stops, the camera goes back to where it was before, unless something else has placed
// the camera since (the next level's own camera, say).
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class PixelSpace : public Component {
 public:
  /// The screen size the object's contents are laid out for (pixels).
  Vec2 referenceResolution{1080.0f, 2340.0f};
  /// The camera's vertical field of view while it shows the plane (degrees, 1 to 179).
  float fieldOfView = 60.0f;

  /// The scale of the contents on a screen of that size.
  float scaleFor(Vec2 screen) const;

  void onEnable() override;
  void onUpdate() override;
  void onDisable() override;
  static void reflect(TypeBuilder<PixelSpace>& t);

 private:
  void place();

  struct Pose {
    Vec3 position{0.0f};
    Quat rotation = kIdentity;
    float fieldOfView = 0.0f;
    float farClipPlane = 0.0f;
    float minAspect = 0.0f;
    float hazeStart = 0.0f;
  };
  bool saved_ = false;
  Pose before_;  // the camera as it was found
  Pose placed_;  // the camera as this left it
  Vec2 placedFor_{0.0f};
};

}  // namespace swell
