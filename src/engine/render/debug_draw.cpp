/*
 * Breaks wireframe shapes into straight segments: box joins its corners, while sphere and capsule
 * trace their curves through arc. The results land in lines_ beside lines added directly and stay
 * queued until clear.
 */
#include "engine/render/debug_draw.h"

#include <cmath>

namespace swell {

namespace {
constexpr float kPi = 3.14159265f;
constexpr int kCircleSegments = 24;
}  // namespace

void DebugDraw::box(Vec3 centre, Quat rotation, Vec3 half, Color color) {
  // Bits 0, 1 and 2 of i pick the sign on x, y and z: corner 5 is +x, -y, +z.
  auto corner = [&](int i) {
    Vec3 local((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    return centre + rotation * local;
  };
  // An edge joins two corners whose numbers differ in one bit.
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4})
      if (!(i & bit)) line(corner(i), corner(i | bit), color);
}

void DebugDraw::arc(Vec3 centre, Vec3 u, Vec3 v, float radius, float a0, float a1, int segments,
                    Color color) {
  auto at = [&](float a) { return centre + (u * std::cos(a) + v * std::sin(a)) * radius; };
  Vec3 last = at(a0);
  for (int s = 1; s <= segments; ++s) {
    // The angle comes from s rather than a running sum, so rounding doesn't build up along the
    // arc.
    Vec3 next = at(a0 + (a1 - a0) * float(s) / float(segments));
    line(last, next, color);
    last = next;
  }
}

void DebugDraw::sphere(Vec3 centre, Quat rotation, float radius, Color color) {
  Vec3 x = rotation * Vec3(1, 0, 0), y = rotation * Vec3(0, 1, 0), z = rotation * Vec3(0, 0, 1);
  arc(centre, x, y, radius, 0.0f, 2.0f * kPi, kCircleSegments, color);
  arc(centre, y, z, radius, 0.0f, 2.0f * kPi, kCircleSegments, color);
  arc(centre, z, x, radius, 0.0f, 2.0f * kPi, kCircleSegments, color);
}

void DebugDraw::capsule(Vec3 centre, Quat rotation, int axis, float radius, float halfHeight,
                        Color color) {
  Vec3 axes[3] = {rotation * Vec3(1, 0, 0), rotation * Vec3(0, 1, 0), rotation * Vec3(0, 0, 1)};
  // An axis out of range falls back to y, which keeps the index into axes valid.
  axis = axis < 0 || axis > 2 ? 1 : axis;
  Vec3 along = axes[axis], u = axes[(axis + 1) % 3], v = axes[(axis + 2) % 3];
  Vec3 top = centre + along * halfHeight, bottom = centre - along * halfHeight;
  arc(top, u, v, radius, 0.0f, 2.0f * kPi, kCircleSegments, color);
  arc(bottom, u, v, radius, 0.0f, 2.0f * kPi, kCircleSegments, color);
  for (Vec3 side : {u, -u, v, -v}) line(top + side * radius, bottom + side * radius, color);
  // The caps, in the two planes that hold the axis.
  for (Vec3 side : {u, v}) {
    // Angles 0 to pi run from side over the tip to -side, so the capsule reaches halfHeight +
    // radius from its centre. Half the segments over half a turn keep the rings' 15 degree step.
    arc(top, side, along, radius, 0.0f, kPi, kCircleSegments / 2, color);
    arc(bottom, side, -along, radius, 0.0f, kPi, kCircleSegments / 2, color);
  }
}

void DebugDraw::clear() {
  lines_.clear();
  points_.clear();
  texts_.clear();
  corner_.clear();
  screenLines_.clear();
  screenRects_.clear();
  screenTexts_.clear();
}

bool DebugDraw::empty() const {
  // A new list has to join both this test and clear.
  return lines_.empty() && points_.empty() && texts_.empty() && corner_.empty() &&
         screenLines_.empty() && screenRects_.empty() && screenTexts_.empty();
}

}  // namespace swell
