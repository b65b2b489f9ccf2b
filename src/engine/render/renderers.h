// What the renderer draws: meshes with per-object material copies (one on its object, or many
// on the bones of a jointed figure), sprites, and lines.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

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
  static Json schema(SchemaContext& s);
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
  Quad = 5,
  Cone = 6,
  Wedge = 7
};
template <>
struct EnumNames<MeshShape> {
  static constexpr std::pair<MeshShape, const char*> values[] = {
      {MeshShape::Cube, "cube"},       {MeshShape::Sphere, "sphere"},
      {MeshShape::Capsule, "capsule"}, {MeshShape::Cylinder, "cylinder"},
      {MeshShape::Plane, "plane"},     {MeshShape::Quad, "quad"},
      {MeshShape::Cone, "cone"},       {MeshShape::Wedge, "wedge"}};
};

/// The base of the renderers that draw meshes: what game code tints or lights on any of them.
/// Level data places only its kinds.
class Renderer : public Component {
 public:
  /// The renderer's own materials; a kind says which of its meshes wears which.
  std::vector<Material> materials{Material{}};

 protected:
  /// Only its kinds are made: level data cannot place a bare Renderer.
  Renderer() = default;
};

/// A unit mesh scaled by its object's transform: cube and quad 1 across, sphere 1 across,
/// capsule and cylinder 1 across and 2 high (along y), plane 10 by 10 facing up, cone 1 across
/// and 1 high with its point up, wedge a 1-by-1-by-1 triangular prism with its ridge along z at
/// the top. It wears its first material.
class MeshRenderer : public Renderer {
 public:
  /// Which unit mesh it draws.
  MeshShape mesh = MeshShape::Cube;

  static void reflect(TypeBuilder<MeshRenderer>& t);
};

/// Rigid unit meshes, each riding on a bone object (normally a limb below the renderer's own),
/// so that one renderer on a jointed figure's root draws and colours every limb.
class SkinnedMeshRenderer : public Renderer {
 public:
  /// One mesh placed in its bone's space: scaled, then turned, then moved.
  struct Piece {
    /// The object it rides on; never set, the renderer's own object.
    Ref<SceneObject> bone;
    /// Which unit mesh, as MeshRenderer's.
    MeshShape mesh = MeshShape::Cube;
    /// Where it sits in the bone's space.
    Vec3 position{0.0f};
    /// How it is turned in the bone's space.
    Quat rotation = kIdentity;
    /// Its size along its own axes.
    Vec3 scale{1.0f};
    /// The index of the renderer's material it wears.
    int material = 0;
  };
  /// The pieces it draws; level data lists them under "parts".
  std::vector<Piece> parts;

  /// The object `piece` is drawn on now, or nullptr when it is not drawn: its bone was
  /// destroyed or is inactive in the hierarchy.
  SceneObject* boneOf(const Piece& piece) const;
  /// The material `piece` wears, or nullptr when its index names none.
  const Material* materialOf(const Piece& piece) const;

  /// Its level-data fields: "materials" and "parts".
  static void reflect(TypeBuilder<SkinnedMeshRenderer>& t);

 private:
  void checkMaterials(ReadContext& ctx) const;
};

template <>
struct Codec<SkinnedMeshRenderer::Piece> {
  /// An object of the piece's fields; "rotation" or "euler" (degrees) turns it.
  static void read(SkinnedMeshRenderer::Piece& v, const Json& j, ReadContext& ctx);
  /// Every field of the piece, its bone as dumps write references.
  static Json write(const SkinnedMeshRenderer::Piece& v, WriteContext& w);
  static Json schema(SchemaContext& s);
};

/// A picture facing the camera at its object's position, one world unit high (scaled by the
/// transform) and rolled in its own plane by its object's turn about the world z axis; its
/// colour's alpha is its opacity.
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
