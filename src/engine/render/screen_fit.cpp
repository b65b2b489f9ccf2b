/*
 * Maps a point between screen sizes by one uniform scale, about the corner in pixel space,
 * otherwise about the middle.
 */
#include "engine/render/screen_fit.h"

#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "engine/render/pixel_space.h"

namespace swell {

Vec2 fitScreenPoint(const Scene& scene, Vec2 p, Vec2 from, Vec2 to) {
  if (from == to || from.x <= 0.0f || from.y <= 0.0f) return p;
  const PixelSpace* pixels = scene.findObjectOfType<PixelSpace>();
  if (pixels && pixels->enabled()) {
    float before = pixels->scaleFor(from);
    return before > 0.0f ? p * (pixels->scaleFor(to) / before) : p;
  }
  // Without a main camera height alone decides: from 1000x2000 to 500x1000, (600, 500) lands on
  // (300, 250).
  float s = to.y / from.y;
  if (const Camera* camera = Camera::main(scene))
    s = camera->pixelsPerTangent(to) / camera->pixelsPerTangent(from);
  return {to.x * 0.5f + (p.x - from.x * 0.5f) * s, to.y * 0.5f + (p.y - from.y * 0.5f) * s};
}

}  // namespace swell
