// Moving a screen point from one screen size to another so that what the scene shows under it
// stays under it: an input script written on a phone plays in a smaller window or on a screen
// of another shape.
#pragma once

#include "engine/util/math.h"

namespace swell {

class Scene;

/// Where the point `p` (pixels from the bottom-left) of a screen of size `from` lands on a
/// screen of size `to`, framed as the scene frames itself now. A perspective camera keeps its
/// vertical field of view, so the picture scales with the screen's height about the screen's
/// middle and a wider screen shows more at the sides, except on screens narrower than its
/// `minAspect`, where it keeps its width and a taller screen shows more above and below; a level
/// laid out in pixels (an active PixelSpace) scales with its own rule from the bottom-left corner.
Vec2 fitScreenPoint(const Scene& scene, Vec2 p, Vec2 from, Vec2 to);

}  // namespace swell
