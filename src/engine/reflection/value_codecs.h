// The codecs of plain values in level data and dumps: booleans, numbers, strings, vectors,
// rotations, colours, enumerations, template paths, lists, maps, plain records, and events
// (dumps only). A reading fails at the value's JSON pointer, naming what was expected.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/objects/event.h"
#include "engine/reflection/json.h"
#include "engine/reflection/type_builder.h"
#include "engine/util/math.h"

namespace swell {

/// Fails at the first key of the object `j` that is not among `allowed`.
void checkKeys(ReadContext& ctx, const Json& j, std::span<const std::string_view> allowed);
inline void checkKeys(ReadContext& ctx, const Json& j,
                      std::initializer_list<std::string_view> allowed) {
  checkKeys(ctx, j, std::span<const std::string_view>(allowed.begin(), allowed.size()));
}

/// The schema of an object whose keys are exactly `keys`, each described by `describe(key)`,
/// which returns null for a key it has no words for: a fault in the program (one fatal line,
/// then abort), since the schema would then refuse what the reader takes. So a key a reader
/// starts to take cannot be left out of the schema unseen.
Json objectSchema(std::span<const std::string_view> keys,
                  const std::function<Json(std::string_view key)>& describe);
/// The schema of a path relative to the assets root, or null for none; `what` describes it.
Json assetPathSchema(const std::string& what);

// ---- enumerations ----

/// Specialise for each enumeration used in level data:
///   template <> struct EnumNames<Door::Mode> {
///     static constexpr std::pair<Door::Mode, const char*> values[] = {
///         {Door::Mode::Swing, "Swing"}, {Door::Mode::Slide, "Slide"}};
///   };
template <class E>
struct EnumNames;

template <class E>
const char* enumName(E v) {
  for (auto& [value, name] : EnumNames<E>::values)
    if (value == v) return name;
  return nullptr;
}

// ---- codecs for the value kinds of level data ----

template <>
struct Codec<bool> {
  static void read(bool& v, const Json& j, ReadContext& ctx);
  static Json write(bool v, WriteContext&) { return v; }
  static Json schema(SchemaContext&) { return {{"type", "boolean"}}; }
};
template <>
struct Codec<int> {
  static void read(int& v, const Json& j, ReadContext& ctx);
  static Json write(int v, WriteContext&) { return v; }
  static Json schema(SchemaContext&);
};
template <>
struct Codec<float> {
  static void read(float& v, const Json& j, ReadContext& ctx);
  static Json write(float v, WriteContext&) { return jsonNumber(v); }
  static Json schema(SchemaContext&);
};
template <>
struct Codec<double> {
  static void read(double& v, const Json& j, ReadContext& ctx);
  static Json write(double v, WriteContext&) { return v; }
  static Json schema(SchemaContext&) { return {{"type", "number"}}; }
};
template <>
struct Codec<std::string> {
  static void read(std::string& v, const Json& j, ReadContext& ctx);
  static Json write(const std::string& v, WriteContext&) { return v; }
  static Json schema(SchemaContext&) { return {{"type", "string"}}; }
};
template <>
struct Codec<Vec2> {
  static void read(Vec2& v, const Json& j, ReadContext& ctx);
  static Json write(Vec2 v, WriteContext&);
  static Json schema(SchemaContext& s);
};
template <>
struct Codec<Vec3> {
  static void read(Vec3& v, const Json& j, ReadContext& ctx);
  static Json write(Vec3 v, WriteContext&);
  static Json schema(SchemaContext& s);
};
template <>
struct Codec<Quat> {
  /// [x, y, z, w], or {"euler": [x, y, z]} in degrees.
  static void read(Quat& v, const Json& j, ReadContext& ctx);
  static Json write(Quat v, WriteContext&);
  static Json schema(SchemaContext& s);
};
/// Reads a turn from the "rotation" (as Codec<Quat>) or "euler" ([x, y, z] in degrees) key of
/// the object `j`, which may give one of them; leaves `v` as it is when it gives neither.
void readRotationKeys(const Json& j, Quat& v, ReadContext& ctx);
/// What an object that readRotationKeys reads may not do: give both keys.
Json rotationKeysSchema();

/// Reads a field that names an asset file: false for null (none); otherwise the path, checked
/// against the assets root, goes to `path`. `kind` names what is expected in the error
/// ("a sprite path").
bool readAssetPath(const Json& j, ReadContext& ctx, std::string_view kind, std::string& path);

template <>
struct Codec<Color> {
  /// [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
  static void read(Color& v, const Json& j, ReadContext& ctx);
  static Json write(Color v, WriteContext&);
  static Json schema(SchemaContext& s);
};
template <>
struct Codec<TemplateRef> {
  /// A path relative to the assets root, or null.
  static void read(TemplateRef& v, const Json& j, ReadContext& ctx);
  static Json write(const TemplateRef& v, WriteContext&);
  static Json schema(SchemaContext&);
};

/// Any JSON value, passed through as the level data gives it (arguments of bindings).
template <>
struct Codec<Json> {
  static void read(Json& v, const Json& j, ReadContext&) { v = j; }
  static Json write(const Json& v, WriteContext&) { return v; }
  static Json schema(SchemaContext&) { return Json::object(); }
};

/// Events are written to dumps only: level data cannot subscribe to one.
template <class... Args>
struct Codec<Event<Args...>> {
  static Json write(const Event<Args...>& v, WriteContext&) {
    return Json{{"subscribers", v.size()}};
  }
};

/// Whether level data may give an enumeration a number that names none of its values (one
/// whose unknown values mean "do nothing" says so with `static constexpr bool anyNumber = true;`
/// in its EnumNames).
template <class E>
constexpr bool enumTakesAnyNumber() {
  if constexpr (requires { EnumNames<E>::anyNumber; })
    return EnumNames<E>::anyNumber;
  else
    return false;
}

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void read(E& v, const Json& j, ReadContext& ctx) {
    if (j.is_number_integer()) {
      std::underlying_type_t<E> n{};
      if (!jsonIntegerAs(j, n)) ctx.fail("integer out of range");
      bool known = enumTakesAnyNumber<E>();
      for (auto& [value, name] : EnumNames<E>::values) known = known || value == static_cast<E>(n);
      if (!known) ctx.fail("unknown value " + std::to_string(n) + " (one of: " + names() + ")");
      v = static_cast<E>(n);
      return;
    }
    if (j.is_string()) {
      auto s = j.get<std::string>();
      for (auto& [value, name] : EnumNames<E>::values)
        if (s == name) {
          v = value;
          return;
        }
      ctx.fail("unknown value \"" + s + "\" (one of: " + names() + ")");
    }
    ctx.fail("expected a name or a number, got " + jsonKindName(j));
  }
  static std::string names() {
    std::string known;
    for (auto& [value, name] : EnumNames<E>::values)
      known += (known.empty() ? "" : ", ") + std::string(name);
    return known;
  }
  static Json write(E v, WriteContext&) {
    if (const char* n = enumName(v)) return n;
    return static_cast<long long>(v);
  }
  /// Its names, or the numbers of its values (any integer, for one that takes any number).
  static Json schema(SchemaContext&) {
    Json names = Json::array(), numbers = Json::array();
    for (auto& [value, name] : EnumNames<E>::values) {
      names.push_back(name);
      numbers.push_back(static_cast<long long>(value));
    }
    Json byNumber = enumTakesAnyNumber<E>() ? Json{{"type", "integer"}} : Json{{"enum", numbers}};
    return {{"anyOf", Json::array({Json{{"enum", names}}, byNumber})}};
  }
};

template <class V>
struct Codec<std::vector<V>> {
  static void read(std::vector<V>& v, const Json& j, ReadContext& ctx) {
    if (!j.is_array()) ctx.fail("expected an array, got " + jsonKindName(j));
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      PointerScope s(ctx, std::to_string(i));
      Codec<V>::read(v[i], j[i], ctx);
    }
  }
  static Json write(const std::vector<V>& v, WriteContext& w) {
    Json out = Json::array();
    for (auto& e : v) out.push_back(Codec<V>::write(e, w));
    return out;
  }
  static Json schema(SchemaContext& s) {
    return {{"type", "array"}, {"items", Codec<V>::schema(s)}};
  }
};

template <class V>
struct Codec<std::map<std::string, V>> {
  static void read(std::map<std::string, V>& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
    v.clear();
    for (auto& [k, e] : j.items()) {
      PointerScope s(ctx, k);
      Codec<V>::read(v[k], e, ctx);
    }
  }
  static Json write(const std::map<std::string, V>& v, WriteContext& w) {
    Json out = Json::object();
    for (auto& [k, e] : v) out[k] = Codec<V>::write(e, w);
    return out;
  }
  static Json schema(SchemaContext& s) {
    return {{"type", "object"}, {"additionalProperties", Codec<V>::schema(s)}};
  }
};

/// Plain records with a `static void reflect(Fields<R>&)`: a JSON object of their fields.
template <class R>
struct Codec<R, std::enable_if_t<HasReflect<R> && !std::is_base_of_v<Component, R>>> {
  static const std::vector<FieldDef<R>>& defs() {
    static const std::vector<FieldDef<R>> d = [] {
      Fields<R> f;
      R::reflect(f);
      return f.defs;
    }();
    return d;
  }
  static void read(R& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
    for (auto& [k, e] : j.items()) {
      const FieldDef<R>* def = nullptr;
      for (auto& d : defs())
        if (d.name == k) def = &d;
      PointerScope s(ctx, k);
      if (!def) ctx.fail("unknown field \"" + k + "\"");
      if (!def->setting) ctx.fail("\"" + k + "\" is run-time state, not a setting");
      def->read(v, e, ctx);
    }
  }
  static Json write(const R& v, WriteContext& w) {
    Json out = Json::object();
    for (auto& d : defs()) out[d.name] = d.write(v, w);
    return out;
  }
  /// An object of its settings, each optional; its defaults are a default record's.
  static Json schema(SchemaContext& s) {
    Json props = Json::object();
    R fresh{};
    WriteContext w;
    for (auto& d : defs())
      if (d.setting) {
        props[d.name] = d.schema(s);
        props[d.name]["default"] = d.write(fresh, w);
      }
    return {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
  }
};

}  // namespace swell
