/*
 * Reads, writes and describes the data of the drawing components, and answers lookups on it.
 * Sprites and the pieces of a skinned mesh have codecs of their own, while the components list
 * their fields through reflect. A piece refers to its material by index and to its bone by
 * reference, so both are resolved at lookup and can come back as nullptr.
 */
#include "engine/render/renderers.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace swell {

void Codec<Sprite>::read(Sprite& v, const Json& j, ReadContext& ctx) {
  // When no path is read the whole sprite is reset, so an earlier path does not linger.
  if (!readAssetPath(j, ctx, "a sprite path", v.path)) v = {};
}

Json Codec<Sprite>::schema(SchemaContext& s) {
  return s.define("spritePath",
                  assetPathSchema("an image file, by its path relative to the assets root"));
}

Json Codec<Sprite>::write(const Sprite& v, WriteContext&) {
  // An empty sprite is written as null, not as an empty string.
  if (v.empty()) return nullptr;
  return v.path;
}

int Material::getInt(const std::string& name) const {
  auto it = properties.find(name);
  return it == properties.end() ? 0 : int(std::lround(it->second));
}

float Material::getFloat(const std::string& name) const {
  auto it = properties.find(name);
  return it == properties.end() ? 0.0f : it->second;
}

void Material::reflect(Fields<Material>& f) {
  f.field("color", &Material::color).field("properties", &Material::properties);
}

// Each kind lists the materials itself, so that they stay where its dumps have always had them.
void MeshRenderer::reflect(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh).field("materials", &Renderer::materials);
}

// A piece that never had a bone rides on the renderer's own object. An inactive bone, or an
// inactive parent of it, gives nullptr just as a destroyed one does.
SceneObject* SkinnedMeshRenderer::boneOf(const Piece& piece) const {
  // An empty reference that once held a bone is a destroyed limb, not the renderer's own object.
  SceneObject* bone = piece.bone.raw() ? piece.bone.get() : &object();
  return bone && bone->activeInHierarchy() ? bone : nullptr;
}

// With two materials, indices 0 and 1 are valid, and -1 or 2 gives nullptr. The pointer leads into
// the materials list, so resizing that list invalidates it.
const Material* SkinnedMeshRenderer::materialOf(const Piece& piece) const {
  if (piece.material < 0 || size_t(piece.material) >= materials.size()) return nullptr;
  return &materials[size_t(piece.material)];
}

// Compares two fields, which neither field's own codec could do. The nested scopes place the
// message at the piece's material, such as parts, 3, material.
void SkinnedMeshRenderer::checkMaterials(ReadContext& ctx) const {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (materialOf(parts[i])) continue;
    PointerScope inList(ctx, "parts");
    PointerScope inPiece(ctx, std::to_string(i));
    PointerScope inMaterial(ctx, "material");
    ctx.fail("material " + std::to_string(parts[i].material) +
             " is out of range (the renderer has " + std::to_string(materials.size()) +
             " materials)");
  }
}

void SkinnedMeshRenderer::reflect(TypeBuilder<SkinnedMeshRenderer>& t) {
  t.field("materials", &Renderer::materials)
      .field("parts", &SkinnedMeshRenderer::parts)
      .check(&SkinnedMeshRenderer::checkMaterials);
}

namespace {
// Shared by the unknown-key test in read and by the schema. A new key also needs its branch in
// both, and an entry in write.
constexpr std::string_view kPieceKeys[] = {"bone",  "mesh",  "position", "rotation",
                                           "euler", "scale", "material"};
}  // namespace

void Codec<SkinnedMeshRenderer::Piece>::read(SkinnedMeshRenderer::Piece& v, const Json& j,
                                             ReadContext& ctx) {
  if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
  // Handles "rotation" and "euler" from the whole object, which is why the loop below accepts
  // those keys but has no branch for them. Keys absent from the JSON leave their members as they
  // were.
  readRotationKeys(j, v.rotation, ctx);
  for (auto& [k, e] : j.items()) {
    PointerScope s(ctx, k);
    if (std::find(std::begin(kPieceKeys), std::end(kPieceKeys), k) == std::end(kPieceKeys))
      ctx.fail("unknown field \"" + k + "\"");
    if (k == "bone")
      Codec<Ref<SceneObject>>::read(v.bone, e, ctx);
    else if (k == "mesh")
      Codec<MeshShape>::read(v.mesh, e, ctx);
    else if (k == "position")
      Codec<Vec3>::read(v.position, e, ctx);
    else if (k == "scale")
      Codec<Vec3>::read(v.scale, e, ctx);
    else if (k == "material")
      Codec<int>::read(v.material, e, ctx);
  }
}

Json Codec<SkinnedMeshRenderer::Piece>::schema(SchemaContext& s) {
  Json piece = objectSchema(kPieceKeys, [&](std::string_view k) -> Json {
    if (k == "bone") return Codec<Ref<SceneObject>>::schema(s);
    if (k == "mesh") return Codec<MeshShape>::schema(s);
    if (k == "position" || k == "scale" || k == "euler") return Codec<Vec3>::schema(s);
    if (k == "rotation") return Codec<Quat>::schema(s);
    if (k == "material") return Codec<int>::schema(s);
    return nullptr;
  });
  // Merged last, so its entries replace any of the same name made above.
  piece.update(rotationKeysSchema());
  return piece;
}

// The orientation goes out as "rotation" alone; "euler" is accepted on reading but not written
// back.
Json Codec<SkinnedMeshRenderer::Piece>::write(const SkinnedMeshRenderer::Piece& v,
                                              WriteContext& w) {
  return Json{{"bone", Codec<Ref<SceneObject>>::write(v.bone, w)},
              {"mesh", Codec<MeshShape>::write(v.mesh, w)},
              {"position", Codec<Vec3>::write(v.position, w)},
              {"rotation", Codec<Quat>::write(v.rotation, w)},
              {"scale", Codec<Vec3>::write(v.scale, w)},
              {"material", v.material}};
}

void SpriteRenderer::reflect(TypeBuilder<SpriteRenderer>& t) {
  t.field("sprite", &SpriteRenderer::sprite).field("color", &SpriteRenderer::color);
}

void LineRenderer::setPosition(size_t index, Vec3 p) {
  // Growing fills the gap with the new point, not the origin: setting index 3 on a one-point line
  // makes points 1 to 3 all equal p, so no stray segment runs to the origin.
  if (index >= positions.size()) positions.resize(index + 1, p);
  positions[index] = p;
}

// An index past the end gives the origin and does not grow the line.
Vec3 LineRenderer::getPosition(size_t index) const {
  return index < positions.size() ? positions[index] : Vec3(0.0f);
}

void LineRenderer::reflect(TypeBuilder<LineRenderer>& t) {
  t.field("positions", &LineRenderer::positions)
      .field("startWidth", &LineRenderer::startWidth)
      .field("endWidth", &LineRenderer::endWidth)
      .field("color", &LineRenderer::color);
}

}  // namespace swell
