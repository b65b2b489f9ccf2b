// Level-data properties with a check on their value: a value that fails it fails the load, with
// the file and the JSON pointer of the field, instead of reaching the physics world.
#pragma once

#include <string>
#include <type_traits>

#include "engine/registry.h"

namespace swell {

/// Registers a property read through `set` once `check(value)` returns nullptr; otherwise the
/// load fails with the message it returns.
template <class T, class V, class C, class S, class Check>
void checkedProperty(TypeBuilder<T>& t, std::string name, V (C::*get)() const, void (S::*set)(V),
                     Check check) {
  using Plain = std::remove_cvref_t<V>;
  FieldDef<T> d;
  d.name = std::move(name);
  d.read = [set, check](T& o, const Json& j, ReadContext& ctx) {
    Plain v{};
    Codec<Plain>::read(v, j, ctx);
    if (const char* why = check(v)) ctx.fail(why);
    (o.*set)(v);
  };
  d.write = [get](const T& o, WriteContext& w) { return Codec<Plain>::write((o.*get)(), w); };
  t.defs.push_back(std::move(d));
}

inline const char* nonNegative(float v) {
  return v >= 0.0f ? nullptr : "must not be negative";
}
inline const char* nonNegativeVec(Vec3 v) {
  return v.x >= 0.0f && v.y >= 0.0f && v.z >= 0.0f ? nullptr : "must not be negative";
}
inline const char* nonNegativeVec2(Vec2 v) {
  return v.x >= 0.0f && v.y >= 0.0f ? nullptr : "must not be negative";
}
inline const char* positive(float v) {
  return v > 0.0f ? nullptr : "must be above 0";
}

}  // namespace swell
