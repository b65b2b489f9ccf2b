// What the renderer draws: meshes with per-object material copies, sprites, and lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/registry.h"

namespace swell {

/// An image file under the assets root ("sprites/tree.png"), or none.
struct Sprite {
  std::string path;
  bool empty() const { return path.empty(); }
  explicit operator bool() const { return !path.empty(); }
  friend bool operator==(const Sprite&, const Sprite&) = default;
};

template <>
struct Codec<Sprite> {
  static void read(Sprite& v, const Json& j, ReadContext& ctx);
  static Json write(const Sprite& v, WriteContext&);
};

/// A renderer's own copy of a material: changing it never changes another object's look.
struct Material {
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  /// Named shader properties, integers and floats alike. The one the scene's render settings
  /// name as the glow property lights the mesh's glow while it is 1.
  std::map<std::string, float> properties;

  int getInt(const std::string& name) const;
  void setInt(const std::string& name, int value) { properties[name] = float(value); }
  float getFloat(const std::string& name) const;
  void setFloat(const std::string& name, float value) { properties[name] = value; }

  static void reflect(Fields<Material>& f);
};

enum class MeshShape : int32_t {
  Cube = 0,
  Sphere = 1,
  Capsule = 2,
  Cylinder = 3,
  Plane = 4,
  Quad = 5
};
template <>
struct EnumNames<MeshShape> {
  static constexpr std::pair<MeshShape, const char*> values[] = {
      {MeshShape::Cube, "cube"},       {MeshShape::Sphere, "sphere"},
      {MeshShape::Capsule, "capsule"}, {MeshShape::Cylinder, "cylinder"},
      {MeshShape::Plane, "plane"},     {MeshShape::Quad, "quad"}};
};

/// A unit mesh scaled by its object's transform: cube and quad 1 across, sphere 1 across,
/// capsule and cylinder 1 across and 2 high (along y), plane 10 by 10 facing up.
class MeshRenderer : public Component {
 public:
  MeshShape mesh = MeshShape::Cube;
  std::vector<Material> materials{Material{}};

  static void reflect(TypeBuilder<MeshRenderer>& t);
};

/// A picture facing the camera at its object's position, one world unit high (scaled by the
/// transform); its colour's alpha is its opacity.
class SpriteRenderer : public Component {
 public:
  Sprite sprite;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};

  static void reflect(TypeBuilder<SpriteRenderer>& t);
};

/// A polyline in world space drawn as a camera-facing strip whose width goes from startWidth
/// at point 0 to endWidth at the last point.
class LineRenderer : public Component {
 public:
  std::vector<Vec3> positions{Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f)};
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};

  void setPosition(size_t index, Vec3 p);
  Vec3 getPosition(size_t index) const;
  size_t positionCount() const { return positions.size(); }

  static void reflect(TypeBuilder<LineRenderer>& t);
};

}  // namespace swell
