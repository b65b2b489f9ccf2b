// The renderer's unit meshes, built in code: no model files. Sizes follow MeshRenderer's
// contract (cube, quad and sphere 1 across; capsule and cylinder 1 across and 2 high along y;
// plane 10 by 10 facing up; quad facing -z, towards a camera that looks along +z).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/renderers.h"
#include "engine/util/math.h"

namespace swell::gl {

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

/// Triangles wound so that cross(b - a, c - a) points out of the surface, along the normals.
struct MeshData {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
  /// Open surfaces (plane, quad) are seen from both sides; closed ones only from outside.
  bool twoSided = false;
};

MeshData buildMesh(MeshShape shape);

}  // namespace swell::gl
