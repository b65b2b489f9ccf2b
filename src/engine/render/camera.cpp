/*
 * Turns the owning object's position and rotation, plus a vertical field of view, into matrices,
 * picking rays and screen points. The projection, the rays, the screen points and the pixel scale
 * take their angle from verticalFieldOfView, so widening for a narrow screen reaches them
 * together. The shake enters through drawViewMatrix alone; rays and screen points ignore it.
 */
#include "engine/render/camera.h"

#include "engine/objects/scene.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace swell {

Camera* Camera::main(const Scene& scene) {
  Camera* found = nullptr;
  scene.visit(
      [&](SceneObject& o) {
        // Keeps the first match should the visit go on to other objects after a false return.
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

Mat4 Camera::drawViewMatrix() const {
  // The view space has x right, y up and z back: the shift goes the other way in it.
  Vec3 back(shakeOffset.x, shakeOffset.y, -shakeOffset.z);
  // Multiplying on the left shifts after the world is in view space: a shake of 0.1 in x moves the
  // picture 0.1 left.
  return glm::translate(Mat4(1.0f), -back) * viewMatrix();
}

Mat4 Camera::viewMatrix() const {
  // The world is left-handed with z forward; GL's eye space looks down -z. Mirroring z turns one
  // into the other.
  Mat4 world = glm::mat4_cast(object().rotation());
  world[3] = Vec4(object().position(), 1.0f);
  Mat4 flipZ = glm::scale(Mat4(1.0f), Vec3(1.0f, 1.0f, -1.0f));
  return flipZ * glm::inverse(world);
}

float Camera::verticalFieldOfView(float aspect) const {
  if (minAspect <= 0.0f || aspect <= 0.0f || aspect >= minAspect) return fieldOfView;
  // Half the width seen is the tangent times the aspect, so scaling the tangent by minAspect /
  // aspect preserves it. With 60 degrees, minAspect 0.5 and aspect 0.25, the tangent goes from
  // 0.577 to 1.155 and the angle to about 98 degrees.
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f) * (minAspect / aspect);
  return glm::degrees(2.0f * std::atan(tanHalf));
}

float Camera::pixelsPerTangent(Vec2 size) const {
  float h = size.y > 0 ? size.y : 1.0f;
  float w = size.x > 0 ? size.x : 1.0f;
  return h * 0.5f / std::tan(glm::radians(verticalFieldOfView(w / h)) * 0.5f);
}

float Camera::viewScale(Vec2 size) const {
  if (minAspect <= 0.0f || size.x <= 0.0f || size.y <= 0.0f) return 1.0f;
  return std::min(1.0f, size.x / size.y / minAspect);
}

Mat4 Camera::projectionMatrix(float aspect) const {
  return glm::perspective(glm::radians(verticalFieldOfView(aspect)), aspect, nearClipPlane,
                          farClipPlane);
}

CameraRay Camera::screenPointToRay(Vec2 p, Vec2 size) const {
  float w = size.x > 0 ? size.x : 1.0f;
  float h = size.y > 0 ? size.y : 1.0f;
  float ndcX = 2.0f * p.x / w - 1.0f;
  float ndcY = 2.0f * p.y / h - 1.0f;
  float tanHalf = std::tan(glm::radians(verticalFieldOfView(w / h)) * 0.5f);
  Vec3 local(ndcX * tanHalf * (w / h), ndcY * tanHalf, 1.0f);  // camera space, z forward
  Quat rot = object().rotation();
  Vec3 dir = glm::normalize(rot * local);
  // Start on the near plane: local has z = 1, so scaling by the near distance lands there.
  Vec3 origin = object().position() + rot * (local * nearClipPlane);
  return {origin, dir};
}

Vec3 Camera::worldToScreenPoint(Vec3 world, Vec2 size) const {
  Vec3 local = glm::inverse(object().rotation()) * (world - object().position());
  float aspect = size.y > 0 ? size.x / size.y : 1.0f;
  float tanHalf = std::tan(glm::radians(verticalFieldOfView(aspect)) * 0.5f);
  // A point level with the camera would divide by zero. One behind it still gets x and y,
  // mirrored, with a negative z, so check z before using them.
  if (local.z == 0.0f) return {0.0f, 0.0f, 0.0f};
  float ndcX = local.x / (local.z * tanHalf * aspect);
  float ndcY = local.y / (local.z * tanHalf);
  return {(ndcX + 1.0f) * 0.5f * size.x, (ndcY + 1.0f) * 0.5f * size.y, local.z};
}

void Camera::reflect(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("minAspect", &Camera::minAspect)
      .field("hazeStart", &Camera::hazeStart)
      .field("hazeRange", &Camera::hazeRange);
}

}  // namespace swell
