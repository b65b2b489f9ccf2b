#include "engine/render/renderers.h"

#include <cmath>

namespace swell {

void Codec<Sprite>::read(Sprite& v, const Json& j, ReadContext& ctx) {
  if (j.is_null()) {
    v = {};
    return;
  }
  if (!j.is_string()) ctx.fail("expected a sprite path, got " + jsonKindName(j));
  v.path = ctx.assetPath(j.get<std::string>());
}

Json Codec<Sprite>::write(const Sprite& v, WriteContext&) {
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

void MeshRenderer::reflect(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh).field("materials", &MeshRenderer::materials);
}

void SpriteRenderer::reflect(TypeBuilder<SpriteRenderer>& t) {
  t.field("sprite", &SpriteRenderer::sprite).field("color", &SpriteRenderer::color);
}

void LineRenderer::setPosition(size_t index, Vec3 p) {
  if (index >= positions.size()) positions.resize(index + 1, p);
  positions[index] = p;
}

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
