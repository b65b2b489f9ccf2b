#include "engine/render/gl/meshes.h"

#include <cmath>
#include <numbers>

namespace swell::gl {
namespace {

constexpr float kMeshPi = std::numbers::pi_v<float>;
constexpr int kSegments = 32;  // around the y axis
constexpr int kRings = 16;     // pole to pole on a sphere

/// Adds a triangle, turning it if needed so that it faces along its vertices' normals.
void triangle(MeshData& m, uint16_t a, uint16_t b, uint16_t c) {
  const auto& va = m.vertices[a];
  Vec3 n = glm::cross(m.vertices[b].position - va.position, m.vertices[c].position - va.position);
  Vec3 outward = va.normal + m.vertices[b].normal + m.vertices[c].normal;
  if (glm::dot(n, outward) < 0.0f) std::swap(b, c);
  m.indices.insert(m.indices.end(), {a, b, c});
}

uint16_t vertex(MeshData& m, Vec3 p, Vec3 n) {
  m.vertices.push_back({p, glm::normalize(n)});
  return uint16_t(m.vertices.size() - 1);
}

/// A flat rectangle centred on `centre`, spanned by the half-extent vectors `u` and `v`.
void rectangle(MeshData& m, Vec3 centre, Vec3 u, Vec3 v, Vec3 normal) {
  uint16_t a = vertex(m, centre - u - v, normal), b = vertex(m, centre + u - v, normal),
           c = vertex(m, centre + u + v, normal), d = vertex(m, centre - u + v, normal);
  triangle(m, a, b, c);
  triangle(m, a, c, d);
}

/// Joins ring `r` to ring `r + 1` of a grid laid out ring after ring, kSegments + 1 per ring.
void stitch(MeshData& m, uint16_t first, int rings) {
  const int row = kSegments + 1;
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      uint16_t a = uint16_t(first + r * row + s), b = uint16_t(a + 1), c = uint16_t(a + row),
               d = uint16_t(c + 1);
      // Skip the slivers at the poles, where a ring shrinks to a point.
      if (glm::length(m.vertices[a].position - m.vertices[b].position) > 1e-6f)
        triangle(m, a, b, d);
      if (glm::length(m.vertices[c].position - m.vertices[d].position) > 1e-6f)
        triangle(m, a, d, c);
    }
}

/// Rings of a surface of revolution about y; `profile(t)` gives (radius, height, normal radial
/// part, normal y part) for t from 0 (bottom) to 1 (top).
template <class Profile>
void revolve(MeshData& m, int rings, Profile profile) {
  uint16_t first = uint16_t(m.vertices.size());
  for (int r = 0; r <= rings; ++r) {
    float t = float(r) / float(rings);
    auto [radius, y, nr, ny] = profile(t);
    for (int s = 0; s <= kSegments; ++s) {
      float a = 2.0f * kMeshPi * float(s) / float(kSegments);
      Vec3 dir(std::cos(a), 0.0f, std::sin(a));
      vertex(m, dir * radius + Vec3(0, y, 0), dir * nr + Vec3(0, ny, 0));
    }
  }
  stitch(m, first, rings);
}

void disc(MeshData& m, float y, float radius, float ny) {
  uint16_t centre = vertex(m, {0, y, 0}, {0, ny, 0});
  uint16_t first = uint16_t(m.vertices.size());
  for (int s = 0; s <= kSegments; ++s) {
    float a = 2.0f * kMeshPi * float(s) / float(kSegments);
    vertex(m, {std::cos(a) * radius, y, std::sin(a) * radius}, {0, ny, 0});
  }
  for (int s = 0; s < kSegments; ++s)
    triangle(m, centre, uint16_t(first + s), uint16_t(first + s + 1));
}

}  // namespace

MeshData buildMesh(MeshShape shape) {
  MeshData m;
  switch (shape) {
    case MeshShape::Cube:
      for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
          Vec3 n(0.0f), u(0.0f), v(0.0f);
          n[axis] = sign;
          u[(axis + 1) % 3] = 0.5f;
          v[(axis + 2) % 3] = 0.5f;
          rectangle(m, n * 0.5f, u, v, n);
        }
      break;
    case MeshShape::Sphere:
      revolve(m, kRings, [](float t) {
        float phi = kMeshPi * (t - 0.5f);  // latitude
        return std::tuple{0.5f * std::cos(phi), 0.5f * std::sin(phi), std::cos(phi), std::sin(phi)};
      });
      break;
    case MeshShape::Capsule: {
      // Two hemispheres of radius 0.5 on a straight part from y = -0.5 to 0.5.
      constexpr int half = kRings / 2;
      revolve(m, 2 * half + 1, [](float t) {
        int r = int(std::lround(t * float(2 * half + 1)));
        bool top = r > half;
        float phi = kMeshPi * 0.5f * (float(top ? r - 1 - half : r - half) / float(half));
        float centre = top ? 0.5f : -0.5f;
        return std::tuple{0.5f * std::cos(phi), centre + 0.5f * std::sin(phi), std::cos(phi),
                          std::sin(phi)};
      });
      break;
    }
    case MeshShape::Cylinder:
      revolve(m, 1, [](float t) { return std::tuple{0.5f, 2.0f * t - 1.0f, 1.0f, 0.0f}; });
      disc(m, 1.0f, 0.5f, 1.0f);
      disc(m, -1.0f, 0.5f, -1.0f);
      break;
    case MeshShape::Cone: {
      // The side's normal leans up by the slope: radius 0.5 over height 1.
      const float nr = 1.0f / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
      revolve(m, 1, [&](float t) { return std::tuple{0.5f * (1.0f - t), t - 0.5f, nr, ny}; });
      disc(m, -0.5f, 0.5f, -1.0f);
      break;
    }
    case MeshShape::Wedge: {
      // A ridge along z at the top, the slopes falling to the bottom's long edges.
      const Vec3 left = glm::normalize(Vec3(-1.0f, 0.5f, 0.0f));
      const Vec3 right = glm::normalize(Vec3(1.0f, 0.5f, 0.0f));
      for (float z : {-0.5f, 0.5f}) {
        Vec3 n(0, 0, z * 2.0f);
        triangle(m, vertex(m, {-0.5f, -0.5f, z}, n), vertex(m, {0.5f, -0.5f, z}, n),
                 vertex(m, {0.0f, 0.5f, z}, n));
      }
      for (const Vec3& n : {left, right}) {
        float x = n.x < 0.0f ? -0.5f : 0.5f;
        uint16_t a = vertex(m, {x, -0.5f, -0.5f}, n), b = vertex(m, {x, -0.5f, 0.5f}, n),
                 c = vertex(m, {0.0f, 0.5f, 0.5f}, n), d = vertex(m, {0.0f, 0.5f, -0.5f}, n);
        triangle(m, a, b, c);
        triangle(m, a, c, d);
      }
      rectangle(m, {0.0f, -0.5f, 0.0f}, {0.5f, 0, 0}, {0, 0, 0.5f}, {0, -1, 0});
      break;
    }
    case MeshShape::Plane:
      rectangle(m, Vec3(0.0f), {5, 0, 0}, {0, 0, 5}, {0, 1, 0});
      m.twoSided = true;
      break;
    case MeshShape::Quad:
      rectangle(m, Vec3(0.0f), {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, -1});
      m.twoSided = true;
      break;
  }
  return m;
}

}  // namespace swell::gl
