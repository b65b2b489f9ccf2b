// Bullet shapes that can be resized in place. The beam grows an object a little every frame, so
// a collider's shape is refitted to the new scale at each physics step; rebuilding shapes (and
// the bodies that hold them) that often would cost far more than setting a few numbers.
#pragma once

// btBoxShape::getPlane trips GCC's maybe-uninitialized check once our subclass makes it emit the
// inline function here; the warning is about Bullet's own code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <memory>
#include <utility>

#include "engine/physics/collider.h"

namespace swell {

/// The smallest half extent or radius a shape is given: a collider scaled to zero keeps a tiny
/// shape, so that nothing divides by zero.
inline constexpr float kMinShapeExtent = 1e-4f;
/// The largest: Bullet's broadphase never shrinks the bounds it once gave a static shape, so one
/// scaled to 1e20 would leave the world that wide for good, and ray casts across it miss.
inline constexpr float kMaxShapeExtent = 1e6f;

class ResizableBox : public btBoxShape {
 public:
  ResizableBox() : btBoxShape(btVector3(0.5f, 0.5f, 0.5f)) {}
  /// The box's margin lies inside its extents; small boxes get a smaller margin, so that the
  /// collision core never turns inside out.
  void resize(const btVector3& halfExtents);
};

class ResizableSphere : public btSphereShape {
 public:
  ResizableSphere() : btSphereShape(0.5f) {}
  void resize(float radius) { setUnscaledRadius(radius); }
};

class ResizableCapsule : public btCapsuleShape {
 public:
  ResizableCapsule() : btCapsuleShape(0.5f, 1.0f) {}
  void resize(int axis, float radius, float halfHeight);
};

/// A new Bullet shape of the right kind for `size`, already fitted to it.
std::unique_ptr<btCollisionShape> makeShape(const ShapeSize& size);
/// Refits `shape` (made by makeShape for the same kind) to `size`.
void fitShape(btCollisionShape& shape, const ShapeSize& size);
/// The smallest and the largest half extent (or radius) that `size` asks for; a capsule's
/// straight part counts only towards the largest, as it may well be none.
std::pair<float, float> extentRange(const ShapeSize& size);
/// Volume of the shape (m³), used to share a compound body's mass among its parts.
float shapeVolume(const ShapeSize& size);

}  // namespace swell
