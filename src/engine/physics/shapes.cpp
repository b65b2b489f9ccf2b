/*
 * Builds Bullet collision shapes from a ShapeSize and refits them in place by writing Bullet's own
 * dimension fields. makeShape picks the class, then goes through fitShape, so new and refitted
 * shapes obey the same limits. extentRange and shapeVolume work on the requested size, unclamped.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>

namespace swell {

namespace {
float withinLimits(float v) {
  // std::clamp would let NaN through, so non-finite values, infinity included, become the smallest
  // extent.
  return std::isfinite(v) ? std::clamp(v, kMinShapeExtent, kMaxShapeExtent) : kMinShapeExtent;
}
}  // namespace

void ResizableBox::resize(const btVector3& h) {
  btVector3 half(withinLimits(h.x()), withinLimits(h.y()), withinLimits(h.z()));
  // Half extents (0.05, 1, 1) give a margin of min(0.04, 0.01) = 0.01 and a stored core of (0.04,
  // 0.99, 0.99); Bullet adds the margin back.
  btScalar margin =
      std::min(btScalar(CONVEX_DISTANCE_MARGIN), half[half.minAxis()] * btScalar(0.2));
  m_collisionMargin = margin;
  m_implicitShapeDimensions = half - btVector3(margin, margin, margin);
}

void ResizableCapsule::resize(int axis, float radius, float halfHeight) {
  float r = withinLimits(radius);
  // Zero is allowed here, unlike for the radius: the capsule is then a sphere.
  float hh = std::isfinite(halfHeight) ? std::clamp(halfHeight, 0.0f, kMaxShapeExtent) : 0.0f;
  m_upAxis = std::clamp(axis, 0, 2);
  m_implicitShapeDimensions.setValue(r, r, r);
  // Must follow the fill above: Bullet reads the half height on the up axis and the radius on
  // another.
  m_implicitShapeDimensions[m_upAxis] = hh;
  // A capsule's whole radius is its margin.
  m_collisionMargin = r;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeSize& size) {
  std::unique_ptr<btCollisionShape> shape;
  switch (size.kind) {
    case ShapeSize::Box:
      shape = std::make_unique<ResizableBox>();
      break;
    case ShapeSize::Sphere:
      shape = std::make_unique<ResizableSphere>();
      break;
    case ShapeSize::Capsule:
      shape = std::make_unique<ResizableCapsule>();
      break;
  }
  fitShape(*shape, size);
  return shape;
}

void fitShape(btCollisionShape& shape, const ShapeSize& size) {
  switch (size.kind) {
    case ShapeSize::Box:
      static_cast<ResizableBox&>(shape).resize(
          btVector3(size.halfExtents.x, size.halfExtents.y, size.halfExtents.z));
      break;
    case ShapeSize::Sphere:
      static_cast<ResizableSphere&>(shape).resize(withinLimits(size.radius));
      break;
    case ShapeSize::Capsule:
      static_cast<ResizableCapsule&>(shape).resize(size.axis, size.radius, size.halfHeight);
      break;
  }
}

std::pair<float, float> extentRange(const ShapeSize& size) {
  switch (size.kind) {
    case ShapeSize::Box: {
      Vec3 h = size.halfExtents;
      return {std::min({h.x, h.y, h.z}), std::max({h.x, h.y, h.z})};
    }
    case ShapeSize::Sphere:
      return {size.radius, size.radius};
    case ShapeSize::Capsule:
      return {size.radius, std::max(size.radius, size.halfHeight)};
  }
  return {0.0f, 0.0f};
}

float shapeVolume(const ShapeSize& size) {
  constexpr float kPi = 3.14159265f;
  switch (size.kind) {
    case ShapeSize::Box:
      return 8.0f * size.halfExtents.x * size.halfExtents.y * size.halfExtents.z;
    case ShapeSize::Sphere:
      return 4.0f / 3.0f * kPi * size.radius * size.radius * size.radius;
    case ShapeSize::Capsule: {
      float r = size.radius;
      // A cylinder of length 2 × halfHeight plus two half spheres: radius 1 and half height 1 give
      // 2π + 4π/3, about 10.47.
      return kPi * r * r * (2.0f * size.halfHeight) + 4.0f / 3.0f * kPi * r * r * r;
    }
  }
  return 0.0f;
}

}  // namespace swell
